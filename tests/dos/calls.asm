; DOS calls answered as MS-DOS 5 answers them. Exit code 0 when all are,
; else the number of the first check that failed. Output: a TAB through the
; console cooked (expanded) and raw (as it is).
        org 100h
        mov bl, 1                       ; 1: 59h answers in AX, BX, CH alone
        mov dx, nofile
        mov ax, 3D00h
        int 21h
        mov cx, 12EEh
        mov dx, 3456h
        mov si, 789Ah
        push bx
        mov bx, 0
        mov ah, 59h
        int 21h
        pop bx
        cmp ax, 2
        jne fail
        cmp cl, 0EEh
        jne fail
        cmp dx, 3456h
        jne fail
        cmp si, 789Ah
        jne fail
        mov ax, ds
        mov cx, cs
        cmp ax, cx
        jne fail
        inc bl                          ; 2: 6Ch DX=0112h makes a file that is not there
        mov si, newfile
        mov dx, 0112h
        mov bx, 2
        mov cx, 0
        mov ax, 6C00h
        int 21h
        mov bl, 2
        jc fail
        cmp cx, 2
        jne fail
        mov bx, ax
        mov ah, 3Eh
        int 21h
        mov bl, 3                       ; 3: 0101h opens it
        mov si, newfile
        mov dx, 0101h
        mov bx, 0
        mov ax, 6C00h
        int 21h
        mov bl, 3
        jc fail
        cmp cx, 1
        jne fail
        mov bx, ax
        mov ah, 3Eh
        int 21h
        mov bl, 4                       ; 4: 0110h refuses a file that is there
        mov si, newfile
        mov dx, 0110h
        mov ax, 6C00h
        int 21h
        mov bl, 4
        jnc fail
        cmp ax, 80
        jne fail
        inc bl                          ; 5: 6300h: an empty lead-byte table
        push ds
        mov ax, 6300h
        int 21h
        cmp word [si], 0
        pop ds
        jne fail
        cmp al, 0
        jne fail
        inc bl                          ; 6: attribute 08h finds the label alone
        mov dx, stars
        mov cx, 08h
        mov ah, 4Eh
        int 21h
        jc fail
        cmp byte [95h], 08h
        jne fail
        inc bl                          ; 7: INT 25h fails and leaves the flags on the stack
        mov bp, sp
        mov al, 2
        mov cx, 1
        mov dx, 0
        mov bx, 0C000h
        int 25h
        mov bl, 7
        jnc fail
        cmp ax, 8002h
        jne fail
        mov ax, sp
        add ax, 2
        cmp ax, bp
        jne fail
        popf
        inc bl                          ; 8: the BIOS time and date in BCD, as DOS has them
        mov ah, 2Ch
        int 21h
        mov al, ch
        call bcd
        mov dh, al
        mov al, cl
        call bcd
        mov dl, al
        push dx
        mov ah, 02h
        int 1Ah
        pop dx
        cmp cx, dx
        jne fail
        mov ah, 2Ah
        int 21h
        mov al, dh
        call bcd
        mov ah, al
        push ax
        mov al, dl
        call bcd
        pop dx
        mov dl, al
        push dx
        mov ax, cx
        mov cl, 100
        div cl
        mov cl, ah
        call bcd
        xchg al, cl
        call bcd
        mov ch, al
        xchg cl, ch
        push cx
        mov ah, 04h
        int 1Ah
        pop ax
        cmp cx, ax
        pop ax
        jne fail
        cmp dx, ax
        jne fail
        inc bl                          ; 9: the tick count moves under CLI
        cli
        mov ah, 0
        int 1Ah
        mov di, dx
.wait:  mov ah, 0
        int 1Ah
        cmp dx, di
        je .wait
        sti
        inc bl                          ; 10: "CON:" names the console
        mov dx, conname
        mov ax, 3D01h
        int 21h
        jc fail
        mov bx, ax
        mov ax, 4400h
        int 21h
        mov bl, 10
        test dl, 80h
        jz fail
        mov dx, tabbed                  ; the TAB expanded through 09h
        mov ah, 09h
        int 21h
        mov bl, 11                      ; 11: raw: 4400h says 80F3h, and the TAB stays
        mov bx, 1
        mov ax, 4401h
        mov dx, 00F3h
        int 21h
        mov ax, 4400h
        int 21h
        mov bl, 11
        cmp dx, 80F3h
        jne fail
        mov bx, 1
        mov cx, 5
        mov dx, tabbed
        mov ah, 40h
        int 21h
        mov ax, 4401h
        mov dx, 00D3h
        int 21h
        mov al, 0
        jmp done
fail:   mov al, bl
done:   mov ah, 4Ch
        int 21h

; AL (0-99) as two BCD digits.
bcd:    aam
        shl ah, 4
        or al, ah
        ret

nofile  db 'NOFILE.XYZ', 0
newfile db 'NEW6C.TXT', 0
stars   db '*.*', 0
conname db 'CON:', 0
tabbed  db 'A', 9, 'B', 13, 10, '$'
