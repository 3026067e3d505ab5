; Hooks INT 1Ch and waits (HLT) until its handler has counted 3 ticks; the
; BIOS tick count must have moved as far. Exit code 0, else 1.
        org 100h
        mov ax, 351Ch
        int 21h
        mov [old], bx
        mov [old + 2], es
        mov ax, 251Ch
        mov dx, handler
        int 21h
        push ds
        xor ax, ax
        mov ds, ax
        mov si, [46Ch]
        pop ds
        sti
idle:   hlt
        cmp byte [count], 3
        jb idle
        push ds
        xor ax, ax
        mov ds, ax
        mov di, [46Ch]
        pop ds
        sub di, si
        push ds
        mov ax, 251Ch
        lds dx, [old]
        int 21h
        pop ds
        mov al, 0
        cmp di, 3
        jae ok
        mov al, 1
ok:     mov ah, 40h
        mov bx, 1
        mov cx, text_len
        mov dx, text
        push ax
        int 21h
        pop ax
        mov ah, 4Ch
        int 21h
handler:
        inc byte [cs:count]
        jmp far [cs:old]
old     dd 0
count   db 0
text    db 'three ticks', 13, 10
text_len equ $ - text
