#pragma once
// The unit check's header for a test unit that includes GoogleTest itself
// (scripts/check-units.sh): parsed once instead of in every such unit.
#include "orlix_pch.h"

#include <gtest/gtest.h>
