; GFXTEST.COM: sets the VGA's 640 x 480 two-colour mode 11h, one the
; machine does not draw. Would end with exit code 5 if it came back.
        cpu     8086
        org     100h
        mov     ax, 0011h
        int     10h
        mov     ax, 4C05h
        int     21h
