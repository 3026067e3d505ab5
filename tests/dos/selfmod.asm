; Runs a routine, then reads new code over it from PATCH.BIN with a DOS
; read and runs it again: the exit code is what the second run returns
; (2 from the patch; 1 would be the stale routine). With a tail, the read
; goes through a hook of its own that chains INT 21h to DOS's stub.
        org 100h
        cmp byte [80h], 0
        je unhooked
        mov ax, 3521h
        int 21h
        mov [old], bx
        mov [old + 2], es
        mov ax, 2521h
        mov dx, hook
        int 21h
unhooked:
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
        push ax
        cmp byte [80h], 0
        je done
        push ds
        mov ax, 2521h
        lds dx, [old]
        int 21h
        pop ds
done:   pop ax
        mov ah, 4Ch
        int 21h
routine:
        mov al, 1
        ret
hook:   jmp far [cs:old]
old     dd 0
patch   db 'PATCH.BIN', 0
