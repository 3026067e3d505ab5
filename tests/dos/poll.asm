; Waits for a key the way many programs do: asking DOS (0Bh) again and
; again. Ends with the key's character as its exit code.
        org 100h
ask:    mov ah, 0Bh
        int 21h
        or al, al
        jz ask
        mov ah, 08h
        int 21h
        mov ah, 4Ch
        int 21h
