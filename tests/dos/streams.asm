; Console output through every INT 21h output call, for the tests of a
; program's standard output to a pipe or a file. The tail's first letter
; picks what it does:
;   M  8000 lines "abc", C4h, "def" CR LF, their bytes from 02h, 06h, 09h and
;      40h in turn (more than one block of the host's gathering)
;   P  "Name? " by 09h, a line read by 0Ah, "Hello, <line>!" CR LF by 02h
;   S  "slow" CR LF by 02h, then 0Bh asked until a byte waits, then "done"
;   F  "first" CR LF by 02h, "second" CR LF through a handle of its own at
;      the end of LOG.TXT, "third" CR LF by 09h
;   O  "one" CR LF by 02h
        org 100h

        mov al, [82h]
        cmp al, 'M'
        je mix
        cmp al, 'P'
        je prompt
        cmp al, 'S'
        je slow
        cmp al, 'F'
        je file
        cmp al, 'O'
        je one
        mov ax, 4C01h
        int 21h

; ---- M ----
mix:    mov cx, 8000
.line:  mov dl, 'a'
        mov ah, 02h
        int 21h
        mov dl, 'b'
        mov ah, 06h
        int 21h
        mov dx, cd
        mov ah, 09h
        int 21h
        push cx
        mov bx, 1
        mov cx, 4
        mov dx, ef
        mov ah, 40h
        int 21h
        pop cx
        loop .line
        jmp done0

; ---- P ----
prompt: mov dx, ask
        mov ah, 09h
        int 21h
        mov dx, line
        mov ah, 0Ah
        int 21h
        mov si, hello
        call say
        mov si, line + 2
        mov cl, [line + 1]
        xor ch, ch
.name:  jcxz .end
        lodsb
        mov dl, al
        mov ah, 02h
        int 21h
        loop .name
.end:   mov si, bang
        call say
        jmp done0

; ---- S ----
slow:   mov si, slowtxt
        call say
.wait:  mov ah, 0Bh
        int 21h
        cmp al, 0FFh
        jne .wait
        mov si, donetxt
        call say
        jmp done0

; ---- F ----
file:   mov si, first
        call say
        mov dx, logname
        mov ax, 3D01h
        int 21h
        jc fail
        mov bx, ax
        mov ax, 4202h
        xor cx, cx
        xor dx, dx
        int 21h
        mov dx, second
        mov cx, 8
        mov ah, 40h
        int 21h
        mov ah, 3Eh
        int 21h
        mov dx, third
        mov ah, 09h
        int 21h
        jmp done0

; ---- O ----
one:    mov si, onetxt
        call say
done0:  mov ax, 4C00h
        int 21h
fail:   mov ax, 4C02h
        int 21h

; Writes the zero-ended text at SI a character at a time through 02h.
say:    lodsb
        or al, al
        jz .out
        mov dl, al
        mov ah, 02h
        int 21h
        jmp say
.out:   ret

cd      db 'c', 0C4h, 'd$'
ef      db 'ef', 13, 10
ask     db 'Name? $'
hello   db 'Hello, ', 0
bang    db '!', 13, 10, 0
slowtxt db 'slow', 13, 10, 0
donetxt db 'done', 13, 10, 0
first   db 'first', 13, 10, 0
second  db 'second', 13, 10
third   db 'third', 13, 10, '$'
onetxt  db 'one', 13, 10, 0
logname db 'LOG.TXT', 0
line    db 40, 0
        times 41 db 0
