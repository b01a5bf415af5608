#include "printouts/PortalPliki.h"

#include "core/Amount4.h"
#include "core/Columns.h"
#include "core/DaneFirmy.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje.h"
#include "core/Funkcje2.h"
#include "core/Query.h"
#include "core/WholeNumberText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <vector>

namespace {

const QString kBar = QStringLiteral("|");

QString joinFields(const QStringList& fields, bool trailing)
{
    return fields.join(kBar) + (trailing ? kBar : QString()) + kCrLf;
}

// The server's own text of a cell (dates "yyyy-mm-dd", decimals "12.50"); NULL as nothing.
QString cellText(const TField* f)
{
    return f->IsNull() ? QString() : QString::fromUtf8(f->AsBytes());
}

QString phpValue(QString v)
{
    // Inside a PHP double-quoted string these would end it or be expanded there.
    v.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    v.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    v.replace(QLatin1Char('$'), QStringLiteral("\\$"));
    return v;
}

QString textLines(const QString& setting)
{
    if (setting.isEmpty()) return QString();
    QString t = setting;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return t.split(QLatin1Char('\n')).join(kCrLf) + kCrLf;
}

QString htaccessText(const char* mask)
{
    return QStringLiteral("<Files \"%1\">\r\norder deny,allow\r\ndeny from all\r\n</Files>\r\n")
        .arg(QLatin1String(mask));
}

struct TDocKind
{
    char kind;
    const char* table;
    const char* prefix;
    const char* label; // field 4
    const char* pdf;   // field 5
    const char* logText;
};
const TDocKind kDocKinds[] = {
    {'F', "Fv", "FV_", "FV ", "F_", "Kopiuje plik pdf z fakturą "},
    {'P', "Pz", "PZ_", "PZ ", "P_", "Kopiuje plik pdf z PZ "},
    {'K', "Fvk", "FVK_", "FK ", "K_", "Kopiuje plik pdf z fakturą korygującą "},
};

} // namespace

QString EncodePortalPassword(const QString& text)
{
    if (text.isEmpty()) return QString();
    const QByteArray bytes = StringToCp1250(text);
    if (bytes.isEmpty()) return QString();
    qint64 sum = 15; // the terminating zero
    for (char c : bytes)
        sum += quint8(c) + 15;
    return QString::number(sum) + QString::number(quint8(bytes.at(0)) + 145);
}

QString PortalSubscriberCondition(const QDate& today)
{
    const QString d = today.toString(Qt::ISODate);
    return QStringLiteral("Length(U_LOGIN) > 0 and Length(U_HASLO) > 0 and (((U_DATAAKTYWACJI<>'0000-00-00') "
                          "AND ( U_DATAAKTYWACJI <='%1' )) AND (( U_DATADEAKTYWACJI = '0000-00-00' ) OR "
                          "(U_DATADEAKTYWACJI >'%1')))")
        .arg(d);
}

QString PortalField(const QString& value)
{
    // Most values hold none of the three: they pass as they are.
    bool plain = true;
    for (const QChar c : value)
        if (c == QLatin1Char('|') || c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            plain = false;
            break;
        }
    if (plain) return value;
    QString v = value;
    v.replace(QLatin1Char('|'), QLatin1Char('/'));
    v.replace(QStringLiteral("\r\n"), QStringLiteral(" ; "));
    v.replace(QLatin1Char('\r'), QStringLiteral(" ; "));
    v.replace(QLatin1Char('\n'), QStringLiteral(" ; "));
    return v;
}

QString PortalMoney(Amount4 a)
{
    QString t = a.roundedTo(2).toSqlText();
    t.chop(2); // four decimals to two
    t.replace(QLatin1Char('.'), QLatin1Char(','));
    return t + QStringLiteral(" zł");
}

