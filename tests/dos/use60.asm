; Calls INT 60h (the resident handler TSR.COM left) and ends with AL.
        org 100h
        int 60h
        mov ah, 4Ch
        int 21h
