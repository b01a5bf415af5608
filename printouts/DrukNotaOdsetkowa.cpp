/*
 * Prints interest notes: each row of the note query becomes one note, and its lines come from the
 * detail query bound to it by :NO_INDEX. BuildReport first reads every note through readNote into
 * a Note value. This has to happen before printing, because readNote switches the current company
 * to the subscriber's to read the seller lines and account. Each note then prints as a document
 * band (subscriber data, demand text and column captions), one band per settlement line, and a
 * closing band with the total, account and due period. pageHeader draws the seller lines and page
 * number on every page, and the barcode, title and remarks only on a note's first page.
 */
#include "printouts/DrukNotaOdsetkowa.h"

#include "core/Columns.h"
#include "core/DbIni.h"
#include "core/DocumentKinds.h"
#include "core/KwotaSlownie.h"
#include "core/Podmioty.h"
#include "core/Query.h"
#include "printouts/PrintCode93Image.h"

#include <QDateTime>
#include <QPainter>
#include <algorithm>
#include <array>
#include <vector>

namespace {

// The note document kind supplies the PDF title stem and the printed title.
const TDocumentKind& kNotaKind = DocumentKind('N');
constexpr int kNotaHeaderFirstPx = 105, kNotaHeaderLaterPx = 55;
// Band heights in mm. The document band height is a minimum; the band grows when the demand text
// is long.
constexpr double kNotaDocumentMm = 63.3, kNotaRowMm = 4.2, kNotaClosingMm = 27.5;
// Barcode position and module width in mm; the barcode height below is in layout pixels.
constexpr double kNotaCodeX = 117.8, kNotaModuleMm = 0.3;
constexpr int kNotaCodePx = 30;
const QColor kNotaGrey(225, 225, 225);

QFont notaFont(double pt, bool bold = false)
{
    return ReportFont(pt, bold);
}

QString notaText(const TQuery* q, const QString& name)
{
    const TField* f = q->FindField(name);
    return f ? f->AsString() : QString();
}

// A missing column gives a zero amount instead of failing.
Amount4 notaMoney(const TQuery* q, const QString& name)
{
    const TField* f = q->FindField(name);
    return f ? f->AsCurrency() : Amount4{};
}

// The columns of a line: left edge and width in mm, right-aligned or not.
struct TNotaColumn
{
    const char* caption;
    double x, w;
    bool right;
};
// Seven columns, one for each of a note line's seven strings. The first starts at 8 mm, leaving 0
// to 8 mm for the ordinal. documentBand prints the captions; the line bands share the positions.
constexpr TNotaColumn kNotaColumns[] = {
    {"Nr dokumentu", 8, 34, false},    {"Data wystawienia", 42, 26, false},
    {"Data płatności", 68, 24, false}, {"Data rozliczenia", 92, 26, false},
    {"Kwota", 118, 20, true},          {"Spóźnienie", 140, 18, true},
    {"Kwota odsetek", 158, 22, true}};

} // namespace

// Everything one note needs to print, copied out of the queries so printing depends neither on the
// cursor nor on the current company.
struct TFormDrukNotaOdsetkowa::Note
{
    QString numer, uwagi, rate, terminDni, wystawil, konto;
    Amount4 doZaplaty, total;
    QString nrKlienta, nazwa, adres, rachunek1, rachunek2;
    QString dodania, aktywacji, deaktywacji, konca;
    Amount4 saldo, saldoZalegle;
    TSellerHeader seller;
    // Each line holds the document number, issue date, payment date, settlement date, settled
    // amount, delay followed by " dni", and the interest amount.
    std::vector<std::array<QString, 7>> lines;
};

// The demand's first line gives the amount through FormatMoney followed by " zł". The second
// spells the amount out with AmountInWords, in parentheses.
QStringList NotaDemandLines(Amount4 amountDue)
{
    return {
        QStringLiteral("   Na podstawie art. 481 ustawy z dnia 23 kwietnia 1964 r. Kodeks cywilny, wzywamy "
                       "Państwa do uregulowania, tytułem odsetek za opóźnienia w zapłacie, kwoty: ") +
            FormatMoney(amountDue) + QStringLiteral(" zł"),
        QStringLiteral("(słownie: ") + AmountInWords(amountDue) + QStringLiteral("),"),
        QStringLiteral("zgodnie z podanym niżej obliczeniem:")};
}

TFormDrukNotaOdsetkowa::TFormDrukNotaOdsetkowa(QObject* parent)
    : TReportForm(parent), m_qnota(std::make_unique<TQuery>()), m_qpozycje(std::make_unique<TQuery>())
{
    // The "1=2" placeholder gives no rows until PrintNotaDocument or another caller replaces the
    // statement.
    m_qnota->SetSQL(QStringLiteral("select * from vNotyLista where 1=2"));
    m_qpozycje->SetSQL(QStringLiteral("select * from NotaPozycje where NOP_INDEXNOTA=:NO_INDEX"));
    // The lines query follows the current note row through :NO_INDEX.
    m_qpozycje->SetMasterSource(m_qnota.get());
}

