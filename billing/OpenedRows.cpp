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

} // namespace

void WatchDocument(TRowsRead& rows, const TDocumentKind& kind, int key)
{
    const QString table = QLatin1String(kind.Table);
    const QString lines = QLatin1String(kind.LinesTable);
    const QStringList settled{kind.Col(doccol::KWOTAROZLICZONA), kind.Col(doccol::KWOTADOROZLICZENIA)};
    QStringList head;
    for (const QString& c : columnsOf(table))
        if (!settled.contains(c)) head << c;
    rows.Watch(QStringLiteral("Dokument"), TRowsRead::TGender::Masculine,
               {QStringLiteral("select %1 from %2 where %3=:p1")
                    .arg(head.join(QStringLiteral(", ")), table, kind.Col(doccol::INDEX)),
                QStringLiteral("select * from %1 where %2=:p1 order by %3")
                    .arg(lines, QLatin1String(kind.LinesKey), kind.LineCol(doclinecol::INDEX))},
               {key});
}

void WatchCorrectedInvoice(TRowsRead& rows, int fvIndex)
{
    const QString number = S()->GetQueryValueAsString(
        QStringLiteral("select FV_NUMERTXT from Fv where FV_INDEX=:p1"), {fvIndex});
    const TDocumentKind& k = DocumentKind('K');
    rows.Watch(
        QStringLiteral("Faktura %1").arg(number.isEmpty() ? QStringLiteral("ID=%1").arg(fvIndex) : number),
        TRowsRead::TGender::Feminine,
        {QStringLiteral("select FV_INDEXUSER, FV_PODMIOT, FV_NUMERTXT, FV_DATAWYSTAWIENIA, FV_SUMANETTO, "
                        "FV_SUMAVAT, FV_SUMABRUTTO from Fv where FV_INDEX=:p1"),
         QStringLiteral("select * from FvPozycje where FVP_INDEXFAKTURA=:p1 order by FVP_INDEX"),
         // Another correction of it made meanwhile: this one would start from
         // what it corrected away.
         QStringLiteral("select %1, FVK_SUMABRUTTO from Fvk where FVK_INDEXKORYGOWANEJ=:p1 order by %1")
             .arg(k.Col(doccol::INDEX)),
         QStringLiteral("select * from %1 where %2 in (select %3 from Fvk where FVK_INDEXKORYGOWANEJ=:p1) "
                        "order by %4")
             .arg(QLatin1String(k.LinesTable), QLatin1String(k.LinesKey), k.Col(doccol::INDEX),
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
        QStringLiteral("Użytkownik nr %1").arg(number.isEmpty() ? QString::number(userIndex) : number),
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
