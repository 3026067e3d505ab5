; The sieve of Eratosthenes of the old magazine benchmarks: N rounds over
; 8,191 flags, each counting the 1,899 primes it finds.
        org 100h
%include "count.inc"
SIZE    equ 8190
        read_count
        far_segments            ; the flags in ES
        test ebp, ebp
        jz done
round:  xor di, di
        mov cx, SIZE + 1
        mov al, 1
        rep stosb
        xor bx, bx              ; i
        xor dx, dx              ; the count
scan:   cmp byte [es:bx], 0
        je next
        mov ax, bx
        add ax, ax
        add ax, 3               ; the prime, i + i + 3
        mov si, bx
        add si, ax              ; k = i + prime
strike: cmp si, SIZE
        ja counted
        mov byte [es:si], 0
        add si, ax
        jmp strike
counted: inc dx
next:   inc bx
        cmp bx, SIZE
        jbe scan
        dec ebp
        jnz round
done:   exit
