; Runs an invalid opcode (UD2). With its own INT 6 handler (no tail) the
; handler steps over it and the program ends with exit code 6; with the tail
; " 1" nothing is hooked and the machine must end the program.
        org 100h
        cmp byte [80h], 0
        jne bare
        mov ax, 2506h
        mov dx, handler
        int 21h
bare:   ud2
        mov al, [seen]
        mov ah, 4Ch
        int 21h
handler:
        push bp
        mov bp, sp
        add word [bp + 2], 2    ; the return address is the UD2 itself
        pop bp
        mov byte [cs:seen], 6
        iret
seen    db 0
