; ASKKEY.COM: asks for a key through DOS alone (09h, then 08h) and ends with
; the key's character as its exit code: a program of the plain stream.
        cpu     8086
        org     100h
        mov     ah, 09h
        mov     dx, ask
        int     21h
        mov     ah, 08h
        int     21h
        mov     ah, 4Ch
        int     21h
ask     db      'Press a key', 13, 10, '$'
