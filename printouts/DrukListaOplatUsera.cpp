/*
 * Prints, for each row of the user query, a block of subscriber details followed by that
 * subscriber's payments and their sum, and each subscriber starts on a new page. BuildReport first
 * copies everything from the two queries into plain lists and then lays them out as report bands.
 * The payments query is a detail of the user query and is read for the current subscriber through
 * :U_INDEX. PrintUserPaymentList sets the printer, the year condition and both statements before
 * printing. The condition is cleared again after a direct print here, or after a preview in
 * AfterPreview. The page header shows the seller lines and the page number on every page, and the
 * barcode and title only on a subscriber's first page.
 */
#include "printouts/DrukListaOplatUsera.h"

#include "core/Columns.h"
#include "core/Podmioty.h"
#include "core/Query.h"
#include "core/Session.h"
#include "printouts/PrintCode93Image.h"

#include <QDateTime>
#include <QPainter>
#include <array>
#include <vector>

namespace {

// Header heights in layout pixels, passed through LayoutPx. The taller one is used on a
// subscriber's first page, the only page that also draws the barcode and title block.
constexpr int kOplatyHeaderFirstPx = 105, kOplatyHeaderLaterPx = 55;
// Band heights in millimetres. The subscriber band's "Opłaty" caption is placed 5 mm above its
// bottom edge, at 28.2 mm.
constexpr double kOplatySubscriberMm = 33.2, kOplatyRowMm = 4.2, kOplatySumMm = 5.5;

// Returns an empty string when the column is not in the query, instead of failing on a missing
// field.
QString oplatyText(const TQuery* q, const QString& name)
{
    const TField* f = q->FindField(name);
    return f ? f->AsString() : QString();
}

// One column of a payment row: left edge x and width w in mm, and whether its text is
// right-aligned.
struct TOplatyColumn
{
    double x, w;
    bool right;
};
// Six columns, one for each of a row's six cells: the ordinal, date, document number, amount
// (right-aligned, ending at 90 mm), payment form and remarks.
constexpr TOplatyColumn kOplatyColumns[] = {{0, 8, false},  {8, 24, false},  {32, 34, false},
                                            {66, 24, true}, {94, 30, false}, {124, 66, false}};

} // namespace

// Builds the extra condition on O_DATAWPLATY that follows the user filter. Choice 1 keeps payments
// from 1 January of currentYear onward. Choice 2 keeps only the whole of the year currentYear
// minus one. Any other value, including 0, returns an empty string, so nothing is filtered. The
// text starts with " and " so it can follow a where clause directly.
QString PaymentListYearWhere(int choice, int currentYear)
{
    if (choice == 1) return QStringLiteral(" and O_DATAWPLATY >= '%1-01-01'").arg(currentYear);
    if (choice == 2)
        return QStringLiteral(" and O_DATAWPLATY >= '%1-01-01' and O_DATAWPLATY <= '%1-12-31'")
            .arg(currentYear - 1);
    return QString();
}

TFormDrukListaOplatUsera::TFormDrukListaOplatUsera(QObject* parent)
    : TReportForm(parent), m_quser(std::make_unique<TQuery>()), m_qoplaty(std::make_unique<TQuery>())
{
    // The "1=2" placeholder gives no rows until a caller replaces the statement, as
    // PrintUserPaymentList does.
    m_quser->SetSQL(QStringLiteral("select * from vUserdb where 1=2"));
    m_qoplaty->SetSQL(
        QStringLiteral("select * from Oplaty where O_INDEXUSER=:U_INDEX order by O_DATAWPLATY DESC"));
    // Makes the payments query follow the current user row, so stepping m_quser in BuildReport
    // changes which payments m_qoplaty yields.
    m_qoplaty->SetMasterSource(m_quser.get());
}

TFormDrukListaOplatUsera::~TFormDrukListaOplatUsera() = default;

