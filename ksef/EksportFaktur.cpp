/*
 * Builds the two tables the accounting program imports: one with invoices, payments and VAT lines,
 * and one with contractors. Run first checks that the id list is well formed and matches at least
 * one invoice, then checks every buyer's tax id. Only then does it collect rows and pass each
 * table to writeTable, which writes an .xlsx workbook or a ";" text file depending on Mode. A
 * failed file becomes a message, and the run continues with the next table. Counts and messages
 * are collected in members that the caller reads after Run.
 */
#include "ksef/EksportFaktur.h"

#include "core/Amount4.h"
#include "core/Columns.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje.h"
#include "core/Funkcje2.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/TaxIdText.h"
#include "ksef/EksportKsiegowoscDane.h"
#include "platform/ExportListToExcel.h"

namespace {

// Sixteen names, each followed by ";"; kInvoiceColumns and the column numbers used in row() must
// match this count.
const char* const kInvoiceHeader =
    "Class;NumerDokumentu;DataDokumentu;DataOperacji;Podmiot:Class;Podmiot:Kod;Platnosci:Class;"
    "Platnosci:SposobZaplaty:Nazwa;Platnosci:Termin;Platnosci:Kwota;Platnosci:Opis;"
    "NagEwidencjiVAT.Elementy:Class;NagEwidencjiVAT.Elementy:DefinicjaStawki:Kod;"
    "NagEwidencjiVAT.Elementy:Netto;NagEwidencjiVAT.Elementy:VAT;NagEwidencjiVAT.Elementy:Rodzaj;";
const char* const kContractorHeader = "Kod;Nazwa;Adres.KodPocztowyS;Adres.Miejscowosc;Adres.Ulica;"
                                      "Adres.NrDomu;Adres.NrLokalu;EuVAT;Features.RachWirtualny;";
constexpr int kInvoiceColumns = 16;

// A text cell: it cannot break its row; in a text file it is quoted where
// needed and guarded against being run as a formula (workbook cells are
// written as text anyway).
QString textCell(const QString& value, bool csv)
{
    // In text mode, CsvField with ";" does the quoting.
    if (csv) return CsvField(PlainTextCell(value), QLatin1Char(';'));
    // A workbook gets its cells as cells: a ";" stays as typed.
    QString t = value;
    // Line breaks become spaces, so a value cannot start a new row.
    for (QChar& c : t)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) c = QLatin1Char(' ');
    return t;
}

QString money(Amount4 v)
{
    // Two decimals with a comma as the decimal sign.
    return FixedAmount(v, 2, QLatin1Char(','));
}

// Columns 1..16.
QStringList row(const std::vector<std::pair<int, QString>>& cells)
{
    // Sixteen empty cells; cell n goes to index n - 1. For example, {{7,"Naleznosc"},{10,"5,00"}}
    // fills cols[6] and cols[9]. Numbers must lie in 1..16.
    QStringList cols(kInvoiceColumns);
    for (const auto& [n, v] : cells)
        cols[n - 1] = v;
    return cols;
}

// A header's names, one a cell.
QStringList header(const char* names)
{
    QStringList cells = QString::fromLatin1(names).split(QLatin1Char(';'));
    // "Kod;Nazwa;" splits into "Kod", "Nazwa" and "", and the empty last cell is removed.
    cells.removeLast(); // after the closing ";"
    return cells;
}

} // namespace

bool TEksportFaktur::writeTable(const QList<QStringList>& rows, const QString& stem)
{
    // For example, stem "_faktury" in text mode gives ExportFolder + "Enova_faktury.csv".
    const QString base = ExportFolder + QStringLiteral("Enova");
    // Cells as cells: a ";" in a name must not move the columns after it.
    if (Mode == Xls) return ExportRowsToExcel(rows, base + stem + QStringLiteral(".xlsx"));
    QStringList lines;
    lines.reserve(rows.size());
    // Each cell followed by ";"; the text cells are quoted where needed.
    for (const QStringList& cells : rows)
        lines << cells.join(QLatin1Char(';')) + QLatin1Char(';');
    try {
        SaveCp1250Lines(base + stem + QStringLiteral(".csv"), lines);
        return true;
    } catch (const EInOutError& e) {
        // Enova reads code page 1250: a name it cannot hold is named, not left out.
        m_messages << QString::fromUtf8(e.what());
        return false;
    }
}

