; Installs its own INT 24h, which notes that it was called and answers
; "fail", then creates a file on the write-protected drive A:. Exit code:
; 80h when its handler ran, plus the error the create failed with.
        org 100h
        mov ax, 2524h
        mov dx, handler
        int 21h
        mov ah, 3Ch
        xor cx, cx
        mov dx, name
        int 21h
        jc failed
        xor ax, ax
failed: or al, [seen]
        mov ah, 4Ch
        int 21h
handler:
        mov byte [cs:seen], 80h
        mov al, 3               ; fail the call
        iret
seen    db 0
name    db 'A:\NEW.TXT', 0