TPortalSettings ReadPortalSettings()
{
    auto s = [](const char* key, const QString& def = QString()) {
        return ReadIniString(0, QLatin1String(key), def);
    };
    auto b = [](const char* key) { return ReadIniBool(0, QLatin1String(key), false); };
    TPortalSettings c;
    c.Address = s("vOVE_Adres");
    c.SendByFtp = b("vOVE_WyslijFTF");
    // The port as the settings window read it; a stored text that is no port
    // stops the upload naming the setting instead of trying FTP's 21.
    const TWholeNumber port = ReadWholeNumber(QStringLiteral("Port (Ustawienia konta FTP dla usługi vOVE)"),
                                              s("vOVE_Port", QStringLiteral("21")), PortForm());
    c.Port = port.Ok() ? int(port.Value) : 0;
    c.PortRefusal = port.Reason;
    c.User = s("vOVE_User");
    c.Password = s("vOVE_Haslo");
    c.Folder = s("vOVE_Kat");
    c.AdminEmail = s("vOVE_AdminEmail");
    c.CompanyName = s("vOVE_NazwaFirmy", QStringLiteral("VADA-RID"));
    c.SiteTitle = s("vOVE_NazwaStrony", QStringLiteral("vOVE - Internetowe Biuro Obsługi Klienta"));
    c.TableWidth = s("vOVE_SzerokoscTabeli", QStringLiteral("800"));
    c.SessionTime = s("vOVE_CzasSesji", QStringLiteral("30"));
    c.Info1 = s("vOVE_Info1");
    c.Info2 = s("vOVE_Info2");
    c.Nazwa1 = s("U_Nazwa1");
    c.Nazwa2 = ReadCompanyIdentity().Name2;
    c.Ulica = s("U_Ulica");
    c.NrDomu = s("U_NrDomu");
    c.NrLokalu = s("U_NrLokalu");
    c.KodPocztowy = s("U_KodPocztowy");
    c.Miejscowosc = s("U_Miejscowosc");
    c.Nip = s("U_NIP");
    c.Regon = s("U_REGON");
    c.NazwaBanku = s("U_NazwaBanku");
    c.NrKonta = s("U_NrKonta");
    c.TelefonEmail = s("U_TelefonEmail");
    c.Www = s("U_Www");
    c.SubaccountBankName = s("U_NazwaBankuSubkonta");
    c.Note1 = b("vOVE_Notatka1");
    c.Note2 = b("vOVE_Notatka2");
    c.SendInfoadmin = b("vOVE_WysylajInfoadmin");
    c.AdminPassword = s("vOVE_HasloAdmin");
    for (int i = 0; i < 3; ++i) {
        c.ServiceLogin[i] = ReadIniString(0, QStringLiteral("vOVE_Serw%1Login").arg(i + 1), QString());
        c.ServicePassword[i] = ReadIniString(0, QStringLiteral("vOVE_Serw%1Haslo").arg(i + 1), QString());
    }
    return c;
}

// ---------------------------------------------------------------- the writer

struct TPortalFiles::TRows
{
    struct TDoc
    {
        QString line;
        QString pdf;
    };
    QHash<int, QString> payments;
    QHash<int, std::vector<TDoc>> docs[3]; // F, P, K
    QHash<int, QString> devices;
};

TPortalFiles::TPortalFiles(TDedicatedSession& session, TPortalSettings settings, QString workFolder,
                           QString exportFolder, std::function<void(const QString&)> log, QDateTime now)
    : m_s(session), m_cfg(std::move(settings)), m_work(std::move(workFolder)),
      m_export(std::move(exportFolder)), m_log(std::move(log)), m_now(std::move(now)),
      m_today(m_now.date().toString(Qt::ISODate)), m_rows(std::make_unique<TRows>())
{
}

TPortalFiles::~TPortalFiles() = default;

void TPortalFiles::write(const QString& path, const QString& text) const
{
    // The portal reads code page 1250: a letter it lacks is refused, not left out.
    RequireCp1250Text(path, text);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(StringToCp1250(text)) < 0 ||
        !f.flush())
        throw EInOutError((QStringLiteral("Nie można zapisać pliku ") + path).toStdString());
}

