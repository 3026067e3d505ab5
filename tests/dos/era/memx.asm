; MEMX: the memory calls a program of the era makes. It gives back all but
; its own 4 KiB (4Ah), asks for more than there is to learn the largest
; block (48h: error 8, BX = the largest), takes a block, grows, shrinks and
; frees it (48h, 4Ah, 49h), checks that a bad block is refused (error 9),
; then runs HELLO.COM in the memory it freed, and checks that its memory
; came back afterwards. Exit code: 0, or the number of the step that failed.
        org 100h
        mov sp, top
        mov bx, 100h            ; 4 KiB
        mov ah, 4Ah
        int 21h
        mov al, 1
        jc fail
        call largest
        mov al, 2
        jc fail
        mov [free_paras], bx
        mov bx, 1000h
        mov ah, 48h
        int 21h
        mov [block], ax
        mov es, ax
        mov al, 3
        jc fail
        mov word [es:0], 1234h
        mov bx, 2000h           ; grows into the free memory after it
        mov ah, 4Ah
        int 21h
        mov al, 4
        jc fail
        mov bx, 100h
        mov ah, 4Ah
        int 21h
        mov al, 5
        jc fail
        cmp word [es:0], 1234h
        mov al, 6
        jne fail
        call largest            ; the block and its header are taken
        mov ax, [free_paras]
        sub ax, 101h
        cmp bx, ax
        mov al, 7
        jne fail
        mov ah, 49h
        int 21h
        mov al, 8
        jc fail
        call largest
        cmp bx, [free_paras]
        mov al, 9
        jne fail
        mov ax, [block]         ; inside a block, not its header
        inc ax
        mov es, ax
        mov ah, 49h
        int 21h
        jc refused
        mov al, 10
        jmp fail
refused:
        cmp ax, 9
        mov al, 11
        jne fail
        push cs
        pop es
        mov [tail_seg], cs
        mov [fcb1_seg], cs
        mov [fcb2_seg], cs
        mov dx, hello
        mov bx, params
        mov ax, 4B00h
        int 21h
        mov al, 12
        jc fail
        mov ah, 4Dh
        int 21h
        cmp ax, 7               ; its exit code, ended normally
        mov al, 13
        jne fail
        call largest
        cmp bx, [free_paras]
        mov al, 14
        jne fail
        mov dx, ok
        mov ah, 9
        int 21h
        mov ax, 4C00h
        int 21h
fail:   mov ah, 4Ch
        int 21h

; BX = the largest free block; carry when 48h did not say so as DOS does.
largest:
        mov bx, 0FFFFh
        mov ah, 48h
        int 21h
        jc .refused
        stc
        ret
.refused:
        cmp ax, 8
        je .ok
        stc
        ret
.ok:    clc
        ret

hello   db "HELLO.COM", 0
tail    db 6, " 7 mem", 13
params  dw 0
        dw tail
tail_seg dw 0
        dw fcb
fcb1_seg dw 0
        dw fcb
fcb2_seg dw 0
fcb     db 0, "           ", 0, 0, 0, 0
ok      db "memory ok", 13, 10, "$"
free_paras dw 0
block   dw 0
        times 256 db 0
top:
