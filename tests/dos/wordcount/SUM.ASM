; unsigned sum(const char *s, int n): a rotating checksum of n bytes
        .MODEL  SMALL
        .CODE
        PUBLIC  _sum
_sum    PROC
        push    bp
        mov     bp,sp
        push    si
        mov     si,[bp+4]
        mov     cx,[bp+6]
        xor     ax,ax
        xor     bx,bx
        jcxz    done
next:   mov     bl,[si]
        add     ax,bx
        rol     ax,1
        inc     si
        loop    next
done:   pop     si
        pop     bp
        ret
_sum    ENDP
        END
