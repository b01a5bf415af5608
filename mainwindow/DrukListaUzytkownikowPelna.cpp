/*
 * Prints the subscriber list in five variants. PrintUserList copies one TUserListCommand (its
 * label, SQL condition, devices switch and extended-arrears switch) into the shared report form
 * and starts the preview. BuildReport then reads the subscribers with the statement built from
 * MainUserIdList and MainUserOrderBy, and, when devices are wanted, reads all their devices in one
 * more query. The layout is a header per page, a band per subscriber, a band per device and a
 * closing band.
 */
#include "mainwindow/DrukListaUzytkownikowPelna.h"

#include "core/Columns.h"
#include "core/DaneFirmy.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje2.h"
#include "core/Query.h"
#include "core/Session.h"
#include "output/ReportForm.h"

#include <QDateTime>
#include <QHash>
#include <QScopeGuard>
#include <vector>

const std::array<TUserListCommand, 5>& UserListCommands()
{
    // Each condition ends in "and " because UserListSql puts "U_INDEX " straight after it; an
    // empty condition leaves only the id test.
    static const std::array<TUserListCommand, 5> commands = {{
        {"Drukuj listę", 1, false, false, "", ""},
        {"Drukuj listę wraz z urządzeniami", 1, true, false, "Wraz z przypisanymi urządzeniami", ""},
        {"Drukuj listę zalegających", 2, false, false, "Zalegający", "U_MAXZALEGLOSC>=1 and "},
        {"Drukuj listę zalegających - rozszerzona", 2, false, true, "Zalegający (Ex)",
         "U_MAXZALEGLOSC>=1 and "},
        {"Drukuj listę blokowanych", 2, false, false, "Blokowani", "U_BLOKUJ=1 and "},
    }};
    return commands;
}

QString UserListSql(const TUserListCommand& c, const QString& idList, const QString& orderBy)
{
    // Before the grid's first open there is no list: nobody is shown.
    const QString ids = idList.trimmed().isEmpty() ? QStringLiteral(" in (0) ") : idList;
    return QStringLiteral("select * from vUserdb where ") + QLatin1String(c.condition) +
           QStringLiteral("U_INDEX ") + ids + orderBy;
}

QString UserListDevicesSql(const QStringList& userIds)
{
    // The ids are joined with commas inside the in list; an empty list would give "in ()", which
    // is why readDevices returns early on an empty list. Rows come ordered by subscriber, then by
    // the four parts of the IP.
    return QStringLiteral(
               "select M_INDEXUSER, M_IP, M_MAC, INF_NAZWA, TU_NAZWA, RU_NAZWA, TL_NAZWA from vMac where "
               "M_INDEXUSER in (") +
           userIds.join(QLatin1Char(',')) +
           QStringLiteral(") order by M_INDEXUSER, M_IP1, M_IP2, M_IP3, M_IP4");
}

TFormDrukListaUzytkownikowPelna* FormDrukListaUzytkownikowPelna()
{
    static TFormDrukListaUzytkownikowPelna* form = nullptr;
    if (!form) form = new TFormDrukListaUzytkownikowPelna();
    return form;
}

void PrintUserList(const TUserListCommand& c)
{
    TFormDrukListaUzytkownikowPelna* form = FormDrukListaUzytkownikowPelna();
    form->WithDevices = c.withDevices;
    form->QRLabel1 = QString::fromUtf8(c.label);
    form->QUserdbSql = UserListSql(c, MainUserIdList, MainUserOrderBy);
    form->ExtendedArrears = c.extendedArrears;
    // The guard sets ExtendedArrears back to false when PrintUserList leaves, even by an
    // exception, so the next print does not get the taller bands; the other fields are set again
    // on every call.
    const auto reset = qScopeGuard([form] { form->ExtendedArrears = false; });
    form->PrintPreview();
}

TFormDrukListaUzytkownikowPelna::TFormDrukListaUzytkownikowPelna(QObject* parent) : TReportForm(parent) {}

