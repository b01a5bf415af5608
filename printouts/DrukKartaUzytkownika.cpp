/*
 * Prints customer cards or service order sheets from one form. BuildReport reads either the order
 * rows (IsZlecenie), each pulling in its customer through readCard by index, or the customer rows,
 * and turns them into Card values. It then prints, for each card, a card band on a new page, one
 * zebra row per device and, for orders, an order band with a barcode. The page header lambda reads
 * page and current, which each card band's beforePrint sets. PrintUserCard and PrintZlecenieCard
 * set IsZlecenie and the SQL; AfterPreview closes the queries and clears IsZlecenie.
 */
#include "printouts/DrukKartaUzytkownika.h"

#include "core/Columns.h"
#include "core/DbIni.h"
#include "core/Podmioty.h"
#include "core/Query.h"
#include "core/Session.h"
#include "printouts/DrukWezwanieDoZaplaty.h"
#include "printouts/PrintCode93Image.h"

#include <QDateTime>
#include <QHash>
#include <QPainter>
#include <array>
#include <vector>

namespace {

// The first page's header is taller (rule, title, print time, subtitle), while later pages keep
// only the seller lines and the page number; the card band, order band and device row heights are
// in millimetres.
constexpr int kKartaHeaderFirstPx = 105, kKartaHeaderLaterPx = 55;
constexpr double kKartaCardMm = 133, kKartaOrderMm = 89.1, kKartaRowMm = 4.2;

// Missing column gives an empty string, so a card prints blanks for columns its view lacks.
QString kartaText(const TQuery* q, const QString& name)
{
    const TField* f = q->FindField(name);
    return f ? f->AsString() : QString();
}

// A missing column prints as a zero amount with " zł".
QString kartaMoney(const TQuery* q, const QString& name)
{
    const TField* f = q->FindField(name);
    return FormatMoney(f ? f->AsCurrency() : Amount4{}) + QStringLiteral(" zł");
}

// The number is read as text and converted; text that is not a number gives 0.
QString kartaCustomerNumber(const TQuery* q)
{
    return CustomerNumberText(kartaText(q, col::U_NRKLIENTA).toInt());
}

struct TKartaDeviceColumn
{
    double x, w;
};
// x and width in mm for the row number and the seven device fields; they follow each other
// exactly: 0+7=7, 7+24=31, up to 155+25=180.
constexpr TKartaDeviceColumn kKartaDeviceColumns[] = {{0, 7},   {7, 24},   {31, 26},  {57, 34},
                                                      {91, 12}, {103, 26}, {129, 26}, {155, 25}};

} // namespace

// Empty names are dropped before joining, so {"A", "", "B"} gives "A; B"; unmatched group indexes,
// which the lookup turns into empty names, leave no stray separators.
QString JoinGroupNames(const QStringList& names)
{
    QStringList kept;
    for (const QString& n : names)
        if (!n.isEmpty()) kept << n;
    return kept.join(QStringLiteral("; "));
}

// One printed card: customer fields as finished text, device rows and, in order mode, the order
// fields.
struct TFormDrukKartaUzytkownika::Card
{
    QString rawNumber, numer, nazwa, adres, lokalizacja, tel1, tel2, email, gg, pasmo, saldo, zalegle,
        abonament, maxZaleglosc, grupy, notatka1, notatka2, uwagi, dodania, aktywacji, deaktywacji, koniec,
        login, haslo;
    bool waitingList = false;
    int podmiot = 0;
    // Each entry holds IP, MAC, INF_NAZWA, port, TU_NAZWA, RU_NAZWA and TL_NAZWA, in the order of
    // device columns 1 to 7.
    std::vector<std::array<QString, 7>> devices;
    // Order mode.
    bool order = false;
    QString zsNumer, zsRejestracja, zsDni, zsZakres, zsPrzyjal, zsSerwisant, zsUwagi, zsZakonczenie, zsKwota;
};

// Both queries return no rows until a caller replaces their SQL.
TFormDrukKartaUzytkownika::TFormDrukKartaUzytkownika(QObject* parent)
    : TReportForm(parent), m_quser(std::make_unique<TQuery>()), m_qorders(std::make_unique<TQuery>())
{
    m_quser->SetSQL(QStringLiteral("select * from vUserdb where 1=2"));
    m_qorders->SetSQL(QStringLiteral("select * from vZleceniaLista where 1=2"));
}

TFormDrukKartaUzytkownika::~TFormDrukKartaUzytkownika() = default;

