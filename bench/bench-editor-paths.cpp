// Generated tax ids, account numbers and customer numbers typed into the
// subscriber editor as an operator types them: key by key into the field,
// Tab out of it (the field's exit rule runs), "Zapisz" pressed, the questions
// answered yes, the stored row read back. A text the field's one reader reads
// must be stored whole as the reader writes it; a text it refuses (or whose
// reading the column cannot hold, or a customer number another subscriber
// has) must leave nothing stored, the editor open, its message naming the
// field and the focus on it. Each window takes first some refused texts, one
// save each, then one read text per field in one save; a new subscriber's
// window and an existing one's take turns.
//   bench-editor-paths [--seed S] [--texts N] [--seconds S] [--refusals N]
//                      [--path new|existing|both] [--subscribers N] [--database NAME]
//                      [--regenerate] [--socket PATH]
// Default: seed 1, 1,000,000 texts, no time limit (with one, no text is taken
// after it and the count typed is printed), 20 refused texts a window, both
// paths; a progress line to stderr every 10,000 texts.
// Works on a small generated database of the test server (ORLIX_TEST_SOCKET
// or --socket); the rows the editor added are deleted, the existing
// subscriber's fields are emptied again after each window. Prints the texts
// per path and field, the faults (each with its text, field, path, expected
// and got, at most 50) and the rate.
#include "bench/common/BenchSupport.h"
#include "billing/SaldoBazy.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "mainwindow/forms/UserDodaj.h"
#include "tests/support/IdentifierRounds.h"
#include "tests/support/WindowKeys.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <deque>
#include <exception>
#include <functional>

namespace {

using typed::TIdField;
using typed::TIdItem;

// The editor's identifier fields with the captions its messages name them by.
struct TEditorField
{
    const char* Column;
    TIdField Kind;
    const char* Caption;
};
const TEditorField kFields[] = {
    {"U_NIP", TIdField::TaxId, "NIP"},
    {"U_NIP2", TIdField::TaxId, "NIP odbiorcy (adres do korespondencji)"},
    {"U_NRRACHUNKU1", TIdField::Account, "Rachunek podstawowy"},
    {"U_NRRACHUNKU2", TIdField::Account, "Rachunek dodatkowy"},
    {"U_NRKLIENTA", TIdField::Customer, "Nr klienta"},
};
constexpr int kFieldCount = int(std::size(kFields));
const QString kTaken = QStringLiteral("Klient o tym numerze jest już w bazie");

enum TPath
{
    PathNew,
    PathExisting
};
const char* pathName(int p)
{
    return p == PathNew ? "new" : "existing";
}

// A text bound for one field, and what the window must do with it.
struct TTyped
{
    TIdItem Item;
    int Field = 0;
    bool Stored = false;   // else refused
    QString Refusal;       // the message's start, when refused
    QString RefusalReason; // what the message must also say, when refused
    bool Longer = false;   // read, but longer than the column
};

struct TTally
{
    qint64 texts = 0, stored = 0, refused = 0, faults = 0;
    qint64 longer = 0, taken = 0; // refused though read: longer than the column, a number held
};

// Runs on every showing of the window, after the showing is done.
class TShowings : public QObject
{
public:
    std::function<void()> OnShow;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Show && OnShow) QTimer::singleShot(0, this, OnShow);
        return false;
    }
};

class TEditorPath
{
public:
    TEditorPath(TDedicatedSession* s, int refusalsPerWindow, int paths)
        : m_s(s), m_refusalsPerWindow(refusalsPerWindow), m_paths(paths)
    {
        const QString length = QStringLiteral(
            "select CHARACTER_MAXIMUM_LENGTH from information_schema.COLUMNS where TABLE_SCHEMA=database() "
            "and TABLE_NAME='Userdb' and COLUMN_NAME=:p1");
        for (int i = 0; i < kFieldCount; ++i)
            m_width[i] = s->GetQueryValueAsInteger(length, {QString::fromLatin1(kFields[i].Column)});
        m_top = s->GetQueryValueAsInteger(QStringLiteral("select coalesce(max(U_INDEX), 0) from Userdb"));
        m_existing = s->GetQueryValueAsInteger(QStringLiteral("select min(U_INDEX) from Userdb"));
        m_existingNumber = s->GetQueryValueAsString(
            QStringLiteral("select U_NRKLIENTA from Userdb where U_INDEX=:p1"), {m_existing});
        form()->installEventFilter(&m_showings);
        m_showings.OnShow = [this] { shown(); };
        TMD::SetTestHook([](const TMD::Shown&) { return mrYes; });
    }
    ~TEditorPath()
    {
        form()->removeEventFilter(&m_showings);
        TMD::ClearTestHook();
    }

