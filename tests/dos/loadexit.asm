; Shrinks its own block, loads HELLO.COM with 4B01h (load, do not run) and
; ends at once with exit code 5, never starting the child: the loaded child
; is the current process then, so the end goes to it first.
        org 100h
        mov ah, 4Ah                 ; ES is the PSP at a .COM's start
        mov bx, 1000h
        int 21h
        mov [block + 4], cs
        mov [block + 8], cs
        mov [block + 12], cs
        mov ax, 4B01h
        mov dx, program
        mov bx, block
        int 21h
        mov ax, 4C05h
        int 21h
program db 'HELLO.COM', 0
tail    db 0, 13
block   dw 0, tail, 0, fcb, 0, fcb, 0
        dw 0, 0, 0, 0               ; SS:SP and CS:IP, filled by 4B01h
fcb     db 0, '           ', 0, 0, 0, 0
