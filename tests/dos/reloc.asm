; An MZ executable whose data segment is reached only through a relocated
; segment number, with a stack segment of its own.
        bits 16
        org 0
header: db 'MZ'
        dw (file_end - header) % 512
        dw (file_end - header + 511) / 512
        dw 2                            ; relocations
        dw (module - header) / 16       ; header paragraphs
        dw 20h, 20h                     ; min and max allocation
        dw (stack - module) / 16        ; SS
        dw stack_top - stack            ; SP
        dw 0
        dw start - module               ; IP
        dw 0                            ; CS
        dw relocations - header
        dw 0
relocations:
        dw data_fix + 1 - module, 0
        dw far_target + 2 - module, 0
        times 48 - ($ - header) db 0
module:
start:
data_fix:
        mov ax, (data - module) / 16
        mov ds, ax
        call far [cs:far_target - module]
        mov ah, 40h
        mov bx, 1
        mov cx, text_len
        mov dx, text - data
        int 21h
        mov ax, 4C00h
        int 21h
far_target:
        dw far_routine - far_seg, (far_seg - module) / 16
        align 16
far_seg:
far_routine:
        ; Proves the stack works across a far call: the return address is on it.
        mov byte [text - data], 'R'
        retf
        align 16
data:
text    db 'xelocated data reached', 13, 10
text_len equ $ - text
        align 16
stack:  times 128 db 0
stack_top:
file_end:
