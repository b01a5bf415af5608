#pragma once
// The unit check's header for a test unit that includes both GoogleTest and
// QTest itself (scripts/check-units.sh).
#include "orlix_pch_gtest.h"

#include <QTest>
