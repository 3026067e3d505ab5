; GFXTEST.COM: sets the VGA's 320 x 200 graphics mode 13h, which a terminal
; cannot show. Would end with exit code 5 if it came back.
        cpu     8086
        org     100h
        mov     ax, 0013h
        int     10h
        mov     ax, 4C05h
        int     21h
