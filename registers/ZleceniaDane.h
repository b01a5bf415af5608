#pragma once
// Service orders of table ZleceniaSerwisowe: numbering, the new row, the
// checks at "Zapisz", the technician's SMS text and the list's statement.
// No widgets: the editor, the list and the subscriber card call these.
#include "core/Amount4.h"
#include "core/Column.h"
#include "core/DedicatedSession.h"
#include "core/RunLocks.h"

#include <QDate>
#include <QString>

class TQuery;

// The most rows the list reads.
constexpr int kZleceniaListLimit = 16384;

// Number + "/" + month + "/" + year of the registration (or + "/" + year).
QString ZlecenieNumberText(const QString& typedNumber, const QDate& registered, bool monthly);
// Max + 1 of the month (or year) of the date, one sequence for all companies.
int NextZlecenieNumber(const QDate& registered, bool monthly);
bool ZlecenieNumberTaken(const QString& numberText, int exceptIndex);
// The word of the order numbering's lock (TNumberingLock).
inline const char* const ZlecenieNumberingLock = "nrZS";
// At "Zapisz", under the order numbering's lock held until the commit: the
// row keeps its number text when no other order has it (saved, or still open
// in another workstation's editor), else it gets the next free number of its
// period and the answer names both. An existing order (newOrder false)
// whose number text is still the stored one keeps it unchecked.
TSettledNumber SettleZlecenieNumber(TQuery& q, bool monthly, bool newOrder);

// Registration today, nothing collected, taken by the operator, the next number.
void FillNewZlecenie(TQuery& q, int userIndex, const QDate& today);
void StampZlecenie(TQuery& q);

// What "Zapisz" refuses, in this order; Field names the control to focus.
struct TZlecenieRefusal
{
    QString Message;
    const TDbColumn* Field = nullptr; // none when nothing is refused
    bool Refused() const { return !Message.isEmpty(); }
};
TZlecenieRefusal CheckZlecenie(const QString& numberText, const QString& scope, int takenBy, int doneBy,
                               bool endDateSet);
// "Pobrana kwota" as typed ("12,50", "12.5", empty for none), or refused naming the field.
TZlecenieRefusal ReadZlecenieKwota(const QString& typed, Amount4& amount);

// The order for the technician's SMS: number (date), subscriber, address,
// phones and the scope, each line ended by CR LF.
QString MakeZlecenieText(int zsIndex);

// The SMS header: the company's name lines.
QString ZlecenieSmsHeader();

struct TZleceniaListFilter
{
    QString SearchText;
    bool OnlyOpen = false;
    QDate From;
    QDate To;
};
// " WHERE (1=1) ..." with the values in Args.
QString ZleceniaListWhere(const TZleceniaListFilter& filter, TArgs& args);

// "ZLECENIE_" + the number with "/" as "_" + ".pdf" in the export folder.
QString ZleceniePdfFile(const QString& numberText);
