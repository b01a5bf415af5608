#pragma once
// Sales documents handed to an outside accountant: the period of the export
// window, the EDI++ file ("eksport.epp") and what the accountant's file
// writers share (texts that cannot break a record, fixed decimals, files in
// code page 1250 with CR LF).
#include "core/Amount4.h"
#include "core/DedicatedSession.h"
#include "core/OperatorCallbacks.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

class TField;
class TQuery;
struct TTaxId;

// The invoices of an export: issue dates From..To, optionally only the
// subscribers of the main grid (" in (1,2,...)") and one company.
struct TAccountingPeriod
{
    QDate From, To;
    QString UserIdList; // empty: every subscriber
    int Podmiot = 0;    // > 0: only that company's invoices
};

// " where FV_DATAWYSTAWIENIA>=:p101 and FV_DATAWYSTAWIENIA<=:p102 " with the
// subscriber list and the company; the arguments of AccountingArgs. A list
// that is not a list of keys is refused (it is the one spliced text).
QString AccountingWhere(const TAccountingPeriod& period);
TArgs AccountingArgs(const TAccountingPeriod& period);

// The window's counter: invoices the condition selects.
int CountAccountingDocuments(const TAccountingPeriod& period);
// Keys of the companies the period's invoices were issued by (a missing one is 1).
std::vector<int> AccountingCompanies(const TAccountingPeriod& period);
// FV_INDEX of the period's invoices, "1,2,3" (empty when none).
QString AccountingInvoiceIds(const TAccountingPeriod& period);

// Makes the export's company current: the chosen one, else the only one of
// the period (1 when the period is empty). False with a message through Op
// when the period holds invoices of several companies and none was chosen:
// one file must not go out under one seller's data for another's invoices.
bool MakeAccountingCompanyCurrent(TAccountingPeriod& period, const TOperatorCallbacks& op);

struct TEdiResult
{
    int Count = 0;
    QString FileName;
    QString Message; // "Eksport zakończony. Wyeksportowano n dokumentów do pliku ..."
};

// Writes ExportFolder + "eksport.epp" in the variant "S4" (EDI++) or "GT"
// (EDI GT) for the invoices of the period, with the current company's data.
// Now is the creation time written into the INFO record.
TEdiResult WriteEdiEpp(const QString& variant, const TAccountingPeriod& period,
                       const QDateTime& now = QDateTime::currentDateTime());

// ---- shared by the accountant's files

// The buyer's country as the accounting programs name it: Poland for a
// Polish NIP or none, the member state for a VAT number of the EU, the
// country code for an id of another country.
QString BuyerCountryName(const TTaxId& id);
// The member state's prefix of a buyer in the EU ("PL" for a Polish NIP or
// none, "EL" for Greece); empty for a buyer outside it.
QString BuyerEuPrefix(const TTaxId& id);

// Fields of a wide result looked up by name once, not on every row: the
// statements select every column of the invoice and of the subscriber.
class TFieldCache
{
public:
    explicit TFieldCache(TQuery& query) : m_query(query) {}
    TField* operator()(const QString& name);

private:
    TQuery& m_query;
    QHash<QString, TField*> m_fields;
};

// A quoted EDI++ field: a double quote written twice, as the format quotes
// it, and a line break as one blank, so a text keeps its record on one line.
QString EdiQuoted(const QString& text);
// A text cell of ";"-separated tables and INI lines: ";" and line breaks
// become blanks, so a value keeps its row's field count.
QString PlainTextCell(const QString& text);
// The amount with a point or comma and exactly Places decimals, no
// thousands separator ("1234.50", "-3,00").
QString FixedAmount(Amount4 value, int places, QChar point = QLatin1Char('.'));
