#!/usr/bin/env bash
# Installs what is missing, builds, starts a throwaway MariaDB server and runs
# every test through ctest. Exit status = the tests' status.
#
# scripts/test.sh --sanitize (or ORLIX_SANITIZE=1) builds into build-asan with
# AddressSanitizer and UndefinedBehaviorSanitizer; ORLIX_SANITIZE=thread builds
# into build-tsan with ThreadSanitizer. Any report fails the test.
# ORLIX_JOBS=N is the number of cores to use (default: every core): the build
# runs N jobs, ctest 2N, since most of a test's time goes waiting on the
# database server and on timers (N under a sanitizer). CCACHE_DISABLE=1 builds
# without the compiler cache, as a fresh machine does.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

if [ "${1:-}" = "--sanitize" ]; then
  shift
  ORLIX_SANITIZE="${ORLIX_SANITIZE:-1}"
fi
SANITIZE="${ORLIX_SANITIZE:-}"

scripts/setup.sh
# Every tracked C++ file must match .clang-format (ORLIX_FORMAT_CHECK=0 skips it).
if [ "${ORLIX_FORMAT_CHECK:-1}" = 1 ]; then
  scripts/check-format.sh
fi
# Nothing the build or the tests read may lie above the checkout.
scripts/check-paths.sh
if [ -n "$SANITIZE" ]; then
  case "$SANITIZE" in
    thread) flags="-fsanitize=thread"; default_dir=build-tsan ;;
    *) flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined"; default_dir=build-asan ;;
  esac
  export ORLIX_BUILD_DIR="${ORLIX_BUILD_DIR:-$default_dir}"
  if [ ! -f "$ORLIX_BUILD_DIR/build.ninja" ]; then
    cmake -S . -B "$ORLIX_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_FLAGS="$flags -fno-omit-frame-pointer" -DCMAKE_C_FLAGS="$flags -fno-omit-frame-pointer" \
      -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" >/dev/null
  fi
  # The instrumented build is heavy: fewer jobs on the shared machine.
  cmake --build "$ORLIX_BUILD_DIR" -- -j"${ORLIX_SANITIZE_JOBS:-${ORLIX_JOBS:-6}}"
  # Leaks are not checked: windows and the shared session live for the whole
  # run by design and are never freed. Known reports from uninstrumented
  # system libraries are listed, each with its reason, in the files below.
  export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$ROOT/scripts/ubsan.supp"
  # QProcess's children start by a real fork there (tests/support/TsanChildren.cpp).
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$ROOT/scripts/tsan.supp"
else
  # The normal build must stay free of warnings.
  export ORLIX_WERROR=ON
fi
# What the tests run first; the program and the benches after the tests.
scripts/build.sh orlix_test_programs

# The throwaway server lives in memory when /dev/shm allows it.
base=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && base=/dev/shm
DBDIR=$(mktemp -d "$base/orlix6-testdb.XXXXXX")
export ORLIX_DB_DIR="$DBDIR" ORLIX_DB_FAST=1
cleanup() { "$ROOT/scripts/localdb.sh" stop >/dev/null 2>&1 || true; rm -rf "$DBDIR"; }
trap cleanup EXIT INT TERM
scripts/localdb.sh start >/dev/null

export ORLIX_TEST_SOCKET="$DBDIR/mysqld.sock"
export ORLIX_TEST_USER=root ORLIX_TEST_PASSWORD=""
export QT_QPA_PLATFORM=offscreen
BUILD_DIR="${ORLIX_BUILD_DIR:-build}"
mkdir -p "$BUILD_DIR/test-output"
cd "$BUILD_DIR"
set +e
cores="${ORLIX_JOBS:-$(nproc)}"
test_jobs=$((2 * cores))
[ -n "$SANITIZE" ] && test_jobs=$cores
ctest --output-on-failure -j"$test_jobs" "$@"
status=$?
# No test runs them, but they must still build: a failure fails the run.
cd "$ROOT"
scripts/build.sh || status=1
exit $status
