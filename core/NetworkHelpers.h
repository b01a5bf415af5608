#pragma once
// Address and bandwidth helpers shared by the device datasets and editors.
#include <QString>
#include <functional>

// The editor's "M" of a bandwidth text in bits per second ("k" is 1024); the
// reports read the stored numbers in this unit.
inline constexpr qint64 kBandwidthMega = 1048576;

// The four octets of an IP text; a missing part, one without digits or one
// above 255 gives 0. Only the digits of each part count.
void SplitIpOctets(const QString& text, int& a, int& b, int& c, int& d);
// The largest bandwidth the number columns hold (a signed 32-bit column).
inline constexpr qint64 kBandwidthMax = 2147483647;
// A typed bandwidth in bits per second: digits, with a decimal part after a
// comma or a point when a k, M or G follows (1024, 1048576, 1073741824; a
// blank before the letter is allowed), rounded to a whole number and at most
// kBandwidthMax. False for anything else; an empty text gives true and 0.
bool BandwidthTextValue(const QString& text, qint64& bits);
// "512k" -> "524288", "1,5M" -> "1572864", "" -> ""; a text that is no
// bandwidth raises ConvertError with BandwidthRefusal's words, so a post stops
// instead of storing a number the operator never meant.
QString BandwidthTextToNumber(const QString& text);
// The operator's message about a bandwidth text that is none, naming the field.
QString BandwidthRefusal(const QString& text, const QString& field);
// The bits of a CIDR mask as typed and as stored: a whole number 0..32, a
// leading "/" allowed ("/24" is 24); -1 for anything else, an empty text too.
// The router page stores it and the script is built from it by this one rule.
int CidrMaskBits(const QString& text);
// The operator's message about a mask text that is none, naming the field.
QString CidrMaskRefusal(const QString& text, const QString& field);
// The four bandwidth columns of a device or subscriber row, without their
// prefix, with the names the operator knows them by.
struct TBandwidthField
{
    const char* Column; // "PASMODOWNLOADDZIEN"; its text is Column + "TXT"
    const char* Caption;
};
extern const TBandwidthField BandwidthFields[4];
// The refusal of the first of the four typed bandwidths that is none, empty
// when all are; textOf gives the text of a column named as Column + "TXT",
// failed (when given) gets that column's name.
QString BandwidthFieldsRefusal(const std::function<QString(const QString& textColumn)>& textOf,
                               QString* failed = nullptr);
// The digits of the text as "10M", "512k" or plain below 1024 (truncating);
// "" for "", ConvertError when there is no digit or more than 32 bits hold.
QString BandwidthNumberToText(const QString& text);
// Twelve hexadecimal digits as pairs joined by the separator (groups of four
// for "."), upper case when letters is not 0; any other text unchanged.
QString FormatMacAddress(const QString& text, const QString& separator, int letters);
// Four dot-separated numbers 0..255, the last optionally followed by ":" and
// anything (the port is not examined); not "0.0.0.0", at least 7 characters.
bool IsValidIpAddress(const QString& text);
// Empty, or exactly twelve hexadecimal digits among other characters.
bool IsValidMacAddress(const QString& text);
