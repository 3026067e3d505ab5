; Writes with a 32-bit offset far beyond the megabyte. The machine must end
; the program ("Memory fault", exit code 255) and touch nothing outside it.
        org 100h
        xor ax, ax
        mov ds, ax
        mov ebx, 200000h
        mov byte [ebx], 1
        mov ax, 4C00h
        int 21h
