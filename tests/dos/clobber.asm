; Writes over the memory of the program that ran it, just above its parent's
; PSP (PSP:16h). The machine must notice when it ends.
        org 100h
        mov ax, [16h]
        mov es, ax
        mov di, 100h
        mov cx, 16
        mov al, 0E5h
        rep stosb
        mov ax, 4C00h
        int 21h
