; A DOS test door, built as a .COM program.
;
; It writes DOOR.OUT in its current directory, three lines ending with CR LF:
;   TAIL=[<command tail>]   the tail from the PSP, its closing CR included
;   DIR=<drive>:\<dir>      the current drive and directory
;   OPEN=YES or OPEN=NO     whether the tail's first word opens as a file
; Then, while a file WAIT.FLG is in the current directory, it waits, so a
; test can hold it running; then it exits with status 7, which nobody
; should pass on as the door's.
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
