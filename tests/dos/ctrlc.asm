; Installs its own INT 23h and waits for keys with a DOS call that checks
; for Ctrl-C. Its handler says so and asks DOS to end the program (carry set
; on a far return). A key other than Ctrl-C ends it with exit code 1.
        org 100h
        mov ax, 2523h
        mov dx, handler
        int 21h
        mov ah, 08h             ; read a key, Ctrl-C checked
        int 21h
        mov ax, 4C01h
        int 21h
handler:
        mov ah, 40h
        mov bx, 1
        mov cx, text_len
        mov dx, text
        int 21h
        stc
        retf
text    db 'break handled', 13, 10
text_len equ $ - text
