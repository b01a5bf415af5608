/*
 * Prints one subscriber's dues: his row from UserSql, his documents from vListaDokumentow newest
 * first, and the outstanding sum. The page header draws the common list top; on the first page
 * only, it adds the customer number's Code 93 and the title. A first band holds the subscriber's
 * fields and the column titles, followed by one shaded band per document and a closing sum band.
 * PageCounter and RowCounter are reset at each build and drive the header height and the row
 * numbering. PrintListaNaleznosci sets the printer and UserSql on the shared form, then previews
 * or prints.
 */
#include "printouts/DrukListaNaleznosciUsera.h"

#include "core/Columns.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/ListStatement.h"
#include "core/Podmioty.h"
#include "core/Query.h"
#include "core/Session.h"
#include "printouts/PrintCode93Image.h"

namespace {

// The bar code's bars: one module a third of a millimetre, 30 picture units high.
constexpr double kNaleznosciModuleMm = 0.33;
constexpr int kNaleznosciCodeHeight = 30;

} // namespace

QString NaleznosciSumaText(Amount4 sum)
{
    return QStringLiteral("SUMA NALEŻNOŚCI TERMINOWYCH: ") + FormatListAmount(sum);
}

// Sums gross minus paid over all the subscriber's documents in one query; when no row is returned,
// the result is zero.
Amount4 NaleznosciSuma(int userIndex)
{
    auto q = GlobalSession()->OpenQuery(
        QStringLiteral(
            "select sum(FV_SUMABRUTTO-FV_KWOTAWPLACONA) from vListaDokumentow where FV_INDEXUSER=:p1"),
        {userIndex});
    return q->IsEmpty() ? Amount4() : q->Fields(0)->AsCurrency();
}

TFormDrukListaNaleznosciUsera* FormDrukListaNaleznosciUsera()
{
    // Created on the first call and kept for the program's life.
    static TFormDrukListaNaleznosciUsera* form = nullptr;
    if (!form) form = new TFormDrukListaNaleznosciUsera();
    return form;
}

void PrintListaNaleznosci(int userIndex, const QString& printerName, bool direct)
{
    TFormDrukListaNaleznosciUsera* form = FormDrukListaNaleznosciUsera();
    form->PrinterName = printerName;
    // Only the printer and the subscriber's statement are set here; BuildReport resets the
    // counters itself.
    form->UserSql = QStringLiteral("select * from vUserdb where U_INDEX=") + QString::number(userIndex);
    if (direct)
        form->PrintDirect();
    else
        form->PrintPreview();
}

TFormDrukListaNaleznosciUsera::TFormDrukListaNaleznosciUsera(QObject* parent) : TReportForm(parent) {}