int TPortalFiles::CountSubscribers()
{
    return m_s.GetQueryValueAsInteger(QStringLiteral("select count(*) from Userdb where ") +
                                      PortalSubscriberCondition(m_now.date()));
}

void TPortalFiles::WriteNetworkFiles()
{
    write(m_work + QStringLiteral("infoadmin.vbk"), QString());

    QString out;
    auto mac = m_s.OpenQuery(QStringLiteral("select M_INDEX, M_IP, M_MAC, RU_NAZWA, TU_NAZWA, INF_NAZWA, "
                                            "TL_NAZWA, M_PUBIP, M_CZYZAZNACZONE, M_CZYZAWIESZONE from vMac "
                                            "order by M_INDEX"));
    for (mac->First(); !mac->Eof(); mac->Next()) {
        QStringList f;
        for (int i : {0, 1, 2, 3, 4})
            f << PortalField(cellText(mac->Fields(i)));
        // The access point with its link type; without either the field stays, empty.
        f << (mac->Fields(5)->IsNull() || mac->Fields(6)->IsNull()
                  ? QString()
                  : PortalField(cellText(mac->Fields(5)) + QStringLiteral(" (") + cellText(mac->Fields(6)) +
                                QLatin1Char(')')));
        for (int i : {7, 8, 9})
            f << PortalField(cellText(mac->Fields(i)));
        out += joinFields(f, true);
    }
    write(m_work + QStringLiteral("maclista.vbk"), out);

    out.clear();
    auto inf = m_s.OpenQuery(QStringLiteral(
        "select INF_INDEX, INF_IP, INF_MAC, INF_NAZWA, INF_TypUrzadzenia, INF_FUNKCJA, INF_Wezel, "
        "INF_MiejscePodlaczeniaTxt, INF_CZYZAZNACZONE, INF_CZYZAWIESZONE from vInfrastruktura where "
        "INF_CZYZAWIESZONE<>1 order by INF_INDEX"));
    for (inf->First(); !inf->Eof(); inf->Next()) {
        QStringList f;
        for (int i : {0, 1, 2, 3, 4, 5})
            f << PortalField(cellText(inf->Fields(i)));
        f << (inf->Fields(6)->IsNull() || inf->Fields(7)->IsNull()
                  ? QString()
                  : PortalField(QStringLiteral("Wezel: ") + cellText(inf->Fields(6)) +
                                QStringLiteral(" (podl: ") + cellText(inf->Fields(7)) + QLatin1Char(')')));
        for (int i : {8, 9})
            f << PortalField(cellText(inf->Fields(i)));
        out += joinFields(f, true);
    }
    write(m_work + QStringLiteral("infra.vbk"), out);

    out = QStringLiteral("<?php") + kCrLf;
    for (const auto& [name, value] :
         {std::pair{"$stan_na_dzien", m_now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))},
          std::pair{"$admin_email", m_cfg.AdminEmail}, std::pair{"$nazwa_firmy", m_cfg.CompanyName},
          std::pair{"$site_title", m_cfg.SiteTitle}, std::pair{"$table_width", m_cfg.TableWidth},
          std::pair{"$ss_time", m_cfg.SessionTime}})
        out +=
            QLatin1String(name) + QStringLiteral(" = \"") + phpValue(value) + QStringLiteral("\";") + kCrLf;
    out += QStringLiteral("?>") + kCrLf;
    write(m_work + QStringLiteral("config_qv.vbk"), out);

    for (const auto& [name, text] :
         {std::pair{"info1.vbk", &m_cfg.Info1}, std::pair{"info2.vbk", &m_cfg.Info2}}) {
        QFile f(m_work + QLatin1String(name));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(textLines(*text).toUtf8()) < 0)
            throw EInOutError((QStringLiteral("Nie można zapisać pliku ") + f.fileName()).toStdString());
    }

    const QString street =
        m_cfg.Ulica + QLatin1Char(' ') + m_cfg.NrDomu +
        (m_cfg.NrLokalu.trimmed().isEmpty() ? QString() : QLatin1Char('/') + m_cfg.NrLokalu);
    write(m_work + QStringLiteral("firma.vbk"),
          joinFields(
              {m_cfg.Nazwa1, m_cfg.Nazwa2, street, m_cfg.KodPocztowy + QLatin1Char(' ') + m_cfg.Miejscowosc,
               QStringLiteral("NIP ") + m_cfg.Nip, QStringLiteral("REGON ") + m_cfg.Regon, m_cfg.NazwaBanku,
               m_cfg.NrKonta, m_cfg.TelefonEmail, QStringLiteral(" "), QStringLiteral(" "), m_cfg.Www},
              false));

    out.clear();
    auto p = m_s.OpenQuery(QStringLiteral("select * from Podmioty order by P_INDEX "));
    const TDbColumn podmiotFields[] = {
        col::P_INDEX,  col::P_SKROT,        col::P_NAZWA1,      col::P_NAZWA2,      col::P_ULICA,
        col::P_NRDOMU, col::P_NRLOKALU,     col::P_KODPOCZTOWY, col::P_MIEJSCOWOSC, col::P_POCZTA,
        col::P_NIP,    col::P_TELEFONEMAIL, col::P_WWW,         col::P_IBOKWWW,     col::P_NRKONTA};
    // The portal reads one line even from an empty table.
    p->First();
    do {
        QStringList f;
        for (const TDbColumn& name : podmiotFields)
            f << (p->Eof() ? QString() : PortalField(p->FieldByName(name)->AsString()));
        out += joinFields(f, true);
        if (!p->Eof()) p->Next();
    } while (!p->Eof());
    write(m_work + QStringLiteral("podmioty.vbk"), out);

    for (const auto& [a, b, mask] : {std::tuple{".htaccess", "htaccess.vbk", "*.*"},
                                     std::tuple{".htaccess2", "htaccess2.vbk", "*.vbk"}}) {
        const QString text = htaccessText(mask);
        write(m_work + QLatin1String(a), text);
        write(m_work + QLatin1String(b), text);
    }

    m_log(QStringLiteral("Plik zleceń serwisowych"));
    out.clear();
    auto z = m_s.OpenQuery(QStringLiteral("select * from vZleceniaLista where ZS_DATAZAKONCZENIA=0 "));
    for (z->First(); !z->Eof(); z->Next()) {
        auto v = [&z](const QString& name) { return PortalField(z->FieldByName(name)->AsString()); };
        out += joinFields({v(col::ZS_NUMERTXT), v(col::U_NRKLIENTA), v("ZS_User"), v("ZS_UserAdres"),
                           v(col::ZS_DATAREJESTRACJI), QString(), v(col::ZS_ZAKRES),
                           QStringLiteral("Serwisant przyjmujący: ") + v("OP_NazwaPrzyjmujacego") +
                               QStringLiteral("          Wykonuje: ") + v("OP_Nazwa"),
                           v(col::ZS_UWAGI), v("ZS_CzasTrwania")},
                          true);
    }
    write(m_work + QStringLiteral("zlecenia.vbk"), out);
}

void TPortalFiles::LoadSubscriberRows()
{
    const QString cond = PortalSubscriberCondition(m_now.date());
    auto pay = m_s.OpenQuery(QStringLiteral("select O_INDEXUSER, O_NUMERTXT, O_DATAWPLATY, O_FORMAPLATNOSCI, "
                                            "O_KWOTA from Oplaty join Userdb on U_INDEX=O_INDEXUSER where ") +
                             cond + QStringLiteral(" order by O_INDEXUSER, O_DATAWPLATY DESC, O_INDEX DESC"));
    for (pay->First(); !pay->Eof(); pay->Next())
        m_rows->payments[pay->Fields(0)->AsInteger()] +=
            joinFields({QString(), PortalField(pay->Fields(1)->AsString()), pay->Fields(2)->AsString(),
                        PortalField(pay->Fields(3)->AsString()), PortalMoney(pay->Fields(4)->AsCurrency())},
                       true);

    const QDate today = m_now.date();
    for (int k = 0; k < 3; ++k) {
        const TDocKind& d = kDocKinds[k];
        const QString p = QLatin1String(d.prefix);
        auto q = m_s.OpenQuery(
            QStringLiteral("select %1INDEXUSER, %1INDEX, %1NUMERTXT, %1SUMABRUTTO, %1KWOTADOROZLICZENIA, "
                           "%1DATAWYSTAWIENIA, %1DATAPLATNOSCI from %2 join Userdb on U_INDEX=%1INDEXUSER "
                           "where ")
                .arg(p, QLatin1String(d.table)) +
            cond + QStringLiteral(" order by %1INDEXUSER, %1DATAWYSTAWIENIA DESC, %1INDEX DESC").arg(p));
        for (q->First(); !q->Eof(); q->Next()) {
            const QString number = q->Fields(2)->AsString();
            const Amount4 open = q->Fields(4)->AsCurrency();
            const QDate due = q->Fields(6)->AsDate();
            const QString pdf = QLatin1String(d.pdf) +
                                QString(number).replace(QLatin1Char('/'), QLatin1Char('_')) +
                                QStringLiteral(".pdf");
            const bool overdue = open > Amount4{} && due.isValid() && due < today;
            TRows::TDoc doc;
            doc.pdf = pdf;
            doc.line = joinFields(
                {q->Fields(0)->AsString(), q->Fields(1)->AsString(), PortalField(number),
                 QLatin1String(d.label) + PortalField(number), PortalField(pdf),
                 PortalMoney(q->Fields(3)->AsCurrency()),
                 open == Amount4{} ? QStringLiteral("ROZLICZONA") : QStringLiteral("NIEROZLICZONA"),
                 overdue ? QString::number(due.daysTo(today)) : QString(), PortalMoney(open),
                 q->Fields(5)->AsString(), q->Fields(6)->AsString()},
                true);
            m_rows->docs[k][q->Fields(0)->AsInteger()].push_back(std::move(doc));
        }
    }

    auto mac = m_s.OpenQuery(
        QStringLiteral(
            "select M_INDEXUSER, M_INDEX, M_IP, M_PORT, M_MAC, INF_NAZWA, M_DATAPODLACZENIA, RU_NAZWA, "
            "TU_NAZWA, M_PUBIP, M_DATAPRZYDZIELENIAPUBIP, M_UWAGI, M_CZYZAZNACZONE, M_CZYZAWIESZONE "
            "from vMac where M_INDEXUSER in (select U_INDEX from Userdb where ") +
        cond + QStringLiteral(") order by M_INDEXUSER, M_INDEX"));
    const int columns = mac->FieldCount();
    for (mac->First(); !mac->Eof(); mac->Next()) {
        QStringList f;
        for (int i = 1; i < columns; ++i)
            f << PortalField(cellText(mac->Fields(i)));
        m_rows->devices[mac->Fields(0)->AsInteger()] += joinFields(f, true);
    }
}

