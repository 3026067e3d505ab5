; Shrinks its own block to 4 KiB, then reads back a word it wrote at 32 KiB
; before: DOS leaves the bytes given up as they were. Exit code 1 when the
; word is still there, 2 when it is gone, 3 when the shrink failed.
        cpu     8086
        org     100h
        mov     word [8000h], 0BEEFh
        mov     ah, 4Ah                 ; ES is the PSP at a .COM's start
        mov     bx, 100h
        int     21h
        jc      failed
        cmp     word [8000h], 0BEEFh
        jne     gone
        mov     ax, 4C01h
        int     21h
gone:   mov     ax, 4C02h
        int     21h
failed: mov     ax, 4C03h
        int     21h
