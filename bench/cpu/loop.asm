; LOOP: N rounds of 1,000 LOOP instructions (and three around them).
        org 100h
%include "count.inc"
        read_count
        test ebp, ebp
        jz done
outer:  mov cx, 1000
inner:  loop inner
        dec ebp
        jnz outer
done:   exit
