#include "billing/OpenedRows.h"

#include "billing/FvWystawDane.h"
#include "core/Columns.h"
#include "core/DocumentKinds.h"
#include "core/Query.h"

namespace {

TDedicatedSession* S()
{
    return GlobalSession();
}

QStringList columnsOf(const QString& table)
{
    return S()->OpenQuery(QStringLiteral("select * from %1 limit 0").arg(table))->FieldNames();
}

// A document's header as the rule compares it: every column but the settled
// and open amounts, which every payment moves, and those named in `besides`.
QString headColumns(const TDocumentKind& kind, const QStringList& besides = {})
{
    const QStringList settled{kind.Col(doccol::KWOTAROZLICZONA), kind.Col(doccol::KWOTADOROZLICZENIA)};
    QStringList head;
    for (const QString& c : columnsOf(QLatin1String(kind.Table)))
        if (!settled.contains(c) && !besides.contains(c)) head << c;
    return head.join(QStringLiteral(", "));
}

// Not copied into a correction, and rewritten with any edit: no change of
// what a correction is made from.
QStringList notCorrected(const TDocumentKind& kind)
{
    const QString p = QLatin1String(kind.Prefix);
    return {p + QStringLiteral("UWAGI"), p + QStringLiteral("OPERATORID"),
            p + QStringLiteral("DATAMODYFIKACJI")};
}

} // namespace

void WatchDocument(TRowsRead& rows, const TDocumentKind& kind, int key)
{
    rows.Watch(QStringLiteral("Dokument"), TRowsRead::TGender::Masculine,
               {QStringLiteral("select %1 from %2 where %3=:p1")
                    .arg(headColumns(kind), QLatin1String(kind.Table), kind.Col(doccol::INDEX)),
                QStringLiteral("select * from %1 where %2=:p1 order by %3")
                    .arg(QLatin1String(kind.LinesTable), QLatin1String(kind.LinesKey),
                         kind.LineCol(doclinecol::INDEX))},
               {key});
}

void WatchCorrectedInvoice(TRowsRead& rows, int fvIndex)
{
    const QString number = S()->GetQueryValueAsString(
        QStringLiteral("select FV_NUMERTXT from Fv where FV_INDEX=:p1"), {fvIndex});
    const TDocumentKind& f = DocumentKind('F');
    const TDocumentKind& k = DocumentKind('K');
    const QString corrections = QStringLiteral("select %1 from Fvk where %2=:p1")
                                    .arg(k.Col(doccol::INDEX), col::FVK_INDEXKORYGOWANEJ.Text());
    rows.Watch(
        QStringLiteral("Faktura %1").arg(number.isEmpty() ? QStringLiteral("ID=%1").arg(fvIndex) : number),
        TRowsRead::TGender::Feminine,
        {QStringLiteral("select %1 from Fv where %2=:p1")
             .arg(headColumns(f, notCorrected(f)), f.Col(doccol::INDEX)),
         QStringLiteral("select * from %1 where %2=:p1 order by %3")
             .arg(QLatin1String(f.LinesTable), QLatin1String(f.LinesKey), f.LineCol(doclinecol::INDEX)),
         // Its corrections: a new one starts from the latest, and one made
         // meanwhile would leave two corrections from the same amounts.
         QStringLiteral("select %1 from Fvk where %2=:p1 order by %3")
             .arg(headColumns(k, notCorrected(k)), col::FVK_INDEXKORYGOWANEJ.Text(), k.Col(doccol::INDEX)),
         QStringLiteral("select * from %1 where %2 in (%3) order by %4")
             .arg(QLatin1String(k.LinesTable), QLatin1String(k.LinesKey), corrections,
                  k.LineCol(doclinecol::INDEX))},
        {fvIndex});
}

void WatchSubscriber(TRowsRead& rows, int userIndex)
{
    const QString number = S()->GetQueryValueAsString(
        QStringLiteral("select U_NRKLIENTA from Userdb where U_INDEX=:p1"), {userIndex});
    // What his documents and money take from him: the company, the
    // subscription, the payment terms, the accounts his transfers name, and
    // the buyer's data a document copies (the view's full street names come
    // from the street columns). His balance is the documents' sum, no change.
    QStringList columns;
    for (const TDbColumn& c :
         {col::U_INDEX, col::U_PODMIOT, col::U_KWOTAABONAMENTU, col::U_CZYINDYWTERMINPLATNOSCI,
          col::U_INDYWTERMINPLATNOSCI, col::U_INDYWTERMINPLATNOSCIFORMA, col::U_NRRACHUNKU1,
          col::U_NRRACHUNKU2, col::U_ADR_ULICA, col::U_ADR_MIEJSCOWOSC, col::U_KOR_ULICA,
          col::U_KOR_MIEJSCOWOSC})
        columns << c.Text();
    for (const auto& pair : BuyerCopyColumns(true))
        if (pair.second.startsWith(QLatin1String("U_")) && !columns.contains(pair.second))
            columns << pair.second;
    rows.Watch(
        // Gone before the window opened, he has no number to read: his key
        // then, never taken for someone else's customer number.
        number.isEmpty() ? QStringLiteral("Użytkownik ID=%1").arg(userIndex)
                         : QStringLiteral("Użytkownik nr %1").arg(number),
        TRowsRead::TGender::Masculine,
        {QStringLiteral("select %1 from Userdb where U_INDEX=:p1").arg(columns.join(QStringLiteral(", ")))},
        {userIndex});
}

void WatchPayment(TRowsRead& rows, int oplataIndex)
{
    const QString number = S()->GetQueryValueAsString(
        QStringLiteral("select O_NUMERTXT from Oplaty where O_INDEX=:p1"), {oplataIndex});
    rows.Watch(
        QStringLiteral("Wpłata %1").arg(number.isEmpty() ? QStringLiteral("ID=%1").arg(oplataIndex) : number),
        TRowsRead::TGender::Feminine,
        {QStringLiteral("select O_INDEXUSER, O_PODMIOT, O_NUMER, O_NUMERTXT, O_KWOTA, O_DATAWPLATY, "
                        "O_FORMAPLATNOSCI, O_UWAGI, O_INDEX_PM from Oplaty where O_INDEX=:p1")},
        {oplataIndex});
}
