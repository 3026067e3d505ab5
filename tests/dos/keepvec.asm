; INT 22h, 23h and 24h come back from a child's PSP when it ends. Run with
; a tail it is the child: it points the three into the ROM (not into memory
; it gives back, where the machine would put them back anyway) and ends.
; Run without, it runs itself and ends with a bit for each vector that did
; not come back to what it had before: 1 for 22h, 2 for 23h, 4 for 24h.
        org 100h
        cmp byte [80h], 0
        je parent
        mov ax, 0F000h
        mov ds, ax
        mov ax, 2522h
        mov dx, 1111h
        int 21h
        mov ax, 2523h
        mov dx, 2222h
        int 21h
        mov ax, 2524h
        mov dx, 3333h
        int 21h
        mov ax, 4C00h
        int 21h
parent: mov ah, 4Ah             ; give back what a .COM does not need
        mov bx, 1000h
        int 21h
        mov di, saved
        mov al, 22h
save:   mov ah, 35h
        int 21h
        mov [di], bx
        mov [di + 2], es
        add di, 4
        inc al
        cmp al, 25h
        jne save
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
        xor cl, cl              ; the vectors that did not come back
        mov dl, 1
        mov di, saved
        mov al, 22h
check:  mov ah, 35h
        int 21h
        cmp bx, [di]
        jne moved
        mov si, es
        cmp si, [di + 2]
        je same
moved:  or cl, dl
same:   shl dl, 1
        add di, 4
        inc al
        cmp al, 25h
        jne check
        mov al, cl
        mov ah, 4Ch
        int 21h
failed: mov ax, 4CFFh
        int 21h
tail    db 2, ' x', 13
block   dw 0, tail, 0, fcb, 0, fcb, 0
fcb     db 0, '           ', 0, 0, 0, 0
saved   dw 0, 0, 0, 0, 0, 0
