#include "mainwindow/Narzedzia.h"

#include "billing/Rozliczenia.h"
#include "core/Columns.h"
#include "core/DaneFirmy.h"
#include "core/DbError.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/FolderyProgramu.h"
#include "core/Funkcje.h"
#include "core/NetworkHelpers.h"
#include "core/Operatorzy.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/TerytTools.h"
#include "ksef/KsefTabele.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <functional>

namespace {

TDedicatedSession* s()
{
    return GlobalSession();
}

// The KSeF-sent documents of one kind, by document index.
QList<int> sentDocuments(char kind)
{
    const TKsefDocKind& k = KsefDocKind(kind);
    auto q =
        s()->OpenQuery(QStringLiteral("select %1, %2, %3, %4, %5 from %6")
                           .arg(k.Col(ksefcol::IDFAKTURY), k.Col(ksefcol::NRKSEF), k.Col(ksefcol::STATUS),
                                k.Col(ksefcol::NRREFSESJI), k.Col(ksefcol::NRREFFAKTURY), k.Table()));
    QList<int> out;
    for (; !q->Eof(); q->Next())
        if (KsefRowCountsAsSent(q->Fields(1)->AsString(), q->Fields(2)->AsString(), q->Fields(3)->AsString(),
                                q->Fields(4)->AsString()))
            out << q->Fields(0)->AsInteger();
    return out;
}

} // namespace

QString DuplicateNumbersReport()
{
    struct Kind
    {
        const char* table;
        TDbColumn column;
        const char* prefix;
        const char* none;
    };
    static const Kind kinds[] = {
        {"Fv", col::FV_NUMERTXT, "Faktura: ", "Faktury: brak duplikatów numeracji"},
        {"Fvk", col::FVK_NUMERTXT, "Korekta: ", "Korekty: brak duplikatów numeracji"},
        {"Pz", col::PZ_NUMERTXT, "Polecenie zapłaty: ", "Polecenia zapłaty: brak duplikatów numeracji"},
    };
    QStringList lines{
        QStringLiteral("Sprawdzenie obecności zduplikowanych numerów dokumentów w bazie          "),
        QString()};
    for (const Kind& k : kinds) {
        const QStringList found = s()->GetQueryValuesAsList(
            QStringLiteral("select concat(:p1, %1) from %2 group by %1 having count(%1)>1")
                .arg(k.column.Text(), QLatin1String(k.table)),
            {QString::fromUtf8(k.prefix)}, true, true);
        if (found.isEmpty())
            lines << QString::fromUtf8(k.none);
        else
            lines << found;
        lines << QString();
    }
    return lines.join(QStringLiteral("\r\n"));
}

int SettleAllOpenPayments()
{
    const QStringList users = s()->GetQueryValuesAsList(
        QStringLiteral("select U_INDEX from Userdb having (select sum(O_KWOTADOROZLICZENIA) from Oplaty "
                       "where O_INDEXUSER = U_INDEX)<>0"));
    for (const QString& u : users)
        SettleUserOplaty(u.toInt());
    return int(users.size());
}

bool MarkRebuildAtNextStart()
{
    const QString triggers = QStringLiteral("Triggery_") + ProgramVersion;
    WriteIniString(0, QStringLiteral("VerQv_VerView"), QStringLiteral("0"));
    WriteIniBool(0, triggers, false);
    return ReadIniString(0, QStringLiteral("VerQv_VerView"), QString()) == QLatin1String("0") &&
           !ReadIniBool(0, triggers, true);
}

void OptimizeMysqlProc(TDedicatedSession* session)
{
    TDedicatedSession* on = session ? session : s();
    const QString db = on->GetQueryValueAsString(QStringLiteral("SELECT DATABASE()"));
    struct Back
    {
        TDedicatedSession* on;
        QString db;
        ~Back()
        {
            try {
                on->ExecQueryNoParamCheck(
                    QStringLiteral("USE `%1`").arg(QString(db).remove(QLatin1Char('`'))));
            } catch (...) {
                // The first error is the one the operator needs to see.
            }
        }
    } back{on, db};
    on->ExecQueryNoParamCheck(QStringLiteral("USE `mysql`"));
    on->OpenQuery(QStringLiteral("OPTIMIZE TABLE `proc`"));
}

