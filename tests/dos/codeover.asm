; Code that runs over code that ran: each pattern that runs stale code sets
; a bit of the exit code (0 when all ran fresh).
;   1  its own routine patched by a plain write, then called again
;   2  an instruction patched just ahead, with no jump between
;   4  code written into a block of its own, run, rewritten, run again
;   8  an INT 60h handler in an overlay (4B03h), the overlay loaded again
;      over it at the same address, then INT 60h called again
;  16  code written into the block after it was freed, then run
        org 100h
        mov ah, 4Ah             ; room for a block above the program
        mov bx, 1000h
        int 21h
        xor bp, bp

        call routine
        mov byte [routine + 1], 2
        call routine
        cmp al, 2
        je .same_block
        or bp, 1
.same_block:
        mov byte [ahead + 1], 2
ahead:  mov al, 1
        cmp al, 2
        je .block
        or bp, 2
.block:
        mov ah, 48h
        mov bx, 100h
        int 21h
        jnc .got
        mov ax, 4CFFh
        int 21h
.got:   mov [block + 2], ax
        mov es, ax
        mov word [es:0], 03B0h  ; mov al, 3
        mov byte [es:2], 0CBh   ; retf
        call far [block]
        mov byte [es:1], 4
        call far [block]
        cmp al, 4
        je .overlay
        or bp, 4
.overlay:
        mov ax, 3560h
        int 21h
        mov [old60], bx
        mov [old60 + 2], es
        mov ax, [block + 2]
        mov [overlay], ax
        mov [overlay + 2], ax
        mov dx, first
        call load_overlay
        push ds
        mov ax, 2560h
        lds dx, [block]
        int 21h
        pop ds
        int 60h                 ; runs the first overlay's handler
        mov dx, second
        call load_overlay
        int 60h
        cmp al, 2
        je .freed
        or bp, 8
.freed: mov es, [block + 2]
        mov ah, 49h
        int 21h
        mov word [es:0], 10B0h  ; mov al, 16
        mov byte [es:2], 0CBh
        call far [block]
        cmp al, 16
        je .done
        or bp, 16
.done:  push ds
        mov ax, 2560h
        lds dx, [old60]
        int 21h
        pop ds
        mov ax, bp
        mov ah, 4Ch
        int 21h

load_overlay:
        push ds
        pop es
        mov bx, overlay
        mov ax, 4B03h
        int 21h
        jnc .loaded
        mov ax, 4CFEh
        int 21h
.loaded:
        ret

routine:
        mov al, 1
        ret

block   dw 0, 0                 ; offset 0 of the block, its segment
old60   dd 0
overlay dw 0, 0                 ; 4B03h: load segment, relocation factor
first   db 'OVL1.BIN', 0
second  db 'OVL2.BIN', 0
