; INT 21h AH=3Fh: N reads of the 128 bytes of BENCH.DAT, each after a seek
; back to its start (AX=4200h). Exit code 1 when the file will not open.
        org 100h
%include "count.inc"
        read_count
        mov ax, 3D00h
        mov dx, name
        int 21h
        jc failed
        mov bx, ax
        test ebp, ebp
        jz done
round:  mov ax, 4200h
        xor cx, cx
        xor dx, dx
        int 21h
        mov ah, 3Fh
        mov cx, 128
        mov dx, buffer
        int 21h
        dec ebp
        jnz round
done:   exit
failed: mov ax, 4C01h
        int 21h
name    db 'BENCH.DAT', 0
buffer  times 128 db 0
