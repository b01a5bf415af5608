#pragma once
// Subscribers moved between installations as a text file: one record per
// line, a record letter and its fields, each followed by the separator, in
// code page 1250 (in UTF-8 when a value does not fit it) with CR LF. "U" subscriber (22 fields), "T" tariff
// texts (4), "A" invoice template item (12), "I" device (7); a subscriber's own records follow its "U" line.
#include "core/Amount4.h"
#include "core/Column.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

struct TTextTransferOptions
{
    QString FileName;
    QString Records = QStringLiteral("TAI"); // which of "T", "A", "I" go along
    bool Write = true;                       // false: test run, nothing kept
    QChar Separator = QLatin1Char('|');
    int GroupId = 0; // imported subscribers go into this group (U_GRUPA1)
    // Called after each subscriber (export) or line (import): done, total.
    std::function<void(int, int)> Progress;
};

// A value or a line the format cannot carry; the message names the place.
class ETextTransferRefused : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Writes the subscribers of the main grid (MainUserIdList, MainUserOrderBy)
// and returns their number. The file is written whole at the end and not at
// all in a test run. A value holding the separator is refused, naming the
// customer number and the field, before anything is written.
int ExportUsersToText(const TTextTransferOptions& options);

struct TTextImportResult
{
    bool FileFound = false;
    int Imported = 0;   // subscribers added ("U" lines)
    int LastUserId = 0; // U_INDEX of the last one added
    // Subscribers whose number was taken and who got the next free one, as
    // "nr 7 -> 41 (Kowalski Jan)"; each is also a line of the activity log.
    QStringList Renumbered;
    // Customer numbers of the subscribers left without a virtual account
    // because the settings make none (VirtualAccountMissingMessage).
    QStringList AccountsMissing;
    // "nr 103: Login vove00101 do portalu ma już klient nr 101 (...)": the
    // line's account or login held by another, replaced by its own number's.
    QStringList IdentitiesReplaced;
};

// Adds every subscriber of the file with the records that follow it, in one
// transaction of the shared session: committed, or rolled back in a test run
// or on any error (which then reaches the caller). A value that does not fit
// its column, a date that is no date, a number that is no number and a line
// cut short are refused (ETextTransferRefused naming the line and the
// field). A row the server refuses (a key of the installation) stops it as
// ETextTransferRefused naming the line, and for a key the field and value; the
// statement goes to the activity log. The file is read as UTF-8 when it is that, else in code page 1250.
// Balances are recomputed in both modes. A missing file changes nothing (FileFound false).
TTextImportResult ImportUsersFromText(const TTextTransferOptions& options);

// A number of an "A" line as the export writes it ("108,00", "1,5"): a
// decimal comma, no grouping, at most `decimals` (those of its column); else
// ETextTransferRefused naming the line and the column.
Amount4 ReadTextTransferNumber(const QString& text, const TDbColumn& column, int decimals, int lineNo);