TFormDrukListaUzytkownikowPelna::~TFormDrukListaUzytkownikowPelna() = default;

namespace {

// One subscriber's cells, read by column position.
struct TUserColumns
{
    // The column positions are found once by name, so the per-row code reads cells by index.
    int id, name, address, number, address2, saldo, arrears, tel1, tel2, login, password;
};

struct TDevice
{
    QString ip, mac, infra, type, kind, link;
};

// The devices of every listed subscriber in one statement, by subscriber.
QHash<int, std::vector<TDevice>> readDevices(const QStringList& ids)
{
    QHash<int, std::vector<TDevice>> out;
    if (ids.isEmpty()) return out;
    auto q = GlobalSession()->OpenQuery(UserListDevicesSql(ids));
    for (int r = 0; r < q->RecordCount(); ++r)
        out[q->CellText(r, 0).toInt()].push_back({q->CellText(r, 1), q->CellText(r, 2), q->CellText(r, 3),
                                                  q->CellText(r, 4), q->CellText(r, 5), q->CellText(r, 6)});
    return out;
}

// "#0000": at least four digits.
QString customerNumber(const QString& text)
{
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    // Text that is not a whole number is returned as it is.
    return ok ? CustomerNumberText(n) : text;
}

QString money(const QString& text)
{
    Amount4 a;
    // An amount that does not parse is printed as read.
    return Amount4::tryParse(text, a) ? FormatMoney(a) : text;
}

} // namespace

