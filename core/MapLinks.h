#pragma once
// Links to the public map service and coordinates pasted from it, shared by
// the subscriber card, the subscriber editor and the node windows.
#include <QString>

// The public map service every map link opens.
extern const QString MapServiceBase; // "https://www.google.com"
// Base + "/maps?q=" + the text with blanks as "+"; empty for a blank text.
QString AddressMapUrl(const QString& addressText);
// Base + "/maps/place/" + lat + "N+" + lon + "E/@" + lat + "," + lon, decimal commas as points.
QString CoordinatesMapUrl(const QString& latitude, const QString& longitude);
// Latitude and longitude out of a pasted "52.2297, 21.0122" (30 to 45
// characters, decimal commas); false for anything else.
bool ParseClipboardCoordinates(const QString& text, QString* latitude, QString* longitude);
