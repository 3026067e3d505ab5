; CELLMARK.COM: writes one cell straight into video memory ('X', yellow on
; red, at row 0, column 79) and moves the cursor to row 5, column 10 through
; the data area, leaving the rest of the screen as its caller left it. Waits
; for a key and ends with the key's scan code.
        cpu     8086
        org     100h
        mov     ax, 0B800h
        mov     es, ax
        mov     word [es:79 * 2], 4E58h
        xor     ax, ax
        mov     es, ax
        mov     word [es:0450h], 050Ah
        xor     ah, ah
        int     16h
        mov     al, ah
        mov     ah, 4Ch
        int     21h
