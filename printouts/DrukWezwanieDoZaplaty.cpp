/*
 * Builds payment reminder letters, one per subscriber row of m_quser, whose statement callers
 * replace. BuildReport first copies every subscriber into a Letter, together with its overdue
 * documents from m_qfv (tied to m_quser as master source for :U_INDEX). It then prints, for each
 * letter, a subscriber block on a new page, one row per overdue document, the total, the Temp body
 * and the issuer line. The page header draws from the letter being printed, which that letter's
 * first band sets.
 */
#include "printouts/DrukWezwanieDoZaplaty.h"

#include "core/Columns.h"
#include "core/Podmioty.h"
#include "core/Query.h"
#include "core/Session.h"
#include "platform/Rtf.h"

#include <QTextDocument>
#include <array>
#include <vector>

namespace {

// Header heights in layout pixels: 105 on a letter's first page, which carries the title and date,
// and 55 on later pages.
constexpr int kWzHeaderFirstPx = 105, kWzHeaderLaterPx = 55;
// Band heights in mm. The 73.4 mm subscriber band ends 4 mm below the lower rule of the column
// heading at 69.4.
constexpr double kWzSubscriberMm = 73.4, kWzRowMm = 4.2, kWzClosingMm = 14.8;
const QColor kWzGrey(225, 225, 225);

QFont wzFont(double pt, bool bold = false)
{
    return ReportFont(pt, bold);
}

// A column the query lacks gives an empty string here, and a default Amount4 in wzMoney.
QString wzText(const TQuery* q, const QString& name)
{
    const TField* f = q->FindField(name);
    return f ? f->AsString() : QString();
}

Amount4 wzMoney(const TQuery* q, const QString& name)
{
    const TField* f = q->FindField(name);
    return f ? f->AsCurrency() : Amount4{};
}

// One table column: x and w in mm from the left margin, and right for right-aligned numbers. The
// heading in subscriberBand and every row use the same entries.
struct TWzColumn
{
    const char* caption;
    double x, w;
    bool right;
};
// The columns span 0 to 152 + 28 = 180 mm. Entry 0 is the counter, and entries 1 to 6 take
// Letter::rows elements 0 to 5.
constexpr TWzColumn kWzColumns[] = {{"L.p.", 0, 8, false},
                                    {"Nr faktury", 8, 40, false},
                                    {"Data wystawienia", 48, 26, false},
                                    {"Data płatności", 74, 24, false},
                                    {"Po terminie", 98, 20, true},
                                    {"Kwota brutto faktury", 118, 34, true},
                                    {"Do rozliczenia", 152, 28, true}};

} // namespace

// Only a flag of exactly "1" with a non-blank lokAdres returns lokAdres2. A flag of "1" with a
// lokAdres of spaces falls back to adrAdres2.
QString ReminderLocation(const QString& czyInnaLokalizacja, const QString& lokAdres, const QString& lokAdres2,
                         const QString& adrAdres2)
{
    return czyInnaLokalizacja == QLatin1String("1") && !lokAdres.trimmed().isEmpty() ? lokAdres2 : adrAdres2;
}

// One subscriber's letter, held as printable strings taken before the report starts, so the bands
// do not depend on where the queries stand.
struct TFormDrukWezwanieDoZaplaty::Letter
{
    QString userIndex, nrKlienta, nazwa, adres, lokalizacja, rachunek1, rachunek2, dowod, pesel, nip;
    QString saldo, saldoZalegle, abonament, correspondence;
    TSellerHeader seller;
    std::vector<std::array<QString, 6>> rows; // number, issued, due, days, gross, open
    Amount4 total;
};

