; OVERLAY.BIN: an overlay image for SPAWN, code from offset 0, called far;
; it writes a line with DS its own and answers 1234h in AX.
        org 0
        push ds
        push cs
        pop ds
        mov dx, msg
        mov ah, 9
        int 21h
        pop ds
        mov ax, 1234h
        retf
msg db "overlay here", 13, 10, "$"
