#include "network/MikrotikWysylka.h"

#include "core/ActivityLog.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje.h"
#include "core/Funkcje2.h"
#include "core/Query.h"
#include "core/Session.h"
#include "network/MikrotikKonfig.h"
#include "network/MikrotikLogi.h"
#include "network/NetworkHooks.h"
#include "platform/FtpClient.h"

#include <QColor>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <algorithm>

namespace {

QDateTime g_buildStart;

// Rows per INSERT statement when a build is recorded.
constexpr int kChunk = 400;

struct TSection
{
    const char* name;    // MC_SEKCJA
    QStringList* lines;  // the build's list
    int headerLines;     // removal headers a full build puts first
    const char* removal; // removal of a vanished id: text before and after it
    const char* removalEnd;
};

std::vector<TSection> sectionsOf(TMikrotikSections& s)
{
    // In the order the build is recorded.
    return {
        {"arp", &s.Arp, 1, "/ip arp remove [/ip arp find comment=", "]"},
        {"queue", &s.Queue, 1,
         ":foreach i in=[/queue simple find comment=", "] do={/queue simple remove $i;}"},
        {"dhcp", &s.Dhcp, 1, "/ip dhcp-server lease remove [/ip dhcp-server lease find comment=", "]"},
        {"pubip", &s.Nat, 1, nullptr, nullptr},
        {"list", &s.Lists, 3,
         "/ip firewall address-list remove [/ip firewall address-list find comment=", "]"},
        {"pppoe", &s.Pppoe, 1, "/ppp secret remove [/ppp secret find comment=", "]"},
        {"address", &s.Address, 1, "/ip address remove [/ip address find comment=", "]"},
    };
}

QString removalLine(const TSection& s, const QString& id)
{
    if (!s.removal)
        return QStringLiteral(":if ([/ip firewall nat find comment=") + id +
               QStringLiteral("] != \"\" ) do={:foreach i in=[/ip firewall nat find comment=") + id +
               QStringLiteral("] do={/ip firewall nat remove $i;}}");
    return QLatin1String(s.removal) + id + QLatin1String(s.removalEnd);
}

// The object id of a line: what follows its own tag, the last "comment=" on
// it (a quoted value before it may hold the same word); empty without one.
QString lineId(const QString& line)
{
    const qsizetype at = line.lastIndexOf(QLatin1String("comment="));
    return at < 0 ? QString() : line.mid(at + 8);
}

// One line of a router's configuration as MTconf keeps it.
struct TConfLine
{
    int key = 0; // MC_INDEX of a stored line
    QString id, section, line;
};

// The queue files are stored as one row each, the digest of the bytes uploaded:
// a night limit lives only in its file, and a change of it alone must travel.
const QString kDayFile = QStringLiteral("queuesD");
const QString kNightFile = QStringLiteral("queuesN");

bool isFileRow(const TConfLine& l)
{
    return l.section == kDayFile || l.section == kNightFile;
}

QString fileRow(const char* mark, const QByteArray& bytes)
{
    return QLatin1String(mark) +
           QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
}

// The lines of this build in the order they are stored, then the rows of the
// two queue files, closed by the end row.
std::vector<TConfLine> currentLines(const std::vector<TSection>& sections, bool full, const QByteArray& day,
                                    const QByteArray& night)
{
    std::vector<TConfLine> rows;
    size_t count = 3;
    for (const TSection& s : sections)
        count += size_t(s.lines->size());
    rows.reserve(count);
    for (const TSection& s : sections) {
        const int skip = full ? s.headerLines : 0;
        const QString name = QLatin1String(s.name); // one text shared by the section's rows
        for (qsizetype i = skip; i < s.lines->size(); ++i)
            rows.push_back({0, lineId(s.lines->at(i)), name, s.lines->at(i)});
    }
    rows.push_back({0, QString(), kDayFile, fileRow("#DZIEN# ", day)});
    rows.push_back({0, QString(), kNightFile, fileRow("#NOC# ", night)});
    rows.push_back({0, QString(), QStringLiteral("all"), QStringLiteral("#END#")});
    return rows;
}

// The router's stored lines in the order they were stored: one read per send.
std::vector<TConfLine> storedLines(TDedicatedSession* db, const TMikrotikRouter& r)
{
    auto q = db->OpenQuery(QStringLiteral("select MC_INDEX, MC_ID, MC_SEKCJA, MC_P1 from MTconf where "
                                          "MC_INDEXMT=:p1 order by MC_INDEX"),
                           {r.Index});
    std::vector<TConfLine> rows;
    rows.reserve(size_t(q->RecordCount()));
    for (int i = 0; i < q->RecordCount(); ++i)
        rows.push_back({q->CellText(i, 0).toInt(), q->CellText(i, 1), q->CellText(i, 2), q->CellText(i, 3)});
    return rows;
}

// What a differential send changes in MTconf.
struct TChange
{
    std::vector<const TConfLine*> added;    // current lines not stored, in build order
    std::vector<const TConfLine*> vanished; // stored lines no longer built, in stored order
    std::vector<QString> resentQueues;      // ids of queues sent again, unchanged, for their parent
};

// Lines are compared exactly as built: RouterOS tells "Haslo" from "haslo",
// so a change of letter case must travel too. One hash of the stored texts;
// a text stored twice stays as long as the build has it once. The objects the
// build kept (their line refused now) stay as stored.
TChange compare(const std::vector<TConfLine>& current, const std::vector<TConfLine>& stored,
                const QSet<QString>& keptObjects)
{
    TChange c;
    QHash<QString, size_t> first; // text -> its first stored row
    first.reserve(qsizetype(stored.size()));
    std::vector<size_t> firstOf(stored.size());
    for (size_t i = 0; i < stored.size(); ++i) {
        // QHash::emplace would replace the first row of a text stored twice.
        auto at = first.find(stored[i].line);
        if (at == first.end()) at = first.insert(stored[i].line, i);
        firstOf[i] = at.value();
    }
    std::vector<char> kept(stored.size(), 0);
    for (const TConfLine& l : current) {
        const auto at = first.constFind(l.line);
        if (at == first.cend())
            c.added.push_back(&l);
        else
            kept[at.value()] = 1;
    }
    MikrotikTimingLine(QStringLiteral("MTDiffRoznicaEnd_New "));
    for (size_t i = 0; i < stored.size(); ++i)
        if (!kept[firstOf[i]] && (keptObjects.isEmpty() ||
                                  !keptObjects.contains(stored[i].section + QLatin1Char(' ') + stored[i].id)))
            c.vanished.push_back(&stored[i]);
    MikrotikTimingLine(QStringLiteral("MTDiffRoznicaEnd_Old "));
    return c;
}

// Replaces the sections by the difference, all in the arp list. Returns the
// lines of change in it: the removals and the new lines, not the lease line
// every differential carries.
// The value of a word "key=" on a queue line, empty without one.
QString queueWord(const QString& line, QLatin1String key)
{
    const qsizetype at = line.indexOf(QLatin1Char(' ') + key);
    if (at < 0) return QString();
    const qsizetype from = at + 1 + key.size();
    const qsizetype end = line.indexOf(QLatin1Char(' '), from);
    return line.mid(from, end < 0 ? -1 : end - from);
}

qsizetype difference(TChange& change, const std::vector<TConfLine>& current, TMikrotikSections& s)
{
    qsizetype changes = 0;
    std::vector<TSection> all = sectionsOf(s);
    QStringList diff;
    for (const char* name : {"arp", "queue", "dhcp", "address", "pubip", "list", "pppoe"}) {
        const TSection* sec = nullptr;
        for (const TSection& x : all)
            if (qstrcmp(x.name, name) == 0) sec = &x;
        sec->lines->clear();
        if (qstrcmp(name, "dhcp") == 0) diff << QStringLiteral("/ip dhcp-server lease remove [find dynamic]");
        QSet<QString> removed;
        for (const TConfLine* l : change.vanished) {
            // A line without a tag has no object to remove; the two NAT rules of a device share one id.
            if (l->section != QLatin1String(name) || l->id.isEmpty() || removed.contains(l->id)) continue;
            diff << removalLine(*sec, l->id);
            removed.insert(l->id);
            ++changes;
        }
        // New lines in build order, so a parent queue comes before the queues under it. An object
        // the router may have from a script that stopped part way is removed first, or adding it
        // again would stop this script at once.
        for (const TConfLine* l : change.added) {
            if (l->section != QLatin1String(name)) continue;
            if (!l->id.isEmpty() && !removed.contains(l->id)) {
                diff << removalLine(*sec, l->id);
                removed.insert(l->id);
            }
            diff << l->line;
            ++changes;
        }
        if (qstrcmp(name, "queue") != 0) continue;
        // RouterOS keeps a queue's parent by the object, not by its name: the queues under a
        // parent removed (and perhaps added again) are left with no parent. They go again.
        QSet<QString> parents;
        for (const auto* rows : {&change.added, &change.vanished})
            for (const TConfLine* l : *rows)
                if (l->section == QLatin1String(name) && removed.contains(l->id)) {
                    const QString parent = queueWord(l->line, QLatin1String("name="));
                    if (!parent.isEmpty()) parents.insert(parent);
                }
        if (parents.isEmpty()) continue;
        for (const TConfLine& l : current) {
            if (l.section != QLatin1String(name) || l.id.isEmpty() || removed.contains(l.id) ||
                !parents.contains(queueWord(l.line, QLatin1String("parent="))))
                continue;
            diff << removalLine(*sec, l.id) << l.line;
            removed.insert(l.id);
            change.resentQueues.push_back(l.id);
            ++changes;
        }
    }
    s.Arp = diff;
    return changes;
}

// The lines as the router's stored ones, in chunks of multi-row INSERTs.
void insertLines(TDedicatedSession* db, const TMikrotikRouter& r, const std::vector<const TConfLine*>& rows)
{
    for (size_t from = 0; from < rows.size(); from += kChunk) {
        const size_t to = qMin(rows.size(), from + kChunk);
        QString sql = QStringLiteral("insert into MTconf (MC_ID, MC_SEKCJA, MC_P1, MC_INDEXMT) values ");
        TArgs args;
        args.reserve((to - from) * 4);
        for (size_t i = from; i < to; ++i) {
            const int n = int(i - from) * 4;
            if (i > from) sql += QLatin1Char(',');
            sql += QStringLiteral("(:p%1,:p%2,:p%3,:p%4)").arg(n + 1).arg(n + 2).arg(n + 3).arg(n + 4);
            args.push_back(rows[i]->id);
            args.push_back(rows[i]->section);
            args.push_back(rows[i]->line);
            args.push_back(r.Index);
        }
        db->ExecQuery(sql, args);
    }
}

// Makes the stored lines the ones the router now has. After a comparison only
// the difference is written: the vanished lines go by key, the new ones follow
// the kept ones in build order (a whole router's lines rewritten on every send
// cost more than the rest of the send). A line longer than MC_P1 is stored
// cut, so it never equals its build again and travels with every send: the
// router always gets it whole.
void store(TDedicatedSession* db, const TMikrotikRouter& r, const std::vector<TConfLine>& current,
           const TChange* change)
{
    TTransactionGuard guard(db);
    std::vector<const TConfLine*> rows;
    if (change) {
        const std::vector<const TConfLine*>& gone = change->vanished;
        for (size_t from = 0; from < gone.size(); from += kChunk) {
            const size_t to = qMin(gone.size(), from + kChunk);
            QString keys;
            TArgs args{r.Index};
            for (size_t i = from; i < to; ++i) {
                keys += (i > from ? QStringLiteral(",:p") : QStringLiteral(":p")) +
                        QString::number(args.size() + 1);
                args.push_back(gone[i]->key);
            }
            db->ExecQuery(
                QStringLiteral("delete from MTconf where MC_INDEXMT=:p1 and MC_INDEX in (%1)").arg(keys),
                args);
        }
        rows = change->added;
    } else {
        db->ExecQuery(QStringLiteral("delete from MTconf where MC_INDEXMT=:p1"), {r.Index});
        for (const TConfLine& l : current)
            rows.push_back(&l);
    }
    // New keys in build order: the next comparison reads the stored lines in it.
    insertLines(db, r, rows);
    guard.commit();
    MikrotikTimingLine(QStringLiteral("MTEndDiff "));
}

// The rows of the queue files alone become the current ones; an unchanged one stays.
void storeFileRows(TDedicatedSession* db, const TMikrotikRouter& r, const std::vector<TConfLine>& current,
                   const std::vector<TConfLine>& stored)
{
    TTransactionGuard guard(db);
    std::vector<const TConfLine*> rows;
    for (const TConfLine& l : current)
        if (isFileRow(l)) rows.push_back(&l);
    for (const TConfLine& l : stored) {
        if (!isFileRow(l)) continue;
        const auto same = std::find_if(rows.begin(), rows.end(), [&](const TConfLine* c) {
            return c->section == l.section && c->line == l.line;
        });
        if (same != rows.end())
            rows.erase(same);
        else
            db->ExecQuery(QStringLiteral("delete from MTconf where MC_INDEXMT=:p1 and MC_INDEX=:p2"),
                          {r.Index, l.key});
    }
    insertLines(db, r, rows);
    guard.commit();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    // A new file, not the old one truncated: ext4 flushes a truncated and
    // rewritten file to disk at its close, a stall on every send.
    QFile f(path);
    f.remove();
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw EFtpError((QStringLiteral("Nie można zapisać pliku ") + path).toStdString());
}

QByteArray fileText(const QStringList& lines, const QString& tail = QString())
{
    QString text;
    qsizetype size = tail.size();
    for (const QString& l : lines)
        size += l.size() + 2;
    text.reserve(size);
    for (const QString& l : lines) {
        // In place: a temporary per line is tens of thousands of allocations per send.
        text += l;
        text += QLatin1String("\r\n");
    }
    text += tail;
    // A name 1250 lacks goes in UTF-8 rather than without its letters.
    return Cp1250OrUtf8(text);
}

// The router's log of the script just uploaded, read until it holds some
// text or the wait is over (empty then). Its own local copy: the state poll
// downloads the same remote file meanwhile.
QString routerAnswer(TFtpClient& ftp, const TMikrotikRouter& r, qint64 waitMs)
{
    const QString local = RouterLocalFile(QStringLiteral("config.auto.send"), r.Ip, QStringLiteral(".log"));
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        QFile::remove(local);
        try {
            ftp.Download(QStringLiteral("config.auto.log"), local);
            QFile f(local);
            if (f.open(QIODevice::ReadOnly)) {
                const QString text = Cp1250ToString(f.readAll());
                if (!text.trimmed().isEmpty()) return text;
            }
        } catch (const EFtpError&) {
            // Not written yet: the router is still running the script.
        }
        if (waited.elapsed() >= waitMs) return QString();
        // The window stays painted; the operator's input waits for the end of the send.
        if (QCoreApplication::instance()) {
            QEventLoop loop;
            QTimer::singleShot(250, &loop, &QEventLoop::quit);
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        } else {
            QThread::msleep(250);
        }
    }
}