// One form for the whole application; IsZlecenie, PrinterName and the SQL carry over between
// calls.
TFormDrukKartaUzytkownika* FormDrukKartaUzytkownika()
{
    static TFormDrukKartaUzytkownika* form = new TFormDrukKartaUzytkownika();
    return form;
}

// Clearing IsZlecenie makes the next print a customer card unless the caller asks for an order.
void TFormDrukKartaUzytkownika::AfterPreview()
{
    m_quser->Close();
    m_qorders->Close();
    IsZlecenie = false;
}

// Takes the customer from the current row of u, or opens its own query by userIndex when u is
// null. An empty result returns at once, leaving a default card with no devices; the device query
// always uses userIndex.
void TFormDrukKartaUzytkownika::readCard(Card& k, int userIndex, const TQuery* u)
{
    TDedicatedSession* s = GlobalSession();
    std::unique_ptr<TQuery> own;
    if (!u) {
        own = s->OpenQuery(QStringLiteral("select * from vUserdb where U_INDEX=:p1"), {userIndex});
        u = own.get();
    }
    if (u->IsEmpty()) return;
    k.rawNumber = kartaText(u, col::U_NRKLIENTA);
    k.numer = kartaCustomerNumber(u);
    k.nazwa = kartaText(u, "vU_NazwiskoImie");
    k.adres = kartaText(u, "vU_ADR_Adres");
    // "\r\n" is replaced before "\n", so each line break becomes one ", "; the reverse order would
    // leave a "\r" in front of each comma.
    k.lokalizacja = ReminderLocation(kartaText(u, col::U_CZYINNALOKALIZACJA), kartaText(u, "vU_LOK_Adres"),
                                     kartaText(u, "vU_LOK_Adres2"), kartaText(u, "vU_ADR_Adres2"))
                        .replace(QStringLiteral("\r\n"), QStringLiteral(", "))
                        .replace(QLatin1Char('\n'), QStringLiteral(", "));
    k.tel1 = kartaText(u, col::U_TEL1);
    k.tel2 = kartaText(u, col::U_TEL2);
    k.email = kartaText(u, col::U_EMAIL);
    k.gg = kartaText(u, col::U_NRGG);
    k.pasmo = kartaText(u, "vU_DownUpAll");
    k.saldo = kartaMoney(u, col::U_SALDO);
    k.zalegle = kartaMoney(u, col::U_SALDOZALEGLE);
    k.abonament = kartaMoney(u, col::U_KWOTAABONAMENTU);
    // Empty or non-numeric text shows as "0 dni".
    k.maxZaleglosc = QString::number(kartaText(u, col::U_MAXZALEGLOSC).toInt()) + QStringLiteral(" dni");
    // The group table is read again for every card.
    QHash<int, QString> groups;
    auto g = s->OpenQuery(QStringLiteral("select GR_INDEX, GR_NAZWA from Grupy"));
    for (g->First(); !g->Eof(); g->Next())
        groups.insert(g->FieldByName(col::GR_INDEX)->AsInteger(), g->FieldByName(col::GR_NAZWA)->AsString());
    QStringList names;
    // Columns U_GRUPA1 to U_GRUPA10 are looked up by index; a missing column or an unmatched index
    // yields an empty name, which JoinGroupNames drops.
    for (int i = 1; i <= 10; ++i)
        names << groups.value(
            kartaText(u, QStringLiteral("U_GRUPA%1").arg(i).toLatin1().constData()).toInt());
    k.grupy = JoinGroupNames(names);
    k.notatka1 = kartaText(u, col::U_NOTATKA);
    k.notatka2 = kartaText(u, col::U_NOTATKA2);
    k.uwagi = kartaText(u, col::U_UWAGI);
    k.dodania = kartaText(u, col::U_DATADODANIA);
    k.aktywacji = kartaText(u, col::U_DATAAKTYWACJI);
    k.deaktywacji = kartaText(u, col::U_DATADEAKTYWACJI);
    k.koniec = kartaText(u, col::U_DATAKONCAUMOWY);
    k.login = kartaText(u, col::U_LOGIN);
    k.haslo = kartaText(u, col::U_HASLO);
    // Only the exact text "1" marks the waiting list.
    k.waitingList = kartaText(u, col::U_POCZEKALNIA) == QLatin1String("1");
    k.podmiot = kartaText(u, col::U_PODMIOT).toInt();
    // Devices are listed in the order of their four IP octets.
    auto m = s->OpenQuery(
        QStringLiteral("select * from vMac where M_INDEXUSER=:p1 order by M_IP1, M_IP2, M_IP3, M_IP4"),
        {userIndex});
    for (m->First(); !m->Eof(); m->Next()) {
        const TQuery* d = m.get();
        k.devices.push_back({kartaText(d, col::M_IP), kartaText(d, col::M_MAC), kartaText(d, col::INF_NAZWA),
                             kartaText(d, col::M_PORTPODLACZENIADOINFRA), kartaText(d, col::TU_NAZWA),
                             kartaText(d, col::RU_NAZWA), kartaText(d, col::TL_NAZWA)});
    }
}

