; Draws (mode 3 and a line through INT 10h), so that it holds the terminal
; full screen, then loops for ever with interrupts on, never looking at the
; keyboard: only Ctrl-Break pressed three times ends it.
        org 100h
        mov ax, 0003h
        int 10h
        mov si, text
        mov ah, 0Eh
.next:  lodsb
        or al, al
        jz spin
        int 10h
        jmp .next
spin:   sti
        jmp spin
text:   db "looping, keys unread", 0
