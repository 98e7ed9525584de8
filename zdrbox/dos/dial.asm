; ZDRDIAL.COM, the dial step of zdrbox's caller line, run before the door:
;   ZDRDIAL <port 1..4> <address>
; It brings DOSBox's emulated modem on that COM port onto the line: the
; port at 115200 bits/s, 8 bits, no parity, one stop bit, with DTR, RTS and
; OUT2 up; the modem's words off (no echo, no result codes: the door never
; sees a modem's text, not even NO CARRIER at the end); its escape character
; moved off "+"; its telnet filter on, so that zdrbox can keep the line
; busy with bytes that never reach the door (the modem only takes an
; escape after a second without input); and the address dialled. The port's
; interrupts are off while it works and as they were afterwards. It ends
; with status 0 once carrier is up, 1 for a faulty command tail, 2 when the
; modem did not answer or carrier did not come within about five seconds.
        cpu     8086
        org     100h

TICKS   equ     46Ch                    ; the BIOS tick count, at 0000:046C
PATIENCE equ     91                      ; about five seconds of 18.2 ticks

start:  mov     si, 81h
        call    skip_blanks
        lodsb
        sub     al, '1'
        cmp     al, 3
        ja      bad
        cbw
        mov     bx, ax
        shl     bx, 1
        mov     dx, [bases + bx]
        mov     [base], dx
        call    skip_blanks
        mov     di, address
copy:   lodsb
        cmp     al, ' '
        jbe     copied
        cmp     di, address_end
        jae     bad
        stosb
        jmp     copy
copied: cmp     di, address
        je      bad
        mov     al, 13
        stosb
        mov     [address_stop], di

        mov     dx, [base]              ; no interrupts while it works
        inc     dx
        in      al, dx
        mov     [interrupts], al
        xor     al, al
        out     dx, al
        add     dx, 2                   ; 115200 bits/s, 8 bits, no parity, 1 stop bit
        mov     al, 80h
        out     dx, al
        sub     dx, 3
        mov     al, 1
        out     dx, al
        inc     dx
        xor     al, al
        out     dx, al
        add     dx, 2
        mov     al, 3
        out     dx, al
        inc     dx                      ; DTR, RTS and OUT2 up
        mov     al, 0Bh
        out     dx, al
        call    drain

        ; The echo of the first command comes back, up to its CR; after it
        ; the modem says nothing more.
        mov     si, quiet
        mov     cx, quiet_len
        call    send
        call    start_clock
echo:   call    timed_out
        jnc     no_answer
        mov     dx, [base]
        add     dx, 5
        in      al, dx
        test    al, 1
        jz      echo
        sub     dx, 5
        in      al, dx
        cmp     al, 13
        jne     echo

        mov     si, telnet
        mov     cx, telnet_len
        call    send
        mov     si, dial
        mov     cx, dial_len
        call    send
        mov     si, address
        mov     cx, [address_stop]
        sub     cx, si
        call    send

        call    start_clock
carrier:
        call    timed_out
        jnc     no_answer
        mov     dx, [base]
        add     dx, 6
        in      al, dx
        test    al, 80h
        jz      carrier
        mov     al, 0
        jmp     finish
no_answer:
        mov     al, 2
finish: mov     [status], al
        mov     dx, [base]
        inc     dx
        mov     al, [interrupts]
        out     dx, al
        mov     ah, 4Ch
        mov     al, [status]
        int     21h
bad:    mov     ax, 4C01h
        int     21h

skip_blanks:
        cmp     byte [si], ' '
        jne     .done
        inc     si
        jmp     skip_blanks
.done:  ret

; Reads and drops whatever the receiver holds.
drain:  mov     dx, [base]
        add     dx, 5
        in      al, dx
        test    al, 1
        jz      .done
        sub     dx, 5
        in      al, dx
        jmp     drain
.done:  ret

; Sends CX bytes from DS:SI.
send:   mov     dx, [base]
        add     dx, 5
.wait:  in      al, dx
        test    al, 20h
        jz      .wait
        sub     dx, 5
        lodsb
        out     dx, al
        loop    send
        ret

start_clock:
        push    ds
        xor     ax, ax
        mov     ds, ax
        mov     ax, [TICKS]
        pop     ds
        mov     [clock], ax
        ret

; Carry clear once WAIT ticks have passed since start_clock.
timed_out:
        push    ds
        xor     ax, ax
        mov     ds, ax
        mov     ax, [TICKS]
        pop     ds
        sub     ax, [clock]
        cmp     ax, PATIENCE
        ret

bases   dw      3F8h, 2F8h, 3E8h, 2E8h
; The modem compares all eight bits with its escape character (no value
; turns the escape off): 128, which no text holds, is the least likely.
quiet   db      'ATE0Q1S2=128', 13
quiet_len equ   $ - quiet
telnet  db      'ATNET1', 13
telnet_len equ  $ - telnet
dial    db      'ATDT'                  ; the address follows
dial_len equ    $ - dial

        section .bss
address resb    64
address_end:
        resb    1                       ; its CR
address_stop resw 1
base    resw    1
clock   resw    1
interrupts resb 1
status  resb    1
