; Stays resident with INT 21h taken by a handler that chains to nothing:
; every later INT 21h of a program returns at once, doing nothing.
        org 100h
        mov ax, 2521h
        mov dx, handler
        int 21h
        mov dx, handler + 1
        int 27h
handler: iret
