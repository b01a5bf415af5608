#include "ksef/EksportMkrp.h"

#include "core/ActivityLog.h"
#include "core/Amount4.h"
#include "core/Columns.h"
#include "core/DedicatedSession.h"
#include "core/FormatyLiczb.h"
#include "core/Funkcje.h"
#include "core/Funkcje2.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/TaxIdText.h"
#include "ksef/EksportKsiegowoscDane.h"

#include <QDate>
#include <QStringList>

namespace {

// The general number format with a point: 81.3, 100, 0.
QString number(Amount4 v)
{
    return FormatGeneral(v).replace(QLatin1Char(','), QLatin1Char('.'));
}

QString dayMonthYear(const QString& isoDate)
{
    return QDate::fromString(isoDate, Qt::ISODate).toString(QStringLiteral("dd/MM/yyyy"));
}

} // namespace

TMkrpResult ExportMkrp(const QString& kind, const QString& condition, const TOperatorCallbacks& op)
{
    TMkrpResult r;
    if (op.Message(QStringLiteral("Czy chcesz wyeksportować dokumenty widoczne w tabeli do programu \"Mała "
                                  "Ksiegowość RP\"?"),
                   mtConfirmation, mbYes | mbNo) != mrYes)
        return r;
    StartStopwatch();
    TDedicatedSession* s = GlobalSession();
    // Sales: account 7, register 1, column 7.
    const QString description = QStringLiteral("Sprzedaż towarów i usług");
    QStringList lines;
    auto q = s->OpenQuery(
        QStringLiteral(
            "select FV_DATAWYSTAWIENIA, FV_NUMERTXT, FV_SUMANETTO_A, FV_SUMAVAT_A, FV_SUMANETTO_B, "
            "FV_SUMAVAT_B, FV_SUMANETTO_D, FV_SUMAVAT_D, FV_SUMANETTO_G, FV_SUMANETTO_NP, FV_SUMANETTO, "
            "vU_NazwaSkroconaID, vU_NazwiskoImie, vU_ADR_UlicaNr, U_ADR_MIEJSCOWOSC, U_ADR_KOD, U_NIP from "
            "Fv left join vUserdb on FV_INDEXUSER=U_INDEX ") +
        condition + QStringLiteral(" order by FV_DATAWYSTAWIENIA, FV_INDEX"));
    TFieldCache fields(*q);
    // The buyer's tax id goes to the books as the one reader reads it, whole;
    // one it refuses stops the export naming the document, before any file.
    QStringList faults;
    for (q->First(); !q->Eof(); q->Next()) {
        const TTaxId id = ReadTaxId(fields(col::U_NIP)->AsString());
        if (!id.Ok())
            faults << QStringLiteral("dokument %1: NIP nabywcy %2")
                          .arg(fields(col::FV_NUMERTXT)->AsString(), id.Reason);
    }
    if (!faults.isEmpty()) {
        op.Message(QStringLiteral("Eksport nie został wykonany. Popraw dane nabywców:\r\n") +
                       faults.join(QStringLiteral("\r\n")),
                   mtWarning, mbOK);
        return r;
    }
    for (q->First(); !q->Eof(); q->Next()) {
        const TTaxId buyer = ReadTaxId(fields(col::U_NIP)->AsString());
        auto f = [&](const QString& name) { return PlainTextCell(fields(name)->AsString()); };
        auto a = [&](const TDbColumn& name) { return number(fields(name)->AsCurrency()); };
        const QString date = dayMonthYear(fields(col::FV_DATAWYSTAWIENIA)->AsString());
        ++r.Count;
        lines << QStringLiteral("[Dokument %1]").arg(r.Count) << QStringLiteral("TYP=Dokument księgowy")
              << QStringLiteral("KONTRAHENT=") + f("vU_NazwaSkroconaID")
              << QStringLiteral("NUMER DOKUMENTU=") + f(col::FV_NUMERTXT) << QStringLiteral("DATA=") + date
              << QStringLiteral("OPIS=") + description << QStringLiteral("KONTO=7")
              << QStringLiteral("REJESTR=1") << QStringLiteral("KOLUMNA=7")
              << QStringLiteral("NETTO-23=") + a(col::FV_SUMANETTO_A)
              << QStringLiteral("VAT-23=") + a(col::FV_SUMAVAT_A)
              << QStringLiteral("NETTO-08=") + a(col::FV_SUMANETTO_B)
              << QStringLiteral("VAT-08=") + a(col::FV_SUMAVAT_B)
              << QStringLiteral("NETTO-05=") + a(col::FV_SUMANETTO_D)
              << QStringLiteral("VAT-05=") + a(col::FV_SUMAVAT_D)
              << QStringLiteral("NETTO ZWOLNIONE=") + a(col::FV_SUMANETTO_G)
              << QStringLiteral("NETTO NIE PODLEGA=") + a(col::FV_SUMANETTO_NP)
              << QStringLiteral("KWOTA=") + a(col::FV_SUMANETTO) << QStringLiteral("KOREKTA=nie")
              << QStringLiteral("DATA OTRZYMANIA=") + date << QStringLiteral("DATA DOSTAWY=") + date
              << QStringLiteral("KONTRAHENT-NAZWA PELNA=") + f("vU_NazwiskoImie")
              << QStringLiteral("KONTRAHENT-ULICA=") + f("vU_ADR_UlicaNr")
              << QStringLiteral("KONTRAHENT-MIEJSCOWOSC=") + f(col::U_ADR_MIEJSCOWOSC)
              << QStringLiteral("KONTRAHENT-KOD POCZTOWY=") + f(col::U_ADR_KOD)
              << QStringLiteral("KONTRAHENT-NIP=") + PlainTextCell(buyer.Written())
              << QStringLiteral("KONTRAHENT-KRAJ=") + BuyerCountryName(buyer) << QString();
    }
    const QString database = s->GetQueryValueAsString(QStringLiteral("select database()"));
    r.FileName = ExportFolder + kind + QLatin1Char('_') + database + QStringLiteral("_eksp_mkrp.ini");
    SaveCp1250Lines(r.FileName, lines);
    LogElapsedTime(QStringLiteral("ExportMKRP"));
    r.Done = true;
    op.Message(QStringLiteral("Eksport zakończony. Wyeksportowano %1 dokumentów do pliku \r\n%2")
                   .arg(r.Count)
                   .arg(r.FileName),
               mtInformation, mbOK);
    return r;
}
