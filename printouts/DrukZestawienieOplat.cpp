/*
 * Prints the payments summary from the Sql and Args the caller sets. Each record gets one 5 mm row
 * with a counter, the date from DateField and the remaining columns read by name, with every
 * second row shaded. TotalText closes the list. SetSummaryPageBands supplies the page header from
 * the heading, the print moment and RangeText.
 */
#include "printouts/DrukZestawienieOplat.h"

#include "core/Columns.h"
#include "core/DbIni.h"
#include "core/Podmioty.h"
#include "core/Query.h"
#include "core/Session.h"

#include <iterator>

namespace {

// Columns of a payment row (mm from the left margin) and their widths.
struct Col
{
    QString field; // a column or the view's alias; none for the counters
    double x, w;
    int align;
};
// Entries 0 and 1, the counter and the date, are filled in code. From entry 2 on, each is read by
// its field name. The last entry ends at 165 + 15 = 180 mm.
const Col kCols[] = {{QString(), 0, 10, Qt::AlignRight},
                     {QString(), 11, 20, Qt::AlignLeft},
                     {col::O_NUMERTXT, 32, 25, Qt::AlignLeft},
                     {col::O_KWOTA, 58, 20, Qt::AlignRight},
                     {col::O_FORMAPLATNOSCI, 80, 18, Qt::AlignLeft},
                     {col::U_NRKLIENTA, 98, 10, Qt::AlignRight},
                     {"U_NazwiskoImie", 110, 35, Qt::AlignLeft},
                     {col::U_NIP, 146, 18, Qt::AlignLeft},
                     {col::O_UWAGI, 165, 15, Qt::AlignLeft}};

} // namespace

TFormDrukZestawienieOplat* FormDrukZestawienieOplat()
{
    static TFormDrukZestawienieOplat* form = nullptr;
    if (!form) form = new TFormDrukZestawienieOplat();
    return form;
}

TFormDrukZestawienieOplat::TFormDrukZestawienieOplat(QObject* parent) : TReportForm(parent) {}

TFormDrukZestawienieOplat::~TFormDrukZestawienieOplat() = default;

// Fourteen digits: a print at 09:05:00 ends in "090500".
QString TFormDrukZestawienieOplat::TitleFor(const QDateTime& at)
{
    return QStringLiteral("OPLATY_") + at.toString(QStringLiteral("yyyyMMddhhmmss"));
}

std::shared_ptr<TReportDocument> TFormDrukZestawienieOplat::BuildReport()
{
    auto rows = GlobalSession()->OpenQuery(Sql, Args);
    // The first row's U_PODMIOT is made current before the header is built. An empty result leaves
    // the current company unchanged.
    if (!rows->IsEmpty()) SetCurrentPodmiot(rows->FieldByName(col::U_PODMIOT)->AsInteger());
    // The same moment is used for the title and the header.
    const QDateTime at = PrintedAt.isValid() ? PrintedAt : QDateTime::currentDateTime();

    TReport report;
    report.Title = TitleFor(at);
    report.MarginsMm = QMarginsF(15, 8, 15, 8);
    // page is shared by reference with the header bands and lives until End.
    int page = 0;
    SetSummaryPageBands(report, page,
                        {QStringLiteral("ZESTAWIENIE WPŁAT"), 11, false,
                         at.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), RangeText});
    report.Begin();
    int row = 0;
    const QString dateField = DateField.isEmpty() ? col::O_DATADODANIA : DateField;
    for (rows->First(); !rows->Eof(); rows->Next()) {
        ++row;
        QStringList cells{QString::number(row) + QLatin1Char(')'), rows->FieldByName(dateField)->AsString()};
        for (size_t i = 2; i < std::size(kCols); ++i)
            cells << rows->FieldByName(kCols[i].field)->AsString();
        // Even rows get a light grey box behind their text.
        const bool even = row % 2 == 0;
        report.PrintBand(5, false, [&cells, even](TBandCanvas& c) {
            if (even) c.box(QRectF(0, 0, c.width(), 5), QColor(235, 235, 235));
            for (size_t i = 0; i < std::size(kCols); ++i)
                c.text(QRectF(kCols[i].x, 0.5, kCols[i].w, 4.5), cells[qsizetype(i)], ReportFont(7),
                       kCols[i].align | Qt::AlignVCenter);
            return true;
        });
    }
    // The closing band holds a rule, then TotalText right-aligned.
    report.PrintBand(8, false, [this](TBandCanvas& c) {
        c.hline(0, c.width(), 1);
        c.text(QRectF(0, 2, c.width(), 5), TotalText, ReportFont(9, true), Qt::AlignRight);
        return true;
    });
    return report.End();
}
