; BENCHSCR.COM: the DOS program of bench_dos_screen. It rewrites the whole
; screen once, straight into video memory (letters in a colour a row), then
; waits for keys: each key but Esc changes the one cell at row 12, column 40.
; Esc ends it.
        cpu     8086
        org     100h
        mov     ax, 0B800h
        mov     es, ax
        xor     di, di
        xor     dx, dx                  ; row
.row:   mov     ah, dl                  ; the row's colour: white on one of 7 backgrounds
        and     ah, 7
        inc     ah
        cmp     ah, 8
        jb      .bg
        mov     ah, 1
.bg:    mov     cl, 4
        shl     ah, cl
        or      ah, 0Fh
        mov     al, 'a'
        add     al, dl
        mov     cx, 80
.cell:  stosw
        inc     al
        cmp     al, 'z'
        jbe     .next
        mov     al, 'a'
.next:  loop    .cell
        inc     dx
        cmp     dx, 25
        jb      .row
.wait:  xor     ah, ah
        int     16h
        cmp     ax, 011Bh
        je      .end
        inc     byte [es:(12 * 80 + 40) * 2]
        jmp     .wait
.end:   mov     ax, 4C00h
        int     21h
