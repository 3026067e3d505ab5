; The PSP as DOS 5 lays it out, for the program's own and for those 26h and
; 55h make. Exit code 0 when every field is right, else the number of the
; first check that failed.
        org 100h
        mov bl, 1
        cmp byte [5], 9Ah               ; 1: a far CALL at PSP:5
        jne fail
        inc bl
        cmp word [6], 0FEF0h            ; 2: a whole segment's bytes at PSP:6
        jne fail
        inc bl
        cmp word [8], 0F01Dh            ; 3: F01D:FEF0, which is 0000:00C0 through the wrap
        jne fail
        inc bl
        mov cl, 19h                     ; 4: CALL 5 reaches DOS: the current drive
        call 5
        cmp al, 2
        jne fail
        inc bl                          ; 5 and on: the PSP 26h makes
        mov dx, cs
        add dx, 1000h
        mov ah, 26h
        int 21h
        call check_copy
        jne fail
        mov bl, 20                      ; 20 and on: the PSP 55h makes
        mov dx, cs
        add dx, 2000h
        mov si, [2]
        mov ah, 55h
        int 21h
        call check_copy
        jne fail
        inc bl
        mov ah, 51h                     ; and it is the current one now
        int 21h
        cmp bx, dx
        mov bl, 30
        jne fail
        mov bx, cs
        mov ah, 50h
        int 21h
        mov al, 0
        jmp done
fail:   mov al, bl
done:   mov ah, 4Ch
        int 21h

; ES = DX = the new PSP. ZF set when it is whole; BL counts the checks.
check_copy:
        mov es, dx
        cmp word [es:0], 20CDh          ; INT 20h
        jne .out
        inc bl
        mov ax, [2]
        cmp [es:2], ax                  ; the memory top
        jne .out
        inc bl
        cmp byte [es:5], 9Ah            ; the CALL 5
        jne .out
        inc bl
        cmp word [es:6], 0FEF0h
        jne .out
        inc bl
        mov ax, cs
        cmp [es:16h], ax                ; this program is the parent
        jne .out
        inc bl
        mov ax, [2Ch]
        cmp [es:2Ch], ax                ; the same environment
        jne .out
        inc bl
        mov ax, [18h]
        cmp [es:18h], ax                ; the standard handles
        jne .out
        inc bl
        cmp word [es:32h], 20           ; a 20-entry table in the PSP
        jne .out
        inc bl
        cmp word [es:34h], 18h
        jne .out
        inc bl
        cmp [es:36h], dx
        jne .out
        inc bl
        push es
        mov ax, 3522h                   ; INT 22h as it stands
        int 21h
        mov ax, es
        pop es
        cmp [es:0Ah], bx
        jne .out
        cmp [es:0Ch], ax
.out:   ret
