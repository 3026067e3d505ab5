; INT 21h AH=30h (the DOS version): N calls.
        org 100h
%include "count.inc"
        read_count
        test ebp, ebp
        jz done
round:  mov ah, 30h
        int 21h
        dec ebp
        jnz round
done:   exit
