; An INT 60h handler loaded as an overlay: AL = 1.
        mov al, 1
        iret
