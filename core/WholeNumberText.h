#pragma once
// The one reader of a whole number typed into a field or read from another
// program's file (days, counts, a port, a speed): digits, a minus where the
// form allows one, a blank between thousands where it allows that, blanks
// around; nothing else. "7,5", "1O" and "abc" are refused with the reason,
// never rounded or cut to another number.
#include <QString>
#include <optional>

struct TWholeNumber
{
    qint64 Value = 0;
    QString Reason; // Polish, empty when read
    bool Ok() const { return Reason.isEmpty(); }
};

struct TWholeNumberForm
{
    qint64 min = 0;
    qint64 max = 2147483647;
    bool sign = false;             // a leading "-" (or "+"), the range deciding what it may be
    bool grouping = false;         // "1 000"
    std::optional<qint64> emptyAs; // an empty text reads as this; refused when none
};

// A count typed or filed (days, a speed, a document number): digits, a blank
// between thousands, no sign, 0..max.
TWholeNumberForm CountForm(qint64 max = 2147483647);

// A TCP port typed or stored (an FTP server's, a router's): 1..65535, digits,
// as the router pages read one; an empty text is FTP's own 21.
TWholeNumberForm PortForm();

// A named field puts its name in the reason ("Termin (dni): „3O” nie jest
// liczbą całkowitą"); with no name the reason is for the caller to put after
// its line and field ("'3O' nie jest poprawną liczbą: „O” nie jest cyfrą").
TWholeNumber ReadWholeNumber(const QString& field, const QString& text, const TWholeNumberForm& form);
// A field's number with a minus allowed, min..max; an empty text refused, or
// read as emptyAs.
TWholeNumber ReadWholeNumber(const QString& field, const QString& text, qint64 min, qint64 max);
TWholeNumber ReadWholeNumber(const QString& field, const QString& text, qint64 min, qint64 max,
                             qint64 emptyAs);

// A document number field that holds no number: empty, or a whole number
// below 1 (an editor makes it 1). False for a text that is no whole number,
// which the save refuses by name instead of numbering it 1.
bool NoDocumentNumber(const QString& text);

// The number of a document number field as its number text is to spell it:
// the number the row stores when the text reads (" 7" and "007" are 7, as
// the column keeps it, so the text is found taken as "7" is); else the text
// as it stands, for the save to refuse.
QString DocumentNumberSpelling(const QString& text);
