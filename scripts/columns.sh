#!/usr/bin/env bash
# Writes core/Columns.h anew from the tables a first start creates, after a
# change to the schema script or its upgrade: builds the schema tests, starts
# a throwaway server and runs the test that compares the header, which then
# writes it.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
scripts/setup.sh
scripts/build.sh test-schema
base=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && base=/dev/shm
DBDIR=$(mktemp -d "$base/orlix6-columns.XXXXXX")
export ORLIX_DB_DIR="$DBDIR" ORLIX_DB_FAST=1
cleanup() { "$ROOT/scripts/localdb.sh" stop >/dev/null 2>&1 || true; rm -rf "$DBDIR"; }
trap cleanup EXIT INT TERM
scripts/localdb.sh start >/dev/null
export ORLIX_TEST_SOCKET="$DBDIR/mysqld.sock" ORLIX_TEST_USER=root ORLIX_TEST_PASSWORD="" QT_QPA_PLATFORM=offscreen
ORLIX_WRITE_COLUMNS=1 "${ORLIX_BUILD_DIR:-build}/tests/test-schema" --gtest_filter='SchemaTest.ColumnsHeaderMatchesTheSchema'
echo "core/Columns.h written"
