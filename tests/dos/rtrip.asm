; INT 21h round trips for the benchmarks: 1,000,000 calls of 19h (current
; drive), then the exit code 0.
        org 100h
        mov ecx, 1000000
again:  mov ah, 19h
        int 21h
        dec ecx
        jnz again
        mov ax, 4C00h
        int 21h
