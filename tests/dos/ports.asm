; Reads the ports timing loops and retrace waits read. Exit code: a bit for
; each that failed: 1 the timer count did not move, 2 the CGA status port
; never showed retrace, 4 it never left it, 8 the interrupt mask did not
; keep what was written.
        org 100h
        xor bl, bl
        mov al, 0               ; latch timer 0
        out 43h, al
        in al, 40h
        mov ah, al
        in al, 40h
        xchg al, ah
        mov si, ax
        mov cx, 2000
delay:  in al, 61h
        loop delay
        mov al, 0
        out 43h, al
        in al, 40h
        mov ah, al
        in al, 40h
        xchg al, ah
        cmp ax, si
        jne timer_ok
        or bl, 1
timer_ok:
        ; The vertical retrace comes 70 times a second: look for a good
        ; many of its frames' worth of reads (100 x 65,536) before giving up.
        mov dx, 3DAh
        mov di, 100
in_retrace_outer:
        xor cx, cx
in_retrace:
        in al, dx
        test al, 8
        jnz seen_retrace
        loop in_retrace
        dec di
        jnz in_retrace_outer
        or bl, 2
seen_retrace:
        mov di, 100
out_retrace_outer:
        xor cx, cx
out_retrace:
        in al, dx
        test al, 8
        jz left_retrace
        loop out_retrace
        dec di
        jnz out_retrace_outer
        or bl, 4
left_retrace:
        in al, 21h
        mov bh, al
        mov al, 0FCh
        out 21h, al
        in al, 21h
        cmp al, 0FCh
        je mask_ok
        or bl, 8
mask_ok:
        mov al, bh
        out 21h, al
        mov al, bl
        mov ah, 4Ch
        int 21h
