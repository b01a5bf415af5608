#pragma once
// The one reader of a geographic coordinate in degrees typed by an operator,
// pasted from a map or read from another program's file: an optional minus,
// at most three whole digits, a decimal point or comma with digits after it,
// blanks around; within the coordinate's range. "1e1", "nan", "inf", "+5",
// "50.O6" and "95.0" as a latitude are refused with the reason, never read
// as another place.
#include <QString>

struct TCoordinateRead
{
    bool ok = false;
    double value = 0;
    QString reason; // Polish, for the caller to put after its field or line
};

// Range: 90 for a latitude, 180 for a longitude.
TCoordinateRead ReadCoordinateText(const QString& text, int range);
