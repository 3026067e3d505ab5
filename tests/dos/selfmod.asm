; Runs a routine, then reads new code over it from PATCH.BIN with a DOS
; read and runs it again: the exit code is what the second run returns
; (2 from the patch; 1 would be the stale routine).
        org 100h
        call routine
        mov ax, 3D00h
        mov dx, patch
        int 21h
        mov bx, ax
        mov ah, 3Fh
        mov cx, 3
        mov dx, routine
        int 21h
        call routine
        mov ah, 4Ch
        int 21h
routine:
        mov al, 1
        ret
patch   db 'PATCH.BIN', 0
