; GFXLEAVE.COM: sets VGA mode 12h, fills the screen with colour 4 through
; the graphics controller's set/reset, waits for a key and ends still in
; the graphics mode, leaving its caller to find the text screen again.
        cpu     8086
        org     100h
        mov     ax, 0012h
        int     10h
        mov     dx, 3CEh
        mov     ax, 0400h               ; set/reset: colour 4
        out     dx, ax
        mov     ax, 0F01h               ; enable set/reset on all planes
        out     dx, ax
        mov     ax, 0A000h
        mov     es, ax
        xor     di, di
        mov     cx, 80 * 480
        rep     stosb
        mov     ah, 00h
        int     16h
        mov     ax, 4C00h
        int     21h
