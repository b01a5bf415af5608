#pragma once
// What a program on the tests' main adds to it.
#include <QStringList>
#include <functional>

// A program with options of its own (a bench) reads them here, before any
// test runs, from the arguments without the test framework's (--gtest_*):
// -1 runs the tests, any other value ends the program with it (0 after --help).
// Set by a static initializer of the program.
std::function<int(const QStringList& args)>& TestMainOwnOptions();
