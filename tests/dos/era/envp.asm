; ENVP: writes its environment, one string a line, then the count word
; and its own full path that follow the environment's last string.
        org 100h
        mov ds, [2Ch]
        xor si, si
strings:
        cmp byte [si], 0
        je ended
        call line
        jmp strings
ended:  inc si
        lodsw                   ; the count of strings after: 1
        add al, '0'
        mov dl, al
        mov ah, 2
        int 21h
        mov dl, ' '
        int 21h
        call line
        mov ax, 4C00h
        int 21h

; Writes the string at DS:SI and a line end; SI past its 0.
line:   lodsb
        or al, al
        jz .end
        mov dl, al
        mov ah, 2
        int 21h
        jmp line
.end:   mov dl, 13
        mov ah, 2
        int 21h
        mov dl, 10
        int 21h
        ret
