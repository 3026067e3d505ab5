; INT 21h AH=2Ch (the time of day): N calls.
        org 100h
%include "count.inc"
        read_count
        test ebp, ebp
        jz done
round:  mov ah, 2Ch
        int 21h
        dec ebp
        jnz round
done:   exit
