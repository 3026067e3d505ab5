; Writes over the last paragraph below its environment block: the memory of
; the program that ran it. The machine must notice when it ends.
        org 100h
        mov ax, [2Ch]
        sub ax, 2
        mov es, ax
        mov di, 0
        mov cx, 16
        mov al, 0E5h
        rep stosb
        mov ax, 4C00h
        int 21h
