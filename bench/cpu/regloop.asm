; Register arithmetic: N rounds of ten instructions (eight ALU, DEC, JNZ).
        org 100h
%include "count.inc"
        read_count
        mov ecx, ebp
        test ecx, ecx
        jz done
round:  add ax, bx
        xor dx, ax
        shl bx, 1
        sub si, dx
        and di, 7FFFh
        or bx, si
        adc ax, di
        inc dx
        dec ecx
        jnz round
done:   exit
