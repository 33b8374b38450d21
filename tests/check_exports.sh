#!/usr/bin/env bash
# Checks that libqvui.so exports every function declared QV_API in the public headers and nothing else.
set -euo pipefail
lib=$1
inc=$2
nm=${NM:-nm}

# Names declared with QV_API: the identifier just before the first '(' of the declaration.
declared=$(grep -rhE 'QV_API' "$inc" | grep -v '#define' | grep -oE 'QV_API[^;(]*\(' | sed -E 's/\($//; s/.*[^A-Za-z0-9_]([A-Za-z_][A-Za-z0-9_]*)$/\1/' | sort -u)
# Names this target does not build (QVUI_EXPORTS_ABSENT, space-separated) are not expected.
for name in ${QVUI_EXPORTS_ABSENT:-}; do declared=$(echo "$declared" | grep -vx "$name" || true); done
# Defined dynamic symbols, less the linker's own.
exported=$("$nm" -D --defined-only "$lib" | awk '{print $NF}' |
  grep -vE '^(_init|_fini|_edata|_end|__bss_start|__end__|__bss_end__|_bss_end__|__bss_start__|__exidx_(start|end))$' | sort -u)

status=0
missing=$(comm -23 <(echo "$declared") <(echo "$exported"))
extra=$(comm -13 <(echo "$declared") <(echo "$exported"))
if [ -n "$missing" ]; then
  echo "declared QV_API but not exported:"; echo "$missing"; status=1
fi
if [ -n "$extra" ]; then
  echo "exported but not declared QV_API (internal symbols leak):"; echo "$extra"; status=1
fi
[ "$status" -eq 0 ] && echo "exports: $(echo "$exported" | grep -c .) public symbols, no leaks"
exit $status