TFormDrukNotaOdsetkowa::~TFormDrukNotaOdsetkowa() = default;

TFormDrukNotaOdsetkowa* FormDrukNotaOdsetkowa()
{
    // Created on first use and kept for the life of the program.
    static TFormDrukNotaOdsetkowa* form = new TFormDrukNotaOdsetkowa();
    return form;
}

void PrintNotaDocument(int noIndex, const QString& printerName, bool pdf)
{
    TFormDrukNotaOdsetkowa* form = FormDrukNotaOdsetkowa();
    form->PrinterName = printerName;
    form->QNota()->SetSQL(QStringLiteral("select * from vNotyLista where NO_INDEX=") +
                          QString::number(noIndex));
    // pdf selects a direct print. Otherwise the note is previewed, and AfterPreview then closes
    // the queries.
    if (pdf)
        form->PrintDirect();
    else
        form->PrintPreview();
}

void TFormDrukNotaOdsetkowa::AfterPreview()
{
    m_qpozycje->Close();
    m_qnota->Close();
}

// Fills n from the current note row and its lines. The caller must have positioned m_qnota and
// opened m_qpozycje.
void TFormDrukNotaOdsetkowa::readNote(Note& n)
{
    const TQuery* q = m_qnota.get();
    n.numer = notaText(q, col::NO_NUMERTXT);
    n.uwagi = notaText(q, col::NO_UWAGI);
    // The rate is formatted as money, so it keeps FormatMoney's decimals, followed by " %".
    n.rate = FormatMoney(notaMoney(q, col::NO_OPROCENTOWANIE)) + QStringLiteral(" %");
    n.doZaplaty = notaMoney(q, col::NO_KWOTADOZAPLATY);
    n.terminDni = notaText(q, col::NO_TERMINDNI);
    n.wystawil = OperatorFullName(notaText(q, col::NO_WYSTAWIL).toInt());
    n.nrKlienta = CustomerNumberText(notaText(q, col::U_NRKLIENTA).toInt());
    n.nazwa = notaText(q, "vU_NazwiskoImie");
    n.adres = notaText(q, "vU_ADR_Adres");
    n.rachunek1 = notaText(q, col::U_NRRACHUNKU1);
    n.rachunek2 = notaText(q, col::U_NRRACHUNKU2);
    n.dodania = notaText(q, col::U_DATADODANIA);
    n.aktywacji = notaText(q, col::U_DATAAKTYWACJI);
    n.deaktywacji = notaText(q, col::U_DATADEAKTYWACJI);
    n.konca = notaText(q, col::U_DATAKONCAUMOWY);
    n.saldo = notaMoney(q, col::U_SALDO);
    n.saldoZalegle = notaMoney(q, col::U_SALDOZALEGLE);
    // The note's company is the subscriber's: its seller lines and account.
    SetCurrentPodmiot(notaText(q, col::U_PODMIOT).toInt());
    // Moving this read or the account read above SetCurrentPodmiot would give the previous note's
    // company.
    n.seller = ReadSellerHeader(n.rachunek1);
    n.konto = ReadIniString(0, QStringLiteral("U_NrKonta"), QString());
    const TQuery* p = m_qpozycje.get();
    // When the lines query is not open, the note has no lines and its total stays zero.
    if (!p->Active()) return;
    for (m_qpozycje->First(); !m_qpozycje->Eof(); m_qpozycje->Next()) {
        n.lines.push_back({notaText(p, col::NOP_NUMERDOCTXT), notaText(p, col::NOP_DATADOC),
                           notaText(p, col::NOP_DATAPLATNOSCI), notaText(p, col::NOP_DATAROZLICZENIA),
                           FormatMoney(notaMoney(p, col::NOP_KWOTAROZLICZONA)),
                           notaText(p, col::NOP_SPOZNIENIE) + QStringLiteral(" dni"),
                           FormatMoney(notaMoney(p, col::NOP_KWOTAODSETEK))});
        // The total is the sum of the lines' interest amounts: lines of 12.50 and 3.20 give RAZEM
        // 15.70. It is kept apart from NO_KWOTADOZAPLATY, which the demand text uses.
        n.total += notaMoney(p, col::NOP_KWOTAODSETEK);
    }
}

