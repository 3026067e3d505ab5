; FCBDIR pattern [newname]: lists the files matching the pattern EXEC
; parsed into the FCB at 5Ch, with search first and next (11h, 12h) as DOS 1
; DIR did: each match is an unopened FCB in the DTA, its name at offset 1.
; Then renames every match through 17h, the new name being the second FCB
; at 6Ch, which lies exactly where 17h looks for it (5Ch + 11h). The search
; keeps its state in the first FCB's reserved bytes, over the second, so
; that one is put aside first. It writes through CALL 5, as programs carried
; over from CP/M did. Exit code: the number of files listed.
        org 100h
        cld
        mov si, 6Ch
        mov di, second
        mov cx, 16
        rep movsb
        mov dx, found
        mov ah, 1Ah
        int 21h
        mov dx, 5Ch
        mov ah, 11h
        int 21h
list:   or al, al
        jnz listed
        inc byte [matches]
        mov si, found + 1
        mov di, line
        mov cx, 8
        rep movsb
        inc di
        mov cx, 3
        rep movsb
        mov dx, line            ; written as a program carried over from
        mov cl, 9               ; CP/M writes: function in CL, CALL 5
        call 5
        mov dx, 5Ch
        mov ah, 12h
        int 21h
        jmp list
listed: cmp byte [second+1], ' ' ; a second name: rename to it
        je quit
        mov si, second
        mov di, 6Ch
        mov cx, 16
        rep movsb
        mov dx, 5Ch
        mov ah, 17h
        int 21h
        mov dx, renamed
        or al, al
        jz say
        mov dx, none
say:    mov ah, 9
        int 21h
quit:   mov al, [matches]
        mov ah, 4Ch
        int 21h

matches db 0
line    db "        .   ", 13, 10, "$"
renamed db "renamed", 13, 10, "$"
none    db "no file renamed", 13, 10, "$"
found   times 44 db 0
second  times 16 db 0