QString sendTime()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString g_lastStatus;

void showSendStatus(const QString& text)
{
    g_lastStatus = text;
    if (NetworkHooks().sendStatusText) NetworkHooks().sendStatusText(text);
}

void showIndicator(const QColor& color, const QString& hint)
{
    if (NetworkHooks().indicatorShow) NetworkHooks().indicatorShow(color, hint);
}

// The stored lines of a router whose state is unknown: this row alone.
const QString kFullSendDue = QStringLiteral("#PELNA#");

void markFullSendDue(TDedicatedSession* db, const TMikrotikRouter& r)
{
    TTransactionGuard guard(db);
    db->ExecQuery(QStringLiteral("delete from MTconf where MC_INDEXMT=:p1"), {r.Index});
    db->ExecQuery(QStringLiteral("insert into MTconf (MC_ID, MC_SEKCJA, MC_P1, MC_INDEXMT) values "
                                 "(:p1, :p2, :p3, :p4)"),
                  {QString(), QStringLiteral("all"), kFullSendDue, r.Index});
    guard.commit();
}

const QString& kUnknownObject = MikrotikUnknownMark;

// A differential the router refused part-way or never confirmed may have run
// up to its refused line or whole: each object it removed or added may or may
// not be on the router. Their stored rows are marked so, so the next
// comparison removes and sends each of them again, whichever way the office
// has moved meanwhile (a change taken back before the next send must travel
// too). An object without its own tag cannot be removed by it: then only a
// full send is sure.
void markObjectsUnknown(TDedicatedSession* db, const TMikrotikRouter& r, const TChange& change)
{
    std::vector<TConfLine> marks;
    std::vector<const TConfLine*> added;
    TArgs vanished{kUnknownObject, r.Index};
    QString keys;
    bool untagged = false;
    // A router refusing send after send: an object marked already stays marked once.
    QSet<QString> marked;
    for (const TConfLine* l : change.vanished)
        if (l->line.startsWith(kUnknownObject)) marked.insert(l->line);
    for (const TConfLine* l : change.added) {
        if (isFileRow(*l)) continue;
        if (marked.contains(kUnknownObject + l->line)) {
            untagged = untagged || l->id.isEmpty();
            continue;
        }
        untagged = untagged || l->id.isEmpty();
        marks.push_back({0, l->id, l->section, kUnknownObject + l->line});
    }
    for (const TConfLine* l : change.vanished) {
        if (isFileRow(*l) || l->line.startsWith(kUnknownObject)) continue;
        untagged = untagged || l->id.isEmpty();
        keys += (keys.isEmpty() ? QStringLiteral(":p") : QStringLiteral(",:p")) +
                QString::number(vanished.size() + 1);
        vanished.push_back(l->key);
    }
    if (untagged) {
        markFullSendDue(db, r);
        return;
    }
    TTransactionGuard guard(db);
    if (!change.resentQueues.empty()) {
        QString ids;
        TArgs args{kUnknownObject, r.Index, kUnknownObject + QLatin1Char('%')};
        for (const QString& id : change.resentQueues) {
            ids += (ids.isEmpty() ? QStringLiteral(":p") : QStringLiteral(",:p")) +
                   QString::number(args.size() + 1);
            args.push_back(id);
        }
        db->ExecQuery(QStringLiteral("update MTconf set MC_P1=concat(:p1, MC_P1) where MC_INDEXMT=:p2 and "
                                     "MC_SEKCJA='queue' and MC_P1 not like :p3 and MC_ID in (%1)")
                          .arg(ids),
                      args);
    }
    if (!keys.isEmpty())
        db->ExecQuery(QStringLiteral("update MTconf set MC_P1=concat(:p1, MC_P1) where MC_INDEXMT=:p2 and "
                                     "MC_INDEX in (%1)")
                          .arg(keys),
                      vanished);
    for (const TConfLine& m : marks)
        added.push_back(&m);
    insertLines(db, r, added);
    guard.commit();
}

} // namespace

