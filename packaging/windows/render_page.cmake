# A manual page as a plain text file for Windows: ASCII only, CR LF line
# ends, no overstriking. Rendered by mandoc, or by groff where mandoc is
# missing; SYSTEM names the system in the page's foot.
#   cmake -DMANDOC=... -DGROFF=... -DSYSTEM=... -DPAGE=x.1 -DOUTPUT=X.TXT -P render_page.cmake
if(MANDOC)
  # A narrow left margin, so that no line reaches the 80th column, where an
  # 80-column console wraps it.
  execute_process(COMMAND ${MANDOC} -Tascii -Oindent=2 -Ios=${SYSTEM} ${PAGE}
    OUTPUT_VARIABLE text ERROR_VARIABLE errors RESULT_VARIABLE status)
else()
  # groff takes the system's name from the page's own .Os line only.
  file(READ ${PAGE} source)
  string(REGEX REPLACE "\n\\.Os\n" "\n.Os ${SYSTEM}\n" source "${source}")
  file(WRITE ${OUTPUT}.1 "${source}")
  execute_process(COMMAND ${GROFF} -mandoc -Tascii -P-c ${OUTPUT}.1
    OUTPUT_VARIABLE text ERROR_VARIABLE errors RESULT_VARIABLE status)
  file(REMOVE ${OUTPUT}.1)
endif()
if(NOT status EQUAL 0 OR text STREQUAL "")
  message(FATAL_ERROR "Cannot render ${PAGE} (${status}): ${errors}")
endif()
# Bold and underline are a character, a backspace and the character shown.
string(ASCII 8 backspace)
string(REGEX REPLACE ".${backspace}" "" text "${text}")
if(text MATCHES "[^\n -~]")
  message(FATAL_ERROR "${PAGE} renders as more than plain ASCII text")
endif()
string(REPEAT "[^\n]" 80 eighty)
if(text MATCHES "(^|\n)${eighty}")
  message(FATAL_ERROR "${PAGE} renders lines of 80 characters or more")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
