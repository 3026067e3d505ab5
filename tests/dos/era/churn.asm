; CHURN: a program whose code and the data it writes share a page, as in
; most small .COM programs, working long enough for many timer ticks. Every
; write to the page throws away the code translated from it, so the code is
; translated again and again while the timer stops and restarts the run.
; It counts and sums in a way that any lost or repeated step shows. Exit
; code 0 when the sums come out right, 1 when they do not.
ROUNDS  equ 12
        org 100h
        mov word [rounds], 0
        xor si, si              ; sum of the counter, mod 65536
        xor di, di              ; sum of the carries
        mov bp, ROUNDS          ; ROUNDS x 65536 steps
outer:  xor cx, cx
inner:  mov [last], cx          ; a write into this very page
        add si, cx
        adc di, 0
        call step
        loop inner
        dec bp
        jnz outer
        ; Each round adds 0 + 1 + ... + 65535 = 7FFF8000h to DI:SI, so SI
        ; carries once every two rounds; the step count is a whole number of
        ; 65536s, so its word comes back to 0.
        cmp si, (ROUNDS * 8000h) & 0FFFFh
        jne wrong
        cmp di, (ROUNDS * 7FFFh + ROUNDS / 2) & 0FFFFh
        jne wrong
        cmp word [rounds], 0
        jne wrong
        mov ax, 4C00h
        int 21h
wrong:  mov ax, 4C01h
        int 21h

step:   inc word [rounds]       ; another write into the page, from a call
        ret

last    dw 0
rounds  dw 0
