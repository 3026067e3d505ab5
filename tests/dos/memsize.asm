; Ends with the size of the memory EXEC gave it, in 4 KiB units: the top of
; its memory (PSP:2) less its PSP segment, in paragraphs, shifted by 8.
        org 100h
        mov ax, [2]
        mov bx, cs
        sub ax, bx
        mov al, ah
        mov ah, 4Ch
        int 21h
