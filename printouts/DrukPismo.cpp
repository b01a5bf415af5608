/*
 * Prints the letters queued in the Temp table, one per row in T_INDEX order, each starting on a
 * new page. readLetters turns each row's text into a QTextDocument and looks up its subscriber's
 * address data. BuildReport then prints, for each letter, an opening band followed by the body as
 * rich-text bands. With a letterhead, the opening band carries the provider and recipient blocks,
 * the logo and the seller lines of the subscriber's company, and every page gets a header with the
 * letter title and page number. Without one, the opening band has zero height and only forces the
 * new page. Batch decides the report title and is set back to true after a preview.
 */
#include "printouts/DrukPismo.h"

#include "core/Columns.h"
#include "core/Podmioty.h"
#include "core/Query.h"
#include "core/Session.h"
#include "platform/Rtf.h"

#include <QTextDocument>
#include <vector>

namespace {

constexpr double kPismoHeaderMm = 13.6, kPismoLetterMm = 72.7;

QString pismoField(const TQuery* q, const QString& name)
{
    const TField* f = q->FindField(name);
    return f ? f->AsString() : QString();
}

} // namespace

// A batch is titled "Pismo_paczka_" plus ReportTitleNow. A single letter takes the caller's
// firstPdf, which BuildReport passes as the first letter's T_PDF.
QString LetterReportTitle(bool batch, const QString& firstPdf)
{
    return batch ? QStringLiteral("Pismo_paczka_") + ReportTitleNow() : firstPdf;
}

// One letter's title, PDF name, body and recipient fields. podmiot stays 0 when the subscriber is
// not found.
struct TFormDrukPismo::Letter
{
    QString title, pdf;
    std::shared_ptr<QTextDocument> body;
    int podmiot = 0;
    QString account, customerNumber, surname, firstName, street, postCity, correspondence;
};

TFormDrukPismo::TFormDrukPismo(QObject* parent) : TReportForm(parent), m_qtemp(std::make_unique<TQuery>())
{
    m_qtemp->SetSQL(QStringLiteral("select * from Temp order by T_INDEX"));
}

TFormDrukPismo::~TFormDrukPismo() = default;

TFormDrukPismo* FormDrukPismo()
{
    static TFormDrukPismo* form = new TFormDrukPismo();
    return form;
}

void TFormDrukPismo::AfterPreview()
{
    m_qtemp->Close();
    // Restores batch titling after a preview, so a caller that wants a single-letter title must
    // set Batch to false before each run.
    Batch = true;
}

void TFormDrukPismo::readLetters(std::vector<Letter>& letters)
{
    m_qtemp->Close();
    m_qtemp->Open();
    for (m_qtemp->First(); !m_qtemp->Eof(); m_qtemp->Next()) {
        Letter l;
        l.title = pismoField(m_qtemp.get(), "T_TYTUL");
        l.pdf = pismoField(m_qtemp.get(), "T_PDF");
        const QString text = pismoField(m_qtemp.get(), "T_TRESC");
        l.body = std::make_shared<QTextDocument>();
        // The merged template as the editor wrote it; a plain template as it is.
        if (LooksLikeRtf(text))
            ReadRtf(text, l.body.get());
        else
            l.body->setPlainText(text);
        auto u =
            GlobalSession()->OpenQuery(QStringLiteral("select * from vUserdb where U_INDEX=:p1"),
                                       {m_qtemp->FieldByName(QStringLiteral("T_INDEXUSER"))->AsInteger()});
        // When no subscriber matches T_INDEXUSER, the recipient fields stay empty and the letter
        // still prints.
        if (!u->IsEmpty()) {
            l.podmiot = u->FieldByName(col::U_PODMIOT)->AsInteger();
            l.account = pismoField(u.get(), col::U_NRRACHUNKU1);
            l.customerNumber = pismoField(u.get(), col::U_NRKLIENTA);
            l.surname = pismoField(u.get(), col::U_NAZWISKO);
            l.firstName = pismoField(u.get(), col::U_IMIE);
            l.street = pismoField(u.get(), "vU_ADR_UlicaNrPelny");
            // The postal code and town are joined by one space, so two empty values still give "
            // ".
            l.postCity = pismoField(u.get(), col::U_ADR_KOD) + QLatin1Char(' ') +
                         pismoField(u.get(), col::U_ADR_POCZTA);
            l.correspondence = CorrespondenceAddress(pismoField(u.get(), col::U_CZYADRESDOKORESP),
                                                     pismoField(u.get(), "vU_KOR_Adres"),
                                                     pismoField(u.get(), "vU_ADR_Adres2"));
        }
        letters.push_back(std::move(l));
    }
}

