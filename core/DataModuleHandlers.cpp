// The rules the shared datasets' event handlers enforce on every row written
// through them.
#include "core/ActivityLog.h"
#include "core/Columns.h"
#include "core/DataModule.h"
#include "core/DbError.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/MessageBox.h"
#include "core/NetworkHelpers.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/VatRates.h"

#include <QDateTime>
#include <QRegularExpression>

// Up to five column names the device list is sorted by; they are read at each open of QMac through
// CardDeviceSql, where empty entries and non-identifiers are skipped.
std::array<QString, 5> CardDeviceSortFields;
// 1 sorts ascending and 2 descending; any other value leaves the device SQL without an order by.
int CardDeviceSortOrder = 0;

namespace {

// FieldByName for a column constant, shortened for the handlers below.
TField* F(TQuery& q, const TDbColumn& name)
{
    return q.FieldByName(name);
}

// Builds a column name from a table prefix: P("M_", "IP") gives "M_IP".
QString P(const QString& prefix, const char* suffix)
{
    return prefix + QLatin1String(suffix);
}

// The common stamp: who changed the row and when.
void stamp(TQuery& q, const QString& prefix)
{
    // The dataset must have both prefix+OPERATORID and prefix+DATAMODYFIKACJI; every prefix passed
    // here has to name a table with both columns.
    q.FieldByName(P(prefix, "OPERATORID"))->SetAsInteger(OperatorId);
    q.FieldByName(P(prefix, "DATAMODYFIKACJI"))->SetAsDateTime(QDateTime::currentDateTime());
}

// The one-empty-row rule: a second unnamed row is not started; the dataset
// goes back to its first row instead. True when the insert goes on.
bool oneEmptyRow(TQuery& q, const QString& table, const QString& nameColumn)
{
    // The check asks the whole table, not the rows loaded, so an empty name saved by anyone blocks
    // the new row.
    if (MayInsertUnnamedRow(table, nameColumn)) return true;
    // Cancel drops the row just begun, and First moves off the position where it stood.
    q.Cancel();
    q.First();
    return false;
}

void warn(const QString& text)
{
    // Only tells the user; nothing is refused, and the post that called it goes on.
    TMD::MessageDlg(text, mtWarning, mbOK);
}

bool found(const QString& sql, const TArgs& args)
{
    // True when the query returns at least one row.
    return !GlobalSession()->IsQueryEmpty(sql, args);
}

bool counted(const QString& sql, const TArgs& args)
{
    // True when the query's integer value is above 0.
    return GlobalSession()->GetQueryValueAsInteger(sql, args) > 0;
}

// A MAC worth looking for among the other devices.
bool macToCheck(const QString& mac)
{
    return !mac.isEmpty() && mac != QLatin1String("0.0.0.0") && IsValidMacAddress(mac);
}

// Only infrastructure rows carry the passive flag.
bool isPassive(const TQuery& q, const QString& prefix)
{
    // Uses FindField, not FieldByName, so a dataset with no such column reads as not passive.
    const TField* f = q.FindField(P(prefix, "CZYPASYWNE"));
    return f && f->AsInteger() == 1;
}

bool isIdentifier(const QString& s)
{
    // Compiled once. A name is letters, digits and underscores and does not start with a digit, so
    // "M_IP1" passes and "M_IP1; x" does not.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(s).hasMatch();
}

} // namespace

// ---------------------------------------------------------------- rules

