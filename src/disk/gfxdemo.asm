; GFXDEMO.COM: a small VGA graphics program for the demo menu. It sets mode
; 13h (320 x 200, 256 colours), fills the screen with bands of the BIOS
; palette's hues straight into A000h, writes a title through INT 10h in
; the ROM font, and bounces a square once a frame, each frame started at
; the vertical retrace (3DAh bit 3, 70 a second). Esc goes back to text
; mode and ends with code 0; with the tail "1" (for the benchmark) any key
; does, and the number of frames drawn is written after it.
;   nasm -f bin -o GFXDEMO.COM gfxdemo.asm
        cpu     386
        org     100h

SIZE    equ     16

start:
        mov     ax, 0013h
        int     10h
        push    0A000h
        pop     es
        ; The background: hue (x / 8 + y / 8) mod 72 of the 72 from colour 32.
        xor     di, di
        xor     si, si                  ; y
.row:   xor     cx, cx                  ; x
.col:   call    background
        stosb
        inc     cx
        cmp     cx, 320
        jb      .col
        inc     si
        cmp     si, 200
        jb      .row
        ; The title on text row 1, white, through INT 10h 13h (ES:BP, CX, DX).
        push    cs
        pop     es
        mov     ax, 1300h
        mov     bx, 000Fh
        mov     cx, title_end - title
        mov     dx, 0104h
        mov     bp, title
        int     10h
        mov     cx, hint_end - hint
        mov     dx, 1704h
        mov     bp, hint
        int     10h
        push    0A000h
        pop     es

frame:
        ; Wait for the end of a retrace, then for the start of the next one.
        mov     dx, 3DAh
.out:   in      al, dx
        test    al, 8
        jnz     .out
.in:    in      al, dx
        test    al, 8
        jz      .in
        ; The square leaves its place, moves, and is drawn there.
        mov     byte [colour], 0
        call    square
        mov     ax, [x]
        add     ax, [dx_]
        cmp     ax, 0
        jl      .bounce_x
        cmp     ax, 320 - SIZE
        jle     .x_ok
.bounce_x:
        neg     word [dx_]
        mov     ax, [x]
.x_ok:  mov     [x], ax
        mov     ax, [y]
        add     ax, [dy]
        cmp     ax, 24
        jl      .bounce_y
        cmp     ax, 180 - SIZE
        jle     .y_ok
.bounce_y:
        neg     word [dy]
        mov     ax, [y]
.y_ok:  mov     [y], ax
        mov     byte [colour], 15
        call    square
        inc     word [frames]
        ; A key: Esc ends (with the tail "1" any key does).
        mov     ah, 01h
        int     16h
        jz      frame
        mov     ah, 00h
        int     16h
        cmp     al, 27
        je      done
        cmp     byte [80h], 2
        jb      frame
        cmp     byte [82h], '1'
        jne     frame
done:
        mov     ax, 0003h
        int     10h
        cmp     byte [80h], 2
        jb      .exit
        cmp     byte [82h], '1'
        jne     .exit
        mov     ax, [frames]
        mov     di, number_end
        mov     bx, 10
.digit: xor     dx, dx
        div     bx
        add     dl, '0'
        dec     di
        mov     [di], dl
        test    ax, ax
        jnz     .digit
        mov     dx, di
        mov     ah, 09h
        int     21h
.exit:  mov     ax, 4C00h
        int     21h

; AL = the background's colour at x = CX, y = SI.
background:
        push    dx
        push    bx
        mov     ax, cx
        shr     ax, 3
        mov     bx, si
        shr     bx, 3
        add     ax, bx
        xor     dx, dx
        mov     bx, 72
        div     bx
        mov     al, dl
        add     al, 32
        pop     bx
        pop     dx
        ret

; The square at (x, y): in [colour], or (colour 0) the background back.
square:
        pusha
        mov     si, [y]
        mov     bp, SIZE
.line:  mov     ax, si
        imul    di, ax, 320
        mov     cx, [x]
        add     di, cx
        mov     bx, SIZE
.dot:   mov     al, [colour]
        test    al, al
        jnz     .put
        call    background
.put:   stosb
        inc     cx
        dec     bx
        jnz     .dot
        inc     si
        dec     bp
        jnz     .line
        popa
        ret

title:  db      "TOLVANE: VGA mode 13h in the terminal"
title_end:
hint:   db      "Esc ends"
hint_end:

number: db      "     "
number_end:
        db      " frames", 13, 10, "$"

x:      dw      40
y:      dw      60
dx_:    dw      3
dy:     dw      2
colour: db      15
frames: dw      0
