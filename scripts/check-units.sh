#!/usr/bin/env bash
# Compiles every unit of the program, its tools and its tests on its own,
# outside the batches of the unity build: a unit that leans on a header or a
# name that only a batch neighbour brought in fails here. Warnings are errors,
# and the precompiled headers and the include roots of the layers are those
# of the real build, so the walls hold here too; a test unit that includes
# GoogleTest (and QTest) itself loads them precompiled as well. Only the
# compiler's front end runs (scripts/syntax-only.sh): no code, no debug
# information, no moc, no archive, no link. The front end is clang's: on this
# tree it takes well under half of GCC's time, mostly because its
# precompiled headers are a sixth of the size to load. GCC still compiles
# every unit, with its warnings as errors, in the build that the tests run;
# the two compilers share the standard library's headers, so a missing
# include fails in both.
# The folder is build-units (ORLIX_UNITS_DIR); ORLIX_JOBS works as for
# scripts/build.sh, which compiles; arguments go to ninja.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${ORLIX_UNITS_DIR:-build-units}"
LAUNCHER="$PWD/scripts/syntax-only.sh"
CXX_FRONT="${ORLIX_UNITS_CXX:-clang++}"
C_FRONT="${ORLIX_UNITS_CC:-clang}"
if [ -f "$BUILD_DIR/CMakeCache.txt" ] &&
  [ "$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$BUILD_DIR/CMakeCache.txt" | xargs -r basename)" != "$(basename "$CXX_FRONT")" ]; then
  # A folder made with another compiler cannot be switched: made anew.
  rm -rf "$BUILD_DIR"
fi
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  # NDEBUG as in the program's build, so the same code is compiled.
  cmake -S . -B "$BUILD_DIR" -G Ninja -DORLIX_UNITY=OFF -DORLIX_AUTOMOC=OFF -DORLIX_WERROR=ON \
    -DCMAKE_CXX_COMPILER="$CXX_FRONT" -DCMAKE_C_COMPILER="$C_FRONT" \
    -DCMAKE_CXX_COMPILER_LAUNCHER:STRING="$LAUNCHER" -DCMAKE_C_COMPILER_LAUNCHER:STRING="$LAUNCHER" \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g0 -DNDEBUG" -DCMAKE_C_FLAGS_DEBUG="-O0 -g0 -DNDEBUG" >/dev/null
elif ! grep -qF "CMAKE_CXX_COMPILER_LAUNCHER:STRING=$LAUNCHER" "$BUILD_DIR/CMakeCache.txt"; then
  # A folder made before the check ran the front end only.
  cmake -S . -B "$BUILD_DIR" -DCMAKE_CXX_COMPILER_LAUNCHER:STRING="$LAUNCHER" -DCMAKE_C_COMPILER_LAUNCHER:STRING="$LAUNCHER" >/dev/null
fi
if ! grep -q "^ORLIX_UNITS_TEST_PCH:BOOL=ON" "$BUILD_DIR/CMakeCache.txt"; then
  cmake -S . -B "$BUILD_DIR" -DORLIX_UNITS_TEST_PCH=ON >/dev/null
fi
# The folder's build file first, so that a unit added or moved since the last
# run is in the list below.
ninja -C "$BUILD_DIR" build.ninja >/dev/null
# The object of every unit outside bench/, the tests' included; not the
# probes of the layer walls, which must fail, nor the anchors of the
# precompiled headers.
mapfile -t objects < <(ninja -C "$BUILD_DIR" -t targets all | sed -n 's/^\([^:]*\.o\): .*/\1/p' |
  grep -Ev '^bench/|/orlix_wall_|/cmake/pch_dummy\.cpp\.o$')
# A test unit that includes its own moc output ("X.moc") gets an empty file of
# that name: without moc there is none, and the front end needs no more.
MOC_STAND_INS="$(cd "$BUILD_DIR" && pwd)/moc-stand-ins"
mkdir -p "$MOC_STAND_INS"
git grep -h -o '^#include "[A-Za-z0-9_]*\.moc"' -- '*.cpp' | sed 's/.*"\(.*\)"/\1/' | sort -u |
  while read -r moc; do : >"$MOC_STAND_INS/$moc"; done
export ORLIX_MOC_STAND_INS="$MOC_STAND_INS"
if [ ${#objects[@]} -eq 0 ]; then
  echo "No units found in $BUILD_DIR" >&2
  exit 1
fi
# GoogleTest and QTest take most of a test unit's time. A test program's unit
# that includes them itself gets a precompiled header holding them as well
# (tests/CMakeLists.txt); the launcher swaps it in. Those headers are made
# first: ninja does not know the units need them.
UNIT_FRAMEWORKS="$(cd "$BUILD_DIR" && pwd)/unit-frameworks.txt"
printf '%s\n' "${objects[@]}" | sed -n 's|^tests/CMakeFiles/test-[^/]*\.dir/\(.*\)\.o$|tests/\1|p' |
  scripts/unit-frameworks.py . >"$UNIT_FRAMEWORKS"
export ORLIX_UNIT_FRAMEWORKS="$UNIT_FRAMEWORKS" ORLIX_SOURCE_ROOT="$PWD"
mapfile -t framework_pchs < <(ninja -C "$BUILD_DIR" -t targets all | sed -n 's/^\(tests\/CMakeFiles\/orlix_pch_[a-z]*\.dir\/cmake_pch\.hxx\.[gp]ch\): .*/\1/p')
ORLIX_BUILD_DIR="$BUILD_DIR" ORLIX_WERROR=ON scripts/build.sh "$@" "${framework_pchs[@]}"
echo "Compiling ${#objects[@]} units on their own"
ORLIX_BUILD_DIR="$BUILD_DIR" ORLIX_WERROR=ON scripts/build.sh "$@" "${objects[@]}"
