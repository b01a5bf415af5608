/*
 * Builds the payment booklet as a document whose pages are drawn on demand. BuildReport fills a
 * shared TBookletRun with the company settings (cached between runs in m_settings), the
 * subscribers of UserSql with their forms from KsiazeczkaOplat, and each subscriber's first page.
 * The document's page source keeps that run alive and calls layout for each page. Layout finds the
 * page's subscriber and draws each band (header, on his first page the cover, up to two transfer
 * forms) on its own canvas before shifting it to its place on the page.
 */
#include "printouts/DrukKsiazeczkaOplat.h"

#include "core/Columns.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/FormatyLiczb.h"
#include "core/KwotaSlownie.h"
#include "core/Podmioty.h"
#include "core/Query.h"
#include "core/Session.h"
#include "printouts/DrukFvUklad.h"
#include "printouts/DrukPrzelew.h"

#include <QDate>
#include <QHash>
#include <algorithm>
#include <vector>

using namespace DrukFvUklad;

namespace {

constexpr double kLeft = 15.0;
constexpr double kWidth = 180.0;
constexpr double kNumberRowMm = 6.0; // the tear-off number above each form

// One row of KsiazeczkaOplat: the title follows the run's title text, and number is printed in the
// row above the form.
struct TBookletForm
{
    QString title;
    Amount4 amount;
    int number = 0;
};

// firstPage is the 0-based document page where this subscriber starts. pages() puts two forms on a
// page and gives at least one page for the cover: 3 forms give (3+1)/2 = 2 pages, 0 forms give
// max(1, 0) = 1.
struct TBookletUser
{
    QString nr, name, address, address2, activation, account, portalLogin, correspondence;
    std::vector<TBookletForm> forms;
    int firstPage = 0;
    int pages() const { return std::max(1, int(forms.size() + 1) / 2); }
};

// Holds all that the page source needs after BuildReport returns. users stay in ascending
// firstPage order, which layout's binary search relies on.
struct TBookletRun
{
    QString heading, titleText, comment, printDate, portalAddress;
    TSellerHeader seller;
    TTransferRecipient recipient;
    QString sellerAccount;
    bool barcodes = true;
    QImage logo;
    std::vector<TBookletUser> users;
    int pageCount = 0;

