; Nested EXEC: NEST n says "level n" and, for n > 0, runs itself (by the
; name its environment gives after its strings) with n - 1. Level 1 first
; sends its handle 1 to INNER.TXT, so level 0 writes there through the
; handle it inherited. The exit code is the child's (4Dh) plus one.
        org 100h
        mov ah, 4Ah             ; give back what a .COM does not need
        mov bx, 1000h
        int 21h
        mov al, [82h]           ; the tail is " n"
        sub al, '0'
        mov [level], al
        add al, '0'
        mov [text + 6], al
        mov ah, 40h
        mov bx, 1
        mov cx, text_len
        mov dx, text
        int 21h
        cmp byte [level], 0
        jne deeper
        mov ax, 4C00h
        int 21h
deeper: cmp byte [level], 1
        jne run
        mov ah, 3Ch
        xor cx, cx
        mov dx, inner
        int 21h
        mov bx, ax
        mov ah, 46h
        mov cx, 1
        int 21h
run:    mov al, [level]
        dec al
        add al, '0'
        mov [tail + 2], al
        mov [block + 4], cs
        mov [block + 8], cs
        mov [block + 12], cs
        mov es, [2Ch]           ; the environment: strings, 0, count, name
        xor di, di
scan:   cmp word [es:di], 0
        je found
        inc di
        jmp scan
found:  add di, 4
        mov dx, di
        push ds
        pop bx
        mov ax, es
        push cs
        pop es
        mov ds, ax
        mov bx, block
        mov ax, 4B00h
        int 21h
        push cs
        pop ds
        jc failed
        mov ah, 4Dh
        int 21h
        inc al
        mov ah, 4Ch
        int 21h
failed: mov ax, 4CFFh
        int 21h
level   db 0
text    db 'level ?', 13, 10
text_len equ $ - text
inner   db 'INNER.TXT', 0
tail    db 2, ' ?', 13
block   dw 0, tail, 0, fcb, 0, fcb, 0
fcb     db 0, '           ', 0, 0, 0, 0
