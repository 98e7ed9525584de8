; ZDRHANG.COM, the hang-up step of zdrbox's caller line, run after the door:
;   ZDRHANG <port 1..4>
; DOSBox drops what its serial port and modem still hold when it ends. This
; lets the door's last bytes leave the port (the transmitter empty, for a
; second at most, then two timer ticks for the modem to pass them on) and
; then drops DTR, which hangs up: the line ends after the door's last byte.
        cpu     8086
        org     100h

TICKS   equ     46Ch

start:  mov     si, 81h
.blank: lodsb
        cmp     al, ' '
        je      .blank
        sub     al, '1'
        cmp     al, 3
        ja      done
        cbw
        mov     bx, ax
        shl     bx, 1
        mov     dx, [bases + bx]
        add     dx, 5
        call    start_clock
empty:  call    ticks                   ; at most about a second
        cmp     ax, 18
        jae     settle
        in      al, dx
        test    al, 40h
        jz      empty
settle: call    start_clock
.tick:  call    ticks
        cmp     ax, 2
        jb      .tick
        dec     dx                      ; MCR: DTR, RTS and OUT2 down
        xor     al, al
        out     dx, al
done:   mov     ax, 4C00h
        int     21h

start_clock:
        push    ds
        xor     ax, ax
        mov     ds, ax
        mov     ax, [TICKS]
        pop     ds
        mov     [clock], ax
        ret

; AX: the ticks since start_clock.
ticks:  push    ds
        xor     ax, ax
        mov     ds, ax
        mov     ax, [TICKS]
        pop     ds
        sub     ax, [clock]
        ret

bases   dw      3F8h, 2F8h, 3E8h, 2E8h

        section .bss
clock   resw    1
