; DEC/JNZ: N rounds of two instructions.
        org 100h
%include "count.inc"
        read_count
        mov ecx, ebp
        test ecx, ecx
        jz done
spin:   dec ecx
        jnz spin
done:   exit