    void Add(const TIdItem& it)
    {
        TTyped t;
        t.Item = it;
        if (it.Field == TIdField::Customer)
            t.Field = 4;
        else
            t.Field = (it.Field == TIdField::TaxId ? 0 : 2) + int(m_alternate[int(it.Field)]++ % 2);
        const TEditorField& f = kFields[t.Field];
        const QString caption = QString::fromUtf8(f.Caption);
        t.Stored = it.Read;
        if (!it.Read) {
            t.RefusalReason = it.Reason;
            t.Refusal = f.Kind == TIdField::Customer
                            ? (it.Text.trimmed().isEmpty() ? QStringLiteral("Proszę wpisać numer klienta")
                                                           : it.Reason)
                            : caption + QStringLiteral(": ");
        } else if (f.Kind == TIdField::TaxId && it.Expected.size() > m_width[t.Field]) {
            // A reading the column cannot hold is refused by the field, not cut off.
            t.Stored = false;
            t.Longer = true;
            t.Refusal = caption + QStringLiteral(": „");
            t.RefusalReason = QStringLiteral("zapisany jako „%1”").arg(it.Expected);
        }
        if (t.Stored)
            m_read[t.Field].push_back(t);
        else
            m_refused.push_back(t);
        while (qsizetype(m_refused.size()) >= m_refusalsPerWindow || fullest() >= m_refusalsPerWindow)
            window();
    }
    void Finish()
    {
        while (!m_refused.empty() || fullest() > 0)
            window();
    }
    const TTally& Tally(int path, int field) const { return m_tally[path][field]; }
    qint64 Windows() const { return m_windows; }
    qint64 Saves() const { return m_saves; }
    void PrintFaults() const
    {
        for (const QString& f : m_faults)
            std::printf("  %s\n", f.toUtf8().constData());
    }

private:
    static TFormUserDodaj* form() { return FormUserDodaj(); }
    static QLineEdit* edit(int field) { return form()->Edit(QString::fromLatin1(kFields[field].Column)); }
    qsizetype fullest() const
    {
        qsizetype most = 0;
        for (const auto& q : m_read)
            most = std::max<qsizetype>(most, qsizetype(q.size()));
        return most;
    }
    void fault(const TTyped& t, const QString& expected, const QString& got)
    {
        ++m_tally[m_path][t.Field].faults;
        if (m_faults.size() < 50)
            m_faults << QStringLiteral("\"%1\" %2 editor %3: expected %4, got %5")
                            .arg(t.Item.Text, QString::fromLatin1(kFields[t.Field].Column),
                                 QString::fromLatin1(pathName(m_path)), expected, got);
    }
    QStringList messagesSince(qsizetype from) const
    {
        QStringList out;
        for (qsizetype i = from; i < TMD::Recorded().size(); ++i)
            out << TMD::Recorded().at(i).text;
        return out;
    }
    // The identifier columns of the row the window works on, as stored; empty
    // when the new subscriber's window has stored no row.
    QStringList storedRow() const
    {
        const QString columns = QStringLiteral("U_NIP, U_NIP2, U_NRRACHUNKU1, U_NRRACHUNKU2, U_NRKLIENTA");
        auto q = m_path == PathNew
                     ? m_s->OpenQuery(QStringLiteral("select %1 from Userdb where U_INDEX>:p1").arg(columns),
                                      {m_top})
                     : m_s->OpenQuery(QStringLiteral("select %1 from Userdb where U_INDEX=:p1").arg(columns),
                                      {m_existing});
        QStringList row;
        q->First();
        if (q->Eof()) return row;
        for (int i = 0; i < kFieldCount; ++i)
            row << q->Fields(i)->AsString();
        q->Next();
        if (!q->Eof()) row << QStringLiteral("(more than one row)");
        return row;
    }
    QStringList untouchedRow() const
    {
        return m_path == PathNew ? QStringList()
                                 : QStringList{QString(), QString(), QString(), QString(), m_existingNumber};
    }
    void type(int field, const QString& text)
    {
        QLineEdit* e = edit(field);
        RetypeField(e, text);
        // Out of the field as the operator's Tab takes him: its exit rule runs.
        QTest::keyClick(e, Qt::Key_Tab);
        if (!m_tabChecked) {
            m_tabChecked = true;
            if (form()->focusWidget() == e)
                std::fprintf(stderr, "warning: Tab did not leave %s\n", kFields[field].Column);
        }
    }
    void save()
    {
        ++m_saves;
        QTest::mouseClick(form()->BitBtnZapisz, Qt::LeftButton);
    }