const QString MikrotikUnknownMark = QStringLiteral("#NIEZNANY# ");

std::atomic<int> MikrotikConfirmTimeoutMs{15000};
std::atomic<int> MikrotikConfirmPerLineUs{2000};
std::atomic<int> MikrotikConfirmLimitMs{300000};

qint64 MikrotikConfirmWaitMs(qint64 scriptLines)
{
    const qint64 wait = MikrotikConfirmTimeoutMs + scriptLines * MikrotikConfirmPerLineUs / 1000;
    return qMax<qint64>(MikrotikConfirmTimeoutMs, qMin<qint64>(wait, MikrotikConfirmLimitMs));
}

bool MikrotikFullSendDue(int routerIndex)
{
    return !GlobalSession()->IsQueryEmpty(
        QStringLiteral("select (1) from MTconf where MC_INDEXMT=:p1 and MC_SEKCJA=:p2 and MC_P1=:p3"),
        {routerIndex, QStringLiteral("all"), kFullSendDue});
}

QString MikrotikLastSendStatus()
{
    return g_lastStatus;
}

TMikrotikSentHook& MikrotikSentHook()
{
    static TMikrotikSentHook hook;
    return hook;
}

TFtpClient& SharedFtpClient()
{
    static TFtpClient client;
    return client;
}