    void header(TBandCanvas& c, const TBookletUser& u, int page) const;
    void cover(TBandCanvas& c, const TBookletUser& u) const;
    void form(TBandCanvas& c, const TBookletUser& u, const TBookletForm& f) const;
    TReportPage layout(int page) const;
};

// Returns an empty string when the row has no such column, so views lacking a column still print.
QString field(const TQuery& q, const QString& name)
{
    const TField* f = q.FindField(name);
    return f ? f->AsString() : QString();
}

// page counts from 1 within the subscriber, so numbering restarts with each booklet.
void TBookletRun::header(TBandCanvas& c, const TBookletUser& u, int page) const
{
    const QFont& sf = Font(9, true);
    c.text(QRectF(0, 0, kWidth, 4), seller.lines[0], sf);
    c.text(QRectF(0, 3.9, kWidth, 4), seller.lines[1], sf);
    c.hline(0, kWidth, 8.2, 0.3);
    c.text(QRectF(0, 8.8, kWidth, 5.2), heading, Font(12, true), Qt::AlignHCenter | Qt::AlignTop);
    c.text(QRectF(0, 9.4, 60, 3.5), QStringLiteral("Data wydruku: ") + printDate, Font(7));
    c.text(QRectF(kWidth - 40, 9.4, 40, 3.5), QStringLiteral("Strona %1").arg(page), Font(7),
           Qt::AlignRight | Qt::AlignTop);
    c.text(QRectF(0, 14.0, kWidth, 3.8), u.name, Font(8), Qt::AlignHCenter | Qt::AlignTop);
    c.hline(0, kWidth, 18.6, 0.3);
}

// Four rows of 4.2 mm from y 1.5 end at 18.3, where the portal lines follow. The comment box
// starts at a fixed 27 mm, so it does not move with them.
void TBookletRun::cover(TBandCanvas& c, const TBookletUser& u) const
{
    const QFont& cap = Font(8);
    const QFont& bold = Font(8, true);
    double y = 1.5;
    const auto row = [&](const QString& caption, const QString& value, const QFont& f) {
        c.text(QRectF(0, y, 30, 4), caption, cap);
        c.text(QRectF(30, y, 78, 4), value, f, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap);
        y += 4.2;
    };
    row(QStringLiteral("Nr klienta"), u.nr, bold);
    row(QStringLiteral("Nazwisko/Nazwa"), u.name, bold);
    row(QStringLiteral("Adres"), u.address, cap);
    row(QStringLiteral("Data aktywacji"), u.activation, cap);
    c.text(QRectF(0, y, 108, 3.6), portalAddress, Font(7));
    c.text(QRectF(0, y + 3.6, 108, 3.6), u.portalLogin, Font(7));
    c.text(QRectF(0, 27.0, 108, 31.2), comment, Font(8, true),
           Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap);
    c.image(QRectF(112, 1.0, 68, 22), logo);
    c.text(QRectF(112, 26.0, 68, 3.6), QStringLiteral("Adres do korespondencji"), Font(7));
    c.text(QRectF(112, 30.0, 68, 20), u.correspondence, Font(9),
           Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap);
}

// The transfer form is drawn on its own canvas with the height left under the number row, then
// moved down by kNumberRowMm so the number stands above it.
void TBookletRun::form(TBandCanvas& c, const TBookletUser& u, const TBookletForm& f) const
{
    c.text(QRectF(0, 0, 20, 5.5), QString::number(f.number), Font(11, true));
    TBandCanvas t(kWidth);
    TTransferForm v;
    v.account = u.account;
    v.stubRecipient = recipient.stub;
    v.recipientName = recipient.name;
    v.recipientAddress = recipient.address;
    // A form of 0 is filled in by hand: no amount, no words.
    if (!f.amount.isZero()) {
        v.amount = FormatMoney(f.amount.abs());
        v.words = QStringLiteral("słownie : ") + AmountInWords(f.amount.abs());
    }
    v.payer1 = u.name;
    v.payer2 = u.address;
    v.stubPayer = u.address2;
    v.title = titleText + QLatin1Char(' ') + f.title;
    v.underTitle = u.nr;
    v.barcode = TTransferForm::Code93;
    v.barcodesOn = barcodes;
    DrawTransferForm(t, v, kBookletFormMm - kNumberRowMm);
    for (TReportItem& it : t.items) {
        it.rect.translate(0, kNumberRowMm);
        c.items.push_back(std::move(it));
    }
}

TReportPage TBookletRun::layout(int page) const
{
    TReportPage out;
    // Moves a band's items onto the page, shifted by the left margin and the band's top; the
    // canvas is left emptied.
    const auto place = [&](TBandCanvas& c, double top) {
        for (TReportItem& it : c.items) {
            it.rect.translate(kLeft, top);
            out.items.push_back(std::move(it));
        }
    };
    // The owner is the last subscriber whose firstPage is not above the page. With first pages 0,
    // 2, 3 and page 2, upper_bound stops at 3, so the one starting at 2 is chosen, at local page
    // 0.
    const auto it = std::upper_bound(users.begin(), users.end(), page,
                                     [](int p, const TBookletUser& u) { return p < u.firstPage; });
    // Reached only with no subscribers, since the first one starts at page 0; the page stays
    // blank.
    if (it == users.begin()) return out;
    const TBookletUser& u = *(it - 1);
    const int local = page - u.firstPage;
    TBandCanvas head(kWidth);
    header(head, u, local + 1);
    place(head, kBookletTopMm);
    // BookletFormTop includes the cover's height on every page, so forms stand at the same height
    // whether or not the cover is drawn.
    if (local == 0) {
        TBandCanvas c(kWidth);
        cover(c, u);
        place(c, kBookletTopMm + kBookletHeaderMm);
    }
    for (int i = 0; i < 2; ++i) {
        // Local page n holds forms 2n and 2n+1; the second slot stays empty once the forms run
        // out.
        const size_t k = size_t(local * 2 + i);
        if (k >= u.forms.size()) break;
        TBandCanvas c(kWidth);
        form(c, u, u.forms[k]);
        place(c, BookletFormTop(i));
    }
    return out;
}

} // namespace

TFormDrukKsiazeczkaOplat* FormDrukKsiazeczkaOplat()
{
    // One form object, created on the first call and kept for the program's life.
    static TFormDrukKsiazeczkaOplat* form = new TFormDrukKsiazeczkaOplat();
    return form;
}