    // The window's first showing: the refused texts one save each, the field
    // given back its shown text after each; then the read texts in one save.
    void shown()
    {
        TFormUserDodaj* f = form();
        if (!f->isVisible()) return;
        if (m_showing++ > 0) {
            // Shown again after a save the window let through: a fault of the texts of that save.
            for (const TTyped& t : m_windowRead)
                fault(t, QStringLiteral("stored \"%1\"").arg(t.Item.Expected),
                      QStringLiteral("the editor shown again: ") +
                          messagesSince(m_readFrom).join(QLatin1Char('|')));
            m_windowRead.clear();
            f->reject();
            return;
        }
        const auto closeAfter = qScopeGuard([f] {
            if (f->isVisible()) QTimer::singleShot(0, f, [f] { f->reject(); });
        });
        QString shownText[kFieldCount];
        for (int i = 0; i < kFieldCount; ++i)
            shownText[i] = edit(i)->text();
        // A new subscriber is saved with a surname only.
        if (m_path == PathNew) {
            QLineEdit* surname = f->Edit(QStringLiteral("U_NAZWISKO"));
            RetypeField(surname, QStringLiteral("Zażółć"));
            QTest::keyClick(surname, Qt::Key_Tab);
        }
        for (size_t i = 0; i < m_windowRefused.size(); ++i) {
            const TTyped& t = m_windowRefused[i];
            TTally& n = m_tally[m_path][t.Field];
            ++n.texts;
            if (t.Longer) ++n.longer;
            type(t.Field, t.Item.Text);
            const qsizetype from = TMD::Recorded().size();
            save();
            const QStringList said = messagesSince(from);
            const QString first = said.value(0);
            const bool named = first.startsWith(t.Refusal) && first.contains(t.RefusalReason);
            const QStringList row = storedRow();
            if (!f->isVisible()) {
                fault(t, QStringLiteral("refused: ") + t.Refusal + t.RefusalReason,
                      QStringLiteral("the editor closed: ") + said.join(QLatin1Char('|')));
                for (size_t j = i + 1; j < m_windowRefused.size(); ++j) {
                    ++m_tally[m_path][m_windowRefused[j].Field].texts;
                    fault(m_windowRefused[j], QStringLiteral("typed"),
                          QStringLiteral("the editor closed before"));
                }
                for (const TTyped& r : m_windowRead)
                    fault(r, QStringLiteral("typed"), QStringLiteral("the editor closed before"));
                m_windowRead.clear();
                return;
            }
            if (!named || said.size() != 1)
                fault(t, QStringLiteral("refused: ") + t.Refusal + QStringLiteral("…") + t.RefusalReason,
                      said.isEmpty() ? QStringLiteral("no message") : said.join(QLatin1Char('|')));
            else if (f->focusWidget() != edit(t.Field))
                fault(t, QStringLiteral("the focus on the field"),
                      QStringLiteral("the focus on ") +
                          (f->focusWidget() ? f->focusWidget()->objectName() : QStringLiteral("nothing")));
            else if (row != untouchedRow())
                fault(t, QStringLiteral("nothing stored"),
                      QStringLiteral("stored ") + row.join(QLatin1Char('|')));
            else
                ++n.refused;
            type(t.Field, shownText[t.Field]);
        }
        if (m_windowRead.empty()) return; // cancelled: nothing stored
        for (const TTyped& t : m_windowRead)
            type(t.Field, t.Item.Text);
        m_readFrom = TMD::Recorded().size();
        save();
        if (f->isVisible()) {
            for (const TTyped& t : m_windowRead)
                fault(t, QStringLiteral("stored \"%1\"").arg(t.Item.Expected),
                      QStringLiteral("the editor still open: ") +
                          messagesSince(m_readFrom).join(QLatin1Char('|')));
            m_windowRead.clear();
        }
    }

    void window()
    {
        m_path = m_paths == 2 ? int(m_windows % 2) : m_paths;
        ++m_windows;
        m_windowRefused.clear();
        m_windowRead.clear();
        const int own = m_path == PathNew ? 0 : m_existing;
        while (!m_refused.empty() && qsizetype(m_windowRefused.size()) < m_refusalsPerWindow) {
            m_windowRefused.push_back(m_refused.front());
            m_refused.pop_front();
        }
        for (auto& q : m_read) {
            if (q.empty()) continue;
            TTyped t = q.front();
            q.pop_front();
            // A number another subscriber has is refused at "Zapisz", focus on the field.
            if (t.Field == 4 &&
                m_s->GetQueryValueAsInteger(
                    QStringLiteral("select count(*) from Userdb where U_NRKLIENTA=:p1 and U_INDEX<>:p2"),
                    {t.Item.Expected, own}) > 0) {
                t.Stored = false;
                t.Refusal = kTaken;
                ++m_tally[m_path][t.Field].taken;
                m_windowRefused.push_back(t);
            } else {
                m_windowRead.push_back(t);
            }
        }
        TMD::ClearRecorded();
        m_showing = 0;
        const std::vector<TTyped> read = m_windowRead;
        const bool saved = m_path == PathNew ? AddNewUser() : EditUser(m_existing);
        TSaldoBazy::WaitAll(60000);
        if (m_showing == 0) {
            for (const TTyped& t : m_windowRefused) {
                ++m_tally[m_path][t.Field].texts;
                fault(t, QStringLiteral("typed"), QStringLiteral("the editor not shown"));
            }
            for (const TTyped& t : m_windowRead)
                fault(t, QStringLiteral("typed"), QStringLiteral("the editor not shown"));
            m_windowRead.clear();
        }
        // Every read text of the save: in its column as the reader writes it.
        const QStringList row = storedRow();
        for (const TTyped& t : read) {
            TTally& n = m_tally[m_path][t.Field];
            ++n.texts;
            if (m_windowRead.empty()) continue; // told already
            if (!saved || row.size() != kFieldCount)
                fault(t, QStringLiteral("stored \"%1\"").arg(t.Item.Expected),
                      QStringLiteral("no row saved: ") + messagesSince(m_readFrom).join(QLatin1Char('|')) +
                          QLatin1Char(' ') + row.join(QLatin1Char('|')));
            else if (row[t.Field] != t.Item.Expected)
                fault(t, QStringLiteral("stored \"%1\"").arg(t.Item.Expected),
                      QStringLiteral("stored \"%1\"").arg(row[t.Field]));
            else
                ++n.stored;
        }
        // A window of refused texts alone is cancelled: it must not report a save.
        if (read.empty() && saved)
            for (const TTyped& t : m_windowRefused)
                fault(t, QStringLiteral("the editor cancelled"), QStringLiteral("saved"));
        m_s->ExecQuery(QStringLiteral("delete from Userdb where U_INDEX>:p1"), {m_top});
        m_s->ExecQuery(QStringLiteral("update Userdb set U_NIP='', U_NIP2='', U_NRRACHUNKU1='', "
                                      "U_NRRACHUNKU2='', U_NRKLIENTA=:p1 where U_INDEX=:p2"),
                       {m_existingNumber, m_existing});
    }

    TDedicatedSession* m_s;
    int m_refusalsPerWindow;
    int m_paths; // PathNew, PathExisting or 2 for both in turn
    int m_width[kFieldCount] = {};
    int m_top = 0, m_existing = 0;
    QString m_existingNumber;
    TShowings m_showings;
    qint64 m_alternate[3] = {};
    std::deque<TTyped> m_refused;
    std::deque<TTyped> m_read[kFieldCount];
    std::vector<TTyped> m_windowRefused, m_windowRead;
    int m_path = PathNew;
    int m_showing = 0;
    qsizetype m_readFrom = 0;
    bool m_tabChecked = false;
    qint64 m_windows = 0, m_saves = 0;
    TTally m_tally[2][kFieldCount];
    QStringList m_faults;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    quint32 seed = 1;
    qint64 wanted = 1000000;
    int refusals = 20;
    int paths = 2;
    qint64 seconds = 0;
    TGeneratedIspBench bench("editorpaths", 20, 0);
    const std::vector<TBenchOption> own = {
        {QStringLiteral("--seed"), [&](const QString& v) { seed = quint32(BenchWhole(v, UINT32_MAX)); },
         false, QStringLiteral("S"), QStringLiteral("the values' seed (%1)").arg(seed)},
        BenchNumber("--texts", wanted, "texts typed into the editor"),
        BenchNumber("--seconds", seconds, "no text taken after this many seconds (0: none)"),
        BenchNumber("--refusals", refusals, "refused texts typed into one window, a save each"),
        {QStringLiteral("--path"),
         [&](const QString& v) {
             paths = v == QLatin1String("new")        ? PathNew
                     : v == QLatin1String("existing") ? PathExisting
                     : v == QLatin1String("both")     ? 2
                                                      : -1;
         },
         false, QStringLiteral("new|existing|both"),
         QStringLiteral("a new subscriber's window, an existing one's, or both in turn (both)")}};
    if (!bench.Parse(app.arguments(), own,
                     [&] { return wanted > 0 && refusals > 0 && paths >= 0 && seconds >= 0; }))
        return 2;
    TDedicatedSession* s = nullptr;
    try {
        s = bench.Open();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    if (!s) return 1;
    typed::TIdentifierStream stream(seed);
    qint64 texts = 0;
    QElapsedTimer t;
    t.start();
    TEditorPath path(s, refusals, paths);
    try {
        for (; texts < wanted && (seconds == 0 || t.elapsed() < seconds * 1000); ++texts) {
            path.Add(stream.Next());
            if ((texts + 1) % 10000 == 0)
                std::fprintf(stderr, "%lld texts, %.0f s\n", texts + 1, t.elapsed() / 1000.0);
        }
        path.Finish();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    const double secs = t.elapsed() / 1000.0;
    qint64 faults = 0, counted = 0;
    std::printf("seed %u: %lld texts, %lld windows, %lld saves, %.1f s, %.0f texts/s\n", seed, texts,
                path.Windows(), path.Saves(), secs, secs > 0 ? texts / secs : 0.0);
    for (int p = 0; p < 2; ++p)
        for (int f = 0; f < kFieldCount; ++f) {
            const TTally& n = path.Tally(p, f);
            faults += n.faults;
            counted += n.texts;
            std::printf(
                "editor %-8s %-13s %8lld texts, %8lld stored, %8lld refused (%lld read but longer than "
                "the column, %lld numbers held), %lld faults\n",
                pathName(p), kFields[f].Column, n.texts, n.stored, n.refused, n.longer, n.taken, n.faults);
        }
    path.PrintFaults();
    if (counted != texts) {
        std::printf("%lld texts typed, %lld judged\n", texts, counted);
        return 1;
    }
    return faults == 0 ? 0 : 1;
}
