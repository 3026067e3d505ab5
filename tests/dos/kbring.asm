; Hooks INT 09h and writes over the BIOS keyboard buffer's tail word
; (0040:001C) with an odd offset, no slot of the ring, as a program that
; uses the BIOS data area for its own ends may; waits three timer ticks so
; the machine looks at the buffer for keys to route through the hook, then
; puts tail and vector back. Prints "ring" and ends with exit code 0.
        org 100h
        mov ax, 3509h
        int 21h
        mov [old], bx
        mov [old + 2], es
        mov ax, 2509h
        mov dx, handler
        int 21h
        mov ax, 40h
        mov es, ax
        mov word [es:1Ch], 001Fh
        sti
        mov bx, [es:6Ch]
        add bx, 3
idle:   hlt
        mov ax, [es:6Ch]
        cmp ax, bx
        jb idle
        mov ax, [es:1Ah]        ; an empty buffer again: tail = head
        mov [es:1Ch], ax
        push ds
        mov ax, 2509h
        lds dx, [old]
        int 21h
        pop ds
        mov dx, said
        mov ah, 09h
        int 21h
        mov ax, 4C00h
        int 21h
handler:
        push ax
        in al, 60h
        mov al, 20h
        out 20h, al
        pop ax
        iret
old     dd 0
said    db 'ring', 13, 10, '$'
