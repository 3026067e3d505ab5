; A child that points its job file table somewhere wild before it ends:
; "A" sets the size at PSP:32h to FFFFh, "B" the pointer at PSP:34h to
; FFFF:FFFF, "C" the pointer at its parent's table. Run bare, the program
; runs itself with each and says "ok" after every child, through a console
; the child's end must leave open.
        org 100h
        mov al, [82h]                   ; the tail's first letter
        cmp al, 'A'
        je size_wild
        cmp al, 'B'
        je pointer_wild
        cmp al, 'C'
        je parents
        mov sp, stack_top               ; the parent: room for its children
        mov bx, (stack_top - $$ + 100h + 15) / 16
        mov ah, 4Ah
        int 21h
        mov si, tails
.next:  cmp byte [si], 0
        je .end
        mov [block + 2], si
        mov [block + 4], cs
        mov dx, self
        mov bx, block
        mov ax, 4B00h
        int 21h
        jc .end
        mov ah, 40h
        mov bx, 1
        mov cx, 4
        mov dx, ok
        int 21h
        add si, 4
        jmp .next
.end:   mov ax, 4C00h
        int 21h

size_wild:
        mov word [32h], 0FFFFh
        jmp child_end
pointer_wild:
        mov word [34h], 0FFFFh
        mov word [36h], 0FFFFh
        jmp child_end
parents:
        mov ax, [16h]
        mov word [34h], 18h
        mov [36h], ax
child_end:
        mov ax, 4C00h
        int 21h

self    db 'CLOSEJFT.COM', 0
ok      db 'ok', 13, 10
tails   db 2, ' A', 13, 2, ' B', 13, 2, ' C', 13, 0
block   dw 0, 0, 0, 0FFFFh, 0FFFFh, 0FFFFh, 0FFFFh
        times 256 db 0
stack_top:
