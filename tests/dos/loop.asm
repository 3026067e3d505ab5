; A tight loop for the benchmarks: 500,000,000 rounds of DEC/JNZ, then the
; exit code 0.
        org 100h
        mov ecx, 500000000
spin:   dec ecx
        jnz spin
        mov ax, 4C00h
        int 21h