std::shared_ptr<TReportDocument> TFormDrukListaUzytkownikowPelna::BuildReport()
{
    // Reads QUserdbSql, so PrintUserList must set it before the preview builds the report.
    auto users = GlobalSession()->OpenQuery(QUserdbSql);
    // Columns of the table and the view's own aliases alike.
    const auto index = [&users](const QString& name) { return users->FieldByName(name)->Index(); };
    const TUserColumns c{index(col::U_INDEX),
                         index(QStringLiteral("vU_NazwiskoImie")),
                         index(QStringLiteral("vU_ADR_Adres")),
                         index(col::U_NRKLIENTA),
                         index(QStringLiteral("vU_LOK_Adres2")),
                         index(col::U_SALDO),
                         index(col::U_SALDOZALEGLE),
                         index(col::U_TEL1),
                         index(col::U_TEL2),
                         index(col::U_LOGIN),
                         index(col::U_HASLO)};
    // SubscriberCount stays on the form after the report is built.
    SubscriberCount = users->RecordCount();
    QHash<int, std::vector<TDevice>> devices;
    if (WithDevices) {
        QStringList ids;
        ids.reserve(SubscriberCount);
        for (int r = 0; r < SubscriberCount; ++r)
            ids << QString::number(users->CellText(r, c.id).toInt());
        devices = readDevices(ids);
    }
    const QString name1 = ReadIniString(0, QStringLiteral("U_Nazwa1"), QString());
    const QString name2 = ReadCompanyIdentity().Name2;
    const QString printed = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));

    TReport report;
    report.Title = QStringLiteral("Lista użytkowników");
    int page = 0;
    // page counts pages as they start, and the header reads it, so the first page is page 1.
    report.OnStartPage = [&page](int) { ++page; };
    // The first page's header holds the seller and the caption; the later ones are cut short.
    report.PageHeader.beforePrint = [&] { report.PageHeader.height = LayoutPx(page < 2 ? 105 : 55); };
    report.PageHeader.print = [&](TBandCanvas& h) {
        const double w = h.width();
        h.text(QRectF(0, 0, w * 0.7, 6), QStringLiteral("LISTA UŻYTKOWNIKÓW"), ReportFont(12, true));
        h.text(QRectF(w * 0.7, 0, w * 0.3, 4), QStringLiteral("Strona ") + QString::number(page),
               ReportFont(8), Qt::AlignRight | Qt::AlignTop);
        h.text(QRectF(w * 0.5, 4.5, w * 0.5, 4), printed, ReportFont(7), Qt::AlignRight | Qt::AlignTop);
        if (page < 2) {
            h.text(QRectF(0, 6.5, w, 3.5), name1, ReportFont(8, true));
            h.text(QRectF(0, 10, w, 3.5), name2, ReportFont(8));
            h.text(QRectF(0, 13.5, w, 4), QRLabel1, ReportFont(9, true));
        }
        // The rule sits half a unit above the bottom of the header, whichever height was chosen.
        h.hline(0, w, report.PageHeader.height - 0.5);
        return true;
    };
    report.Begin();

    // Subscriber bands are taller in the extended-arrears variant, 80 against 56 layout units.
    const double bandHeight = LayoutPx(ExtendedArrears ? 80 : 56);
    // The device separator is never wider than the content area.
    const double separatorWidth = std::min(report.ContentWidth(), ScreenPx(1078));
    const QFont plain = ReportFont(7);
    const QFont bold = ReportFont(7, true);
    const double deviceHeight = LayoutPx(20);
    for (int r = 0; r < SubscriberCount; ++r) {
        const auto cell = [&](int column) { return users->CellText(r, column); };
        report.PrintBand(bandHeight, false, [&](TBandCanvas& b) {
            const double w = b.width();
            b.text(QRectF(0, 0.5, 12, 4), customerNumber(cell(c.number)), bold);
            b.text(QRectF(13, 0.5, 55, 4), cell(c.name), bold);
            b.text(QRectF(13, 4.5, 55, 4), cell(c.address), plain);
            b.text(QRectF(70, 0.5, 50, 4), cell(c.address2), plain);
            b.text(QRectF(70, 4.5, 50, 4),
                   QStringLiteral("Saldo: ") + money(cell(c.saldo)) + QStringLiteral("   Zaległe: ") +
                       money(cell(c.arrears)),
                   plain);
            b.text(QRectF(122, 0.5, 28, 4), cell(c.tel1), plain);
            b.text(QRectF(122, 4.5, 28, 4), cell(c.tel2), plain);
            b.text(QRectF(w - 30, 0.5, 30, 4), cell(c.login), plain);
            b.text(QRectF(w - 30, 4.5, 30, 4), cell(c.password), plain);
            // Above the subscriber, so the devices below stay in the subscriber's block.
            if (WithDevices) b.hline(0, separatorWidth, 0.1, 0.15);
            return true;
        });
        if (!WithDevices) continue;
        // The lookup uses the same toInt id that built the device query; subscribers with no
        // devices get no device bands.
        const auto found = devices.constFind(users->CellText(r, c.id).toInt());
        if (found == devices.cend()) continue;
        int number = 0; // restarts for every subscriber
        for (const TDevice& d : *found) {
            // The third device of a subscriber prints as "3)".
            const QString n = QString::number(++number) + QLatin1Char(')');
            report.PrintBand(deviceHeight, false, [&](TBandCanvas& b) {
                b.text(QRectF(13, 0.2, 7, 3.2), n, plain, Qt::AlignRight | Qt::AlignTop);
                b.text(QRectF(22, 0.2, 26, 3.2), d.ip, plain);
                b.text(QRectF(49, 0.2, 30, 3.2), d.mac, plain);
                b.text(QRectF(80, 0.2, 40, 3.2), d.infra, plain);
                b.text(QRectF(121, 0.2, 20, 3.2), d.type, plain);
                b.text(QRectF(142, 0.2, 18, 3.2), d.kind, plain);
                b.text(QRectF(161, 0.2, b.width() - 161, 3.2), d.link, plain);
                return true;
            });
        }
    }
    // Printed after all rows, even when no subscriber was listed.
    report.PrintBand(8, false, [](TBandCanvas& b) {
        b.text(QRectF(0, 2, b.width(), 5), QStringLiteral("KONIEC"), ReportFont(9, true), Qt::AlignHCenter);
        return true;
    });
    users.reset();
    return report.End();
}