std::unique_ptr<TQuery> TPortalFiles::OpenSubscribers()
{
    // Only the columns the files use: the view's other derived columns cost
    // more than the files themselves at twenty thousand subscribers.
    return m_s.OpenQuery(
        QStringLiteral("select U_INDEX, U_NRKLIENTA, U_LOGIN, U_HASLO, U_NAZWISKO, U_IMIE, "
                       "U_NRRACHUNKU1, U_SALDOZALEGLE, U_SALDO, U_DATAKONCAUMOWY, U_ZAZNACZ, "
                       "U_PASMODOWNLOADDZIENTXT, U_PASMOUPLOADDZIENTXT, U_PASMODOWNLOADNOCTXT, "
                       "U_PASMOUPLOADNOCTXT, U_PODMIOT, U_NOTATKA, U_NOTATKA2, vU_NazwiskoImie, "
                       "U_ADR_ULICA, U_ADR_KOD, U_ADR_MIEJSCOWOSC, U_KOR_NAZWA, U_KOR_ULICA, "
                       "U_KOR_KOD, U_KOR_MIEJSCOWOSC, U_LOK_NAZWA, U_LOK_ULICA, U_LOK_KOD, "
                       "U_LOK_MIEJSCOWOSC, U_GrNazwaAll, U_TEL1, U_TEL2, U_EMAIL, U_NRGG, U_NIP, "
                       "U_PASMOUPLOADDZIEN, U_PASMODOWNLOADDZIEN, U_UWAGI from vUserdb where ") +
        PortalSubscriberCondition(m_now.date()) + QStringLiteral(" order by U_NAZWISKO, U_IMIE"));
}