std::shared_ptr<TReportDocument> TFormDrukListaNaleznosciUsera::BuildReport()
{
    // Reset so that each printout numbers its pages and documents from 1; the members keep the
    // final counts afterwards.
    PageCounter = 0;
    RowCounter = 0;
    TDedicatedSession* s = GlobalSession();
    auto user = s->OpenQuery(UserSql);
    const auto userText = [&user](const QString& name) {
        return user->IsEmpty() ? QString() : user->FieldByName(name)->AsString();
    };
    // Without a subscriber row the index is 0 and all his texts are empty, so the printout still
    // builds.
    const int userIndex = user->IsEmpty() ? 0 : user->FieldByName(col::U_INDEX)->AsInteger();
    auto docs = s->OpenQuery(
        QStringLiteral(
            "select * from vListaDokumentow where FV_INDEXUSER=:p1 order by FV_DATAWYSTAWIENIA DESC"),
        {userIndex});
    // The seller lines are those of the subscriber's company.
    if (!user->IsEmpty()) SetCurrentPodmiot(user->FieldByName(col::U_PODMIOT)->AsInteger());
    const QString number = userText(col::U_NRKLIENTA);
    const TListPageTop top = ReadListPageTop();
    const bool barcodes = ReadIniBool(0, QStringLiteral("DrukujKodyKreskowe"), true);
    // The module string's length sets the bar code's width at 0.33 mm per module: 90 modules give
    // 29.7 mm. An empty string, or DrukujKodyKreskowe switched off, prints no code.
    const QString modules = Code93Modules(number);
    const QString sum = NaleznosciSumaText(NaleznosciSuma(userIndex));

    TReport report;
    report.Title = QStringLiteral("NALEZNOSCI_") + number;
    report.MarginsMm = QMarginsF(12, 8, 12, 8);
    report.OnStartPage = [this](int) { ++PageCounter; };
    // PageCounter, raised by OnStartPage, selects 105 layout pixels for page 1, which carries the
    // code and title, and 55 for later pages.
    report.PageHeader.beforePrint = [&] { report.PageHeader.height = LayoutPx(PageCounter == 1 ? 105 : 55); };
    report.PageHeader.print = [&](TBandCanvas& c) {
        // PrintListPageTop returns the y below the common top, where the first page's code and
        // title go.
        const double y = PrintListPageTop(c, top, PageCounter);
        if (PageCounter != 1) return true;
        if (barcodes && !modules.isEmpty())
            c.picture(QRectF(0, y, modules.size() * kNaleznosciModuleMm, 5.3),
                      QSize(int(modules.size()), kNaleznosciCodeHeight), [number](QPainter& p) {
                          DrawCode93Barcode(p, 0, 0, number, kNaleznosciCodeHeight, false, true);
                      });
        c.text(QRectF(0, y + 0.4, c.width(), 6), QStringLiteral("NALEŻNOŚCI UŻYTKOWNIKA"),
               ReportFont(11, true), Qt::AlignHCenter);
        return true;
    };
    report.PageFooter.height = 3;
    report.PageFooter.print = [](TBandCanvas& c) {
        c.hline(0, c.width(), 1);
        return true;
    };
    report.Begin();

    // The subscriber's block, the heading and the column titles.
    const std::pair<const char*, QString> block[] = {{"Nr klienta", col::U_NRKLIENTA},
                                                     {"Nazwisko/Nazwa", "vU_NazwiskoImie"},
                                                     {"Adres", "vU_ADR_Adres"},
                                                     {"Data dodania", col::U_DATADODANIA},
                                                     {"Data aktywacji", col::U_DATAAKTYWACJI},
                                                     {"Data deaktywacji", col::U_DATADEAKTYWACJI},
                                                     {"Data końca umowy", col::U_DATAKONCAUMOWY},
                                                     {"Nr rachunku", col::U_NRRACHUNKU1},
                                                     {"Nr rachunku (dodat.)", col::U_NRRACHUNKU2},
                                                     {"Saldo", col::U_SALDO},
                                                     {"Saldo zaległe", col::U_SALDOZALEGLE}};
    const double colX[] = {0, 9, 35, 62, 86, 110, 136, 164};
    const char* const titles[] = {"Data wystawienia", "Numer",   "Kwota", "Do rozliczenia", "Forma płatności",
                                  "Termin płatności", "Po term."};
    // The band is nominally 1 mm. memo returns each value's height, so wrapped values push the
    // next row down, and extendTo grows the band to cover the drawn content.
    report.PrintBand(1, true, [&](TBandCanvas& c) {
        double y = 1;
        for (const auto& [caption, field] : block) {
            c.text(QRectF(0, y, 40, 4), QString::fromUtf8(caption) + QLatin1Char(':'), ReportFont(8));
            QString value = userText(field);
            // Fields whose name begins with U_SALDO's are formatted from their currency value
            // instead of their plain text.
            const bool money = field.startsWith(col::U_SALDO.View());
            if (money && !user->IsEmpty()) value = FormatListAmount(user->FieldByName(field)->AsCurrency());
            y += c.memo(42, y, c.width() - 42, value, ReportFont(8, true), Qt::AlignLeft, true, 4);
        }
        y += 2;
        c.text(QRectF(0, y, c.width(), 5), QStringLiteral("Należności"), ReportFont(10, true));
        y += 6;
        // Column i spans from colX[i] to 1 mm before colX[i+1], and the last one to the band's
        // edge; column 3, for example, runs from 35 to 61. Columns 3 and 4 hold amounts and are
        // right-aligned. titles is shifted by one because column 0, the row number, has no title.
        for (int i = 1; i < 8; ++i) {
            const double right = i < 7 ? colX[i + 1] - 1 : c.width();
            const bool amount = i == 3 || i == 4;
            c.text(QRectF(colX[i], y, right - colX[i], 4), QString::fromUtf8(titles[i - 1]),
                   ReportFont(7, true),
                   amount ? int(Qt::AlignRight | Qt::AlignTop) : int(Qt::AlignLeft | Qt::AlignTop));
        }
        c.hline(0, c.width(), y + 4.5);
        c.extendTo(y + 5.5);
        return true;
    });

    for (docs->First(); !docs->Eof(); docs->Next()) {
        // RowCounter numbers the lines "1)", "2)" and so on, and alternates the shading; row
        // passes its value into the band.
        ++RowCounter;
        const auto f = [&docs](const QString& name) { return docs->FieldByName(name)->AsString(); };
        const auto money = [&docs](const QString& name) {
            return FormatListAmount(docs->FieldByName(name)->AsCurrency());
        };
        const QString cells[] = {QString::number(RowCounter) + QLatin1Char(')'),
                                 f(col::FV_DATAWYSTAWIENIA),
                                 f(col::FV_NUMERTXT),
                                 money(col::FV_SUMABRUTTO),
                                 money(col::FV_KWOTADOROZLICZENIA),
                                 f(col::FV_FORMAPLATNOSCI),
                                 f(col::FV_DATAPLATNOSCI),
                                 f("FV_PoTerminie")};
        const int row = RowCounter;
        report.PrintBand(5, false, [&cells, row, &colX](TBandCanvas& c) {
            ZebraBackground(c, row, 5);
            const QFont font = ReportFont(7);
            c.text(QRectF(0, 0.6, 8, 4), cells[0], font, Qt::AlignRight);
            for (int i = 1; i < 8; ++i) {
                const double right = i < 7 ? colX[i + 1] - 1 : c.width();
                const bool amount = i == 3 || i == 4;
                c.text(QRectF(colX[i], 0.6, right - colX[i], 4), cells[i], font,
                       amount ? int(Qt::AlignRight | Qt::AlignTop) : int(Qt::AlignLeft | Qt::AlignTop));
            }
            return true;
        });
    }
    // The closing band shows the sum read before printing, not a total of the printed rows.
    report.PrintBand(8, false, [&sum](TBandCanvas& c) {
        c.hline(0, c.width(), 1);
        c.text(QRectF(0, 2, c.width(), 5), sum, ReportFont(9, true), Qt::AlignRight | Qt::AlignTop);
        return true;
    });
    return report.End();
}
