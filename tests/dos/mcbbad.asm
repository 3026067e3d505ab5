; Writes over its own memory control block, as a wild program might, and
; ends. The machine must notice the broken chain when the program is gone.
        org 100h
        mov ax, cs
        dec ax
        mov es, ax
        mov byte [es:0], 0
        int 20h
