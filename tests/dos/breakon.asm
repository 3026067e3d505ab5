; BREAK as its tail says (" 1" on, " 0" off), then DOS calls that are not
; console ones until the BIOS has the key typed, and one more. A Ctrl-C
; typed reaches its INT 23h, which asks DOS to end the program, only with
; BREAK ON; otherwise it ends with exit code 2.
        org 100h
        mov ax, 2523h
        mov dx, handler
        int 21h
        mov dl, [82h]
        sub dl, '0'
        mov ax, 3301h
        int 21h
calls:  mov ah, 2Ch             ; the time: no console call
        int 21h
        mov ah, 01h             ; a key in the BIOS buffer yet?
        int 16h
        jz calls
        mov ah, 2Ch
        int 21h
        mov ax, 4C02h
        int 21h
handler:
        stc
        retf
