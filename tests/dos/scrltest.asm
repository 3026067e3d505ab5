; SCRLTEST.COM: rows 0-9 filled with their letters through INT 10h 09h, then
; the window rows 2-7, columns 10-29 scrolled up 3 rows with INT 10h 06h
; (the rows it leaves in yellow on red), the cursor put at row 20, column 5.
; Waits for a key and ends with its scan code as the exit code.
        cpu     8086
        org     100h
        mov     ax, 0003h
        int     10h
        xor     dh, dh                  ; row
.row:   mov     ah, 02h
        xor     bh, bh
        xor     dl, dl
        int     10h
        mov     ah, 09h
        mov     al, 'A'
        add     al, dh
        mov     bx, 001Fh
        mov     cx, 80
        int     10h
        inc     dh
        cmp     dh, 10
        jb      .row
        mov     ax, 0603h
        mov     bh, 4Eh
        mov     cx, 020Ah
        mov     dx, 071Dh
        int     10h
        mov     ah, 02h
        xor     bh, bh
        mov     dx, 1405h
        int     10h
        xor     ah, ah
        int     16h
        mov     al, ah
        mov     ah, 4Ch
        int     21h