// Collects every card first, then prints them, so the page header can show data of the card being
// printed.
std::shared_ptr<TReportDocument> TFormDrukKartaUzytkownika::BuildReport()
{
    std::vector<Card> cards;
    if (IsZlecenie) {
        m_qorders->Close();
        m_qorders->Open();
        for (m_qorders->First(); !m_qorders->Eof(); m_qorders->Next()) {
            const TQuery* z = m_qorders.get();
            Card k;
            // Passing null makes readCard open the customer by the order's ZS_INDEXUSER.
            readCard(k, kartaText(z, col::ZS_INDEXUSER).toInt(), nullptr);
            k.order = true;
            k.zsNumer = kartaText(z, col::ZS_NUMERTXT);
            k.zsRejestracja = kartaText(z, col::ZS_DATAREJESTRACJI);
            // Empty or non-numeric duration shows as 0.
            k.zsDni = QString::number(kartaText(z, "ZS_CzasTrwania").toInt());
            k.zsZakres = kartaText(z, col::ZS_ZAKRES);
            k.zsPrzyjal = kartaText(z, "OP_NazwaPrzyjmujacego");
            k.zsSerwisant = kartaText(z, "OP_Nazwa");
            k.zsUwagi = kartaText(z, col::ZS_UWAGI);
            k.zsZakonczenie = kartaText(z, col::ZS_DATAZAKONCZENIA);
            k.zsKwota = kartaMoney(z, col::ZS_KWOTAPOBRANA);
            cards.push_back(std::move(k));
        }
    } else {
        m_quser->Close();
        m_quser->Open();
        for (m_quser->First(); !m_quser->Eof(); m_quser->Next()) {
            Card k;
            // Passing the open customer query avoids a second lookup for the same row.
            readCard(k, kartaText(m_quser.get(), col::U_INDEX).toInt(), m_quser.get());
            cards.push_back(std::move(k));
        }
    }
    const bool authorisation = ReadIniBool(0, QStringLiteral("NadrukAutoryzacji"), false);
    const bool barcodes = ReadIniBool(0, QStringLiteral("DrukujKodyKreskowe"), true);
    // The first card's entity is set before ReadSellerHeader is called on the next line.
    if (!cards.empty()) SetCurrentPodmiot(cards.front().podmiot);
    const TSellerHeader seller = ReadSellerHeader(QString());
    const QString title =
        IsZlecenie ? QStringLiteral("ZLECENIE SERWISOWE") : QStringLiteral("KARTA UŻYTKOWNIKA");
    // Formatted once, so every page shows the same print time.
    const QString printed = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));

    TReport report;
    // The document title uses the first order's number through TitleNumber, or the first
    // customer's raw number; an empty run gives only the prefix.
    const QString first = cards.empty() ? QString()
                          : IsZlecenie  ? TitleNumber(cards.front().zsNumer)
                                        : cards.front().rawNumber;
    report.Title = (IsZlecenie ? QStringLiteral("ZLECENIE_") : QStringLiteral("KARTA_")) + first;
    report.MarginsMm = QMarginsF(5, 5, 10, 10);
    // current and page are shared by reference with the band lambdas; current is set in each card
    // band's beforePrint.
    const Card* current = nullptr;
    int page = 0;
    report.OnStartPage = [&page](int) { ++page; };
    report.PageHeader.height = LayoutPx(kKartaHeaderFirstPx);
    // The height is chosen again before each header: 105 px on page 1 and 55 px after that.
    report.PageHeader.beforePrint = [&] {
        report.PageHeader.height = LayoutPx(page == 1 ? kKartaHeaderFirstPx : kKartaHeaderLaterPx);
    };
    report.PageHeader.print = [&](TBandCanvas& c) {
        const double w = c.width();
        c.text(QRectF(0, 0, 130, 3.6), seller.lines[0], ReportFont(8, true),
               Qt::AlignLeft | Qt::AlignVCenter);
        c.text(QRectF(0, 3.6, 130, 3.6), seller.lines[1], ReportFont(8, true),
               Qt::AlignLeft | Qt::AlignVCenter);
        c.text(QRectF(w - 20, 0, 20, 3), QStringLiteral("Strona ") + QString::number(page), ReportFont(7),
               Qt::AlignRight | Qt::AlignTop);
        // Pages after the first get only the seller lines and the page number.
        if (page != 1) return true;
        c.hline(0, w, 7.6, 0.3);
        c.text(QRectF(0, 8.2, w, 5), title, ReportFont(12, true), Qt::AlignHCenter | Qt::AlignVCenter);
        c.text(QRectF(w - 50, 8.2, 50, 3.4), printed, ReportFont(7), Qt::AlignRight | Qt::AlignVCenter);
        QString under;
        // Under the title: the order number in order mode, "POCZEKALNIA" for a waiting-list
        // customer, otherwise nothing.
        if (current)
            under = current->order         ? current->zsNumer
                    : current->waitingList ? QStringLiteral("POCZEKALNIA")
                                           : QString();
        c.text(QRectF(0, 13.4, w, 4.4), under, ReportFont(10, true), Qt::AlignHCenter | Qt::AlignVCenter);
        return true;
    };
    report.PageFooter.height = 2;
    report.PageFooter.print = [](TBandCanvas& c) {
        c.hline(0, c.width(), 1, 0.2);
        return true;
    };
    report.Begin();
    for (const Card& k : cards) {
        TReportBand band;
        band.height = kKartaCardMm;
        // Each card starts on a new page; its beforePrint zeroes page, so the next page start
        // counts from 1 again.
        band.forceNewPage = true;
        band.beforePrint = [&] {
            current = &k;
            page = 0;
        };
        // The login and password sit under the four date rows at the right (those end at 13.6 mm).
        band.print = [&, authorisation](TBandCanvas& c) {
            cardBand(c, k);
            if (authorisation) {
                const double x = c.width() - 62;
                CaptionedValue(c, x, 26, 26, 36, QStringLiteral("Login"), k.login);
                CaptionedValue(c, x, 30.2, 26, 36, QStringLiteral("Hasło"), k.haslo);
            }
            return true;
        };
        report.PrintBand(band);
        // Rows are numbered from 1, and the same number drives the zebra shading.
        int row = 0;
        for (const auto& d : k.devices) {
            ++row;
            report.PrintBand(kKartaRowMm, false, [&d, row](TBandCanvas& c) {
                ZebraBackground(c, row, kKartaRowMm);
                const QString cells[] = {
                    QString::number(row) + QLatin1Char(')'), d[0], d[1], d[2], d[3], d[4], d[5], d[6]};
                for (size_t i = 0; i < std::size(cells); ++i)
                    c.text(QRectF(kKartaDeviceColumns[i].x, 0.3, kKartaDeviceColumns[i].w, kKartaRowMm - 0.6),
                           cells[i], ReportFont(7), Qt::AlignLeft | Qt::AlignVCenter);
                return true;
            });
        }
        if (k.order)
            report.PrintBand(kKartaOrderMm, false, [&, barcodes](TBandCanvas& c) {
                orderBand(c, k);
                // The barcode is one picture pixel per module at 0.3 mm each, right-aligned 2 mm
                // from the edge: 100 modules give 30 mm at x = w - 32.
                const QString modules = Code93Modules(k.zsNumer);
                if (barcodes && !modules.isEmpty()) {
                    const int n = int(modules.size());
                    const QString numer = k.zsNumer;
                    c.picture(QRectF(c.width() - n * 0.3 - 2, 4, n * 0.3, LayoutPx(30)), QSize(n, 30),
                              [numer](QPainter& p) { DrawCode93Barcode(p, 0, 0, numer, 30, false, true); });
                }
                return true;
            });
    }
    return report.End();
}

