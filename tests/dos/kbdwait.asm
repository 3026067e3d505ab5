; A resident-style program's hooks while the program waits for keys: INT 28h
; is called while DOS waits in 08h, and a key read through INT 16h 00h has
; gone through the INT 09h hook first. Keys: a, then b. Exit code 0 when
; both hold, 1 when 08h did not give a, 2 when INT 28h was never called,
; 3 when INT 16h did not give b, 4 when the INT 09h hook did not see it.
        org 100h
        mov ax, 3509h
        int 21h
        mov [old9], bx
        mov [old9 + 2], es
        mov ax, 3528h
        int 21h
        mov [old28], bx
        mov [old28 + 2], es
        mov ax, 2509h
        mov dx, hook9
        int 21h
        mov ax, 2528h
        mov dx, hook28
        int 21h
        sti
        mov bl, 1
        mov ah, 08h
        int 21h
        cmp al, 'a'
        jne fail
        mov bl, 2
        cmp word [idles], 0
        je fail
        mov bl, 3
        mov ah, 00h
        int 16h
        cmp al, 'b'
        jne fail
        mov bl, 4
        cmp byte [scan], 30h
        jne fail
        mov bl, 0
fail:   push ds
        mov ax, 2509h
        lds dx, [old9]
        int 21h
        pop ds
        push ds
        mov ax, 2528h
        lds dx, [old28]
        int 21h
        pop ds
        mov al, bl
        mov ah, 4Ch
        int 21h
hook9:  push ax
        in al, 60h
        test al, 80h
        jnz .chain
        mov [cs:scan], al
.chain: pop ax
        jmp far [cs:old9]
hook28: inc word [cs:idles]
        iret
old9    dd 0
old28   dd 0
scan    db 0
idles   dw 0
