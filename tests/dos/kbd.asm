; Hooks INT 09h, keeps the first make code its handler reads from port 60h,
; chains to the BIOS handler, and waits (HLT) for it. Exit code: that scan
; code; the key must also have reached the BIOS buffer through the chain
; (INT 16h... here DOS 08h reads it), else exit code 0FFh.
        org 100h
        mov ax, 3509h
        int 21h
        mov [old], bx
        mov [old + 2], es
        mov ax, 2509h
        mov dx, handler
        int 21h
        sti
idle:   hlt
        cmp byte [scan], 0
        je idle
        push ds
        mov ax, 2509h
        lds dx, [old]
        int 21h
        pop ds
        mov ah, 08h             ; the character the BIOS kept
        int 21h
        cmp al, 'a'
        mov al, [scan]
        je done
        mov al, 0FFh
done:   mov ah, 4Ch
        int 21h
handler:
        push ax
        in al, 60h
        test al, 80h
        jnz chain
        cmp byte [cs:scan], 0
        jne chain
        mov [cs:scan], al
chain:  pop ax
        jmp far [cs:old]
old     dd 0
scan    db 0