// Sixteen caption rows at 4.2 mm from y = 1 on the left and four date rows at w - 62 on the right,
// then the device heading at the bottom of the band.
void TFormDrukKartaUzytkownika::cardBand(TBandCanvas& c, const Card& k) const
{
    const double w = c.width();
    const double cw = 33, vw = 95;
    const std::pair<const char*, const QString*> left[] = {{"Nr klienta", &k.numer},
                                                           {"Nazwisko/Nazwa", &k.nazwa},
                                                           {"Adres", &k.adres},
                                                           {"Lokalizacja", &k.lokalizacja},
                                                           {"Telefon 1", &k.tel1},
                                                           {"Telefon 2", &k.tel2},
                                                           {"email", &k.email},
                                                           {"Nr GG", &k.gg},
                                                           {"Pasmo", &k.pasmo},
                                                           {"Saldo", &k.saldo},
                                                           {"Saldo zaległe", &k.zalegle},
                                                           {"Kwota abonamentu", &k.abonament},
                                                           {"Maksymalna zaległość", &k.maxZaleglosc},
                                                           {"Przynależność grupowa", &k.grupy},
                                                           {"Notataka 1", &k.notatka1},
                                                           {"Notataka 2", &k.notatka2}};
    double y = 1;
    for (const auto& [caption, value] : left) {
        const QString cap = QString::fromUtf8(caption);
        // Bold rows are found by field address, so reordering the table keeps the right rows bold.
        const bool bold =
            value == &k.nazwa || value == &k.lokalizacja || value == &k.tel1 || value == &k.tel2;
        CaptionedValue(c, 0, y, cw, vw, cap, *value, bold);
        y += 4.2;
    }
    // After sixteen rows Uwagi starts at 1 + 16 × 4.2 = 68.2 mm and uses the full width.
    CaptionedValue(c, 0, y, cw, w - cw, QStringLiteral("Uwagi"), k.uwagi, false, 49);
    const double x = w - 62;
    const std::pair<const char*, const QString*> right[] = {{"Data dodania", &k.dodania},
                                                            {"Data aktywacji", &k.aktywacji},
                                                            {"Data deaktywacji", &k.deaktywacji},
                                                            {"Data końca umowy", &k.koniec}};
    double ry = 1;
    for (const auto& [caption, value] : right) {
        CaptionedValue(c, x, ry, 26, 36, QString::fromUtf8(caption), *value);
        ry += 4.2;
    }
    // The heading sits at the band's bottom; the device rows follow as separate bands.
    c.text(QRectF(0, kKartaCardMm - 5, 80, 4.4), QStringLiteral("Przypisane urządzenia"), ReportFont(9, true),
           Qt::AlignLeft | Qt::AlignVCenter);
    c.hline(0, w, kKartaCardMm - 0.4, 0.2);
}