std::shared_ptr<TReportDocument> TFormDrukKsiazeczkaOplat::BuildReport()
{
    TDedicatedSession* s = GlobalSession();
    if (PodmiotIndex > 0) SetCurrentPodmiot(PodmiotIndex);
    // The company's settings, read once for a package's runs of one company.
    if (!ReuseSettings || !m_settings || m_settingsPodmiot != PodmiotIndex) {
        // The settings are re-read when reuse is off, when nothing is cached yet, or when the
        // cached settings belong to another company.
        auto read = std::make_shared<TBookletRun>();
        read->seller = ReadSellerHeader(QString());
        read->recipient = ReadTransferRecipient(read->seller);
        read->sellerAccount = ReadIniString(0, QStringLiteral("U_NrKonta"), QString());
        read->barcodes = ReadIniBool(0, QStringLiteral("DrukujKodyKreskowe"), true);
        const bool portal = ReadIniBool(0, QStringLiteral("vOVE_DrukujAutoryzacje"), false);
        // The seller header's tenth line is printed only when vOVE_DrukujAutoryzacje is set; an
        // empty value also drops every login line below.
        read->portalAddress = portal ? read->seller.lines[9] : QString();
        m_settings = read;
        m_settingsPodmiot = PodmiotIndex;
    }
    // Each run works on a copy, so its subscribers and per-run texts never reach the cache.
    auto run = std::make_shared<TBookletRun>(*std::static_pointer_cast<TBookletRun>(m_settings));
    run->heading = Heading;
    run->titleText = TitleText;
    run->comment = CommentText;
    run->printDate = QDate::currentDate().toString(Qt::ISODate);
    run->logo = LoadReportPicture(QStringLiteral("mojelogo.jpg"));

    // keys[i] is the U_INDEX of run->users[i]; the two are matched by position below.
    std::vector<int> keys;
    auto q = s->OpenQuery(UserSql);
    for (; !q->Eof(); q->Next()) {
        TBookletUser u;
        u.nr = field(*q, col::U_NRKLIENTA);
        u.name = field(*q, "vU_NazwiskoImie");
        u.address = field(*q, "vU_ADR_Adres");
        u.address2 = field(*q, "vU_ADR_Adres2");
        u.activation = field(*q, col::U_DATAAKTYWACJI);
        const QString own = field(*q, col::U_NRRACHUNKU1);
        // A blank own account, after trimming, falls back to the seller's U_NrKonta.
        u.account = own.trimmed().isEmpty() ? run->sellerAccount : own;
        u.portalLogin = run->portalAddress.isEmpty() || field(*q, col::U_CZYPOMINNADRUKIBOK).toInt() != 0
                            ? QString()
                            : QStringLiteral("vOVE - Login: ") + field(*q, col::U_LOGIN) +
                                  QStringLiteral("  Hasło: ") + field(*q, col::U_HASLO);
        u.correspondence =
            CorrespondenceAddress(field(*q, col::U_CZYADRESDOKORESP), field(*q, "vU_KOR_Adres"), u.address2);
        keys.push_back(q->FieldByName(col::U_INDEX)->AsInteger());
        run->users.push_back(std::move(u));
    }
    // The forms read once (the caller drops its table after the run): those of
    // the subscribers printed, so a package's run per subscriber reads its own.
    QString which;
    // Up to 1000 subscribers, the query is limited to their keys: keys 12 and 40 give " where
    // KO_INDEXUSER in (0,12,40)", and the leading 0 keeps the list non-empty. Above 1000, the
    // whole table is read.
    if (keys.size() <= 1000) {
        QStringList list{QStringLiteral("0")};
        for (int k : keys)
            list << QString::number(k);
        which = QStringLiteral(" where KO_INDEXUSER in (") + list.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    // Groups the forms by subscriber key; within a group they keep the query's KO_SORTOWANIE
    // order.
    QHash<int, std::vector<TBookletForm>> forms;
    auto f = s->OpenQuery(
        QStringLiteral("select KO_INDEXUSER, KO_TYTUL, KO_KWOTA, KO_ODRYWANIE from KsiazeczkaOplat") + which +
        QStringLiteral(" order by KO_INDEXUSER, KO_SORTOWANIE"));
    for (; !f->Eof(); f->Next())
        forms[f->Fields(0)->AsInteger()].push_back(
            {f->Fields(1)->AsString(), f->Fields(2)->AsCurrency(), f->Fields(3)->AsInteger()});
    for (size_t i = 0; i < run->users.size(); ++i) {
        TBookletUser& u = run->users[i];
        // value() gives an empty vector to a subscriber without forms, who still gets one cover
        // page.
        u.forms = forms.value(keys[i]);
        // Pages are assigned cumulatively: 3, 0 and 5 forms give first pages 0, 2 and 3, and a
        // count of 6.
        u.firstPage = run->pageCount;
        run->pageCount += u.pages();
    }

    auto doc = std::make_shared<TReportDocument>();
    doc->title = PerUser && !run->users.empty()
                     ? QStringLiteral("KSIAZECZKA_OPLAT_") + run->users.front().nr
                     : QStringLiteral("KSIAZECZKA_OPLAT_paczka_") + ReportTitleNow();
    doc->sourcePageCount = std::max(1, run->pageCount);
    // The lambda holds the run by shared pointer, so pages can be laid out after this method
    // returns.
    doc->pageSource = [run](int page) { return run->layout(page); };
    return doc;
}
