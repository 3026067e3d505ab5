; Sends its handle 1 to CMDOUT.TXT and EXECs Z:\COMMAND.COM /C ECHO inner,
; which runs as a host process with that handle as its standard output.
; Exit code: COMMAND's (4Dh), or 0FFh when the EXEC failed.
        org 100h
        mov ah, 4Ah
        mov bx, 1000h
        int 21h
        mov ah, 3Ch
        xor cx, cx
        mov dx, output
        int 21h
        mov bx, ax
        mov ah, 46h
        mov cx, 1
        int 21h
        mov [block + 4], cs
        mov [block + 8], cs
        mov [block + 12], cs
        mov ax, 4B00h
        mov dx, program
        mov bx, block
        int 21h
        jc failed
        mov ah, 4Dh
        int 21h
        mov ah, 4Ch
        int 21h
failed: mov ax, 4CFFh
        int 21h
output  db 'CMDOUT.TXT', 0
program db 'Z:\COMMAND.COM', 0
tail    db 14, ' /C ECHO inner', 13
block   dw 0, tail, 0, fcb, 0, fcb, 0
fcb     db 0, '           ', 0, 0, 0, 0
