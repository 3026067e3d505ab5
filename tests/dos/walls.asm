; Tries to leave its drive through LINK, a folder link that leads out of it:
; to open LINK\SECRET.TXT and to create LINK\NEW.TXT. Exit code: the open's
; DOS error times 16 plus the create's (0 for a call that succeeded).
        org 100h
        mov ax, 3D00h
        mov dx, secret
        int 21h
        mov bl, 0
        jnc opened
        mov bl, al
opened: mov cl, 4
        shl bl, cl
        mov [result], bl
        mov ah, 3Ch
        xor cx, cx
        mov dx, new
        int 21h
        mov bl, 0
        jnc made
        mov bl, al
made:   mov al, [result]
        or al, bl
        mov ah, 4Ch
        int 21h
result  db 0
secret  db 'LINK\SECRET.TXT', 0
new     db 'LINK\NEW.TXT', 0