TFormDrukWezwanieDoZaplaty::TFormDrukWezwanieDoZaplaty(QObject* parent)
    : TReportForm(parent), m_quser(std::make_unique<TQuery>()), m_qfv(std::make_unique<TQuery>()),
      m_qtemp(std::make_unique<TQuery>())
{
    // 1=2 yields no rows until a caller replaces the statement.
    m_quser->SetSQL(QStringLiteral("select * from vUserdb where 1=2"));
    // Invoices and corrections in one list under the Fv column names. Only those with an amount
    // left to settle and a due date before today are kept, oldest due first.
    m_qfv->SetSQL(QStringLiteral(
        "select * from (select FV_INDEX, FV_NUMERTXT, FV_INDEXUSER, FV_KWOTADOROZLICZENIA, FV_DATAPLATNOSCI, "
        "FV_DATAWYSTAWIENIA, FV_SUMABRUTTO from Fv union select FVK_INDEX, FVK_NUMERTXT, FVK_INDEXUSER, "
        "FVK_KWOTADOROZLICZENIA, FVK_DATAPLATNOSCI, FVK_DATAWYSTAWIENIA, FVK_SUMABRUTTO from Fvk) as U where "
        "U.FV_INDEXUSER=:U_INDEX and U.FV_KWOTADOROZLICZENIA>0 and U.FV_DATAPLATNOSCI<CURDATE() order by "
        "U.FV_DATAPLATNOSCI"));
    m_qfv->SetMasterSource(m_quser.get());
    m_qtemp->SetSQL(QStringLiteral("select * from Temp"));
}

TFormDrukWezwanieDoZaplaty::~TFormDrukWezwanieDoZaplaty() = default;

// Created on the first call and never deleted.
TFormDrukWezwanieDoZaplaty* FormDrukWezwanieDoZaplaty()
{
    static TFormDrukWezwanieDoZaplaty* form = new TFormDrukWezwanieDoZaplaty();
    return form;
}

// Closing here makes the next BuildReport open m_qfv again, which it does only when that query is
// inactive.
void TFormDrukWezwanieDoZaplaty::AfterPreview()
{
    m_qfv->Close();
    m_quser->Close();
    m_qtemp->Close();
}

void TFormDrukWezwanieDoZaplaty::readSubscriber(Letter& l)
{
    const TQuery* u = m_quser.get();
    l.userIndex = wzText(u, col::U_INDEX);
    l.nrKlienta = CustomerNumberText(wzText(u, col::U_NRKLIENTA).toInt());
    l.nazwa = wzText(u, "vU_NazwiskoImie");
    l.adres = wzText(u, "vU_ADR_Adres");
    // The address columns hold their lines with breaks; a value cell shows one line.
    l.lokalizacja = ReminderLocation(wzText(u, col::U_CZYINNALOKALIZACJA), wzText(u, "vU_LOK_Adres"),
                                     wzText(u, "vU_LOK_Adres2"), wzText(u, "vU_ADR_Adres2"))
                        .replace(QStringLiteral("\r\n"), QStringLiteral(", "))
                        .replace(QLatin1Char('\n'), QStringLiteral(", "));
    l.rachunek1 = wzText(u, col::U_NRRACHUNKU1);
    l.rachunek2 = wzText(u, col::U_NRRACHUNKU2);
    l.dowod = wzText(u, col::U_NRDOWODU);
    l.pesel = wzText(u, col::U_PESEL);
    l.nip = wzText(u, col::U_NIP);
    l.saldo = FormatMoney(wzMoney(u, col::U_SALDO)) + QStringLiteral(" zł");
    l.saldoZalegle = FormatMoney(wzMoney(u, col::U_SALDOZALEGLE)) + QStringLiteral(" zł");
    l.abonament = FormatMoney(wzMoney(u, col::U_KWOTAABONAMENTU)) + QStringLiteral(" zł");
    l.correspondence = CorrespondenceAddress(wzText(u, col::U_CZYADRESDOKORESP), wzText(u, "vU_KOR_Adres"),
                                             wzText(u, "vU_ADR_Adres2"));
    // Set before ReadSellerHeader, so that call runs with this subscriber's U_PODMIOT current.
    SetCurrentPodmiot(wzText(u, col::U_PODMIOT).toInt());
    l.seller = ReadSellerHeader(l.rachunek1);
    // Taken once, so every row of the letter measures lateness against the same day.
    const QDate today = QDate::currentDate();
    const TQuery* f = m_qfv.get();
    if (!f->Active()) return;
    for (m_qfv->First(); !m_qfv->Eof(); m_qfv->Next()) {
        const Amount4 open = wzMoney(f, col::FV_KWOTADOROZLICZENIA);
        const QDate due = f->FieldByName(col::FV_DATAPLATNOSCI)->AsDate();
        // The cell stays empty for a null or non-past due date. A due date ten days back gives "10
        // dni".
        const QString days = open.raw > 0 && due.isValid() && due < today
                                 ? QString::number(due.daysTo(today)) + QStringLiteral(" dni")
                                 : QString();
        l.rows.push_back({wzText(f, col::FV_NUMERTXT), wzText(f, col::FV_DATAWYSTAWIENIA),
                          wzText(f, col::FV_DATAPLATNOSCI), days, FormatMoney(wzMoney(f, col::FV_SUMABRUTTO)),
                          FormatMoney(open)});
        l.total += open;
    }
}

