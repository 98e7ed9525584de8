; A DOS test door, built as a .COM program.
;
; It writes DOOR.OUT in its current directory, three lines ending with CR LF:
;   TAIL=[<command tail>]   the tail from the PSP, its closing CR included
;   DIR=<drive>:\<dir>      the current drive and directory
;   OPEN=YES or OPEN=NO     whether the tail's first word opens as a file
; Then, with a file CALLER.FLG in the current directory, it serves a caller
; on a COM port (below). Then, while a file WAIT.FLG is in the current
; directory, it waits, so a test can hold it running; then it exits with
; status 7, which nobody should pass on as the door's.
;
; The caller mode. CALLER.FLG holds three bytes: the end key, the mode and
; the port ('1' to '4'). The door records in CALLER.OUT, a line each:
;   DCD=1 or DCD=0   carrier as the door starts
;   KEY              the end key came
;   LOST             carrier went down while the door waited
; It sets the port to 115200 bits/s, 8 bits, no parity, one stop bit, DTR,
; RTS and OUT2 up, and writes its known block: the 256 byte values 0 to 255,
; then 64 lines of text ("LINE nn " and the alphabet). Then it echoes every
; byte it receives until the end key (echoed too). The modes:
;   W  watches carrier while it waits: a loss ends the door (LOST);
;   I  ignores carrier: only the end key ends it;
;   H  at the end key drops DTR (hangs up) and goes on to WAIT.FLG.
; At the end key, W and I write their last line, "BYE", the alphabet and
; CR LF, and exit.
        cpu     8086
        org     100h

start:
        mov     ah, 3Ch                 ; create DOOR.OUT
        xor     cx, cx
        mov     dx, out_name
        int     21h
        jc      fail
        mov     [handle], ax

        mov     dx, tail_lead           ; TAIL=[ ... ]
        mov     cx, tail_lead_len
        call    write
        mov     cl, [80h]               ; the tail's length, then its CR
        xor     ch, ch
        inc     cx
        mov     dx, 81h
        call    write
        mov     dx, tail_end
        mov     cx, tail_end_len
        call    write

        mov     ah, 19h                 ; DIR=<drive>:\<directory>
        int     21h
        add     al, 'A'
        mov     [dir_drive], al
        mov     dx, dir_lead
        mov     cx, dir_lead_len
        call    write
        mov     ah, 47h
        xor     dl, dl
        mov     si, dir_buffer
        int     21h
        mov     dx, dir_buffer
        call    write_string
        mov     dx, crlf
        mov     cx, 2
        call    write

        mov     si, 81h                 ; the first word, NUL-terminated
        mov     di, word_buffer
skip:   lodsb
        cmp     al, ' '
        je      skip
        cmp     al, 9
        je      skip
copy:   cmp     al, ' '
        jbe     copied
        stosb
        lodsb
        jmp     copy
copied: mov     byte [di], 0
        cmp     di, word_buffer
        je      not_opened
        mov     ax, 3D00h
        mov     dx, word_buffer
        int     21h
        jc      not_opened
        mov     bx, ax
        mov     ah, 3Eh
        int     21h
        mov     dx, open_yes
        mov     cx, open_yes_len
        jmp     opened
not_opened:
        mov     dx, open_no
        mov     cx, open_no_len
opened: call    write

        mov     ah, 3Eh                 ; close DOOR.OUT
        mov     bx, [handle]
        int     21h

        call    serve_caller

hold:   mov     ax, 3D00h               ; wait while WAIT.FLG is there
        mov     dx, wait_name
        int     21h
        jc      done
        mov     bx, ax
        mov     ah, 3Eh
        int     21h
        mov     ah, 2Ch                 ; let a tick or so pass
        int     21h
        mov     bl, dl
tick:   mov     ah, 2Ch
        int     21h
        cmp     dl, bl
        je      tick
        jmp     hold

done:   mov     ax, 4C07h
        int     21h
fail:   mov     ax, 4C01h
        int     21h

; The caller mode, when CALLER.FLG is there.
serve_caller:
        mov     ax, 3D00h
        mov     dx, flag_name
        int     21h
        jc      .none
        mov     bx, ax
        mov     ah, 3Fh
        mov     cx, 3
        mov     dx, flag
        int     21h
        mov     ah, 3Eh
        int     21h
        mov     al, [flag + 2]
        sub     al, '1'
        cmp     al, 3
        ja      .none
        cbw
        mov     bx, ax
        shl     bx, 1
        mov     ax, [bases + bx]
        mov     [base], ax

        mov     ah, 3Ch                 ; CALLER.OUT, and carrier as the door starts
        xor     cx, cx
        mov     dx, record_name
        int     21h
        jc      .none
        mov     [handle], ax
        call    carrier
        mov     al, '0'
        jz      .dcd
        mov     al, '1'
