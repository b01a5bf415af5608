/*
 * Prints the infrastructure list by running the grid's statement again with its bound values, as
 * SetGridQuery captured them. Each row gets a three-line band, and a closing "KONIEC" band ends
 * the list. A page counter raised by OnStartPage is read by the header's beforePrint and print.
 * The first page therefore gets a taller header with both company names and QRLabel1, and later
 * pages a short one.
 */
#include "printouts/DrukListaInfra.h"

#include "core/Columns.h"
#include "core/DbIni.h"
#include "core/Query.h"

#include <QDateTime>

TFormDrukListaInfra* FormDrukListaInfra()
{
    // Created on the first call and kept for the program's life.
    static TFormDrukListaInfra* form = nullptr;
    if (!form) form = new TFormDrukListaInfra();
    return form;
}

TFormDrukListaInfra::TFormDrukListaInfra(QObject* parent) : TReportForm(parent) {}

TFormDrukListaInfra::~TFormDrukListaInfra() = default;

void TFormDrukListaInfra::SetGridQuery(const TQuery& grid)
{
    // Keeps the statement and its values rather than the grid, so the report reads the rows
    // itself, in the grid's order.
    Sql = grid.SQLText();
    Params = grid.Params();
}

std::shared_ptr<TReportDocument> TFormDrukListaInfra::BuildReport()
{
    TArgs args;
    for (const TParam& p : Params)
        args.emplace_back(p);
    auto rows = GlobalSession()->OpenQuery(Sql, args);
    const QString name1 = ReadIniString(0, QStringLiteral("U_Nazwa1"), QString());
    const QString name2 =
        ReadIniString(0, QStringLiteral("U_Nazwa2"), QStringLiteral("Prosze wpisać swoją nazwę firmy"));
    const QString printed = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));

    TReport report;
    report.Title = QStringLiteral("LISTA_INFRASTRUKTURY_") + ReportTitleNow();
    report.MarginsMm = QMarginsF(12, 8, 12, 8);
    int page = 0;
    report.OnStartPage = [&page](int) { ++page; };
    // The height is 105 layout pixels on page 1 and 55 after. It is set before printing, so the
    // rule drawn at height - 0.5 lands at the header's bottom.
    report.PageHeader.beforePrint = [&] { report.PageHeader.height = LayoutPx(page == 1 ? 105 : 55); };
    report.PageHeader.print = [&](TBandCanvas& h) {
        const double w = h.width();
        h.text(QRectF(0, 0, w * 0.7, 6), QStringLiteral("LISTA INFRASTRUKTURY"), ReportFont(12, true));
        h.text(QRectF(w * 0.7, 0, w * 0.3, 4), QStringLiteral("Strona ") + QString::number(page),
               ReportFont(8), Qt::AlignRight | Qt::AlignTop);
        h.text(QRectF(w * 0.5, 4.5, w * 0.5, 4), printed, ReportFont(7), Qt::AlignRight | Qt::AlignTop);
        if (page == 1) {
            h.text(QRectF(0, 6.5, w, 3.5), name1, ReportFont(8, true));
            h.text(QRectF(0, 10, w, 3.5), name2, ReportFont(8));
            h.text(QRectF(0, 13.5, w, 4), QRLabel1, ReportFont(9, true));
        }
        h.hline(0, w, report.PageHeader.height - 0.5);
        return true;
    };
    report.Begin();

    // row numbers the bands from 1 and alternates the zebra shading.
    int row = 0;
    const auto field = [&rows](const QString& name) { return rows->FieldByName(name)->AsString(); };
    const QFont plain = ReportFont(7);
    const QFont bold = ReportFont(7, true);
    // First() rewinds the query, so every row prints from the start.
    for (rows->First(); !rows->Eof(); rows->Next()) {
        ++row;
        // Number, IP, MACs, name, type / node, group, function, ports, parent.
        const QString cells[] = {QString::number(row),
                                 field(col::INF_IP),
                                 field(col::INF_MAC),
                                 field(col::INF_MAC2),
                                 field(col::INF_NAZWA),
                                 field("INF_TypUrzadzenia"),
                                 field("INF_Wezel"),
                                 field("INF_GrupaInterfejsow"),
                                 field(col::INF_FUNKCJA),
                                 field(col::INF_PORT),
                                 QStringLiteral("Port podł. ") + field(col::INF_PORTPODLACZENIADOINFRA),
                                 QStringLiteral("Podłączony do: ") + field("INF_MiejscePodlaczeniaTxt")};
        // 60 layout pixels hold the three text lines at 0.5, 3.9 and 7.1 mm.
        const double height = LayoutPx(60);
        report.PrintBand(height, false, [&](TBandCanvas& b) {
            const double w = b.width();
            ZebraBackground(b, row, height);
            b.text(QRectF(0, 0.5, 8, 3.4), cells[0], plain, Qt::AlignRight | Qt::AlignTop);
            b.text(QRectF(10, 0.5, 26, 3.4), cells[1], bold);
            b.text(QRectF(37, 0.5, 30, 3.4), cells[2], plain);
            b.text(QRectF(68, 0.5, 30, 3.4), cells[3], plain);
            // The name stops 16 mm short of the right edge, leaving room for the port, which is
            // right-aligned in the last 15 mm.
            b.text(QRectF(99, 0.5, w - 99 - 16, 3.4), cells[4], bold);
            b.text(QRectF(w - 15, 0.5, 15, 3.4), cells[9], plain, Qt::AlignRight | Qt::AlignTop);
            b.text(QRectF(10, 3.9, 26, 3.4), cells[5], plain);
            b.text(QRectF(37, 3.9, 30, 3.4), cells[6], plain);
            b.text(QRectF(68, 3.9, 30, 3.4), cells[7], plain);
            b.text(QRectF(99, 3.9, w - 99, 3.4), cells[8], plain);
            b.text(QRectF(37, 7.1, 30, 3.4), cells[10], plain);
            b.text(QRectF(68, 7.1, w - 68, 3.4), cells[11], plain);
            return true;
        });
    }
    report.PrintBand(8, false, [](TBandCanvas& b) {
        b.text(QRectF(0, 2, b.width(), 5), QStringLiteral("KONIEC"), ReportFont(9, true), Qt::AlignHCenter);
        return true;
    });
    // The query is released before End. The header lambdas hold page, name1, name2 and printed by
    // reference, so the report is finished within this method.
    rows.reset();
    return report.End();
}