std::shared_ptr<TReportDocument> TFormDrukWezwanieDoZaplaty::BuildReport()
{
    m_quser->Close();
    m_quser->Open();
    if (!m_qfv->Active()) m_qfv->Open();
    m_qtemp->Close();
    m_qtemp->Open();
    // Only Temp's first row is used, for every letter. An empty Temp gives a blank heading and no
    // body.
    const QString title = m_qtemp->IsEmpty() ? QString() : wzText(m_qtemp.get(), "T_TYTUL");
    const QString body = m_qtemp->IsEmpty() ? QString() : wzText(m_qtemp.get(), "T_TRESC");
    std::vector<Letter> letters;
    // All letters are read before Begin. current later points into this vector, so the vector must
    // not change while printing.
    for (m_quser->First(); !m_quser->Eof(); m_quser->Next()) {
        letters.emplace_back();
        readSubscriber(letters.back());
    }
    const QString issuer = OperatorFullName(OperatorId);

    TReport report;
    // A first subscriber with U_INDEX 42 gives "WEZWANIE_42", and no subscribers give "WEZWANIE_".
    report.Title = QStringLiteral("WEZWANIE_") + (letters.empty() ? QString() : letters.front().userIndex);
    report.MarginsMm = QMarginsF(15, 8, 15, 8);
    // Null until the first letter's band runs, and the header prints nothing while it is null.
    const Letter* current = nullptr;
    int page = 0;
    // Counts pages within one letter. Each letter's first band resets page to 0, so that letter's
    // pages number from 1.
    report.OnStartPage = [&page](int) { ++page; };
    report.PageHeader.height = LayoutPx(kWzHeaderFirstPx);
    // Recomputed before every header, because only page 1 of a letter gets the taller header with
    // the title and date.
    report.PageHeader.beforePrint = [&] {
        report.PageHeader.height = LayoutPx(page == 1 ? kWzHeaderFirstPx : kWzHeaderLaterPx);
    };
    report.PageHeader.print = [&](TBandCanvas& c) {
        if (!current) return false;
        const double w = c.width();
        c.text(QRectF(0, 0, 120, 3.8), current->seller.lines[0], wzFont(8, true),
               Qt::AlignLeft | Qt::AlignVCenter);
        c.text(QRectF(0, 3.8, 120, 3.8), current->seller.lines[1], wzFont(8, true),
               Qt::AlignLeft | Qt::AlignVCenter);
        c.text(QRectF(w - 14, 0, 14, 2.6), QStringLiteral("Strona ") + QString::number(page), wzFont(6),
               Qt::AlignRight | Qt::AlignTop);
        if (page != 1) return true;
        c.hline(0, w, 8.2, 0.3);
        c.text(QRectF(0, 9, w, 5), title, wzFont(12, true), Qt::AlignHCenter | Qt::AlignVCenter);
        c.text(QRectF(w - 40, 14.2, 40, 3.4), QDate::currentDate().toString(Qt::ISODate), wzFont(8),
               Qt::AlignRight | Qt::AlignVCenter);
        return true;
    };
    report.Begin();
    for (const Letter& l : letters) {
        TReportBand band;
        band.height = kWzSubscriberMm;
        band.forceNewPage = true;
        band.beforePrint = [&] {
            current = &l;
            page = 0;
        };
        band.print = [&](TBandCanvas& c) {
            subscriberBand(c, l);
            return true;
        };
        report.PrintBand(band);
        // Numbering restarts at 1 for each letter. row is captured by value and the document by
        // reference.
        int row = 0;
        for (const auto& r : l.rows) {
            ++row;
            report.PrintBand(kWzRowMm, false, [&r, row](TBandCanvas& c) {
                ZebraBackground(c, row, kWzRowMm);
                const QString cells[] = {
                    QString::number(row) + QLatin1Char(')'), r[0], r[1], r[2], r[3], r[4], r[5]};
                // Seven cells for the seven columns; only the last, the amount still to settle, is
                // bold.
                for (size_t i = 0; i < std::size(cells); ++i) {
                    const TWzColumn& col = kWzColumns[i];
                    c.text(QRectF(col.x, 0.3, col.w, kWzRowMm - 0.6), cells[i], wzFont(7.5, i == 6),
                           (col.right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
                }
                return true;
            });
        }
        report.PrintBand(kWzClosingMm, false, [&l](TBandCanvas& c) {
            const double w = c.width();
            c.hline(0, w, 0.6, 0.3);
            c.text(QRectF(w - 90, 1.4, 90, 4.4),
                   QStringLiteral("RAZEM: ") + FormatMoney(l.total) + QStringLiteral(" zł"), wzFont(9, true),
                   Qt::AlignRight | Qt::AlignVCenter);
            return true;
        });
        // The letter: RTF as the template editor wrote it, any other text as it is.
        auto doc = std::make_shared<QTextDocument>();
        // The same Temp body is parsed for every letter, into a new document each time.
        if (LooksLikeRtf(body))
            ReadRtf(body, doc.get());
        else
            doc->setPlainText(body);
        // An empty body prints no text bands, and the issuer line follows either way.
        if (!doc->isEmpty())
            PrintRichDocumentBands(report, doc, ReportFont(QStringLiteral("DejaVu Sans"), 9));
        report.PrintBand(8, false, [&issuer](TBandCanvas& c) {
            c.label(0, 3, QStringLiteral("Wystawił: ") + issuer, wzFont(7.5));
            return true;
        });
    }
    return report.End();
}

// Twelve label and value rows, 4.2 mm apart from 1 mm, fill the left 110 mm down to 50.8 mm. The
// correspondence address and the logo sit right of 118 mm. Below come the list heading at 58 mm
// and the column captions between the rules at 64.6 and 69.4.
void TFormDrukWezwanieDoZaplaty::subscriberBand(TBandCanvas& c, const Letter& l) const
{
    const double w = c.width();
    const std::pair<QString, QString> values[] = {{QStringLiteral("Nr klienta"), l.nrKlienta},
                                                  {QStringLiteral("Nazwisko/Nazwa"), l.nazwa},
                                                  {QStringLiteral("Adres"), l.adres},
                                                  {QStringLiteral("Lokalizacja"), l.lokalizacja},
                                                  {QStringLiteral("Nr rachunku"), l.rachunek1},
                                                  {QStringLiteral("Nr rachunku (dodat.)"), l.rachunek2},
                                                  {QStringLiteral("Nr dowodu"), l.dowod},
                                                  {QStringLiteral("PESEL"), l.pesel},
                                                  {QStringLiteral("NIP"), l.nip},
                                                  {QStringLiteral("Saldo"), l.saldo},
                                                  {QStringLiteral("Saldo zaległe"), l.saldoZalegle},
                                                  {QStringLiteral("Kwota abonamentu"), l.abonament}};
    double y = 1;
    for (const auto& [label, v] : values) {
        c.text(QRectF(0, y, 30, 3.6), label, wzFont(7.5), Qt::AlignLeft | Qt::AlignVCenter);
        // label is bound to the array's own element, so the address comparison makes only the
        // second entry, the name, bold.
        c.text(QRectF(30, y, 80, 3.6), v, wzFont(8, &label == &values[1].first),
               Qt::AlignLeft | Qt::AlignVCenter, Qt::black, kWzGrey);
        y += 4.2;
    }
    c.label(118, 1, QStringLiteral("Adres do korespondencji"), wzFont(7.5));
    c.memo(118, 5, w - 118, l.correspondence, wzFont(9));
    c.image(QRectF(118, 26, w - 118, 22), LoadReportPicture(QStringLiteral("mojelogo.jpg")));
    c.text(QRectF(0, 58, w, 5), QStringLiteral("Lista zaległych faktur do zapłaty"), wzFont(10, true),
           Qt::AlignLeft | Qt::AlignVCenter);
    c.hline(0, w, 64.6, 0.2);
    for (const TWzColumn& col : kWzColumns)
        c.text(QRectF(col.x, 65, col.w, 4), QString::fromUtf8(col.caption), wzFont(7, true),
               (col.right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    c.hline(0, w, 69.4, 0.2);
}
