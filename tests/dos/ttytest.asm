; TTYTEST.COM: "top" at the top left, then from row 23 three lines written
; with INT 10h 0Eh, the last of them past the last row: the screen scrolls
; up once. Waits for a key, ends with exit code 0.
        cpu     8086
        org     100h
        mov     ax, 0003h
        int     10h
        mov     si, top
        call    tty
        mov     ah, 02h
        xor     bh, bh
        mov     dx, 1700h
        int     10h
        mov     si, lines
        call    tty
        xor     ah, ah
        int     16h
        mov     ax, 4C00h
        int     21h
tty:    lodsb
        or      al, al
        jz      .done
        mov     ah, 0Eh
        xor     bh, bh
        int     10h
        jmp     tty
.done:  ret
top     db      'top', 0
lines   db      'first', 13, 10, 'second', 13, 10, 'third', 0