std::shared_ptr<TReportDocument> TFormDrukNotaOdsetkowa::BuildReport()
{
    // Reopens the notes statement so that the SQL set by the caller takes effect.
    m_qnota->Close();
    m_qnota->Open();
    if (!m_qpozycje->Active()) m_qpozycje->Open();
    std::vector<Note> notes;
    for (m_qnota->First(); !m_qnota->Eof(); m_qnota->Next()) {
        notes.emplace_back();
        readNote(notes.back());
    }

    TReport report;
    // The number as stored: the PDF printer turns its slashes into "_".
    report.Title = QLatin1String(kNotaKind.PdfStem) + (notes.empty() ? QString() : notes.front().numer);
    report.MarginsMm = QMarginsF(15, 8, 15, 8);
    const Note* current = nullptr;
    int page = 0;
    report.OnStartPage = [&page](int) { ++page; };
    report.PageHeader.height = LayoutPx(kNotaHeaderFirstPx);
    report.PageHeader.beforePrint = [&] {
        report.PageHeader.height = LayoutPx(page == 1 ? kNotaHeaderFirstPx : kNotaHeaderLaterPx);
    };
    report.PageHeader.print = [&](TBandCanvas& c) {
        // Returns false until the first note's band has set current.
        if (!current) return false;
        pageHeader(c, *current, page);
        return true;
    };
    report.Begin();
    for (const Note& n : notes) {
        TReportBand band;
        band.height = kNotaDocumentMm;
        // stretch lets documentBand enlarge the band through extendTo.
        band.stretch = true;
        band.forceNewPage = true;
        // Each note counts its own pages.
        band.beforePrint = [&] {
            // current and page are set before the note's band, so its first page header shows this
            // note's barcode and title.
            current = &n;
            page = 0;
        };
        band.print = [&](TBandCanvas& c) {
            documentBand(c, n);
            return true;
        };
        report.PrintBand(band);
        int row = 0;
        for (const auto& line : n.lines) {
            ++row;
            // Ordinals restart for each note. row is captured by value.
            report.PrintBand(kNotaRowMm, false, [&line, row](TBandCanvas& c) {
                ZebraBackground(c, row, kNotaRowMm);
                c.text(QRectF(0, 0.3, 8, kNotaRowMm - 0.6), QString::number(row) + QLatin1Char(')'),
                       notaFont(7.5));
                for (size_t i = 0; i < line.size(); ++i) {
                    const TNotaColumn& col = kNotaColumns[i];
                    // Only the last column, the interest amount, is bold.
                    c.text(QRectF(col.x, 0.3, col.w, kNotaRowMm - 0.6), line[i], notaFont(7.5, i == 6),
                           (col.right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
                }
                return true;
            });
        }
        // The closing band follows the lines and carries the total, the account and the issuer.
        report.PrintBand(kNotaClosingMm, true, [&](TBandCanvas& c) {
            closingBand(c, n);
            return true;
        });
    }
    return report.End();
}

// Draws one page header for note n, where page is the note's own page number.
void TFormDrukNotaOdsetkowa::pageHeader(TBandCanvas& c, const Note& n, int page) const
{
    const double w = c.width();
    c.text(QRectF(0, 0, 110, 4.4), n.seller.lines[0], notaFont(10, true), Qt::AlignLeft | Qt::AlignVCenter);
    c.text(QRectF(0, 4.4, 110, 4.4), n.seller.lines[1], notaFont(10, true), Qt::AlignLeft | Qt::AlignVCenter);
    c.text(QRectF(w - 14, 0, 14, 2.6), QStringLiteral("Strona ") + QString::number(page), notaFont(6),
           Qt::AlignRight | Qt::AlignTop);
    if (page != 1) return;
    const QString modules = Code93Modules(n.numer);
    if (!modules.isEmpty()) {
        const int count = int(modules.size());
        // Scales the barcode down to fit between 117.8 mm and 16 mm from the right edge. With w of
        // 180 mm the cap is 46.2 mm: 200 modules (60 mm) are squeezed into 46.2 mm, while 100
        // modules keep their 30 mm.
        const double bw = std::min(count * kNotaModuleMm, w - kNotaCodeX - 16);
        const QString numer = n.numer;
        c.picture(QRectF(kNotaCodeX, 0.3, bw, LayoutPx(kNotaCodePx)), QSize(count, kNotaCodePx),
                  [numer](QPainter& p) { DrawCode93Barcode(p, 0, 0, numer, kNotaCodePx); });
    }
    c.hline(0, w, 9.4, 0.3);
    // The title is the kind's printed title followed by the note number.
    c.text(QRectF(0, 9.8, w, 5), QString::fromUtf8(kNotaKind.PrintTitle) + n.numer, notaFont(12, true),
           Qt::AlignHCenter | Qt::AlignVCenter);
    // The print time is read each time the header is drawn, so it can differ between pages.
    c.text(QRectF(w - 50, 10.6, 50, 3.4),
           QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), notaFont(7),
           Qt::AlignRight | Qt::AlignVCenter);
    c.text(QRectF(0, 14.8, w, 3.4), n.uwagi, notaFont(8), Qt::AlignHCenter | Qt::AlignVCenter);
}

// Lays out the document band: subscriber data on the left, dates, balances and rate on the right,
// then the demand text, then the column captions.
void TFormDrukNotaOdsetkowa::documentBand(TBandCanvas& c, const Note& n) const
{
    const double w = c.width();
    // The subscriber, values on grey.
    const auto value = [&](double x, double y, double vw, const QString& label, const QString& v, bool bold) {
        c.text(QRectF(x, y, 30, 3.6), label, notaFont(7.5), Qt::AlignLeft | Qt::AlignVCenter);
        c.text(QRectF(x + 30, y, vw, 3.6), v, notaFont(8, bold), Qt::AlignLeft | Qt::AlignVCenter, Qt::black,
               kNotaGrey);
    };
    const std::pair<QString, QString> left[] = {{QStringLiteral("Nr klienta"), n.nrKlienta},
                                                {QStringLiteral("Nazwisko/Nazwa"), n.nazwa},
                                                {QStringLiteral("Adres"), n.adres},
                                                {QStringLiteral("Nr rachunku"), n.rachunek1},
                                                {QStringLiteral("Nr rachunku (dodat.)"), n.rachunek2}};
    double y = 1;
    for (const auto& [label, v] : left) {
        // The name and the additional account are bold; the pointer comparisons pick out entries 1
        // and 4.
        value(0, y, 72, label, v, &label == &left[1].first || &label == &left[4].first);
        y += 4.2;
    }
    const std::pair<QString, QString> right[] = {
        {QStringLiteral("Data dodania"), n.dodania},
        {QStringLiteral("Data aktywacji"), n.aktywacji},
        {QStringLiteral("Data deaktywacji"), n.deaktywacji},
        {QStringLiteral("Data końca umowy"), n.konca},
        {QStringLiteral("Saldo"), FormatMoney(n.saldo) + QStringLiteral(" zł")},
        {QStringLiteral("Saldo zaległe"), FormatMoney(n.saldoZalegle) + QStringLiteral(" zł")},
        {QStringLiteral("Stopa oprocentowania"), n.rate}};
    y = 1;
    for (const auto& [label, v] : right) {
        value(w - 62, y, 32, label, v, false);
        y += 4.2;
    }
    // The demand text starts at 32 mm, below the right block's seven rows, whose last ends at 29.8
    // mm (1 + 6 × 4.2 + 3.6).
    y = 32;
    // memo returns the height it used, so wrapped lines push the next one down, with 0.6 mm
    // between lines.
    for (const QString& line : NotaDemandLines(n.doZaplaty))
        y += c.memo(0, y, w, line, notaFont(10)) + 0.6;
    // The captions go at least 58.3 mm down (kNotaDocumentMm minus 5). If each of the three lines
    // takes 4 mm, y reaches 45.8, and max(47.3, 58.3) gives 58.3. Only longer text pushes the
    // captions lower.
    y = std::max(y + 1.5, kNotaDocumentMm - 5);
    c.hline(0, w, y - 0.4, 0.2);
    for (const TNotaColumn& col : kNotaColumns)
        c.text(QRectF(col.x, y, col.w, 4), QString::fromUtf8(col.caption), notaFont(7, true),
               (col.right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    c.hline(0, w, y + 4.4, 0.2);
    // The band ends just below the caption rule: at 63.1 mm in the example above, or lower when
    // the text is longer.
    c.extendTo(y + 4.8);
}

// The closing band: the note total right-aligned, then three payment request lines with the
// account in bold, and the issuer.
void TFormDrukNotaOdsetkowa::closingBand(TBandCanvas& c, const Note& n) const
{
    const double w = c.width();
    c.hline(0, w, 0.5, 0.3);
    c.text(QRectF(w - 90, 1.2, 90, 4.4),
           QStringLiteral("RAZEM: ") + FormatMoney(n.total) + QStringLiteral(" zł"), notaFont(9, true),
           Qt::AlignRight | Qt::AlignVCenter);
    // The three lines sit at 7.5, 11.7 and 15.9 mm, so the issuer label lands at 24.1 mm.
    double y = 7.5;
    for (const auto& [line, bold] :
         {std::pair{QStringLiteral("Wymienioną sumę prosimy przekazać na nasz rachunek bankowy nr"), false},
          std::pair{n.konto, true},
          std::pair{QStringLiteral("w ciągu ") + n.terminDni +
                        QStringLiteral(" dni od daty otrzymania niniejszego wezwania."),
                    false}}) {
        c.text(QRectF(0, y, w, 4), line, notaFont(9, bold), Qt::AlignLeft | Qt::AlignVCenter);
        y += 4.2;
    }
    c.label(0, y + 4, QStringLiteral("Wystawił: ") + n.wystawil, notaFont(7.5));
}
