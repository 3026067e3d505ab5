; VIEW file: a full-screen text viewer of the era. It reads the file whole,
; writes the screen straight into text video memory (B000h in mode 7,
; B800h otherwise, as the BIOS data area says): a title row, 23 rows of the
; file, a row of keys. Keys come from INT 21h 07h, extended ones as a 0 and
; the scan code: PgDn or Space a page on, PgUp or b a page back, the arrows
; a line, Esc quits. The last screen stays. Exit code: the top line shown.
        org 100h
ROWS    equ 23
        mov si, 81h             ; the name: the tail's first word
.skip:  lodsb
        cmp al, ' '
        je .skip
        dec si
        mov dx, si
.name:  lodsb
        cmp al, ' '
        ja .name
        mov byte [si-1], 0
        mov ax, 3D00h
        int 21h
        jc no_file
        mov bx, ax
        mov dx, text
        mov cx, 8000h
        mov ah, 3Fh
        int 21h
        jc no_file
        mov [text_end], ax
        add word [text_end], text
        mov ah, 3Eh
        int 21h
        ; The offset of each line's start.
        mov si, text
        mov di, starts
        xor cx, cx
.line:  cmp si, [text_end]
        jae .lines_done
        mov [di], si
        add di, 2
        inc cx
.scan:  cmp si, [text_end]
        jae .lines_done
        lodsb
        cmp al, 10
        jne .scan
        cmp cx, 2000
        jb .line
.lines_done:
        mov [lines], cx
        mov ax, 0B800h
        push ds
        mov bx, 40h
        mov ds, bx
        cmp byte [49h], 7
        pop ds
        jne .colour
        mov ax, 0B000h
.colour:
        mov es, ax
        mov word [top], 0

show:   call draw
        mov ah, 7
        int 21h
        cmp al, 27
        je quit
        cmp al, ' '
        je page_on
        cmp al, 'b'
        je page_back
        or al, al
        jnz show
        mov ah, 7
        int 21h
        cmp al, 51h             ; PgDn
        je page_on
        cmp al, 49h             ; PgUp
        je page_back
        cmp al, 50h             ; Down
        je line_on
        cmp al, 48h             ; Up
        je line_back
        jmp show
page_on:
        mov ax, ROWS
        jmp move
page_back:
        mov ax, -ROWS
        jmp move
line_on:
        mov ax, 1
        jmp move
line_back:
        mov ax, -1
; Moves the top by AX lines, kept between 0 and the last page's top.
move:   add ax, [top]
        jns .not_before
        xor ax, ax
.not_before:
        mov bx, [lines]
        sub bx, ROWS
        jns .fits
        xor bx, bx
.fits:  cmp ax, bx
        jle .set
        mov ax, bx
.set:   mov [top], ax
        jmp show

quit:   mov ax, [top]
        inc ax
        mov ah, 4Ch
        int 21h

no_file:
        mov dx, not_found
        mov ah, 9
        int 21h
        mov ax, 4CFFh
        int 21h

; Draws the whole screen for the current top line.
draw:   xor di, di
        mov ah, 70h
        mov si, title
        call put_row
        mov bx, [top]
        mov dx, ROWS
.row:   mov ah, 07h
        mov si, empty
        cmp bx, [lines]
        jae .put
        mov si, bx
        shl si, 1
        mov si, [starts + si]
.put:   call put_row
        inc bx
        dec dx
        jnz .row
        mov ah, 70h
        mov si, keys
        ; falls into put_row

; Writes one row of 80 cells from DS:SI up to its line end (CR, LF or 0),
; blanks after, attribute AH; DI moves to the next row.
put_row:
        mov cx, 80
.cell:  mov al, [si]
        cmp al, 13
        je .blank
        cmp al, 10
        je .blank
        or al, al
        jz .blank
        cmp si, [text_end]
        jae .blank
        inc si
        cmp al, 9
        jne .store
        mov al, ' '
.store: stosw
        loop .cell
        ret
.blank: mov al, ' '
        rep stosw
        ret

title   db " VIEW ", 0
keys    db " Esc quits  PgDn next page  PgUp last page", 0
empty   db 0
not_found db "File not found", 13, 10, "$"
lines   dw 0
top     dw 0
text_end dw 0
starts  times 2000 dw 0
text:
