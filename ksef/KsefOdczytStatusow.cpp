// Status readings of many documents at once, for the work that may not go on
// while KSeF's outcome of a document is still to come (the JPK with the KSeF
// marker): the same readings the operator makes, one per package session and
// one per single send.
#include "ksef/KsefOperacje.h"

#include "core/Columns.h"
#include "core/DedicatedSession.h"
#include "core/Query.h"
#include "core/Session.h"
#include "ksef/KsefError.h"
#include "ksef/KsefTabele.h"
#include "ksef/KsefWspolne.h"

#include <QMap>
#include <QSet>
#include <QStringList>

namespace {

struct TPending
{
    int Index = 0;
    QString Session;
    QString Reference;
};

// What one company's documents need read: the package sessions, whole, and
// the documents of single sends, each.
struct TCompanyWork
{
    QStringList Sessions;
    QList<int> Singles;
};

bool isPackageSession(TDedicatedSession* s, const QString& session)
{
    return !s->IsQueryEmpty(
        QStringLiteral("select 1 from Ksef where %1=:p1 and %2 in (:p2, :p3, :p4)")
            .arg(col::KSEF_NRREFSESJI.Text(), col::KSEF_IDENTYFIKATOR.Text()),
        {session, QStringLiteral("WYSYŁKA FV"), QStringLiteral("WYSYŁKA KOR"), QStringLiteral("WYSYŁKA")});
}

QMap<int, TCompanyWork> planReadings(const TKsefDocKind& k, const QList<int>& indexes)
{
    QMap<int, TCompanyWork> work;
    if (indexes.isEmpty()) return work;
    TDedicatedSession* s = GlobalSession();
    QStringList keys;
    for (int i : indexes)
        keys << QString::number(i);
    QMap<int, QList<TPending>> byCompany;
    {
        auto q = s->OpenQuery(
            QStringLiteral(
                "select d.%1, d.%2, k.%3, k.%4, k.%5 from %6 d join %7 k on k.%8=d.%1 where d.%1 in "
                "(%9) and trim(k.%5)='' order by d.%1")
                .arg(k.Doc(invcol::INDEX), k.Doc(invcol::PODMIOT), k.Col(ksefcol::NRREFSESJI),
                     k.Col(ksefcol::NRREFFAKTURY), k.Col(ksefcol::NRKSEF), k.DocumentTable(), k.Table(),
                     k.Col(ksefcol::IDFAKTURY), keys.join(QLatin1Char(','))));
        for (; !q->Eof(); q->Next())
            byCompany[qMax(1, q->Fields(1)->AsInteger())].append({q->Fields(0)->AsInteger(),
                                                                  q->Fields(2)->AsString().trimmed(),
                                                                  q->Fields(3)->AsString().trimmed()});
    }
    QHash<QString, bool> package;
    for (auto c = byCompany.constBegin(); c != byCompany.constEnd(); ++c)
        for (const TPending& p : c.value()) {
            // A mark with no session yet is a send under way, or one a stopped
            // program left: nothing in KSeF to ask.
            if (p.Session.isEmpty() && p.Reference.isEmpty()) continue;
            if (!p.Session.isEmpty() && !package.contains(p.Session))
                package.insert(p.Session, isPackageSession(s, p.Session));
            TCompanyWork& w = work[c.key()];
            if (!p.Session.isEmpty() && package.value(p.Session)) {
                if (!w.Sessions.contains(p.Session)) w.Sessions << p.Session;
            } else {
                w.Singles << p.Index;
            }
        }
    return work;
}

} // namespace

QString KsefReadPendingStatuses(char kind, const QList<int>& indexes)
{
    const TKsefDocKind& k = KsefDocKind(kind);
    const QMap<int, TCompanyWork> work = planReadings(k, indexes);
    if (work.isEmpty()) return QString();
    QString failed;
    const auto note = [&failed](const QString& text) {
        if (failed.isEmpty()) failed = text;
    };
    const TKsefCompanyScope scope;
    for (auto c = work.constBegin(); c != work.constEnd(); ++c) {
        QString text;
        KsefInit(1, c.key(), text);
        if (text == QLatin1String("Brak cert")) {
            note(QStringLiteral("W konfiguracji nie wskazano certyfikatów dla połączenia z KSeF Online"));
            continue;
        }
        if (!text.startsWith(QLatin1String("Wersja"))) {
            note(QStringLiteral("Nie można połączyć się z KSeF"));
            continue;
        }
        try {
            const QString endRefused = KsefInSessionEndRefusal([&] {
                // One reading that got no answer says KSeF is not reached now:
                // the others would only wait for it in turn.
                const auto each = [&](const std::function<void()>& read) {
                    try {
                        read();
                    } catch (const EKsefError& e) {
                        note(e.Message());
                        if (e.AnswerLost() || e.HttpStatus() == 0) throw;
                    }
                };
                for (const QString& session : c.value().Sessions)
                    each([&] {
                        QString count;
                        KsefReadSessionStatuses(session, kind, count);
                    });
                for (int index : c.value().Singles)
                    each([&] {
                        QString status;
                        if (kind == 'F')
                            KsefCheckFvStatus(index, status);
                        else
                            KsefCheckFvkStatus(index, status);
                    });
            });
            if (!endRefused.isEmpty()) note(endRefused);
        } catch (const EKsefError& e) {
            note(e.Message());
        }
    }
    return failed;
}