// ---------------------------------------------------------------- indexes

QStringList DumpSecondaryIndexes()
{
    QStringList out;
    for (const char* kind : {"CREATE UNIQUE INDEX ", "CREATE INDEX "}) {
        const bool unique = QLatin1String(kind) == QLatin1String("CREATE UNIQUE INDEX ");
        out << s()->GetQueryValuesAsList(
            QStringLiteral(
                "select concat(:p1, INDEX_NAME, ' ON ', TABLE_NAME, ' (', group_concat(COLUMN_NAME "
                "ORDER BY SEQ_IN_INDEX), ');') from information_schema.STATISTICS where "
                "INDEX_NAME<>'PRIMARY' and NON_UNIQUE=:p2 and TABLE_SCHEMA=DATABASE() group by "
                "TABLE_NAME, INDEX_NAME order by TABLE_NAME, INDEX_NAME"),
            {QString::fromLatin1(kind), unique ? 0 : 1});
    }
    return out;
}

bool IsIndexStatement(const QString& line)
{
    static const QRegularExpression re(
        QStringLiteral("^CREATE (UNIQUE )?INDEX \\w+ ON \\w+ \\(\\w+(,\\w+)*\\);$"));
    return re.match(line.trimmed()).hasMatch();
}

int CreateMissingIndexes(const QStringList& lines)
{
    int made = 0;
    for (const QString& line : lines) {
        if (!IsIndexStatement(line)) continue;
        try {
            s()->ExecQueryNoParamCheck(line.trimmed());
            ++made;
        } catch (const EDatabaseError&) {
            // The index is there already.
        }
    }
    return made;
}

// ---------------------------------------------------------------- opening balances

bool AnyDocumentSentToKsef()
{
    return !sentDocuments('F').isEmpty() || !sentDocuments('K').isEmpty();
}

void ZeroAllDocumentsAndPayments()
{
    for (const char* t : {"Pz", "PzPozycje", "Fv", "FvPozycje", "Fvk", "FvkPozycje", "Oplaty",
                          "OplatyRozliczenia", "Oplaty_hist", "PlatnosciMasowe", "PmMD5"})
        s()->ExecQueryNoParamCheck(QStringLiteral("truncate %1").arg(QLatin1String(t)));
}

// ---------------------------------------------------------------- bulk updates

qint64 MarkCompaniesWithNip()
{
    return s()
        ->ExecQuery(QStringLiteral("update `Userdb` set `U_CZYFIRMA`=1 where length(`U_NIP`)>9"))
        .RowsAffected;
}

qint64 SetGtuEeFlags()
{
    QStringList sent;
    for (int id : sentDocuments('F'))
        sent << QString::number(id);
    QString sql =
        QStringLiteral("update Fv left join Userdb on U_INDEX=FV_INDEXUSER set FV_GTU_EE=1-U_CZYFIRMA "
                       "where FV_DATAWYSTAWIENIA>=:p1");
    // Numbers only: the list comes from integer columns.
    if (!sent.isEmpty()) sql += QStringLiteral(" and FV_INDEX not in (%1)").arg(sent.join(QLatin1Char(',')));
    return s()->ExecQuery(sql, {QStringLiteral("2020-10-01")}).RowsAffected;
}

int DeleteInactiveOneOffTemplateItems()
{
    const QString where =
        QStringLiteral(" from UserFvPozycje where UFV_CZYJEDNORAZOWA=1 and UFV_CZYAKTYWNA=0");
    const int n = s()->GetQueryValueAsInteger(QStringLiteral("select count(*)") + where);
    s()->ExecQuery(QStringLiteral("delete") + where);
    return n;
}

// ---------------------------------------------------------------- MAC and bandwidth

