; REPNE SCASB: N scans of 32 KiB of zeros for a byte that is not there.
        org 100h
%include "count.inc"
        read_count
        far_segments
        xor di, di
        xor al, al
        mov cx, 32768
        rep stosb
        mov al, 1
        test ebp, ebp
        jz done
round:  xor di, di
        mov cx, 32768
        repne scasb
        dec ebp
        jnz round
done:   exit
