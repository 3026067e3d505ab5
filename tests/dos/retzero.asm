; A .COM's stack starts with a zero word at its top, so that a RET ends
; the program through the INT 20h at PSP:0 whatever the memory held. Run
; without a tail it fills a large block with the address of `stale`, gives
; the block back and runs itself there with a tail: the child only
; returns. The exit code is the child's: 0, or 9 where its RET took the
; stale word.
        org 100h
        cmp byte [80h], 0
        je parent
        ret
stale:  mov ax, 4C09h
        int 21h
parent: mov ah, 4Ah             ; give back what a .COM does not need
        mov bx, 1000h
        int 21h
        mov ah, 48h             ; 96 KiB, where the child will be loaded
        mov bx, 1800h
        int 21h
        jc failed
        push ax
        mov es, ax
        mov ax, stale
        mov bx, 3
fill:   xor di, di              ; 32 KiB at a time
        mov cx, 4000h
        rep stosw
        mov dx, es
        add dx, 800h
        mov es, dx
        dec bx
        jnz fill
        pop es
        mov ah, 49h
        int 21h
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
        mov ah, 4Dh
        int 21h
        mov ah, 4Ch
        int 21h
failed: mov ax, 4CFFh
        int 21h
tail    db 2, ' x', 13
block   dw 0, tail, 0, fcb, 0, fcb, 0
fcb     db 0, '           ', 0, 0, 0, 0