QString CardDeviceSql(const std::array<QString, 5>& fields, int order)
{
    QString orderPart;
    // Any order other than 1 or 2 keeps orderPart empty.
    if (order == 1 || order == 2) {
        QStringList parts;
        for (const QString& f : fields) {
            // Column names from the card's settings; anything else is no column.
            if (f.isEmpty() || !isIdentifier(f)) continue;
            // For example, fields M_IP1 and M_IP2 with three empty entries and order 2 give "order
            // by M_IP1 DESC, M_IP2 DESC".
            parts << f + (order == 1 ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
        }
        // When no field survives the checks, no order by is added at all.
        if (!parts.isEmpty()) orderPart = QStringLiteral(" order by ") + parts.join(QStringLiteral(", "));
    }
    // The result keeps the :U_INDEX parameter of this dataset's table text, so the parameter
    // carried over in QMacBeforeOpen still applies.
    return QStringLiteral("select * from Mac \r\n") + QStringLiteral(" WHERE M_INDEXUSER=:U_INDEX  \r\n") +
           orderPart;
}

// True when the table has no row whose name column is empty; the table and column are put into the
// SQL text as given.
bool MayInsertUnnamedRow(const QString& table, const QString& nameColumn)
{
    return GlobalSession()->IsQueryEmpty(
        QStringLiteral("select (1) from %1 where Length(%2)=0").arg(table, nameColumn));
}

QString ServiceVatText(const QString& text)
{
    // Every group text counts, "5%" among them; any other is refused, never blanked.
    const TVatRateText rate = ReadVatRateText(text);
    // The throw leaves QUslugiBeforePost before the discount and the one-off flag are looked at.
    if (!rate.Ok())
        throw EDatabaseError(QStringLiteral("Usługa nie może zostać zapisana: ") + rate.Reason +
                             QLatin1Char('.'));
    return rate.Text;
}

// Clamps a discount into 0..99.99: -5 gives 0, 100 or 150 give 99.99, and 12.5 stays.
double ServiceDiscount(double discount)
{
    if (discount < 0) return 0;
    if (discount >= 100) return 99.99;
    return discount;
}

// ---------------------------------------------------------------- handlers

int TData::currentUserIndex() const
{
    // The subscriber index is read from QUserdb's current row, so it follows whatever row that
    // dataset stands on.
    return QUserdb->FieldByName(col::U_INDEX)->AsInteger();
}

void TData::QMacBeforeOpen(TQuery& q)
{
    // The new text would drop the parameter's value; it is carried over by name.
    std::vector<TParam> saved = q.Params();
    // The SQL is rebuilt on every open, so a change to CardDeviceSortFields or CardDeviceSortOrder
    // takes effect at the next open.
    q.SetSQL(CardDeviceSql(CardDeviceSortFields, CardDeviceSortOrder));
    for (TParam& p : q.Params()) {
        for (const TParam& old : saved) {
            // Names match without regard to case; a new parameter with no old namesake keeps what
            // SetSQL gave it.
            if (old.Name.compare(p.Name, Qt::CaseInsensitive) != 0) continue;
            p = old;
            break;
        }
    }
}

void TData::DeviceBeforePost(TQuery& q, const QString& prefix)
{
    const QString ip = q.FieldByName(P(prefix, "IP"))->AsString();
    int o[4];
    // The dotted text is split into the four octet columns, which the QMac SQL sorts by; this
    // happens for passive elements too.
    SplitIpOctets(ip, o[0], o[1], o[2], o[3]);
    for (int i = 0; i < 4; ++i)
        q.FieldByName(prefix + QStringLiteral("IP%1").arg(i + 1))->SetAsInteger(o[i]);

    // A typed bandwidth that is none stops the post: the router would get a number nobody meant.
    const QString refusal = BandwidthFieldsRefusal(
        [&](const QString& column) { return q.FieldByName(prefix + column)->AsString(); });
    // Thrown before any bandwidth number is written, so a refused row is left as typed.
    if (!refusal.isEmpty()) throw EDatabaseError(refusal);
    for (const TBandwidthField& band : BandwidthFields) {
        // Each bandwidth column has a text twin with TXT appended: with prefix M_, column X is
        // read from M_XTXT and written to M_X as the number its text gives.
        const QString text = q.FieldByName(P(prefix, band.Column) + QStringLiteral("TXT"))->AsString();
        q.FieldByName(P(prefix, band.Column))->SetAsString(BandwidthTextToNumber(text));
    }

    // A passive element (a splitter, a patch panel) has no addresses worth
    // formatting or checking: what was typed is kept as it is.
    if (isPassive(q, prefix)) {
        // Passive rows are still stamped.
        stamp(q, prefix);
        return;
    }
    // These settings have defaults: MACs are formatted with a colon separator and LiteryMAC 0
    // unless the ini says otherwise, and both MAC columns get the same format.
    if (ReadIniBool(0, QStringLiteral("FormatujMAC"), true)) {
        const int letters = ReadIniInteger(0, QStringLiteral("LiteryMAC"), 0);
        const QString separator = ReadIniString(0, QStringLiteral("SeparatorMAC"), QStringLiteral(":"));
        for (const char* mac : {"MAC", "MAC2"}) {
            TField* f = q.FieldByName(P(prefix, mac));
            f->SetAsString(FormatMacAddress(f->AsString(), separator, letters));
        }
    }

    // With the setting on, each address that fails its check gets its own warning, but the post is
    // not stopped.
    if (ReadIniBool(0, QStringLiteral("WeryfikujMACiIP"), true)) {
        if (!IsValidIpAddress(ip)) warn(QStringLiteral("Wprowadzony adres IP wydaje się być nieprawidłowy."));
        if (!IsValidMacAddress(q.FieldByName(P(prefix, "MAC"))->AsString()))
            warn(QStringLiteral("Wprowadzony adres MAC wydaje się być nieprawidłowy."));
        if (!IsValidMacAddress(q.FieldByName(P(prefix, "MAC2"))->AsString()))
            warn(QStringLiteral("Wprowadzony dodatkowy adres MAC wydaje się być nieprawidłowy."));
    }

    // Stamped last, after every column above has its final value.
    stamp(q, prefix);
}

// After the post, duplicates among other devices are reported; the row's own index keeps it out of
// the Mac searches.
void TData::QMacAfterPost(TQuery& q)
{
    const QString ip = F(q, col::M_IP)->AsString();
    const int index = F(q, col::M_INDEX)->AsInteger();
    // An empty or malformed IP is not looked for.
    if (!ip.isEmpty() && IsValidIpAddress(ip)) {
        if (found(QStringLiteral("select(1) from Mac where M_IP=:p1 and M_INDEX<>:p2"), {ip, index}) ||
            found(QStringLiteral("select(1) from Infrastruktura where INF_IP=:p1"), {ip}))
            warn(QStringLiteral("Wprowadzony adres IP jest juz w bazie."));
    }
    // A MAC counts as taken when it is in either MAC column of another Mac row or of any
    // Infrastruktura row; the searches stop at the first hit.
    auto macTaken = [&](const QString& mac) {
        return found(QStringLiteral("select(1) from Mac where M_MAC=:p1 and M_INDEX<>:p2"), {mac, index}) ||
               found(QStringLiteral("select(1) from Mac where M_MAC2=:p1 and M_INDEX<>:p2"), {mac, index}) ||
               found(QStringLiteral("select(1) from Infrastruktura where INF_MAC=:p1"), {mac}) ||
               found(QStringLiteral("select(1) from Infrastruktura where INF_MAC2=:p1"), {mac});
    };
    const QString mac = F(q, col::M_MAC)->AsString();
    if (macToCheck(mac) && macTaken(mac)) warn(QStringLiteral("Wprowadzony adres MAC jest juz w bazie."));
    const QString mac2 = F(q, col::M_MAC2)->AsString();
    // The second MAC is checked with the same searches and gets a warning of its own.
    if (macToCheck(mac2) && macTaken(mac2))
        warn(QStringLiteral("Wprowadzony dodatkowy adres MAC jest juz w bazie."));
}

void TData::QInfraAfterPost(TQuery& q)
{
    // Passive elements skip the duplicate checks, but the lookup list is refreshed on both paths.
    if (isPassive(q, QStringLiteral("INF_"))) {
        // QInfraLookup is the list from which the M_MiejscePodlaczenia calculated field in
        // DataModuleCalcFields.cpp resolves names.
        RefreshQuery(QInfraLookup.get(), col::INF_INDEX);
        return;
    }
    // Counts always return a row: a device is a duplicate when the count is above 0.
    const QString ip = F(q, col::INF_IP)->AsString();
    const int index = F(q, col::INF_INDEX)->AsInteger();
    if (!ip.isEmpty() && IsValidIpAddress(ip)) {
        // Mirrors QMacAfterPost with the roles swapped: other Infrastruktura rows exclude this one
        // by INF_INDEX, and every Mac row counts.
        if (counted(QStringLiteral("select count(*) from Infrastruktura where INF_IP=:p1 and INF_INDEX<>:p2"),
                    {ip, index}) ||
            counted(QStringLiteral("select count(*) from Mac where M_IP=:p1"), {ip}))
            warn(QStringLiteral("Wprowadzony adres IP jest juz w bazie."));
    }
    auto macTaken = [&](const QString& mac) {
        return counted(
                   QStringLiteral("select count(*) from Infrastruktura where INF_MAC=:p1 and INF_INDEX<>:p2"),
                   {mac, index}) ||
               counted(QStringLiteral(
                           "select count(*) from Infrastruktura where INF_MAC2=:p1 and INF_INDEX<>:p2"),
                       {mac, index}) ||
               counted(QStringLiteral("select count(*) from Mac where M_MAC=:p1"), {mac}) ||
               counted(QStringLiteral("select count(*) from Mac where M_MAC2=:p1"), {mac});
    };
    const QString mac = F(q, col::INF_MAC)->AsString();
    if (macToCheck(mac) && macTaken(mac)) warn(QStringLiteral("Wprowadzony adres MAC jest juz w bazie."));
    const QString mac2 = F(q, col::INF_MAC2)->AsString();
    if (macToCheck(mac2) && macTaken(mac2))
        warn(QStringLiteral("Wprowadzony dodatkowy adres MAC jest juz w bazie."));
    // The refresh comes after the warnings, so a new or renamed device appears in the lookup list.
    RefreshQuery(QInfraLookup.get(), col::INF_INDEX);
}

void TData::QMacAfterInsert(TQuery& q, int userIndex)
{
    // Defaults for a new device: 200 in M_ILOSCPOLACZEN, today's connection date, ten flags off,
    // and the owning subscriber.
    F(q, col::M_ILOSCPOLACZEN)->SetAsInteger(200);
    F(q, col::M_DATAPODLACZENIA)->SetAsDate(QDate::currentDate());
    for (const TDbColumn& flag :
         {col::M_CZYZAZNACZONE, col::M_CZYZAWIESZONE, col::M_CZYUZYWACWINBOX, col::M_CZYDODACDOSKRYPTOW,
          col::M_CZYDODACDOINTRUXA, col::M_CZYDODACDOMT, col::M_BEZNAT, col::M_DODAJDOSMOKEPING,
          col::M_CZYURZADZENIEKLIENTA, col::M_CZYHTTPS})
        F(q, flag)->SetAsInteger(0);
    // userIndex comes from currentUserIndex at insert time.
    F(q, col::M_INDEXUSER)->SetAsInteger(userIndex);
}

void TData::QInfraAfterInsert(TQuery& q)
{
    F(q, col::INF_DATADODANIADOBAZY)->SetAsDate(QDate::currentDate());
    // All sixteen flags off: a new device is pinged and active.
    for (const TDbColumn& flag :
         {col::INF_CZYZAZNACZONE, col::INF_CZYZAWIESZONE, col::INF_CZYUZYWACWINBOX, col::INF_CZYMONITOROWAC,
          col::INF_CZYDODACDOINTRUXA, col::INF_CZYDODACDOMT, col::INF_BEZNAT, col::INF_CZYPOZWOLENIE,
          col::INF_POMINPING, col::INF_CZYINTRUXMONITORING, col::INF_DODAJDOMONITORINGU,
          col::INF_MONITORINGPOWIADOMUP, col::INF_MONITORINGSMS, col::INF_ZAPASOWE, col::INF_CZYPASYWNE,
          col::INF_CZYHTTPS})
        F(q, flag)->SetAsInteger(0);
}

void TData::QUslugiBeforePost(TQuery& q)
{
    // Stamped before the checks, so even a refused row has its stamp columns set in the buffer.
    stamp(q, QStringLiteral("USL_"));
    TField* vat = F(q, col::USL_STAWKAVAT_TXT);
    const QString text = ServiceVatText(vat->AsString());
    // Each column is written only when its cleaned value differs from what is already there.
    if (text != vat->AsString()) vat->SetAsString(text);
    TField* rabat = F(q, col::USL_RABAT);
    const double r = rabat->AsFloat();
    // ServiceDiscount is computed twice, once to compare and once to write; for example, 120 is
    // written as 99.99.
    if (ServiceDiscount(r) != r) rabat->SetAsFloat(ServiceDiscount(r));
    TField* once = F(q, col::USL_CZYJEDNORAZOWA);
    // The one-off flag is forced into 0 or 1: -1 becomes 0 and 5 becomes 1.
    if (once->AsInteger() < 0)
        once->SetAsInteger(0);
    else if (once->AsInteger() > 1)
        once->SetAsInteger(1);
}

void TData::QUserFvPozycjeBeforePost(TQuery& q)
{
    F(q, col::UFV_OPERATORID)->SetAsInteger(OperatorId);
    for (const TDbColumn& name : {col::UFV_RABAT, col::UFV_ILOSC}) {
        TField* f = F(q, name);
        // An empty discount or quantity is saved as 0.
        if (f->AsString().isEmpty()) f->SetAsInteger(0);
    }
    F(q, col::UFV_DATAMODYFIKACJI)->SetAsDateTime(QDateTime::currentDateTime());
}

// Attaches every handler to the datasets. It dereferences each dataset it names, so it must run
// after createDatasets, and each assignment replaces any handler set before.
void TData::bindHandlers()
{
    // Returns a handler that owns its own copy of the prefix, so each dataset keeps its prefix
    // after this function returns.
    auto stamped = [](const QString& prefix) { return [prefix](TQuery& q) { stamp(q, prefix); }; };
    // Datasets whose only rule before a post is the common stamp; QMagazynBlob and QMagazynBlob2
    // share the MB_ prefix.
    const std::pair<TQuery*, const char*> stamps[] = {
        {QOperator.get(), "OP_"},
        {QListaSieci.get(), "SIEC_"},
        {QIntruxRouter.get(), "INTRUX_"},
        {QFormyPlatnosci.get(), "FP_"},
        {QTypLacza.get(), "TL_"},
        {QTypUrzadzenia.get(), "TU_"},
        {QRodzajUrzadzenia.get(), "RU_"},
        {QAutoryzacja.get(), "AUT_"},
        {QProfil.get(), "PROFIL_"},
        {QInterface.get(), "INTERFACE_"},
        {QWan.get(), "WAN_"},
        {QGrupy.get(), "GR_"},
        {QGrupyInf.get(), "GRI_"},
        {QInfraNotatki.get(), "IN_"},
        {QSzablony.get(), "SZ_"},
        {QMagazynBlob.get(), "MB_"},
        {QMagazynBlob2.get(), "MB_"},
        {QMTRouter.get(), "MIKROTIK_"},
        {QUmowy.get(), "UM_"},
        {QMultiszablonPozycje.get(), "MSP_"},
        {QOplaty.get(), "O_"},
    };
    for (const auto& [q, prefix] : stamps)
        q->BeforePost = stamped(QLatin1String(prefix));
    // Templates record only the operator, not the modification time.
    QMultiszablon->BeforePost = [](TQuery& q) { F(q, col::MS_OPERATORID)->SetAsInteger(OperatorId); };
    QPodmioty->BeforePost = [](TQuery& q) {
        F(q, col::P_DATAMODYFIKACJI)->SetAsDateTime(QDateTime::currentDateTime());
    };
    // Same refusal as devices get, checked before the stamp so a refused tariff is not stamped.
    QTaryfy->BeforePost = [](TQuery& q) {
        // The editors that take a tariff's texts refuse one that is no
        // bandwidth: the dictionary refuses it at its save, with their words.
        const QString refusal = BandwidthFieldsRefusal([&](const QString& column) {
            return q.FieldByName(QStringLiteral("TAR_") + column)->AsString();
        });
        if (!refusal.isEmpty()) throw EDatabaseError(refusal);
        stamp(q, QStringLiteral("TAR_"));
    };
    // QUslugiBeforePost, QUserFvPozycjeBeforePost, DeviceBeforePost and QInfraAfterInsert are
    // bound without a TData object, so they use no per-object state.
    QUslugi->BeforePost = &TData::QUslugiBeforePost;
    QUserFvPozycje->BeforePost = &TData::QUserFvPozycjeBeforePost;
    QMac->BeforePost = [](TQuery& q) { DeviceBeforePost(q, QStringLiteral("M_")); };
    QInfra->BeforePost = [](TQuery& q) { DeviceBeforePost(q, QStringLiteral("INF_")); };

    // Refresh after a post, back to the same row.
    const std::pair<TQuery*, TDbColumn> refreshes[] = {
        {QFormyPlatnosci.get(), col::FP_INDEX},
        {QUslugi.get(), col::USL_INDEX},
        {QTaryfy.get(), col::TAR_INDEX},
        {QListaSieci.get(), col::SIEC_INDEX},
        {QIntruxRouter.get(), col::INTRUX_INDEX},
        {QMTRouter.get(), col::MIKROTIK_INDEX},
        {QTypLacza.get(), col::TL_INDEX},
        {QTypUrzadzenia.get(), col::TU_INDEX},
        {QRodzajUrzadzenia.get(), col::RU_INDEX},
        {QAutoryzacja.get(), col::AUT_INDEX},
        {QProfil.get(), col::PROFIL_INDEX},
        {QInterface.get(), col::INTERFACE_INDEX},
        {QWan.get(), col::WAN_INDEX},
        {QInfraNotatki.get(), col::IN_INDEX},
        {QSzablony.get(), col::SZ_INDEX},
        {QMultiszablon.get(), col::MS_INDEX},
        {QMultiszablonPozycje.get(), col::MSP_INDEX},
        {QWezly.get(), col::W_INDEX},
        {QPodmioty.get(), col::P_INDEX},
    };
    // The column constant is copied to a QString so each handler owns its key after this function
    // returns.
    for (const auto& [q, key] : refreshes) {
        const QString k = key;
        q->AfterPost = [k](TQuery& ds) { RefreshQuery(&ds, k); };
    }
    QOperator->SecretColumns = {col::OP_HASLO};
    // Operator edits are refreshed and written to the activity log.
    QOperator->AfterPost = [](TQuery& q) {
        RefreshQuery(&q, col::OP_INDEX);
        LogEvent(QStringLiteral("Edycja danych Operatora"));
    };
    // The same handler runs after a post and after a delete, and the change callback is called
    // only when one is set.
    QGrupy->AfterPost = QGrupy->AfterDelete = [this](TQuery& q) {
        RefreshQuery(&q, col::GR_INDEX);
        if (UserGroupsChanged) UserGroupsChanged();
    };
    QGrupyInf->AfterPost = QGrupyInf->AfterDelete = [this](TQuery& q) {
        RefreshQuery(&q, col::GRI_INDEX);
        if (InfraGroupsChanged) InfraGroupsChanged();
    };
    // The lookup list of interface groups is refreshed along with the edited one, so both show the
    // change.
    QGrupyInterfejsow->AfterPost = [this](TQuery& q) {
        RefreshQuery(&q, col::GIF_INDEX);
        RefreshQuery(QGrupyInterfejsowLookup.get(), col::GIF_INDEX);
    };
    QMac->AfterPost = [this](TQuery& q) { QMacAfterPost(q); };
    QInfra->AfterPost = [this](TQuery& q) { QInfraAfterPost(q); };

    // New rows.
    // The name column of each dictionary; its table is the column's own.
    const std::pair<TQuery*, TDbColumn> plainDictionaries[] = {
        {QGrupy.get(), col::GR_NAZWA},
        {QGrupyInf.get(), col::GRI_NAZWA},
        {QTypLacza.get(), col::TL_NAZWA},
        {QTypUrzadzenia.get(), col::TU_NAZWA},
        {QRodzajUrzadzenia.get(), col::RU_NAZWA},
        {QMultiszablon.get(), col::MS_NAZWA},
    };
    for (const auto& [q, name] : plainDictionaries) {
        // The table name comes from the name column's own Table, so each dictionary's
        // one-empty-row check asks its own table.
        const QString table = QString::fromLatin1(name.Table);
        q->AfterInsert = [table, column = name](TQuery& ds) { oneEmptyRow(ds, table, column); };
    }
    struct TDatedDictionary
    {
        TQuery* Query;
        TDbColumn Name;
        TDbColumn Added;
    };
    const TDatedDictionary datedDictionaries[] = {
        {QFormyPlatnosci.get(), col::FP_NAZWA, col::FP_DATADODANIA},
        {QTaryfy.get(), col::TAR_NAZWA, col::TAR_DATADODANIA},
        {QAutoryzacja.get(), col::AUT_NAZWA, col::AUT_DATADODANIA},
        {QProfil.get(), col::PROFIL_NAZWA, col::PROFIL_DATADODANIA},
        {QInterface.get(), col::INTERFACE_NAZWA, col::INTERFACE_DATADODANIA},
        {QWan.get(), col::WAN_NAZWA, col::WAN_DATADODANIA},
    };
    for (const TDatedDictionary& d : datedDictionaries) {
        const QString table = QString::fromLatin1(d.Name.Table);
        d.Query->AfterInsert = [table, name = d.Name, added = d.Added](TQuery& ds) {
            // The date added is set only when the insert goes on; a refused insert leaves nothing
            // to date.
            if (oneEmptyRow(ds, table, name)) ds.FieldByName(added)->SetAsDate(QDate::currentDate());
        };
    }
    QListaSieci->AfterInsert = [](TQuery& q) {
        // A new network starts active.
        if (oneEmptyRow(q, QStringLiteral("ListaSieci"), col::SIEC_NAZWA))
            F(q, col::SIEC_CZYAKTYWNA)->SetAsInteger(1);
    };
    QUslugi->AfterInsert = [](TQuery& q) {
        if (!oneEmptyRow(q, QStringLiteral("Uslugi"), col::USL_NAZWAUSLUGI)) return;
        // value(0) gives the first VAT rate text, or an empty string when there is none.
        F(q, col::USL_STAWKAVAT_TXT)->SetAsString(VatRateTexts().value(0));
        F(q, col::USL_JEDNMIARY)->SetAsString(QStringLiteral("szt."));
        F(q, col::USL_CENABRUTTO)->SetAsInteger(0);
    };
    QSzablony->AfterInsert = [](TQuery& q) {
        if (!oneEmptyRow(q, QStringLiteral("Szablony"), col::SZ_NAZWA)) return;
        F(q, col::SZ_RODZAJ)->SetAsString(QStringLiteral("S"));
        // Posted at once so the template gets its index, then the dataset is refreshed onto that
        // newly inserted row.
        q.Post();
        RefreshQueryToLastInsert(&q, col::SZ_INDEX);
    };
    QUserFvPozycje->AfterInsert = [this](TQuery& q) {
        F(q, col::UFV_ILOSC)->SetAsInteger(1);
        F(q, col::UFV_CZYAKTYWNA)->SetAsInteger(1);
        F(q, col::UFV_CZYJEDNORAZOWA)->SetAsInteger(0);
        F(q, col::UFV_JEDNMIARY)->SetAsString(QStringLiteral("szt."));
        F(q, col::UFV_RABAT)->SetAsInteger(0);
        F(q, col::UFV_STAWKAVAT_TXT)->SetAsString(VatRateTexts().value(0));
        F(q, col::UFV_KOSZTBRUTTO)->SetAsInteger(0);
        // Each new item belongs to the subscriber QUserdb stands on.
        F(q, col::UFV_INDEXUSER)->SetAsInteger(currentUserIndex());
    };
    QUmowy->AfterInsert = [this](TQuery& q) { F(q, col::UM_INDEXUSER)->SetAsInteger(currentUserIndex()); };
    QMac->AfterInsert = [this](TQuery& q) { QMacAfterInsert(q, currentUserIndex()); };
    QInfra->AfterInsert = &TData::QInfraAfterInsert;
    QInfraNotatki->AfterInsert = [this](TQuery& q) {
        // A note belongs to the device its notes are shown for (the device
        // editor's record), not to whatever row the device grid stands on.
        const TQuery* device = q.MasterSource() ? q.MasterSource() : QInfra.get();
        // Reads INF_INDEX from that device, falling back to QInfra when the notes have no master.
        F(q, col::IN_INDEXINFRA)->SetAsInteger(device->FieldByName(col::INF_INDEX)->AsInteger());
        F(q, col::IN_DATADODANIA)->SetAsDate(QDate::currentDate());
    };
    QMTRouter->AfterInsert = [](TQuery& q) {
        // The defaults below are set column by column from the table; the bandwidth limits are
        // written as text, unlike the Intrux ones.
        F(q, col::MIKROTIK_WERSJA)->SetAsString(QStringLiteral("6"));
        const std::pair<TDbColumn, int> numbers[] = {
            {col::MIKROTIK_CZYAKTYWNY, 1},       {col::MIKROTIK_CZYDOLACZINFRA, 0},
            {col::MIKROTIK_CZYBLOKADY, 1},       {col::MIKROTIK_CZYPUBIP, 1},
            {col::MIKROTIK_WYSLIJARP, 1},        {col::MIKROTIK_WYSLIJDHCP, 1},
            {col::MIKROTIK_WYSLIJKOLEJKI, 1},    {col::MIKROTIK_WYSLIJPPPOE, 0},
            {col::MIKROTIK_WYSLIJMACDOPPPOE, 0}, {col::MIKROTIK_KORPASMAUP, 100},
            {col::MIKROTIK_KORPASMADOWN, 100},   {col::MIKROTIK_KORPASMANOCTERMINOWI, 200},
            {col::MIKROTIK_WYSLIJHAZARD, 0}};
        for (const auto& [name, v] : numbers)
            F(q, name)->SetAsInteger(v);
        F(q, col::MIKROTIK_BLOKOWANIUP)->SetAsString(QStringLiteral("16k"));
        F(q, col::MIKROTIK_BLOKOWANIDOWN)->SetAsString(QStringLiteral("32k"));
        F(q, col::MIKROTIK_TYPKOLEJKIGLOWNEJ)->SetAsString(QStringLiteral("sfq"));
    };
    QIntruxRouter->AfterInsert = [](TQuery& q) {
        // Intrux defaults are all integers, including the limits 16 and 32 that MikroTik keeps as
        // text.
        const std::pair<TDbColumn, int> numbers[] = {{col::INTRUX_WERSJA, 10},
                                                     {col::INTRUX_CZYAKTYWNY, 1},
                                                     {col::INTRUX_CZYDOLACZINFRA, 0},
                                                     {col::INTRUX_CZYBLOKADY, 1},
                                                     {col::INTRUX_CZYPUBIP, 1},
                                                     {col::INTRUX_CZYWYMUSWANAWARIA, 0},
                                                     {col::INTRUX_KORPASMAUP, 100},
                                                     {col::INTRUX_KORPASMADOWN, 100},
                                                     {col::INTRUX_KORPASMANOCTERMINOWI, 200},
                                                     {col::INTRUX_BLOKOWANIUP, 16},
                                                     {col::INTRUX_BLOKOWANIDOWN, 32},
                                                     {col::INTRUX_CZYPLIKMONITORINGU, 1},
                                                     {col::INTRUX_CZYPASMODLAKAZDEGOIP, 0},
                                                     {col::INTRUX_CZYOGRANICZAWARYJ, 0}};
        for (const auto& [name, v] : numbers)
            F(q, name)->SetAsInteger(v);
    };

    // Runs QMacBeforeOpen at each open, so the device list gets the current sort.
    QMac->BeforeOpen = [this](TQuery& q) { QMacBeforeOpen(q); };
    // One handler shared by QUserdb and QInfra; it does nothing when no status-bar callback is
    // set.
    auto statusBar = [this](TQuery&) {
        if (UpdateStatusBar) UpdateStatusBar();
    };
    QUserdb->AfterOpen = statusBar;
    QInfra->AfterOpen = statusBar;
}
