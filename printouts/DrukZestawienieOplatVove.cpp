#include "printouts/DrukZestawienieOplatVove.h"

#include "core/Columns.h"
#include "core/DbIni.h"
#include "core/FormatyLiczb.h"
#include "core/Podmioty.h"
#include "core/Query.h"
#include "core/Session.h"
#include "printouts/DrukZestawienieOplat.h"

#include <iterator>

namespace {

// Columns of a payment row (mm from the left margin), widths, fonts.
struct TVoveColumn
{
    QString field; // a column or the view's alias; none for the counters
    double x, w;
    int align;
    int points;
};
const TVoveColumn kVoveColumns[] = {{QString(), 0, 10, Qt::AlignRight, 7},
                                    {col::O_DATADODANIA, 11, 18, Qt::AlignLeft, 7},
                                    {col::O_DATAWPLATY, 30, 18, Qt::AlignLeft, 7},
                                    {col::O_KWOTA, 49, 20, Qt::AlignRight, 7},
                                    {col::O_CZYZAKSIEGOWANA, 71, 8, Qt::AlignLeft, 7},
                                    {col::O_DATAKSIEGOWANIA, 80, 18, Qt::AlignLeft, 7},
                                    {"U_NazwiskoImie", 99, 40, Qt::AlignLeft, 7},
                                    {col::O_OPISPLATNOSCI, 140, 40, Qt::AlignLeft, 6}};

} // namespace

TFormDrukZestawienieOplatVove* FormDrukZestawienieOplatVove()
{
    static TFormDrukZestawienieOplatVove* form = nullptr;
    if (!form) form = new TFormDrukZestawienieOplatVove();
    return form;
}

TFormDrukZestawienieOplatVove::TFormDrukZestawienieOplatVove(QObject* parent) : TReportForm(parent) {}

TFormDrukZestawienieOplatVove::~TFormDrukZestawienieOplatVove() = default;

QString TFormDrukZestawienieOplatVove::TitleFor(const QDateTime& at)
{
    return TFormDrukZestawienieOplat::TitleFor(at);
}

std::shared_ptr<TReportDocument> TFormDrukZestawienieOplatVove::BuildReport()
{
    auto rows = GlobalSession()->OpenQuery(Sql, Args);
    if (!rows->IsEmpty()) SetCurrentPodmiot(rows->FieldByName(col::U_PODMIOT)->AsInteger());
    const QDateTime at = PrintedAt.isValid() ? PrintedAt : QDateTime::currentDateTime();

    TReport report;
    report.Title = TitleFor(at);
    report.MarginsMm = QMarginsF(8, 8, 15, 15);
    int page = 0;
    SetSummaryPageBands(report, page,
                        {QStringLiteral("ZESTAWIENIE WPŁAT z zARIz"), 12, true,
                         at.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), PeriodText});
    report.Begin();
    int row = 0;
    for (rows->First(); !rows->Eof(); rows->Next()) {
        ++row;
        QStringList cells{QString::number(row) + QLatin1Char(')')};
        for (size_t i = 1; i < std::size(kVoveColumns); ++i) {
            const TField* f = rows->FieldByName(kVoveColumns[i].field);
            // The posted flag prints as "Zaks", an unposted payment as nothing.
            if (i == 3)
                cells << FormatMoney(f->AsCurrency());
            else
                cells << (i == 4 ? (f->AsInteger() != 0 ? QStringLiteral("Zaks") : QString())
                                 : f->AsString());
        }
        const bool even = row % 2 == 0;
        report.PrintBand(4.2, false, [&cells, even](TBandCanvas& c) {
            if (even) c.box(QRectF(0, 0, c.width(), 4.2), QColor(235, 235, 235));
            for (size_t i = 0; i < std::size(kVoveColumns); ++i)
                c.text(QRectF(kVoveColumns[i].x, 0.2, kVoveColumns[i].w, 4), cells[qsizetype(i)],
                       ReportFont(kVoveColumns[i].points), kVoveColumns[i].align | Qt::AlignVCenter);
            return true;
        });
    }
    report.PrintBand(6.5, false, [this](TBandCanvas& c) {
        c.hline(0, c.width(), 0.5);
        c.text(QRectF(0, 1, c.width() - 1, 5), TotalText, ReportFont(9, true),
               Qt::AlignRight | Qt::AlignVCenter);
        c.hline(0, c.width(), 6);
        return true;
    });
    return report.End();
}