TMacFormat ReadMacFormat()
{
    TMacFormat f;
    f.letters = ReadIniInteger(0, QStringLiteral("LiteryMAC"), 0);
    f.separator = ReadIniString(0, QStringLiteral("SeparatorMAC"), QStringLiteral(":"));
    return f;
}

int FormatStoredMacAddresses(const TMacFormat& format)
{
    struct Column
    {
        const char* table;
        TDbColumn key;
        TDbColumn column;
    };
    static const Column columns[] = {{"Mac", col::M_INDEX, col::M_MAC},
                                     {"Mac", col::M_INDEX, col::M_MAC2},
                                     {"Infrastruktura", col::INF_INDEX, col::INF_MAC},
                                     {"Infrastruktura", col::INF_INDEX, col::INF_MAC2}};
    TTransactionGuard guard(s());
    int changed = 0;
    for (const Column& c : columns) {
        const QString table = QLatin1String(c.table), key = c.key, column = c.column;
        auto q = s()->OpenQuery(QStringLiteral("select %1, %2 from %3").arg(key, column, table));
        const QString update = QStringLiteral("update %1 set %2=:p1 where %3=:p2").arg(table, column, key);
        for (; !q->Eof(); q->Next()) {
            const QString stored = q->Fields(1)->AsString();
            const QString formatted = FormatMacAddress(stored, format.separator, format.letters);
            if (formatted.size() <= 12 || formatted == stored) continue;
            s()->ExecQuery(update, {formatted, q->Fields(0)->AsInteger()});
            ++changed;
        }
    }
    guard.commit();
    return changed;
}

int UpdateBandwidthNumbers(const QList<int>& userIndexes)
{
    // One read of every subscriber's texts and numbers; only the given ones are written.
    const QSet<int> wanted(userIndexes.begin(), userIndexes.end());
    auto q = s()->OpenQuery(
        QStringLiteral("select U_INDEX, U_PASMODOWNLOADNOCTXT, U_PASMOUPLOADNOCTXT, U_PASMODOWNLOADDZIENTXT, "
                       "U_PASMOUPLOADDZIENTXT, U_PASMODOWNLOADNOC, U_PASMOUPLOADNOC, U_PASMODOWNLOADDZIEN, "
                       "U_PASMOUPLOADDZIEN "
                       "from Userdb"));
    TTransactionGuard guard(s());
    int changed = 0;
    for (; !q->Eof(); q->Next()) {
        const int user = q->Fields(0)->AsInteger();
        if (!wanted.contains(user)) continue;
        TArgs args;
        bool differs = false;
        for (int i = 0; i < 4; ++i) {
            const qint64 n = BandwidthTextToNumber(q->Fields(1 + i)->AsString()).toLongLong();
            args.push_back(n);
            if (n != q->Fields(5 + i)->AsString().toLongLong()) differs = true;
        }
        if (!differs) continue;
        args.push_back(user);
        s()->ExecQuery(QStringLiteral("update Userdb set U_PASMODOWNLOADNOC=:p1, U_PASMOUPLOADNOC=:p2, "
                                      "U_PASMODOWNLOADDZIEN=:p3, U_PASMOUPLOADDZIEN=:p4 where U_INDEX=:p5"),
                       args);
        ++changed;
    }
    guard.commit();
    return changed;
}

// ---------------------------------------------------------------- TERYT

void DropTerytTables()
{
    // Not beside another workstation's import, whose swap would bring them back.
    const TTerytLock lock;
    if (!lock.Held()) throw EDatabaseError(TerytBusyText);
    for (const char* t : {"simc", "terc", "ulic", "wmrodz"})
        s()->ExecQueryNoParamCheck(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QLatin1String(t)));
}

// ---------------------------------------------------------------- diagnostics

QString MaskPasswords(const QString& commandLine)
{
    static const QRegularExpression longForm(QStringLiteral("(--password=)(\"[^\"]*\"|'[^']*'|\\S*)"));
    static const QRegularExpression shortForm(QStringLiteral("(^|\\s)(-p)(\"[^\"]*\"|'[^']*'|\\S+)"));
    QString out = commandLine;
    out.replace(longForm, QStringLiteral("\\1*****"));
    out.replace(shortForm, QStringLiteral("\\1\\2*****"));
    return out;
}