QSet<int> TPortalFiles::SharedCustomerNumbers()
{
    QSet<int> shared;
    auto q = m_s.OpenQuery(QStringLiteral("select U_NRKLIENTA from Userdb where ") +
                           PortalSubscriberCondition(m_now.date()) +
                           QStringLiteral(" group by U_NRKLIENTA having count(*) > 1"));
    for (q->First(); !q->Eof(); q->Next())
        shared.insert(q->Fields(0)->AsInteger());
    return shared;
}

QString TPortalFiles::folderOf(const TQuery& u) const
{
    return m_work + u.FieldByName(col::U_NRKLIENTA)->AsString() + QLatin1Char('/');
}

void TPortalFiles::AddSubscriber(const TQuery& u)
{
    const QString folder = folderOf(u);
    if (!QDir().mkpath(folder))
        throw EInOutError((QStringLiteral("Nie można utworzyć katalogu ") + folder).toStdString());
    auto v = [&u](const QString& name) { return PortalField(u.FieldByName(name)->AsString()); };
    const QString account = v(col::U_NRRACHUNKU1);
    const QString arrears = v(col::U_SALDOZALEGLE);
    m_klienci += joinFields(
        {m_now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
         v(col::U_NRKLIENTA),
         v(col::U_LOGIN),
         EncodePortalPassword(u.FieldByName(col::U_HASLO)->AsString()),
         v(col::U_NAZWISKO) + QLatin1Char(' ') + v(col::U_IMIE),
         QString(),
         account,
         arrears,
         QString(),
         v(col::U_DATAKONCAUMOWY),
         u.FieldByName(col::U_SALDOZALEGLE)->AsCurrency() > Amount4{} ? QStringLiteral("1")
                                                                      : QStringLiteral("0"),
         u.FieldByName(col::U_ZAZNACZ)->AsInteger() == 1 ? QStringLiteral("1") : QStringLiteral("0"),
         v(col::U_PASMODOWNLOADDZIENTXT),
         v(col::U_PASMOUPLOADDZIENTXT),
         v(col::U_PASMODOWNLOADNOCTXT),
         v(col::U_PASMOUPLOADNOCTXT),
         !m_cfg.SubaccountBankName.isEmpty() && !account.isEmpty() ? PortalField(m_cfg.SubaccountBankName)
                                                                   : QString(),
         arrears,
         v(col::U_SALDO),
         v(col::U_PODMIOT)},
        true);
}

void TPortalFiles::WritePayments(const TQuery& u)
{
    write(folderOf(u) + QStringLiteral("oplaty.vbk"),
          m_rows->payments.value(u.FieldByName(col::U_INDEX)->AsInteger()));
}

QString TPortalFiles::documentLines(int user, const char* kinds, const QString& folder)
{
    QString out;
    for (const char* k = kinds; *k; ++k) {
        const int slot = *k == 'F' ? 0 : *k == 'P' ? 1 : 2;
        const auto it = m_rows->docs[slot].constFind(user);
        if (it == m_rows->docs[slot].constEnd()) continue;
        for (const TRows::TDoc& d : *it) {
            out += d.line;
            const QString pdf = m_export + d.pdf;
            // Only the program's own printouts: a number with a separator would point elsewhere.
            if (d.pdf.contains(QLatin1Char('\\')) || !QFileInfo::exists(pdf)) continue;
            m_log(QString::fromUtf8(kDocKinds[slot].logText) + d.pdf);
            CopyFileByBlocks(pdf, folder + d.pdf);
        }
    }
    return out;
}