std::shared_ptr<TReportDocument> TFormDrukPismo::BuildReport()
{
    std::vector<Letter> letters;
    readLetters(letters);
    // The logo is loaded only when a letterhead is used.
    const bool letterhead = WithLetterhead();
    const QImage logo = letterhead ? LoadReportPicture(QStringLiteral("mojelogo.jpg")) : QImage();
    const QFont bodyFont = ReportFont(10);

    TReport report;
    report.Title = LetterReportTitle(Batch, letters.empty() ? QString() : letters.front().pdf);
    const Letter* current = nullptr;
    // seller and current are refreshed in each letter's beforePrint, and the header and opening
    // band read them.
    TSellerHeader seller;
    int page = 0;
    report.OnStartPage = [&page](int) { ++page; };
    if (letterhead) {
        report.PageHeader.height = kPismoHeaderMm;
        report.PageHeader.print = [&](TBandCanvas& c) {
            // Returns false before the first letter's band has set current.
            if (!current) return false;
            const double w = c.width();
            c.text(QRectF(0, 0, w - 20, 6), current->title, ReportFont(11, true),
                   Qt::AlignLeft | Qt::AlignVCenter);
            c.hline(0, w, 7, 0.3);
            c.text(QRectF(w - 20, 7.6, 20, 3), QStringLiteral("Strona ") + QString::number(page),
                   ReportFont(7), Qt::AlignRight | Qt::AlignTop);
            return true;
        };
    }
    report.Begin();
    for (const Letter& l : letters) {
        TReportBand start;
        // Even at zero height without a letterhead, forceNewPage puts each letter on its own page.
        start.height = letterhead ? kPismoLetterMm : 0;
        start.forceNewPage = true;
        start.beforePrint = [&] {
            current = &l;
            page = 0;
            if (!letterhead) return;
            // Each letter speaks for its subscriber's company.
            SetCurrentPodmiot(l.podmiot);
            // seller is reread for each letter, so consecutive letters for different companies
            // show their own seller lines.
            seller = ReadSellerHeader(l.account);
        };
        start.print = [&](TBandCanvas& c) {
            if (letterhead) {
                letterBand(c, l);
                c.image(QRectF(92, 0.5, 40, 22), logo);
                double y = 3.8;
                for (const QString& line : seller.lines) {
                    // Blank seller lines are skipped without leaving a gap, because y advances
                    // only for printed lines. The first two lines are bold.
                    if (line.trimmed().isEmpty()) continue;
                    c.text(QRectF(0, y, 90, 3.3), line,
                           ReportFont(8, &line == &seller.lines[0] || &line == &seller.lines[1]),
                           Qt::AlignLeft | Qt::AlignVCenter);
                    y += 3.3;
                }
            }
            return true;
        };
        report.PrintBand(start);
        // A letter with an empty body prints only its opening band.
        if (!l.body->isEmpty()) PrintRichDocumentBands(report, l.body, bodyFont);
    }
    return report.End();
}

// Draws the letterhead opening band: the provider caption and today's ISO date at the top, the
// recipient block from 40 mm, the correspondence address at 95 mm, and a closing rule 1 mm above
// the band's bottom.
void TFormDrukPismo::letterBand(TBandCanvas& c, const Letter& l) const
{
    const double w = c.width();
    c.label(0, 0.5, QStringLiteral("Usługodawca"), ReportFont(7));
    c.text(QRectF(w - 40, 0.5, 40, 4), QDate::currentDate().toString(Qt::ISODate), ReportFont(9),
           Qt::AlignRight | Qt::AlignTop);
    const double y = 40;
    c.label(0, y, QStringLiteral("Usługobiorca"), ReportFont(9, true));
    c.label(0, y + 4.2, QStringLiteral("Nr klienta: ") + l.customerNumber, ReportFont(7));
    const QString lines[] = {l.surname, l.firstName, l.street, l.postCity};
    // The surname, first name, street and postcode/town lines start 7.8 mm below the recipient
    // caption, 4.2 mm apart.
    double ly = y + 7.8;
    for (const QString& line : lines) {
        c.text(QRectF(0, ly, 90, 4.2), line, ReportFont(10), Qt::AlignLeft | Qt::AlignVCenter);
        ly += 4.2;
    }
    c.label(95, y, QStringLiteral("Adres do korespondencji"), ReportFont(8));
    c.memo(95, y + 4.2, w - 95, l.correspondence, ReportFont(10), Qt::AlignLeft, true);
    c.hline(0, w, kPismoLetterMm - 1, 0.3);
}
