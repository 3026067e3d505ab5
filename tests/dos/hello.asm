; Says hello with its command tail, and ends with the exit code the tail's
; first digit gives (0 without one).
        org 100h
        mov ah, 40h
        mov bx, 1
        mov cx, hello_len
        mov dx, hello
        int 21h
        mov cl, [80h]           ; the tail, as EXEC put it at PSP:80h
        xor ch, ch
        mov ah, 40h
        mov dx, 81h
        int 21h
        mov ah, 40h
        mov cx, 2
        mov dx, crlf
        int 21h
        mov si, 81h
        mov al, 0
find:   cmp byte [si], 0Dh
        je done
        mov bl, [si]
        inc si
        cmp bl, '0'
        jb find
        cmp bl, '9'
        ja find
        sub bl, '0'
        mov al, bl
done:   mov ah, 4Ch
        int 21h
hello   db 'Hello from DOS:'
hello_len equ $ - hello
crlf    db 13, 10
