#pragma once
// The loopback SMTP server moved to the shared test helpers; this name stays
// for the tests that still include it from here.
#include "tests/support/SmtpTestServer.h"
