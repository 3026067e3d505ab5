; Reads standard input once (INT 21h 3Fh, up to 80 bytes) and ends with the
; number of bytes the read gave as its exit code.
        org 100h
        mov ah, 3Fh
        xor bx, bx
        mov cx, 80
        mov dx, buffer
        int 21h
        mov ah, 4Ch
        int 21h
buffer:
