#pragma once
// Rules of the small dialogs that fill one document line or one template item
// at a time: what they accept on "Zapisz", how they show the price after the
// discount, when a template item is stored suspended, and how a catalogue
// service is copied into the row being filled. No widgets here.
#include "core/Amount4.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <optional>

class TQuery;

// What the operator typed into a document line dialog.
struct TLineInput
{
    QString name;
    QString quantity;
    QString price;
    QString discount;
};

// The first refused condition's message, in the order the dialogs check them;
// empty when the line may be saved. A negative price is a credit line and passes.
QString CheckLineInput(const TLineInput& input);

// The numbers of a line as the dialogs read them: "Ilość" with the three
// decimals of the quantity columns, "Cena brutto" and "Rabat" with two; an
// empty field is 0.
struct TLineNumbers
{
    Amount4 quantity, price, discount;
};
// "" with `out` filled, or "Field: reason" of the first field that does not read.
QString ReadLineNumbers(const TLineInput& input, TLineNumbers& out);
// One typed amount of a dialog (two decimals, empty is 0): "" with `out` set,
// or "Field: reason".
QString ReadTypedMoney(const QString& field, const QString& text, Amount4& out);
// A live preview of what is being typed: nothing while the text does not read.
std::optional<Amount4> PreviewAmount(const QString& text);
// The paid amount typed in a document editor: money, two decimals, empty
// is nothing paid. The refusal ("Kwota wpłacona: ..."), or empty with `paid` set.
QString ReadPaidText(const QString& text, Amount4& paid);
// "1,5" from 1.5; at most `places` decimals, trailing zeros dropped.
QString AmountEditText(Amount4 value, int places);
// "1234,50": money in an edit field, two decimals, no grouping.
QString MoneyEditText(Amount4 value);
// Money with thousands grouping and two decimals, then " zł": "1 234,50 zł".
QString MoneyText(Amount4 value);

// The discount field on leaving it: above 99.99 it becomes 99.99 (else unchanged).
QString ClampDiscountText(const QString& discount);
// price * (1 - discount/100), rounded once to an amount.
Amount4 PriceAfterDiscount(Amount4 price, Amount4 discount);

// A template item is stored suspended when its price is 0 or its quantity,
// rounded to a whole number half to even, is 0.
bool TemplateItemSuspended(Amount4 price, Amount4 quantity);

// The lists the dialogs offer.
const QStringList& GtuCodeTexts();      // "0" .. "13"
const QStringList& ServiceGroupTexts(); // "0", "1", "2", "3", "4", "5", "10"

// The catalogue row's background for a one-off service: one part of
// (255, 128, 64) mixed with two parts of white.
QColor OneOffServiceColor();

// Copies the current service of `services` into the edited row of `target` by
// kind: 'F' invoice line, 'P' payment demand line, 'S' template item (which
// also takes userIndex as its subscriber). Kind 'K' copies nothing.
void CopyServiceToRow(const TQuery& services, TQuery& target, char kind, int userIndex);