namespace {

QString global(const char* key, const QString& def = QString())
{
    return ReadIniString(0, QLatin1String(key), def);
}

// One line per row; an empty result still gives the separator line alone.
void appendRows(QStringList& lines, const QString& header, const QString& sql,
                const std::function<QString(TQuery&)>& line)
{
    lines << header;
    auto q = s()->OpenQuery(sql);
    for (; !q->Eof(); q->Next())
        lines << line(*q);
    lines << QString();
}

} // namespace

QString DiagnosticsSubject()
{
    const QString name =
        CompanyNameLine(global("U_Nazwa1")) + QLatin1Char(' ') + CompanyNameLine(global("U_Nazwa2"));
    return QStringLiteral("[Diagnostyka] ") + StripPolishLetters(name.left(50));
}

QString DiagnosticsReport()
{
    QStringList lines{QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                      ProgramVersion, CompanyNameLine(global("U_Nazwa1")),
                      CompanyNameLine(global("U_Nazwa2"))};
    for (const char* k : {"U_Ulica", "U_NrDomu", "U_NrLokalu", "U_KodPocztowy", "U_Miejscowosc", "U_NIP"})
        lines << global(k);
    lines << QStringLiteral("Powiadomienia: ") + global("Powiadomienia", QStringLiteral("7"))
          << QStringLiteral("Blokady: ") + global("Blokady", QStringLiteral("14"))
          << QStringLiteral("PocztaOrlix: ") + global("RodzajWysylaniaMaili", QStringLiteral("0"))
          << global("PocztaOrlixSerwer") << global("PocztaOrlixPort", QStringLiteral("25")) << HostId
          << QString() << QStringLiteral("KatINI:  ") + UserDataFolder()
          << QStringLiteral("KatArch: ") + ArchiveFolder << QString();
    auto tool = [](const char* name) {
        return QStringLiteral("Plik: %1 - %2")
            .arg(QLatin1String(name), QStandardPaths::findExecutable(QLatin1String(name)).isEmpty()
                                          ? QStringLiteral("Brak")
                                          : QStringLiteral("OK"));
    };
    lines << tool("mariadb-dump") << QStringLiteral("--- ArchCmd ------------------------")
          << MaskPasswords(ReadIniString(OperatorId, QStringLiteral("OstatnieArchiwumCmd"), QString()))
          << tool("mariadb") << QStringLiteral("--- DearchCmd ------------------------")
          << MaskPasswords(ReadIniString(OperatorId, QStringLiteral("OstatniaDearchiwizacjaCmd"), QString()))
          << QString();
    appendRows(lines, QStringLiteral("--- LogTemp ------------------------"),
               QStringLiteral("select * from LogTemp"), [](TQuery& q) {
                   return q.Fields(1)->AsString() + QStringLiteral(" -> ") + q.Fields(2)->AsString();
               });
    appendRows(
        lines, QStringLiteral("--- Log ---------------------------"),
        QStringLiteral("select LOG_DATA, LOG_OPIS from Log where LOG_DATA>=subdate(NOW(), interval 1 day) "
                       "order by LOG_INDEX DESC"),
        [](TQuery& q) { return q.Fields(0)->AsString() + QStringLiteral(" - ") + q.Fields(1)->AsString(); });
    lines << QStringLiteral("--- Zmienne ------------------------");
    auto q = s()->OpenQuery(QStringLiteral("show variables"));
    for (; !q->Eof(); q->Next()) {
        const QString name = q->Fields(0)->AsString();
        // Variables that may carry a secret stay out of the mail.
        const bool secret = name.contains(QLatin1String("password"), Qt::CaseInsensitive);
        lines << name + QStringLiteral(" -> ") +
                     (secret ? QStringLiteral("*****") : q->Fields(1)->AsString());
    }
    return lines.join(QStringLiteral("\r\n"));
}
