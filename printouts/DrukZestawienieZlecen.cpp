#include "printouts/DrukZestawienieZlecen.h"

#include "core/Columns.h"
#include "core/ListStatement.h"
#include "core/Podmioty.h"
#include "core/Query.h"
#include "core/Session.h"

TFormDrukZestawienieZlecen* FormDrukZestawienieZlecen()
{
    static TFormDrukZestawienieZlecen* form = nullptr;
    if (!form) form = new TFormDrukZestawienieZlecen();
    return form;
}

void PrintZestawienieZlecen(const QString& sql, const TArgs& args, const QString& printerName,
                            const QString& caption)
{
    TFormDrukZestawienieZlecen* form = FormDrukZestawienieZlecen();
    form->Sql = sql;
    form->Args = args;
    form->PrinterName = printerName;
    form->Caption = caption;
    form->PrintPreview();
}

TFormDrukZestawienieZlecen::TFormDrukZestawienieZlecen(QObject* parent) : TReportForm(parent) {}

std::shared_ptr<TReportDocument> TFormDrukZestawienieZlecen::BuildReport()
{
    auto rows = GlobalSession()->OpenQuery(Sql, Args);
    // The seller lines are those of the first order's subscriber's company.
    if (!rows->IsEmpty())
        if (const TField* podmiot = rows->FindField(col::U_PODMIOT)) SetCurrentPodmiot(podmiot->AsInteger());
    const TListPageTop top = ReadListPageTop();
    PageCounter = 0;
    RowCounter = 0;

    TReport report;
    report.Title = QStringLiteral("ZLECENIA_") + ReportTitleNow();
    report.MarginsMm = QMarginsF(12, 8, 12, 8);
    report.OnStartPage = [this](int) { ++PageCounter; };
    report.PageHeader.beforePrint = [&] { report.PageHeader.height = LayoutPx(PageCounter == 1 ? 108 : 55); };
    report.PageHeader.print = [&](TBandCanvas& c) {
        const double y = PrintListPageTop(c, top, PageCounter);
        if (PageCounter != 1) return true;
        c.text(QRectF(0, y, c.width(), 5.5), QStringLiteral("ZESTAWIENIE ZLECEŃ"), ReportFont(11, true),
               Qt::AlignHCenter);
        c.text(QRectF(0, y + 5.5, c.width(), 4), Caption, ReportFont(8), Qt::AlignHCenter);
        return true;
    };
    report.PageFooter.height = 3;
    report.PageFooter.print = [](TBandCanvas& c) {
        c.hline(0, c.width(), 1);
        return true;
    };
    report.Begin();
    for (rows->First(); !rows->Eof(); rows->Next()) {
        ++RowCounter;
        const auto f = [&rows](const QString& name) { return rows->FieldByName(name)->AsString(); };
        const QString cells[] = {QString::number(RowCounter) + QLatin1Char(')'),
                                 f(col::ZS_DATAREJESTRACJI),
                                 f(col::ZS_DATAZAKONCZENIA),
                                 FormatListAmount(rows->FieldByName(col::ZS_KWOTAPOBRANA)->AsCurrency()),
                                 f(col::ZS_NUMERTXT),
                                 f("vU_NazwiskoImie"),
                                 f("ZS_ZakresTabelka"),
                                 f(col::U_NRKLIENTA),
                                 f(col::U_TEL1),
                                 f(col::U_TEL2),
                                 f("ZS_UserAdres")};
        const int row = RowCounter;
        report.PrintBand(9.5, false, [&cells, row](TBandCanvas& c) {
            ZebraBackground(c, row, 9.5);
            const double w = c.width();
            const QFont font = ReportFont(7);
            const QFont bold = ReportFont(7, true);
            // First line: number, dates, amount, order number, subscriber; second: scope, customer, phones,
            // address.
            c.text(QRectF(0, 0.5, 8, 4), cells[0], font, Qt::AlignRight);
            c.text(QRectF(10, 0.5, 20, 4), cells[1], font);
            c.text(QRectF(31, 0.5, 20, 4), cells[2], font);
            c.text(QRectF(52, 0.5, 22, 4), cells[3], font, Qt::AlignRight);
            c.text(QRectF(77, 0.5, 30, 4), cells[4], bold);
            c.text(QRectF(108, 0.5, w - 108, 4), cells[5], bold);
            c.text(QRectF(10, 5, 97, 4), cells[6], font);
            c.text(QRectF(108, 5, 12, 4), cells[7], font);
            c.text(QRectF(121, 5, 30, 4), cells[8] + QLatin1Char(' ') + cells[9], font);
            c.text(QRectF(152, 5, w - 152, 4), cells[10], font);
            return true;
        });
    }
    return report.End();
}
