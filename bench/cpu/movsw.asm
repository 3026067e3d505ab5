; REP MOVSW: N copies of 32 KiB from one segment to another.
        org 100h
%include "count.inc"
        read_count
        far_segments
        test ebp, ebp
        jz done
round:  xor si, si
        xor di, di
        mov cx, 16384
        rep movsw
        dec ebp
        jnz round
done:   exit
