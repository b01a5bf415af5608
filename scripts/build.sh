#!/usr/bin/env bash
# Configures (once) and builds the whole tree into build/ with Ninja and ccache.
# ORLIX_JOBS=N limits the build to N parallel jobs (default: every core).
# Arguments name the targets to build (default: all). CCACHE_DISABLE=1 builds
# without the cache (ccache's own switch), e.g. to time a clean build.
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
# The precompiled header would otherwise make every compile uncacheable; the
# base folder lets checkouts side by side share one cache.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$(pwd)")}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
BUILD_DIR="${ORLIX_BUILD_DIR:-build}"
# Warnings are errors in every build of the tree, so the test run and run.sh
# share one configuration and neither recompiles what the other built.
# ORLIX_WERROR=OFF (e.g. with a newer compiler) changes the folder's setting;
# unset, an existing folder keeps the one it has.
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORLIX_WERROR="${ORLIX_WERROR:-ON}" >/dev/null
elif [ -n "${ORLIX_WERROR:-}" ] && ! grep -q "^ORLIX_WERROR:BOOL=$ORLIX_WERROR\$" "$BUILD_DIR/CMakeCache.txt"; then
  cmake -S . -B "$BUILD_DIR" -DORLIX_WERROR="$ORLIX_WERROR" >/dev/null
fi
cmake --build "$BUILD_DIR" -- -j"${ORLIX_JOBS:-$(nproc)}" ${ORLIX_BUILD_QUIET:+--quiet} "$@"
