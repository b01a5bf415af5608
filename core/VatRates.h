#pragma once
// The process-wide VAT group texts of documents and price lists, the six
// fixed groups of every invoice and correction, and the rate factors.
#include "core/Amount4.h"

#include <QDate>
#include <QString>
#include <QStringList>

// Sets the group texts in force on a date: "23%", "8%", "0%", "5%", "zw", "np"
// for 2015-01-01 .. 2099-12-31 (other dates keep the texts as they are), and
// the total label "RAZEM".
void SetVatRateTexts(const QDate& date);
// The six group texts in their order; they hold the current rates until
// SetVatRateTexts is called.
const QStringList& VatRateTexts();
const QString& VatTotalLabel();
// The seven texts: the six group labels, then the total label.
QStringList VatGroupTexts();

// The six groups A, B, C, D, G, NP in the order of their columns.
constexpr int VatGroupCount = 6;
// Column suffix of group g (0..5): "_A", "_B", "_C", "_D", "_G", "_NP".
QString VatGroupSuffix(int group);
// The group whose label equals the rate text, -1 when none does.
int VatGroupOfRateText(const QString& rateText);

// A rate text typed or imported, as the program stores it: one of the group
// texts in force (VatRateTexts). "23", "23 %", "ZW" and "np." read as "23%",
// "zw" and "np";
// an empty text, "8,5%", "22%" and any other text are refused with the reason.
struct TVatRateText
{
    QString Text;   // empty when refused
    QString Reason; // Polish, empty when read
    bool Ok() const { return Reason.isEmpty(); }
};
TVatRateText ReadVatRateText(const QString& text);
// "stawka VAT „22%” nie jest stawką programu (23%, 8%, 0%, 5%, zw, np)".
QString UnknownVatRateReason(const QString& text);

class TQuery;
// The rows of a query (name column, rate column) whose rate is none of the
// group texts in force, as "„Internet” (stawka VAT „22%”)", joined by ", ";
// empty when every rate is the program's. A line of another rate would fall
// into no VAT group: its value on the invoice and none in its total.
QString ItemsOfUnknownRate(TQuery& q, const QString& nameColumn, const QString& rateColumn);
