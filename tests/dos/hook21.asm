; Hooks INT 21h, counts the calls that pass its handler, and chains every
; one to the DOS it found. Its exit code is the count: 40h, 30h and the
; 25h that puts the vector back (the 30h after that is not seen).
        org 100h
        mov ax, 3521h
        int 21h
        mov [old], bx
        mov [old + 2], es
        mov ax, 2521h
        mov dx, handler
        int 21h
        mov ah, 40h             ; calls that go through the hook
        mov bx, 1
        mov cx, text_len
        mov dx, text
        int 21h
        mov ah, 30h
        int 21h
        push ds                 ; the vector back as it was
        mov ax, 2521h
        lds dx, [old]
        int 21h
        pop ds
        mov ah, 30h             ; no longer counted
        int 21h
        mov al, [count]
        mov ah, 4Ch
        int 21h
handler:
        inc byte [cs:count]
        jmp far [cs:old]
old     dd 0
count   db 0
text    db 'through the hook', 13, 10
text_len equ $ - text
