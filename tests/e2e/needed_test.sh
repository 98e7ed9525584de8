#!/bin/sh
# The programs load nothing but the C library: their start-up, which is most
# of what ZDRPICK costs, stays that of a C program.
#   needed_test.sh PROGRAM...
status=0
for program in "$@"; do
  needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
  if [ "$needed" != "libc.so.6 " ]; then
    echo "FAIL: $program needs $needed" >&2
    status=1
  fi
done
exit $status
