; Stays resident (31h) with an INT 60h handler that answers AX = 1234h.
        org 100h
        mov ax, 2560h
        mov dx, handler
        int 21h
        mov dx, (end_of_resident - $$ + 100h + 15) / 16
        mov ax, 3100h
        int 21h
handler:
        mov ax, 1234h
        iret
end_of_resident:
