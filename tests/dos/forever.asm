; Never ends: a loop with interrupts off, for the run's time limit.
        org 100h
        cli
spin:   jmp spin