void TPortalFiles::WriteInvoices(const TQuery& u)
{
    const QString folder = folderOf(u);
    write(folder + QStringLiteral("faktury.vbk"),
          documentLines(u.FieldByName(col::U_INDEX)->AsInteger(), "FP", folder));
}

void TPortalFiles::WriteCorrections(const TQuery& u)
{
    const QString folder = folderOf(u);
    write(folder + QStringLiteral("korekty.vbk"),
          documentLines(u.FieldByName(col::U_INDEX)->AsInteger(), "K", folder));
}

void TPortalFiles::WriteDevices(const TQuery& u)
{
    write(folderOf(u) + QStringLiteral("mac.vbk"),
          m_rows->devices.value(u.FieldByName(col::U_INDEX)->AsInteger()));
}

void TPortalFiles::WriteInfo(const TQuery& u)
{
    const QString folder = folderOf(u);
    auto v = [&u](const QString& name) { return u.FieldByName(name)->AsString(); };
    write(folder + QStringLiteral("info.vbk"), (m_cfg.Note1 ? v(col::U_NOTATKA) : QString()) + kBar +
                                                   (m_cfg.Note2 ? v(col::U_NOTATKA2) : QString()) + kBar +
                                                   kCrLf);
    QString admin;
    if (m_cfg.SendInfoadmin) {
        auto line = [&v](const QString& a, const QString& b, const QString& c, const QString& d) {
            return v(a) + QStringLiteral("  ") + v(b) + QStringLiteral("  ") + v(c) + QLatin1Char(' ') + v(d);
        };
        admin = joinFields(
            {PortalField(line("vU_NazwiskoImie", col::U_ADR_ULICA, col::U_ADR_KOD, col::U_ADR_MIEJSCOWOSC)),
             PortalField(line(col::U_KOR_NAZWA, col::U_KOR_ULICA, col::U_KOR_KOD, col::U_KOR_MIEJSCOWOSC)),
             PortalField(line(col::U_LOK_NAZWA, col::U_LOK_ULICA, col::U_LOK_KOD, col::U_LOK_MIEJSCOWOSC)),
             PortalField(v(col::U_GrNazwaAll)),
             PortalField(v(col::U_TEL1) + QStringLiteral(" ; ") + v(col::U_TEL2)),
             PortalField(v(col::U_EMAIL)), PortalField(v(col::U_NRGG)), PortalField(v(col::U_NIP)),
             PortalField(v(col::U_LOGIN)), PortalField(v(col::U_HASLO)), QString(), QString(), QString(),
             v(col::U_PASMOUPLOADDZIEN), v(col::U_PASMODOWNLOADDZIEN), PortalField(v(col::U_UWAGI)),
             QString(), QString(), v(col::U_PODMIOT)},
            true);
    }
    write(m_work + QStringLiteral("infoadmin.vbk"), admin);
    // The subscriber's copies of the three shared files, written from what is known already.
    write(folder + QStringLiteral("infoadmin.vbk"), admin);
    write(folder + QStringLiteral(".htaccess"), htaccessText("*.*"));
    write(folder + QStringLiteral(".htaccess2"), htaccessText("*.vbk"));
}

void TPortalFiles::WriteSubscriberList()
{
    write(m_work + QStringLiteral("klienci.vbk"), m_klienci);
}

void TPortalFiles::WriteAdmin()
{
    QString out = QStringLiteral("admin|") + EncodePortalPassword(m_cfg.AdminPassword) + kCrLf;
    for (int i = 0; i < 3; ++i)
        out += PortalField(m_cfg.ServiceLogin[i]) + kBar + EncodePortalPassword(m_cfg.ServicePassword[i]) +
               kCrLf;
    write(m_work + QStringLiteral("admin.vbk"), out);
}
