; Opens a file twice and says which handles it got ("handles 05 06"); the
; exit code is the second handle (255 when an open fails).
        org 100h
        call open
        mov di, first
        call put
        call open
        push ax
        mov di, second
        call put
        mov ah, 40h
        mov bx, 2
        mov cx, text_length
        mov dx, text
        int 21h
        pop ax
        mov ah, 4Ch
        int 21h
open:   mov ax, 3D00h
        mov dx, name
        int 21h
        jnc .done
        mov ax, 4CFFh
        int 21h
.done:  ret
put:    push ax                 ; AL as two decimal digits at DI
        mov bl, 10
        div bl
        add ax, 3030h
        mov [di], ax
        pop ax
        ret
name    db 'HANDLES.COM', 0
text    db 'handles '
first   db '00 '
second  db '00', 13, 10
text_length equ $ - text
