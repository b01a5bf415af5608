#!/usr/bin/env bash
# Fails when a tracked file outside docs/ reads from above the checkout: a
# plain clone must have every file its build and tests read. Looked for: a
# folder named shared beside the checkout, the source or build root followed
# by "/..", and relative paths that climb three folders or more (from a test's
# folder or its working folder in build/ that is out of the checkout). Two
# levels stay allowed: tests feed "../../x" to refusals as input.
set -euo pipefail
cd "$(dirname "$0")/.."
patterns=(
  -e '\.\./shared([/"'"'"' ]|$)'
  -e '(^|[^A-Za-z_])shared/(schemas|samples|spec)/'
  -e '(ORLIX_SOURCE_DIR|ORLIX_BIN_DIR|CMAKE_SOURCE_DIR|PROJECT_SOURCE_DIR|CMAKE_BINARY_DIR)\}?"?[[:space:]]*"?/\.\.'
  -e '(\.\./){3,}'
)
if found=$(git grep -n -I -E "${patterns[@]}" -- . ':!docs/' ':!scripts/check-paths.sh'); then
  echo "Files of the repository name a path above the checkout (keep test data under tests/data/ or third_party/):" >&2
  echo "$found" >&2
  exit 1
fi