void TEksportFaktur::Run()
{
    m_messages.clear();
    m_count = 0;
    TDedicatedSession* s = GlobalSession();
    const QString ids = InvoiceIds.trimmed();
    // The ids are pasted into the SQL text only after IsCommaKeyList accepts them. An empty or
    // non-matching list ends the run with one message and no files.
    if (!IsCommaKeyList(ids) ||
        s->GetQueryValueAsString(QStringLiteral("select (1) from vFvLista where FV_INDEX in (") + ids +
                                 QStringLiteral(") limit 1"))
            .isEmpty()) {
        m_messages << QStringLiteral("Brak dokumentów z zadanego okresu");
        m_messageText = m_messages.join(QStringLiteral("\r\n"));
        return;
    }
    // A buyer's tax id goes into the accountant's books as the program reads
    // it; one it cannot read stops the run before any file is written.
    {
        auto b =
            s->OpenQuery(QStringLiteral("select vU_NazwiskoImie, U_NIP from vUserdb where U_INDEX in "
                                        "(select distinct FV_INDEXUSER from vFvLista where FV_INDEX in (") +
                         ids + QStringLiteral(")) order by U_INDEX"));
        QStringList faults;
        // Every buyer is checked before giving up, so the message lists each faulty buyer as
        // "name: fault".
        for (b->First(); !b->Eof(); b->Next()) {
            const QString fault = TaxIdFault(QStringLiteral("NIP"), b->FieldByName(col::U_NIP)->AsString());
            if (!fault.isEmpty())
                faults << b->FieldByName(QStringLiteral("vU_NazwiskoImie"))->AsString().trimmed() +
                              QStringLiteral(": ") + fault;
        }
        if (!faults.isEmpty()) {
            m_messages << QStringLiteral("Eksport nie został wykonany. Popraw dane nabywców:") << faults;
            m_messageText = m_messages.join(QStringLiteral("\r\n"));
            return;
        }
    }
    const QString base = ExportFolder + QStringLiteral("Enova");
    const QString ext = Mode == Xls ? QStringLiteral(".xlsx") : QStringLiteral(".csv");
    const QString kind = Mode == Xls ? QStringLiteral("xls") : QStringLiteral("csv");
    // Text or workbook escaping is chosen once for the whole run.
    auto text = [csv = Mode != Xls](const QString& value) { return textCell(value, csv); };

    QList<QStringList> lines{header(kInvoiceHeader)};
    auto q = s->OpenQuery(
        QStringLiteral(
            "select FV_NUMERTXT, FV_DATAWYSTAWIENIA, FV_INDEXUSER, FV_KWOTAWPLACONA, FV_FORMAPLATNOSCI, "
            "FV_DATAPLATNOSCI, FV_KWOTADOZAPLATY, FV_SUMABRUTTO_A, FV_OPISVAT_A, FV_SUMANETTO_A, "
            "FV_SUMAVAT_A, FV_SUMABRUTTO_B, FV_OPISVAT_B, FV_SUMANETTO_B, FV_SUMAVAT_B, FV_SUMABRUTTO_C, "
            "FV_OPISVAT_C, FV_SUMANETTO_C, FV_SUMAVAT_C, FV_SUMABRUTTO_D, FV_OPISVAT_D, FV_SUMANETTO_D, "
            "FV_SUMAVAT_D, FV_SUMABRUTTO_G, FV_OPISVAT_G, FV_SUMANETTO_G, FV_SUMAVAT_G, FV_SUMABRUTTO_NP, "
            "FV_OPISVAT_NP, FV_SUMANETTO_NP, FV_SUMAVAT_NP from vFvLista where FV_INDEX in (") +
        ids + QStringLiteral(") order by FV_INDEX"));
    TFieldCache fields(*q);
    // Each invoice gives one SprzedazEwidencja row (columns 1-6, with the issue date as both
    // dates). It then gives a cash Naleznosc row if something was paid, another Naleznosc row with
    // the payment form if something is still due, and one VAT row per rate group with non-zero
    // gross. For example, 100 paid, nothing due and gross only in group A give three rows.
    for (q->First(); !q->Eof(); q->Next()) {
        auto f = [&](const QString& name) { return fields(name)->AsString(); };
        auto a = [&](const QString& name) { return fields(name)->AsCurrency(); };
        const QString number = text(f(col::FV_NUMERTXT));
        const QString issued = f(col::FV_DATAWYSTAWIENIA);
        lines << row({{1, QStringLiteral("SprzedazEwidencja")},
                      {2, number},
                      {3, issued},
                      {4, issued},
                      {5, QStringLiteral("Kontrahent")},
                      {6, f(col::FV_INDEXUSER)}});
        const Amount4 paid = a(col::FV_KWOTAWPLACONA);
        if (!paid.isZero())
            lines << row({{7, QStringLiteral("Naleznosc")},
                          {8, QStringLiteral("gotówka")},
                          {9, issued},
                          {10, money(paid)},
                          {11, number}});
        const Amount4 toPay = a(col::FV_KWOTADOZAPLATY);
        if (!toPay.isZero())
            lines << row({{7, QStringLiteral("Naleznosc")},
                          {8, text(f(col::FV_FORMAPLATNOSCI))},
                          {9, f(col::FV_DATAPLATNOSCI)},
                          {10, money(toPay)},
                          {11, number}});
        for (const char* g : {"A", "B", "C", "D", "G", "NP"}) {
            const QString l = QLatin1String(g);
            // Groups are skipped by their gross sum alone; net and VAT come from the same group.
            if (a(QStringLiteral("FV_SUMABRUTTO_") + l).isZero()) continue;
            lines << row({{12, QStringLiteral("ElemEwidencjiVATSprzedazy")},
                          {13, text(f(QStringLiteral("FV_OPISVAT_") + l))},
                          {14, money(a(QStringLiteral("FV_SUMANETTO_") + l))},
                          {15, money(a(QStringLiteral("FV_SUMAVAT_") + l))},
                          {16, QStringLiteral("Usługi")}});
        }
        // The count is per invoice, not per row written.
        ++m_count;
    }
    const QString invoicesFile = base + QStringLiteral("_faktury") + ext;
    // A failed invoice file does not stop the contractor file.
    if (writeTable(lines, QStringLiteral("_faktury"))) {
        m_messages << QStringLiteral("Eksport zakończony")
                   << QStringLiteral("Wyeksportowano %1 dokumentów").arg(m_count)
                   << QStringLiteral("Plik z fakturami ") + invoicesFile;
    } else {
        m_messages << (Mode == Xls ? QStringLiteral("Błąd podczas budowania pliku xls (faktury)")
                                   : QStringLiteral("Błąd podczas zapisu pliku csv (faktury)"));
    }

    lines = QList<QStringList>{header(kContractorHeader)};
    auto u =
        s->OpenQuery(QStringLiteral("select U_INDEX, vU_NazwiskoImie, U_ADR_KOD, U_ADR_POCZTA, "
                                    "vU_ADR_UlicaPelny, U_ADR_NRDOMU, U_ADR_NRLOKALU, U_NIP, U_NRRACHUNKU1 "
                                    "from vUserdb where U_INDEX in (select distinct FV_INDEXUSER "
                                    "from vFvLista where FV_INDEX in (") +
                     ids + QStringLiteral(")) order by U_INDEX"));
    // Contractor Kod is U_INDEX, the same value that FV_INDEXUSER puts in the invoice rows'
    // Podmiot:Kod column.
    TFieldCache userFields(*u);
    for (u->First(); !u->Eof(); u->Next()) {
        auto f = [&](const QString& name) { return userFields(name)->AsString(); };
        // The key, tax id and account number skip text escaping; the account keeps its digits
        // only.
        const QStringList cols{f(col::U_INDEX),
                               text(f("vU_NazwiskoImie")),
                               text(f(col::U_ADR_KOD)),
                               text(f(col::U_ADR_POCZTA)),
                               text(f("vU_ADR_UlicaPelny")),
                               text(f(col::U_ADR_NRDOMU)),
                               text(f(col::U_ADR_NRLOKALU)),
                               ReadTaxId(f(col::U_NIP)).Written(),
                               DigitsOnly(f(col::U_NRRACHUNKU1))};
        lines << cols;
    }
    const QString contractorsFile = base + QStringLiteral("_kontrahenci") + ext;
    if (writeTable(lines, QStringLiteral("_kontrahenci")))
        m_messages << QStringLiteral("Plik z kontrahentami ") + contractorsFile;
    else
        m_messages << QStringLiteral("Błąd podczas budowania pliku %1 (kontrahenci)").arg(kind);
    // Built after both tables, so the text holds the results of both files.
    m_messageText = m_messages.join(QStringLiteral("\r\n"));
}
