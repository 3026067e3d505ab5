; A byte copy loop as a compiler of the time writes it: N copies of 32 KiB,
; six instructions a byte.
        org 100h
%include "count.inc"
        read_count
        far_segments
        test ebp, ebp
        jz done
round:  xor si, si
        xor di, di
        mov cx, 32768
copy:   mov al, [si]
        mov [es:di], al
        inc si
        inc di
        dec cx
        jnz copy
        dec ebp
        jnz round
done:   exit
