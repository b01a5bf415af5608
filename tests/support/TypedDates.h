#pragma once
// Dates as operators type them into a date field: each is the day it names
// or is refused with the reason, never turned into a neighbouring day.
struct TTypedDate
{
    const char* typed;
    const char* date;   // "rrrr-mm-dd" read; empty: refused
    const char* reason; // part of the reason when refused
};

inline constexpr TTypedDate kTypedDates[] = {
    {"2026-02-30", "", "luty 2026 ma 28 dni"},
    {"2026-13-01", "", "miesiąc 13 nie istnieje"},
    {"31.04.2026", "", "kwiecień 2026 ma 30 dni"},
    {"29.02.2026", "", "luty 2026 ma 28 dni"},
    {"2026-2-3", "", "rrrr-mm-dd ani dd.mm.rrrr"},
    {"2026-02-28", "2026-02-28", ""},
    {"29.02.2024", "2024-02-29", ""},
};
