; Waits for a key with IF and TF set, so that its INT 23h, which DOS
; enters as INT does, should find both clear. The handler ends the
; program with TF and IF as it found them: bit 0 TF, bit 1 IF.
        org 100h
        mov ax, 2523h
        mov dx, handler
        int 21h
        sti
        pushf
        pop ax
        or ah, 1                ; TF: every instruction steps through INT 1
        push ax
        popf
        mov ah, 08h             ; read a key, Ctrl-C checked
        int 21h
        mov ax, 4CFFh
        int 21h
handler:
        pushf
        pop ax
        mov al, ah
        and al, 3
        mov ah, 4Ch
        int 21h