.dcd:   mov     [dcd_state], al
        mov     dx, dcd_line
        mov     cx, dcd_line_len
        call    write

        mov     dx, [base]              ; 115200 bits/s, 8N1, no interrupts
        inc     dx
        xor     al, al
        out     dx, al
        add     dx, 2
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
        inc     dx
        mov     al, 0Bh
        out     dx, al

        xor     al, al                  ; the known block: every byte value,
.value: call    send
        inc     al
        jnz     .value
        mov     byte [line_number], '0'
        mov     byte [line_number + 1], '0'
.line:  mov     si, text_line           ; then the lines of text
        mov     cx, text_line_len
        call    send_text
        inc     byte [line_number + 1]
        cmp     byte [line_number + 1], '9'
        jbe     .counted
        mov     byte [line_number + 1], '0'
        inc     byte [line_number]
.counted:
        cmp     word [line_number], '6' + '4' * 256
        jne     .line

.echo:  cmp     byte [flag + 1], 'I'
        je      .listen
        call    carrier
        jz      .lost
.listen:
        mov     dx, [base]
        add     dx, 5
        in      al, dx
        test    al, 1
        jz      .echo
        sub     dx, 5
        in      al, dx
        call    send
        cmp     al, [flag]
        jne     .echo

        mov     dx, key_line
        mov     cx, key_line_len
        call    write
        call    close_record
        cmp     byte [flag + 1], 'H'
        je      .hang_up
        mov     si, last_line
        mov     cx, last_line_len
        call    send_text
        jmp     done
.hang_up:
        mov     dx, [base]
        add     dx, 4
        xor     al, al
        out     dx, al
.none:  ret
.lost:  mov     dx, lost_line
        mov     cx, lost_line_len
        call    write
        call    close_record
        jmp     done

; ZF clear while carrier is up.
carrier:
        mov     dx, [base]
        add     dx, 6
        in      al, dx
        test    al, 80h
        ret

; Sends AL on the port once the transmitter can take it.
send:   push    ax
        mov     dx, [base]
        add     dx, 5
.ready: in      al, dx
        test    al, 20h
        jz      .ready
        sub     dx, 5
        pop     ax
        out     dx, al
        ret

; Sends CX bytes from DS:SI.
send_text:
        lodsb
        call    send
        loop    send_text
        ret

close_record:
        mov     ah, 3Eh
        mov     bx, [handle]
        int     21h
        ret

; Writes CX bytes from DS:DX to DOOR.OUT.
write:  mov     ah, 40h
        mov     bx, [handle]
        int     21h
        ret

; Writes the NUL-terminated text at DS:DX.
write_string:
        mov     di, dx
        xor     cx, cx
count:  cmp     byte [di], 0
        je      counted
        inc     di
        inc     cx
        jmp     count
counted:
        jmp     write

out_name        db      'DOOR.OUT', 0
flag_name       db      'CALLER.FLG', 0
record_name     db      'CALLER.OUT', 0
flag            db      0, 0, 0
bases           dw      3F8h, 2F8h, 3E8h, 2E8h
base            dw      0
dcd_line        db      'DCD='
dcd_state       db      '?', 13, 10
dcd_line_len    equ     $ - dcd_line
key_line        db      'KEY', 13, 10
key_line_len    equ     $ - key_line
lost_line       db      'LOST', 13, 10
lost_line_len   equ     $ - lost_line
text_line       db      'LINE '
line_number     db      '00 '
alphabet        db      'ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz 0123456789', 13, 10
text_line_len   equ     $ - text_line
last_line       db      'BYE '
                db      'ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz 0123456789', 13, 10
last_line_len   equ     $ - last_line
wait_name       db      'WAIT.FLG', 0
tail_lead       db      'TAIL=['
tail_lead_len   equ     $ - tail_lead
tail_end        db      ']', 13, 10
tail_end_len    equ     $ - tail_end
dir_lead        db      'DIR='
dir_drive       db      '?', ':\'
dir_lead_len    equ     $ - dir_lead
open_yes        db      'OPEN=YES', 13, 10
open_yes_len    equ     $ - open_yes
open_no         db      'OPEN=NO', 13, 10
open_no_len     equ     $ - open_no
crlf            db      13, 10
handle          dw      0
dir_buffer      times 65 db 0
word_buffer     times 130 db 0
