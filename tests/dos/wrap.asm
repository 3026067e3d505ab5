; The 1 MiB wrap: a byte written at 0000:04F0 must read back at FFFF:0500.
; Exit code 0 when it does, 1 when not.
        org 100h
        xor ax, ax
        mov es, ax
        mov byte [es:04F0h], 5Ah
        mov ax, 0FFFFh
        mov es, ax
        mov al, 0
        cmp byte [es:0500h], 5Ah
        je same
        mov al, 1
same:   mov ah, 4Ch
        int 21h