void PrepareMikrotikFtp(TFtpClient& ftp, const TMikrotikRouter& router)
{
    ftp.Disconnect();
    ftp.Host = router.Ip;
    ftp.SetPort(router.Port);
    ftp.Passive = true;
    ftp.Username = router.Login;
    ftp.Password = router.Password;
}

void MikrotikBuildStarted()
{
    g_buildStart = QDateTime::currentDateTime();
}

void MikrotikTimingLine(const QString& name)
{
    const double seconds =
        g_buildStart.isValid() ? g_buildStart.msecsTo(QDateTime::currentDateTime()) / 1000.0 : 0;
    LogTempInsert(name, QString::number(seconds, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(',')) +
                            QStringLiteral(" s"));
}

TMikrotikSendOutcome SendMikrotikSections(const TMikrotikRouter& r, TMikrotikSections& s, bool full,
                                          TFtpClient& ftp, TMikrotikSendStats* stats)
{
    QElapsedTimer compareStore;
    compareStore.start();
    TDedicatedSession* db = GlobalSession();
    if (!r.SendArp) s.Arp.clear();
    if (!r.SendDhcp) s.Dhcp.clear();
    if (!r.SendQueues) s.Queue.clear();
    if (!r.SendPppoe) s.Pppoe.clear();

    MikrotikTimingLine(QStringLiteral("MTStartDiff "));
    // A full send replaces whatever is stored; it is not compared.
    const std::vector<TConfLine> stored = full ? std::vector<TConfLine>() : storedLines(db, r);
    MikrotikTimingLine(QStringLiteral("MTDiffTabele "));
    const QByteArray dayBytes = fileText(s.QueuesDay);
    const QByteArray nightBytes = fileText(s.QueuesNight);
    const std::vector<TConfLine> current = currentLines(sectionsOf(s), full, dayBytes, nightBytes);
    MikrotikTimingLine(QStringLiteral("MTDiffKonfAktEnd "));
    const bool compared = !stored.empty();
    TChange change;
    // A differential goes when it changes anything: a line, a queue file, or the gambling
    // list it refills. Only the lease line every differential carries and the list's removal
    // alone (the list off) are no change; the count is of changes, not of the script's lines.
    bool changed = !compared;
    if (compared) {
        change = compare(current, stored, s.Kept);
        changed = difference(change, current, s) > 0 || s.Hazard.size() > 1;
        for (const auto* rows : {&change.added, &change.vanished})
            for (const TConfLine* l : *rows)
                changed = changed || isFileRow(*l);
    }

    QStringList script;
    script << s.Arp << s.Queue << s.Dhcp << s.Lists << s.Hazard << s.Nat << s.Pppoe << s.Address;
    s.Hazard.clear();
    if (stats) {
        stats->CompareStoreMs = compareStore.nsecsElapsed() / 1e6;
        stats->ScriptLines = script.size();
    }

    TMikrotikSendOutcome outcome = TMikrotikSendOutcome::Sent;
    // An upload's data began to go out: the router may hold a file cut at any byte (and
    // runs a cut script), or whole new queue files it runs later, so it is in no known state.
    bool uploadBegan = false;
    const auto upload = [&](const QString& local, const QString& remote) {
        try {
            ftp.Upload(local, remote);
        } catch (const EFtpError&) {
            uploadBegan = uploadBegan || ftp.LastUploadBegan();
            throw;
        }
        uploadBegan = true;
    };
    // Both queue files went whole: the router holds them whatever its log says of the script.
    bool filesUploaded = false;
    if (!full && !changed) {
        showSendStatus(QStringLiteral("Pominięta konfiguracja MT: ") + sendTime());
        LogEvent(r.Name + QStringLiteral(" Pominięta konfiguracja MikroTik"));
        outcome = TMikrotikSendOutcome::Skipped;
    } else {
        try {
            const QString script_ =
                RouterLocalFile(QStringLiteral("config.auto"), r.Ip, QStringLiteral(".rsc"));
            const QString day =
                RouterLocalFile(QStringLiteral("config.queuesD"), r.Ip, QStringLiteral(".rsc"));
            const QString night =
                RouterLocalFile(QStringLiteral("config.queuesN"), r.Ip, QStringLiteral(".rsc"));
            writeFile(script_, fileText(script, full ? r.ScriptAdd : QString()));
            writeFile(day, dayBytes);
            writeFile(night, nightBytes);
            showSendStatus(QStringLiteral("Nawiązywanie połączenia z serwerem..."));
            ftp.ReadTimeoutMs = 4000;
            ftp.Connect();
            ftp.DeleteIgnoringErrors(QStringLiteral("config.auto.rsc"));
            // The router runs the script the moment it arrives: the queue files go first.
            upload(day, QStringLiteral("config.queuesD.rsc"));
            upload(night, QStringLiteral("config.queuesN.rsc"));
            filesUploaded = true;
            // The log of an earlier script must not be taken for this one's.
            ftp.DeleteIgnoringErrors(QStringLiteral("config.auto.log"));
            upload(script_, QStringLiteral("config.auto.rsc"));
            const QString answer = routerAnswer(ftp, r, MikrotikConfirmWaitMs(script.size()));
            ftp.Disconnect();
            if (MikrotikLogState(answer) == TMikrotikLogState::Ok) {
                SetMikrotikAwaitingConfirmation(r.Ip, false);
                showSendStatus(QStringLiteral("Wysłano konfiguracje MT: ") + sendTime());
                LogEvent(r.Name + QStringLiteral(" Wysłano konfiguracje MikroTik"));
            } else if (answer.isEmpty()) {
                // Not a refusal: a long script may still be running. The state poll turns
                // the lamp green when the log comes; the stored lines wait for a confirmed send.
                SetMikrotikAwaitingConfirmation(r.Ip, true);
                showSendStatus(QStringLiteral("Brak jeszcze potwierdzenia konfiguracji MT: ") + sendTime());
                LogEvent(r.Name +
                         QStringLiteral(" MikroTik - brak jeszcze potwierdzenia konfiguracji (router "
                                        "może ją jeszcze wykonywać)"));
                const TIndicatorLook look = MikrotikAwaitingLook();
                showIndicator(look.Color, look.Hint);
                outcome = TMikrotikSendOutcome::Unconfirmed;
            } else {
                // RouterOS stops at the first failing line: what the router has is not
                // known, so the stored configuration stays and the change goes again.
                SetMikrotikAwaitingConfirmation(r.Ip, false);
                const QString line = answer.simplified().left(300);
                showSendStatus(QStringLiteral("Błąd konfiguracji MT: ") + line);
                LogEvent(r.Name + QStringLiteral(" MikroTik - Błąd konfiguracji: ") + line);
                showIndicator(QColor(255, 0, 0), line);
                outcome = TMikrotikSendOutcome::Refused;
            }
        } catch (const EFtpError& e) {
            const QString text = QStringLiteral("Błąd przy połączeniu ") + ftp.Host + QLatin1Char(' ') +
                                 QString::fromUtf8(e.what());
            showSendStatus(text);
            LogEvent(r.Name + QStringLiteral(" MikroTik - ") + text);
            ftp.Disconnect();
            outcome = TMikrotikSendOutcome::Failed;
        }
    }
    if (outcome == TMikrotikSendOutcome::Skipped) {
        // Nothing went and nothing changed: the stored lines stay as the router confirmed them.
        WriteIniString(0, QStringLiteral("OstatniaWysylkaMikroTik"), sendTime());
    } else if (outcome == TMikrotikSendOutcome::Sent) {
        compareStore.restart();
        store(db, r, current, compared ? &change : nullptr);
        if (stats) stats->CompareStoreMs += compareStore.nsecsElapsed() / 1e6;
        WriteIniString(0, QStringLiteral("OstatniaWysylkaMikroTik"), sendTime());
    } else if (uploadBegan && (full || outcome == TMikrotikSendOutcome::Failed)) {
        // The full script removes every tagged object first: stopped or unconfirmed, it
        // may have left the router stripped, and a differential would find nothing to
        // restore. A transfer broken part-way leaves any send's files cut at an unknown
        // line, the last one perhaps a different command: only a full send is sure again.
        markFullSendDue(db, r);
        const QString text =
            QStringLiteral("Stan routera nieznany: następna wysyłka konfiguracji MT będzie pełna");
        showSendStatus(g_lastStatus + QStringLiteral(" - ") + text);
        LogEvent(r.Name + QStringLiteral(" MikroTik - ") + text);
    } else if (filesUploaded) {
        // The script was refused or is not confirmed yet, so its objects go again; the queue
        // files are on the router already, and a send that changes nothing else needs none.
        storeFileRows(db, r, current, stored);
        if (compared) markObjectsUnknown(db, r, change);
    }
    MikrotikTimingLine(QStringLiteral("MTKoniec "));
    if (MikrotikSentHook()) MikrotikSentHook()(r, outcome);
    return outcome;
}
