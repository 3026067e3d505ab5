; FCBCOPY src dst: copies a file the way DOS 1 programs did, through the
; file control blocks EXEC parsed from the command tail (5Ch and 6Ch):
; open (0Fh), create (16h), sequential read and write of 128-byte records
; (14h, 15h) through the DTA (1Ah), then a random block write of no
; records (28h, CX=0) with a 1-byte record size to cut the copy to the
; source's exact size, and close (10h). It ends by RET to the INT 20h at
; PSP:0, as DOS 1 programs did.
        org 100h
        cld
        mov si, 5Ch             ; both names out of the PSP first: an opened
        mov di, src             ; FCB at 5Ch would run over the one at 6Ch
        mov cx, 12
        rep movsb
        mov si, 6Ch
        mov di, dst
        mov cx, 12
        rep movsb
        mov dx, record
        mov ah, 1Ah
        int 21h
        mov dx, src
        mov ah, 0Fh
        int 21h
        mov dx, no_file
        or al, al
        jnz fail
        mov byte [src+20h], 0   ; the current record is the program's to set
        mov dx, dst
        mov ah, 16h
        int 21h
        mov dx, no_room
        or al, al
        jnz fail
        mov byte [dst+20h], 0
next:   mov dx, src
        mov ah, 14h
        int 21h
        cmp al, 1               ; end of file, nothing read
        je done
        mov bl, al
        mov dx, dst
        mov ah, 15h
        int 21h
        or al, al
        mov dx, no_room
        jnz fail
        inc word [records]
        cmp bl, 3               ; a last, partial record
        jne next
done:   mov word [dst+0Eh], 1   ; records of one byte: the random record
        mov ax, [src+10h]       ; is the size the copy must have
        mov [dst+21h], ax
        mov ax, [src+12h]
        mov [dst+23h], ax
        xor cx, cx
        mov dx, dst
        mov ah, 28h
        int 21h
        mov dx, dst
        mov ah, 10h
        int 21h
        mov dx, src
        mov ah, 10h
        int 21h
        mov ax, [records]       ; "n record(s) copied"
        mov bl, 10
        div bl
        add ax, 3030h
        mov [count], ax
        mov dx, copied
        mov ah, 9
        int 21h
        ret
fail:   mov ah, 9
        int 21h
        ret

no_file db "File not found", 13, 10, "$"
no_room db "Cannot write the copy", 13, 10, "$"
copied  db "FCB copy: "
count   db "00 record(s)", 13, 10, "$"
records dw 0
src     times 40 db 0
dst     times 40 db 0
record  times 128 db 0
