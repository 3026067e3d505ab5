; Patches its own code through the 1 MiB wrap (FFFF:xxxx is the low
; address 10h lower while A20 is off) and runs it again: the exit code is
; what the second run returns (2 from the patch; 1 would be the stale
; routine). Exit code 3: loaded too high for the wrap to reach the routine.
        org 100h
        call routine
        mov bx, cs
        shl bx, 4
        add bx, routine + 1 + 10h
        jnc reachable
        mov ax, 4C03h
        int 21h
reachable:
        mov ax, 0FFFFh
        mov es, ax
        mov byte [es:bx], 2
        call routine
        mov ah, 4Ch
        int 21h
routine:
        mov al, 1
        ret