TFormDrukListaOplatUsera* FormDrukListaOplatUsera()
{
    // Created on the first call and kept for the life of the program. Every print run reuses the
    // same form and its queries.
    static TFormDrukListaOplatUsera* form = new TFormDrukListaOplatUsera();
    return form;
}

void TFormDrukListaOplatUsera::AfterPreview()
{
    // Closes the detail query before the master, and clears the year condition so the next run
    // starts without one.
    m_qoplaty->Close();
    m_quser->Close();
    PaymentsWhere.clear();
}

std::shared_ptr<TReportDocument> TFormDrukListaOplatUsera::BuildReport()
{
    struct TList
    {
        QString numer, rawNumber, nazwa, adres, rachunek1, rachunek2, dodania, aktywacji, deaktywacji, koniec,
            saldo, zalegle, suma;
        int podmiot = 0;
        std::vector<std::array<QString, 5>> rows;
    };
    std::vector<TList> lists;
    // Close then Open re-runs the user statement even if it was left open, so it picks up the SQL
    // set by PrintUserPaymentList.
    m_quser->Close();
    m_quser->Open();
    if (!m_qoplaty->Active()) m_qoplaty->Open();
    for (m_quser->First(); !m_quser->Eof(); m_quser->Next()) {
        const TQuery* u = m_quser.get();
        TList l;
        l.rawNumber = oplatyText(u, col::U_NRKLIENTA);
        // Pads the customer number to at least four digits: "42" gives "0042", "12345" stays as it
        // is, and a non-numeric value gives "0000" because toInt returns 0. The unpadded value is
        // kept for the barcode and the title.
        l.numer = QStringLiteral("%1").arg(l.rawNumber.toInt(), 4, 10, QLatin1Char('0'));
        l.nazwa = oplatyText(u, "vU_NazwiskoImie");
        l.adres = oplatyText(u, "vU_ADR_Adres");
        l.rachunek1 = oplatyText(u, col::U_NRRACHUNKU1);
        l.rachunek2 = oplatyText(u, col::U_NRRACHUNKU2);
        l.dodania = oplatyText(u, col::U_DATADODANIA);
        l.aktywacji = oplatyText(u, col::U_DATAAKTYWACJI);
        l.deaktywacji = oplatyText(u, col::U_DATADEAKTYWACJI);
        l.koniec = oplatyText(u, col::U_DATAKONCAUMOWY);
        l.saldo = FormatMoney(u->FieldByName(col::U_SALDO)->AsCurrency()) + QStringLiteral(" zł");
        l.zalegle = FormatMoney(u->FieldByName(col::U_SALDOZALEGLE)->AsCurrency()) + QStringLiteral(" zł");
        l.podmiot = oplatyText(u, col::U_PODMIOT).toInt();
        // The sum is queried separately, with the same PaymentsWhere that PrintUserPaymentList
        // puts into the payments statement. With that caller, the SUMA line agrees with the listed
        // rows.
        auto sum = GlobalSession()->OpenQuery(
            QStringLiteral("select sum(O_KWOTA) as SUMA from Oplaty where O_INDEXUSER=:p1 ") + PaymentsWhere,
            {oplatyText(u, col::U_INDEX).toInt()});
        l.suma = FormatMoney(sum->FieldByName(QStringLiteral("SUMA"))->AsCurrency()) + QStringLiteral(" zł");
        // Walks the detail rows of the current user row. Each row keeps five display strings in
        // column order.
        for (m_qoplaty->First(); !m_qoplaty->Eof(); m_qoplaty->Next()) {
            const TQuery* o = m_qoplaty.get();
            l.rows.push_back({oplatyText(o, col::O_DATAWPLATY), oplatyText(o, col::O_NUMERTXT),
                              FormatMoney(o->FieldByName(col::O_KWOTA)->AsCurrency()),
                              oplatyText(o, col::O_FORMAPLATNOSCI), oplatyText(o, col::O_UWAGI)});
        }
        lists.push_back(std::move(l));
    }
    // The seller header is read once, for the first subscriber's company, and used on every page
    // of the run. With no rows, the current company is left unchanged.
    if (!lists.empty()) SetCurrentPodmiot(lists.front().podmiot);
    const TSellerHeader seller = ReadSellerHeader(QString());
    const QString printed = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));

    TReport report;
    // The title is "OPLATY_" plus the first subscriber's unpadded number, or just "OPLATY_" when
    // there are no rows.
    report.Title = QStringLiteral("OPLATY_") + (lists.empty() ? QString() : lists.front().rawNumber);
    report.MarginsMm = QMarginsF(8, 8, 15, 15);
    const TList* current = nullptr;
    int page = 0;
    // The header and band callbacks capture page, current, seller and printed by reference. Each
    // page header therefore reads whatever state the bands have set by the time it prints.
    report.OnStartPage = [&page](int) { ++page; };
    report.PageHeader.height = LayoutPx(kOplatyHeaderFirstPx);
    // Recomputed before each header: a subscriber's first page gets the tall header, later pages
    // the short one.
    report.PageHeader.beforePrint = [&] {
        report.PageHeader.height = LayoutPx(page == 1 ? kOplatyHeaderFirstPx : kOplatyHeaderLaterPx);
    };
    report.PageHeader.print = [&](TBandCanvas& c) {
        const double w = c.width();
        c.text(QRectF(0, 0, 110, 4.2), seller.lines[0], ReportFont(10, true),
               Qt::AlignLeft | Qt::AlignVCenter);
        c.text(QRectF(0, 4.2, 110, 4.2), seller.lines[1], ReportFont(10, true),
               Qt::AlignLeft | Qt::AlignVCenter);
        c.text(QRectF(w - 20, 0, 20, 3), QStringLiteral("Strona ") + QString::number(page), ReportFont(7),
               Qt::AlignRight | Qt::AlignTop);
        // On later pages, or before any subscriber band has run, only the seller lines and the
        // page number are drawn.
        if (page != 1 || !current) return true;
        const QString code = current->rawNumber;
        const QString modules = Code93Modules(code);
        if (!modules.isEmpty()) {
            const int n = int(modules.size());
            // Each barcode module is 0.3 mm wide, so a code of n modules takes n × 0.3 mm starting
            // at 117.8 mm. An empty module string from Code93Modules skips the barcode.
            c.picture(QRectF(117.8, 0, n * 0.3, LayoutPx(30)), QSize(n, 30),
                      [code](QPainter& p) { DrawCode93Barcode(p, 0, 0, code, 30); });
        }
        c.hline(0, w, 9.4, 0.3);
        c.text(QRectF(0, 9.8, w, 4.8), QStringLiteral("WPŁATY UŻYTKOWNIKA"), ReportFont(12, true),
               Qt::AlignHCenter | Qt::AlignVCenter);
        c.text(QRectF(0, 14.4, w, 3.6), current->nazwa, ReportFont(9), Qt::AlignHCenter | Qt::AlignVCenter);
        c.text(QRectF(w - 50, 9.8, 50, 3.4), printed, ReportFont(7), Qt::AlignRight | Qt::AlignVCenter);
        return true;
    };
    report.Begin();
    for (const TList& l : lists) {
        TReportBand band;
        band.height = kOplatySubscriberMm;
        // forceNewPage, together with the page reset below, gives each subscriber their own pages,
        // numbered from 1 in the header.
        band.forceNewPage = true;
        band.beforePrint = [&] {
            // Setting current here is what lets the page header show this subscriber's name and
            // barcode.
            current = &l;
            page = 0;
        };
        band.print = [&l](TBandCanvas& c) {
            const double w = c.width();
            const std::pair<const char*, const QString*> left[] = {{"Nr klienta", &l.numer},
                                                                   {"Nazwisko/Nazwa", &l.nazwa},
                                                                   {"Adres", &l.adres},
                                                                   {"Nr rachunku", &l.rachunek1},
                                                                   {"Nr rachunku (dodat.)", &l.rachunek2}};
            double y = 1;
            for (const auto& [caption, value] : left) {
                // The last argument to CaptionedValue is false for the address and the customer
                // number and true for the other three rows. The pointer comparisons pick out those
                // two entries.
                CaptionedValue(c, 0, y, 28, 90, QString::fromUtf8(caption), *value,
                               value != &l.adres && value != &l.numer);
                y += 4.2;
            }
            const std::pair<const char*, const QString*> right[] = {{"Data dodania", &l.dodania},
                                                                    {"Data aktywacji", &l.aktywacji},
                                                                    {"Data deaktywacji", &l.deaktywacji},
                                                                    {"Data końca umowy", &l.koniec},
                                                                    {"Saldo", &l.saldo},
                                                                    {"Saldo zaległe", &l.zalegle}};
            y = 1;
            for (const auto& [caption, value] : right) {
                // The right-hand block starts 62 mm from the right edge: a 26 mm caption plus a 36
                // mm value.
                CaptionedValue(c, w - 62, y, 26, 36, QString::fromUtf8(caption), *value);
                y += 4.2;
            }
            c.text(QRectF(0, kOplatySubscriberMm - 5, 40, 4.4), QStringLiteral("Opłaty"), ReportFont(9, true),
                   Qt::AlignLeft | Qt::AlignVCenter);
            return true;
        };
        report.PrintBand(band);
        // Ordinals restart at 1 for each subscriber. row is captured by value, so each band keeps
        // its own number.
        int row = 0;
        for (const auto& r : l.rows) {
            ++row;
            report.PrintBand(kOplatyRowMm, false, [&r, row](TBandCanvas& c) {
                ZebraBackground(c, row, kOplatyRowMm);
                // Cell 0 is the ordinal, such as "3)". Cells 1 to 5 are the stored date, number,
                // amount, form and remarks, in kOplatyColumns order.
                const QString cells[] = {
                    QString::number(row) + QLatin1Char(')'), r[0], r[1], r[2], r[3], r[4]};
                for (size_t i = 0; i < std::size(cells); ++i)
                    c.text(QRectF(kOplatyColumns[i].x, 0.3, kOplatyColumns[i].w, kOplatyRowMm - 0.6),
                           cells[i], ReportFont(7.5),
                           (kOplatyColumns[i].right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
                return true;
            });
        }
        // A subscriber's closing band: rules above and below the sum, with the sum text
        // right-aligned to end at 90 mm, under the amount column.
        report.PrintBand(kOplatySumMm, false, [&l](TBandCanvas& c) {
            const double w = c.width();
            c.hline(0, w, 0.3, 0.3);
            c.text(QRectF(0, 0.6, 90, 4.2), QStringLiteral("SUMA: ") + l.suma, ReportFont(9, true),
                   Qt::AlignRight | Qt::AlignVCenter);
            c.hline(0, w, 5.1, 0.3);
            return true;
        });
    }
    // End is called while the locals captured by the callbacks are still in scope.
    return report.End();
}

// The user statement selects one U_INDEX. The year condition is inserted into the payments
// statement before its ordering, which lists the newest first.
void PrintUserPaymentList(int userIndex, const QString& paymentsWhere, const QString& printerName,
                          bool direct)
{
    TFormDrukListaOplatUsera* form = FormDrukListaOplatUsera();
    form->PrinterName = printerName;
    form->PaymentsWhere = paymentsWhere;
    form->QUserdb()->SetSQL(QStringLiteral("select * from vUserdb where U_INDEX=") +
                            QString::number(userIndex));
    form->QOplaty()->SetSQL(QStringLiteral("select * from Oplaty where O_INDEXUSER=:U_INDEX ") +
                            paymentsWhere + QStringLiteral(" order by O_DATAWPLATY DESC"));
    if (direct) {
        // A direct print has no preview to trigger AfterPreview, so the condition is cleared here.
        // A preview leaves the clearing to AfterPreview.
        form->PrintDirect();
        form->PaymentsWhere.clear();
    } else {
        form->PrintPreview();
    }
}
