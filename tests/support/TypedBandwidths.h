#pragma once
// Bandwidths as operators type them, with the bits per second each must give
// or a refusal: one table for every place a typed bandwidth enters the system.
#include <QtGlobal>

struct TTypedBandwidth
{
    const char* Typed;
    qint64 Bits; // kBandwidthRefused: refused before anything is stored
};
inline constexpr qint64 kBandwidthRefused = -1;

inline constexpr TTypedBandwidth kTypedBandwidths[] = {
    {"1,5M", 1572864},            // decimal comma: not 15M
    {"1.5M", 1572864},            // decimal point
    {"512k", 524288},             //
    {"1G", 1073741824},           // not 1 bit/s
    {"100", 100},                 // plain bits
    {"2048M", kBandwidthRefused}, // past the 32-bit column: not negative
    {"10 M", 10485760},           // a blank before the letter
    {"abc", kBandwidthRefused},   //
    {"", 0},                      // no limit typed
    {"-5M", kBandwidthRefused},   //
};
