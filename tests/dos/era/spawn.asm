; SPAWN: the child programs a large tool of the era starts. It gives back
; its memory but 8 KiB, then
;   1. runs ENVP.COM with an environment block of its own;
;   2. runs COMMAND.COM /C ECHO with its standard output moved to a file
;      (45h, 46h), which it puts back afterwards, and shows the exit code;
;   3. loads OVERLAY.BIN as an overlay (4B03h) into a block of its own and
;      calls it far; the overlay answers 1234h in AX.
; Exit code: 0, or the number of the step that failed.
        org 100h
        mov sp, top
        mov bx, 200h
        mov ah, 4Ah
        int 21h
        ; 1: an environment of its own, by segment
        mov ax, cs
        mov [tail_seg], ax
        mov [fcb1_seg], ax
        mov [fcb2_seg], ax
        mov ax, envblk
        shr ax, 4
        mov bx, cs
        add ax, bx
        mov [params], ax
        mov dx, envp
        mov bx, params
        mov ax, 4B00h
        int 21h
        jc f1
        ; 2: COMMAND /C with standard output to a file
        mov word [params], 0
        mov word [tail_ofs], ctail
        mov ah, 3Ch
        xor cx, cx
        mov dx, outname
        int 21h
        jc f2
        mov [fh], ax
        mov ah, 45h
        mov bx, 1
        int 21h
        mov [saved], ax
        mov ah, 46h
        mov bx, [fh]
        mov cx, 1
        int 21h
        mov dx, comspec
        mov bx, params
        mov ax, 4B00h
        int 21h
        pushf
        mov ah, 46h
        mov bx, [saved]
        mov cx, 1
        int 21h
        popf
        jc f3
        mov ah, 4Dh
        int 21h
        add al, '0'
        mov [code], al
        mov dx, said
        mov ah, 9
        int 21h
        ; 3: an overlay, called at its segment's offset 0
        mov ah, 48h
        mov bx, 100h
        int 21h
        jc f4
        mov [oseg], ax
        mov [oparams], ax
        mov [oparams+2], ax
        mov dx, ovlname
        push cs
        pop es
        mov bx, oparams
        mov ax, 4B03h
        int 21h
        jc f5
        call far [oofs]
        cmp ax, 1234h
        jne f6
        mov ah, 9
        mov dx, done
        int 21h
        mov ax, 4C00h
        int 21h
f1:     mov al, 1
        jmp fail
f2:     mov al, 2
        jmp fail
f3:     mov al, 3
        jmp fail
f4:     mov al, 4
        jmp fail
f5:     mov al, 5
        jmp fail
f6:     mov al, 6
fail:   mov ah, 4Ch
        int 21h
envp db "ENVP.COM", 0
comspec db "Z:\COMMAND.COM", 0
outname db "CMDOUT.TXT", 0
ovlname db "OVERLAY.BIN", 0
said db "COMMAND ended with "
code db "0", 13, 10, "$"
done db "all done", 13, 10, "$"
etail db 0, 13
ctail db 17, " /C ECHO hi there", 13
params dw 0
tail_ofs dw etail
tail_seg dw 0
        dw fcb
fcb1_seg dw 0
        dw fcb
fcb2_seg dw 0
fcb db 0, "           ", 0, 0, 0, 0
fh dw 0
saved dw 0
oofs dw 0
oseg dw 0
oparams dw 0, 0
        align 16
envblk db "X=1", 0, "LONGER=two words", 0, 0
        times 256 db 0
top:
