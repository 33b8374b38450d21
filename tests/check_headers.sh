#!/usr/bin/env bash
# Every public header compiles on its own, first in a C99 file and then in a C++17 file, with
# warnings as errors: hosts and plug-ins include them from either language.
set -euo pipefail
cc=$1
cxx=$2
inc=$3
status=0
count=0
for h in "$inc"/qvui/*.h; do
  name=qvui/$(basename "$h")
  if ! printf '#include "%s"\ntypedef int qv_header_check;\n' "$name" |
    "$cc" -std=c99 -pedantic-errors -Wall -Wextra -Werror -fsyntax-only -I "$inc" -x c -; then
    echo "$name does not compile alone as C99"; status=1
  fi
  if ! printf '#include "%s"\ntypedef int qv_header_check;\n' "$name" |
    "$cxx" -std=c++17 -pedantic-errors -Wall -Wextra -Werror -fsyntax-only -I "$inc" -x c++ -; then
    echo "$name does not compile alone as C++17"; status=1
  fi
  count=$((count + 1))
done
[ "$status" -eq 0 ] && echo "headers: $count public headers compile alone as C99 and C++17"
exit $status
