; Loads HELLO.COM with 4B01h (load, do not run), as a debugger does, and
; starts it itself at the CS:IP and SS:SP the parameter block received.
; When HELLO ends (exit code 7 from its tail), DOS goes on at the terminate
; address (INT 22h, set here first). Exit code: 4Dh's code plus one.
        org 100h
        mov ah, 4Ah
        mov bx, 1000h
        int 21h
        mov ax, 2522h
        mov dx, back
        int 21h
        mov [block + 4], cs
        mov [block + 8], cs
        mov [block + 12], cs
        mov [saved_sp], sp
        mov ax, 4B01h
        mov dx, program
        mov bx, block
        int 21h
        jc failed
        cli
        mov ss, [block + 10h]
        mov sp, [block + 0Eh]
        sti
        mov ah, 62h             ; the child is the current process now
        int 21h
        mov ds, bx
        mov es, bx
        jmp far [cs:block + 12h]
back:   mov ax, cs
        mov ds, ax
        mov es, ax
        mov ah, 4Dh
        int 21h
        inc al
        mov ah, 4Ch
        int 21h
failed: mov ax, 4CFFh
        int 21h
saved_sp dw 0
program db 'HELLO.COM', 0
tail    db 2, ' 7', 13
block   dw 0, tail, 0, fcb, 0, fcb, 0
        dw 0, 0, 0, 0           ; SS:SP and CS:IP, filled by 4B01h
fcb     db 0, '           ', 0, 0, 0, 0