// Fixed positions; Zakres and Uwagi span the full width from the caption column.
void TFormDrukKartaUzytkownika::orderBand(TBandCanvas& c, const Card& k) const
{
    const double w = c.width();
    const double cw = 32;
    c.hline(0, w, 1, 0.3);
    CaptionedValue(c, 0, 4, cw, 50, QStringLiteral("Nr zlecenia"), k.zsNumer, true);
    CaptionedValue(c, 0, 8.2, cw, 50, QStringLiteral("Data rejestracji"), k.zsRejestracja);
    CaptionedValue(c, 0, 12.4, cw, 50, QStringLiteral("T(dni)"), k.zsDni, true);
    CaptionedValue(c, 0, 17, cw, w - cw, QStringLiteral("Zakres zlecenia"), k.zsZakres, false, 36);
    CaptionedValue(c, 0, 54, cw, 80, QStringLiteral("Przyjmujący zlecenie"), k.zsPrzyjal);
    CaptionedValue(c, 0, 58.2, cw, 80, QStringLiteral("Serwisant"), k.zsSerwisant);
    CaptionedValue(c, 0, 62.6, cw, w - cw, QStringLiteral("Uwagi"), k.zsUwagi, false, 20.6);
    CaptionedValue(c, 0, 84, cw, 50, QStringLiteral("Data zakończenia"), k.zsZakonczenie);
    CaptionedValue(c, w - 80, 84, 30, 50, QStringLiteral("Kwota pobrana"), k.zsKwota);
}

// IsZlecenie is cleared right after a direct print; after a preview AfterPreview clears it.
void PrintUserCard(int userIndex, const QString& printerName, bool direct)
{
    TFormDrukKartaUzytkownika* form = FormDrukKartaUzytkownika();
    form->PrinterName = printerName;
    form->IsZlecenie = false;
    form->QUserdb()->SetSQL(QStringLiteral("select * from vUserdb where U_INDEX=") +
                            QString::number(userIndex));
    if (direct) {
        form->PrintDirect();
        form->IsZlecenie = false;
    } else {
        form->PrintPreview();
    }
}

// Same as PrintUserCard but in order mode, selecting the order by ZS_INDEX; IsZlecenie goes back
// to false in the same way.
void PrintZlecenieCard(int zsIndex, const QString& printerName, bool direct)
{
    TFormDrukKartaUzytkownika* form = FormDrukKartaUzytkownika();
    form->PrinterName = printerName;
    form->IsZlecenie = true;
    form->QZlecenia()->SetSQL(QStringLiteral("select * from vZleceniaLista where ZS_INDEX=") +
                              QString::number(zsIndex));
    if (direct) {
        form->PrintDirect();
        form->IsZlecenie = false;
    } else {
        form->PrintPreview();
    }
}
