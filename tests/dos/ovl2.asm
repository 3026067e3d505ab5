; An INT 60h handler loaded as an overlay over OVL1.BIN: AL = 2.
        mov al, 2
        iret
