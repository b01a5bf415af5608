#!/usr/bin/env bash
# Fails when a tracked C++ file differs from what .clang-format makes of it,
# and lists those files. With file arguments only those are checked.
set -euo pipefail
cd "$(dirname "$0")/.."
CLANG_FORMAT="${CLANG_FORMAT:-clang-format}"
if [ $# -gt 0 ]; then
  printf '%s\n' "$@"
else
  git ls-files '*.cpp' '*.h'
fi | while read -r f; do [ -f "$f" ] && printf '%s\0' "$f"; done |
  # One clang-format per batch: its start costs more than formatting a file.
  # It names each file it would change; a batch that fails otherwise (an
  # unreadable file, a broken .clang-format) is listed whole.
  xargs -0 -r -P "$(nproc)" -n 100 sh -c '
    out=$("$0" --dry-run --Werror "$@" 2>&1 >/dev/null) && exit 0
    bad=$(printf "%s\n" "$out" | sed -n "s/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p" | sort -u)
    if [ -n "$bad" ]; then printf "%s\n" "$bad"; else printf "%s\n" "$@"; fi' "$CLANG_FORMAT" |
  sort >"${TMPDIR:-/tmp}/orlix-format.$$"
bad=$(cat "${TMPDIR:-/tmp}/orlix-format.$$")
rm -f "${TMPDIR:-/tmp}/orlix-format.$$"
if [ -n "$bad" ]; then
  echo "Not formatted with .clang-format (run: clang-format -i FILE):" >&2
  echo "$bad" | sed 's/^/  /' >&2
  exit 1
fi
