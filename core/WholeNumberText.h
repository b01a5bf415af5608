#pragma once
// A whole number typed into a field (days, counts): digits, a minus where
// the field allows one, blanks around them; nothing else. "7,5", "1O" and
// "abc" are refused with the reason, never rounded or cut to another number.
#include <QString>

struct TWholeNumber
{
    qint64 Value = 0;
    QString Reason; // Polish, empty when read
    bool Ok() const { return Reason.isEmpty(); }
};

// Field names the field in the reason ("Termin (dni): „3O” nie jest liczbą
// całkowitą"). An empty text is refused too, unless emptyAs is given.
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
