; BOXDEMO.COM: a small full-screen DOS text program for the demo menu. It
; draws a window with box characters and colours straight into video memory,
; moves a highlight over its items with the arrow keys or a click of the
; mouse, says which item Enter or the click chose, and ends with Esc.
;   nasm -f bin -o BOXDEMO.COM boxdemo.asm
; It waits for keys in INT 16h; the mouse driver's event handler turns a
; click into a key word of its own (scan code FFh, the row as character), so
; the program never polls.
        cpu     8086
        org     100h

TOP     equ     5                       ; the window: rows 5-18, columns 18-61
BOTTOM  equ     18
LEFT    equ     18
RIGHT   equ     61
FIRST   equ     8                       ; row of the first item
ITEMS   equ     6
ITEMCOL equ     22
ITEMW   equ     36                      ; every item text is this long
CHOICE  equ     16                      ; row of the "chosen" line
CLICKED equ     0FFh                    ; scan code of a click's key word

start:
        cld
        mov     ah, 0Fh                 ; the video mode: B000h in mode 7
        int     10h
        cmp     al, 7
        jne     .colour
        mov     word [vseg], 0B000h
        mov     word [attr_back], 0707h
        mov     byte [attr_box], 07h
        mov     byte [attr_title], 0Fh
        mov     byte [attr_high], 70h
        mov     byte [attr_status], 70h
.colour:
        mov     es, [vseg]
        mov     ah, 01h                 ; no blinking cursor over the window
        mov     cx, 2000h
        int     10h

        call    draw_background
        call    draw_window
        call    draw_status
        call    draw_items

        xor     ax, ax                  ; a mouse? then its handler and pointer
        int     33h
        cmp     ax, 0FFFFh
        jne     main_loop
        mov     byte [mouse], 1
        push    es
        push    cs
        pop     es
        mov     ax, 000Ch
        mov     cx, 0002h               ; the left button going down
        mov     dx, mouse_handler
        int     33h
        pop     es
        mov     ax, 0001h
        int     33h

main_loop:
        xor     ah, ah                  ; wait for a key
        int     16h
        cmp     ax, 011Bh               ; Esc
        je      finish
        cmp     ah, CLICKED             ; before Enter: a click on row 13 is no Enter
        je      .click
        cmp     ah, 48h                 ; Up
        je      .up
        cmp     ah, 50h                 ; Down
        je      .down
        cmp     al, 13                  ; Enter
        je      .choose
        jmp     main_loop
.up:    mov     al, [sel]
        dec     al
        jns     .move
        mov     al, ITEMS - 1
        jmp     .move
.down:  mov     al, [sel]
        inc     al
        cmp     al, ITEMS
        jb      .move
        xor     al, al
.move:  mov     [sel], al
        call    draw_items
        jmp     main_loop
.click: sub     al, FIRST               ; the row clicked: an item's?
        jb      main_loop
        cmp     al, ITEMS
        jae     main_loop
        mov     [sel], al
        call    draw_items
.choose:
        call    draw_choice
        jmp     main_loop

finish:
        cmp     byte [mouse], 0
        je      .screen
        xor     ax, ax                  ; reset: pointer off, handler gone
        int     33h
.screen:
        mov     ax, 0600h               ; the screen cleared, the cursor back at the top
        mov     bh, 07h
        xor     cx, cx
        mov     dx, 184Fh
        int     10h
        mov     ah, 02h
        xor     bh, bh
        xor     dx, dx
        int     10h
        mov     ah, 01h
        mov     cx, 0607h
        cmp     word [vseg], 0B000h
        jne     .shape
        mov     cx, 0B0Ch
.shape: int     10h
        mov     ax, 4C00h
        int     21h

; Called by the mouse driver (far) when the left button goes down: DX is the
; pointer's row times 8. Puts the click into the keyboard buffer.
mouse_handler:
        push    ax
        push    cx
        mov     ax, dx
        mov     cl, 3
        shr     ax, cl
        mov     cl, al
        mov     ch, CLICKED
        mov     ah, 05h
        int     16h
        pop     cx
        pop     ax
        retf

; ---- drawing: straight into video memory at ES ----

; The pointer is drawn in video memory too: off while the program draws.
mouse_off:
        cmp     byte [mouse], 0
        je      .done
        mov     ax, 0002h
        int     33h
.done:  ret

mouse_on:
        cmp     byte [mouse], 0
        je      .done
        mov     ax, 0001h
        int     33h
.done:  ret

; DI = the cell at row DH, column DL.
cell_of:
        mov     al, 80
        mul     dh
        xor     bh, bh
        mov     bl, dl
        add     ax, bx
        shl     ax, 1
        mov     di, ax
        ret

