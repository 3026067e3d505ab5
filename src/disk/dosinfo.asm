; DOSINFO.COM: a small DOS program for the demo menu. It prints the DOS
; version it sees, its command tail exactly as DOS gave it, and its current
; drive and directory, then ends with the exit code that the first number in
; its tail gives (0 to 255; 0 when the tail holds none).
;   nasm -f bin -o DOSINFO.COM dosinfo.asm
        cpu     8086
        org     100h

start:
        mov     dx, msg_version
        call    say
        mov     ah, 30h                 ; DOS version: AL major, AH minor
        int     21h
        push    ax
        xor     ah, ah
        call    say_number
        mov     dx, msg_dot
        call    say
        pop     ax
        mov     al, ah
        xor     ah, ah
        cmp     al, 10                  ; minor versions read as two digits: 5.00, 3.30
        jae     .minor
        push    ax
        mov     dx, msg_zero
        call    say
        pop     ax
.minor: call    say_number
        mov     dx, msg_newline
        call    say

        mov     dx, msg_tail            ; the tail between brackets, blanks and all
        call    say
        mov     cl, [80h]
        xor     ch, ch
        mov     dx, 81h
        call    write
        mov     dx, msg_close
        call    say

        mov     dx, msg_directory
        call    say
        mov     ah, 19h                 ; current drive, 0 = A
        int     21h
        add     al, 'A'
        mov     [drive], al
        mov     dx, drive
        mov     cx, 3
        call    write
        mov     ah, 47h                 ; current directory of the default drive
        xor     dl, dl
        mov     si, directory
        int     21h
        mov     dx, directory
        call    say_asciiz
        mov     dx, msg_newline
        call    say

        ; The exit code: the first run of digits in the tail, modulo 256.
        mov     si, 81h
        mov     cl, [80h]
        xor     ch, ch
        xor     bx, bx                  ; the code so far
.skip:  jcxz    .done
        lodsb
        dec     cx
        cmp     al, '0'
        jb      .skip
        cmp     al, '9'
        ja      .skip
.digit: sub     al, '0'
        xchg    ax, bx                  ; code * 10 + digit, in BL
        mov     ah, 10
        mul     ah
        add     al, bl
        mov     bl, al
        jcxz    .done
        lodsb
        dec     cx
        cmp     al, '0'
        jb      .done
        cmp     al, '9'
        jbe     .digit
.done:  mov     al, bl
        mov     ah, 4Ch
        int     21h

; Writes CX bytes at DS:DX to standard output (handle 1, so redirection holds).
write:  mov     ah, 40h
        mov     bx, 1
        int     21h
        ret

; Writes the NUL-terminated text at DS:DX.
say_asciiz:
        mov     di, dx
        xor     cx, cx
.count: cmp     byte [di], 0
        je      .write
        inc     di
        inc     cx
        jmp     .count
.write: jmp     write

; Writes the '$'-terminated text at DS:DX (through handle 1, not function 09h).
say:    mov     di, dx
        xor     cx, cx
.count: cmp     byte [di], '$'
        je      .write
        inc     di
        inc     cx
        jmp     .count
.write: jmp     write

; Writes AX (0 to 65535) in decimal.
say_number:
        mov     di, number_end
        mov     bx, 10
.next:  xor     dx, dx
        div     bx
        add     dl, '0'
        dec     di
        mov     [di], dl
        test    ax, ax
        jnz     .next
        mov     dx, di
        mov     cx, number_end
        sub     cx, di
        jmp     write

msg_version     db      'DOS version $'
msg_dot         db      '.$'
msg_zero        db      '0$'
msg_tail        db      'Command tail: [$'
msg_close       db      ']', 13, 10, '$'
msg_directory   db      'Current directory: $'
msg_newline     db      13, 10, '$'
drive           db      'C:\'
number          times 5 db 0
number_end:
directory       times 64 db 0
