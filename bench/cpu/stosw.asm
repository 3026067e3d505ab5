; REP STOSW: N fills of 32 KiB.
        org 100h
%include "count.inc"
        read_count
        far_segments
        mov ax, 0A55Ah
        test ebp, ebp
        jz done
round:  xor di, di
        mov cx, 16384
        rep stosw
        dec ebp
        jnz round
done:   exit
