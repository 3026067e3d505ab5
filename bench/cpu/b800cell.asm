; The text screen written cell by cell: N rounds of 2,000 cells at B800h.
        org 100h
%include "count.inc"
        read_count
        mov ax, 0B800h
        mov es, ax
        mov ax, 0741h
        test ebp, ebp
        jz done
round:  xor di, di
        mov cx, 2000
cell:   mov [es:di], ax
        add di, 2
        loop cell
        inc al
        dec ebp
        jnz round
done:   exit
