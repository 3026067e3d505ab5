; Hooks INT 60h and ends without putting the vector back. Its handler lies
; where the next small program's image has nothing but zeros.
        org 100h
        mov ax, 2560h
        mov dx, handler
        int 21h
        mov ax, 4C00h
        int 21h
        times 200h db 0
handler:
        mov ax, 0BADh
        iret