; CX cells of character AL in attribute AH from row DH, column DL.
fill:
        push    ax
        call    cell_of
        pop     ax
        rep     stosw
        ret

; CX characters at DS:SI in attribute AH from row DH, column DL.
text:
        push    ax
        call    cell_of
        pop     ax
.next:  lodsb
        stosw
        loop    .next
        ret

draw_background:
        mov     ax, [attr_back]
        mov     al, 0B1h                ; medium shade
        xor     dx, dx
        mov     cx, 80 * 24
        jmp     fill

draw_window:
        mov     ah, [attr_box]
        mov     dh, TOP                 ; top line
        mov     dl, LEFT
        mov     al, 0C9h
        mov     cx, 1
        call    fill
        mov     al, 0CDh
        mov     cx, RIGHT - LEFT - 1
        rep     stosw
        mov     al, 0BBh
        stosw
        mov     dh, TOP + 1             ; the sides and the inside
.side:  mov     dl, LEFT
        mov     al, 0BAh
        mov     cx, 1
        call    fill
        mov     al, ' '
        mov     cx, RIGHT - LEFT - 1
        rep     stosw
        mov     al, 0BAh
        stosw
        inc     dh
        cmp     dh, BOTTOM
        jb      .side
        mov     dl, LEFT                ; bottom line
        mov     al, 0C8h
        mov     cx, 1
        call    fill
        mov     al, 0CDh
        mov     cx, RIGHT - LEFT - 1
        rep     stosw
        mov     al, 0BCh
        stosw
        mov     ah, [attr_title]        ; the title in the top line
        mov     dh, TOP
        mov     dl, (LEFT + RIGHT + 1 - title_len) / 2
        mov     si, title
        mov     cx, title_len
        call    text
        mov     ah, [attr_box]          ; a rule under the items
        mov     dh, FIRST + ITEMS + 1
        mov     dl, LEFT
        mov     al, 0C7h
        mov     cx, 1
        call    fill
        mov     al, 0C4h
        mov     cx, RIGHT - LEFT - 1
        rep     stosw
        mov     al, 0B6h
        stosw
        ret

; The status line on the last row: its colour straight into video memory
; across the row, its text through INT 10h 13h. The text stops short of the
; last column, since a BIOS that writes the screen's last cell moves its
; cursor past the end and scrolls the whole screen up a row.
draw_status:
        mov     ah, [attr_status]
        mov     al, ' '
        mov     dx, 1800h
        mov     cx, 80
        call    fill
        push    es
        push    ds
        pop     es
        mov     ax, 1300h
        xor     bh, bh
        mov     bl, [attr_status]
        mov     cx, status_len
        mov     dx, 1800h
        mov     bp, status
        int     10h
        pop     es
        ret

draw_items:
        call    mouse_off
        mov     si, items
        mov     dh, FIRST
        xor     bp, bp                  ; item number
.item:  mov     ah, [attr_box]
        mov     bx, bp
        cmp     bl, [sel]
        jne     .plain
        mov     ah, [attr_high]
.plain: mov     dl, ITEMCOL
        mov     cx, ITEMW
        push    dx
        call    text                    ; SI moves on to the next item
        pop     dx
        inc     dh
        inc     bp
        cmp     bp, ITEMS
        jb      .item
        jmp     mouse_on

draw_choice:
        call    mouse_off
        mov     ah, [attr_title]
        mov     dh, CHOICE
        mov     dl, ITEMCOL
        mov     si, chosen
        mov     cx, chosen_len
        call    text
        mov     al, [sel]               ; the item's text after it
        mov     bl, ITEMW
        mul     bl
        add     ax, items
        mov     si, ax
        mov     ah, [attr_title]
        mov     cx, ITEMW - chosen_len
        mov     dl, ITEMCOL + chosen_len
        call    text
        jmp     mouse_on

vseg            dw      0B800h
attr_back       dw      1700h           ; shade: light grey on blue
attr_box        db      1Fh             ; white on blue
attr_title      db      1Eh             ; yellow on blue
attr_high       db      4Fh             ; white on red
attr_status     db      30h             ; black on cyan
mouse           db      0
sel             db      0

title           db      ' TOLVANE DOS window '
title_len       equ     $ - title
status          db      ' ', 18h, 19h, ' or a click move the highlight    Enter chooses    Esc ends'
status_len      equ     $ - status
chosen          db      'Chosen: '
chosen_len      equ     $ - chosen
items           db      ' Edit a text file                   '
                db      ' Copy the floppy disk               '
                db      ' Print the monthly report           '
                db      ' Back up drive C:                   '
                db      ' Play the text adventure            '
                db      ' Check the disk for errors          '
