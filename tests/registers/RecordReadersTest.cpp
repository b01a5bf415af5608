// Every reader of record files from outside over the same damage: a file cut
// inside a record and at a record's end, a field missing, a required field
// empty, a letter in a code or a number. Each is refused naming its line and
// leaves the live table as it was; the good file reads.
#include "core/Query.h"
#include "core/RecordFile.h"
#include "core/Session.h"
#include "registers/ImportPaPliki.h"
#include "registers/TerytImport.h"
#include "tests/registers/TerytFixture.h"
#include "tests/registers/TerytRegisterFixture.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>

namespace {

QByteArray paFixture(const char* name)
{
    QFile f(QStringLiteral(ORLIX_SOURCE_DIR "/tests/data/pa-import/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray terytFixture(const QString& kind)
{
    const QString stem = kind == QLatin1String("WMRODZ") ? kind + QStringLiteral("_2026-01-01")
                                                         : kind + QStringLiteral("_Urzedowy_2026-01-01");
    QByteArray csv =
        ZipEntryText(QStringLiteral(ORLIX_SOURCE_DIR "/tests/data/teryt/") + stem + QStringLiteral(".zip"),
                     stem + QStringLiteral(".csv"))
            .toUtf8();
    // The fixture's locality without a name serves the conversion route.
    return csv.replace("14;12;05;2;01;1;;0678999;0678999;2026-01-01\r\n", "");
}

// The file's lines with their breaks, from 1.
QList<QByteArray> lines(const QByteArray& text)
{
    QList<QByteArray> out = text.split('\n');
    out.removeLast(); // after the last break
    return out;
}

QByteArray joined(const QList<QByteArray>& l)
{
    return l.join('\n') + '\n';
}

// Field n of line `line` replaced (or taken out with its separator when `drop`).
QByteArray withField(const QByteArray& text, int line, int field, const QByteArray& value, bool drop = false)
{
    QList<QByteArray> l = lines(text);
    QByteArray& target = l[line - 1];
    const bool cr = target.endsWith('\r');
    if (cr) target.chop(1);
    QList<QByteArray> f = target.split(';');
    if (drop)
        f.removeAt(field - 1);
    else
        f[field - 1] = value;
    target = f.join(';') + (cr ? "\r" : "");
    return joined(l);
}

struct TReader
{
    const char* Name;
    std::function<QByteArray()> Good;
    int Line;     // a record line to damage
    int Required; // a field that may not be empty
    int Numeric;  // a code or a number
    // The last field shows its end (a date): the last line reads without its break.
    bool EndShown;
    // Loads the text into the live table; throws when refused.
    std::function<void(TDedicatedSession*, const QByteArray&)> Load;
    // The live tables' contents in one text.
    const char* Tables;
};

void loadBsa(TDedicatedSession* s, TBsaList list, const QByteArray& text)
{
    try {
        StageBsaList(s, list, text, 1, 7);
        SaveBsaList(s, list);
    } catch (...) {
        DropBsaStaging(s);
        throw;
    }
    DropBsaStaging(s);
}

void loadTeryt(const QString& kind, const QByteArray& text)
{
    QTemporaryDir dir;
    for (const QString& k : kTerytKinds)
        WriteTerytFile(dir.filePath(k + QStringLiteral(".csv")), k == kind ? text : terytFixture(k));
    ImportTerytCsv(dir.path(), {});
}

std::function<void(TDedicatedSession*, const QByteArray&)> bsa(TBsaList list)
{
    return [list](TDedicatedSession* s, const QByteArray& text) { loadBsa(s, list, text); };
}

std::function<void(TDedicatedSession*, const QByteArray&)> teryt(const char* kind)
{
    return [kind](TDedicatedSession*, const QByteArray& text) { loadTeryt(QString::fromLatin1(kind), text); };
}

const TReader kReaders[] = {
    {"Fiberhost POPC1", [] { return paFixture("fiberhost_popc1.csv"); }, 3, 1, 15, false,
     bsa(TBsaList::FiberhostPopc1), "PaDodaneFiberhost"},
    {"Fiberhost POPC3", [] { return paFixture("fiberhost_popc3.csv"); }, 2, 1, 5, false,
     bsa(TBsaList::FiberhostPopc3), "PaDodaneFiberhost"},
    {"Nexera", [] { return paFixture("nexera.csv"); }, 3, 11, 16, false, bsa(TBsaList::Nexera),
     "PaDodaneNexera"},
    {"Tauron-BSA", [] { return paFixture("tauron_B.csv"); }, 3, 3, 9, false, bsa(TBsaList::TauronBsa),
     "PaDodaneTauron"},
    {"Tauron-KPO", [] { return paFixture("tauron_K.csv"); }, 2, 21, 16, false, bsa(TBsaList::TauronKpo),
     "PaDodaneTauron"},
    {"TERC", [] { return terytFixture(QStringLiteral("TERC")); }, 3, 5, 1, true, teryt("TERC"),
     "terc,simc,ulic,wmrodz"},
    {"SIMC", [] { return terytFixture(QStringLiteral("SIMC")); }, 3, 7, 8, true, teryt("SIMC"),
     "terc,simc,ulic,wmrodz"},
    {"ULIC", [] { return terytFixture(QStringLiteral("ULIC")); }, 3, 8, 6, true, teryt("ULIC"),
     "terc,simc,ulic,wmrodz"},
    {"WMRODZ", [] { return terytFixture(QStringLiteral("WMRODZ")); }, 2, 2, 1, true, teryt("WMRODZ"),
     "terc,simc,ulic,wmrodz"},
};

class RecordReaders : public TerytRegisterTest, public ::testing::WithParamInterface<TReader>
{
protected:
    QString tables()
    {
        QString out;
        for (const QString& t : QString::fromLatin1(GetParam().Tables).split(QLatin1Char(','))) {
            auto q = S()->OpenQuery(QStringLiteral("CHECKSUM TABLE ") + t);
            out += t + QLatin1Char('=') + q->Fields(1)->AsString() + QLatin1Char(' ');
        }
        return out;
    }
    // The tables' row counts (a list read again may number its rows anew).
    QString rows()
    {
        QString out;
        for (const QString& t : QString::fromLatin1(GetParam().Tables).split(QLatin1Char(',')))
            out += t + QLatin1Char('=') +
                   QString::number(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from ") + t)) +
                   QLatin1Char(' ');
        return out;
    }
};

TEST_P(RecordReaders, DamagedFilesAreRefusedByTheirLineAndChangeNothing)
{
    const TReader& r = GetParam();
    const QByteArray good = r.Good();
    ASSERT_FALSE(good.isEmpty());
    const qsizetype last = lines(good).size();
    const QString empty = tables();
    // The control: the good file reads and fills the table.
    r.Load(S(), good);
    const QString loaded = tables();
    EXPECT_NE(loaded, empty);

    const struct
    {
        const char* damage;
        QByteArray text;
        qsizetype line;
    } cases[] = {
        {"cut inside the last record", good.left(good.size() - lines(good).last().size() / 2), last},
        {"cut inside the last field, no line end", good.left(good.size() - (good.endsWith("\r\n") ? 3 : 2)),
         last},
        {"a field missing", withField(good, r.Line, r.Required, {}, true), r.Line},
        {"a required field empty", withField(good, r.Line, r.Required, {}), r.Line},
        {"a letter in a code or number", withField(good, r.Line, r.Numeric, "12a4"), r.Line},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damage);
        try {
            r.Load(S(), c.text);
            ADD_FAILURE() << "read without a word";
        } catch (const std::exception& e) {
            const QString said = QString::fromUtf8(e.what());
            EXPECT_TRUE(said.contains(QRegularExpression(QStringLiteral("wiersza? %1\\b").arg(c.line))))
                << e.what();
            EXPECT_TRUE(said.contains(QStringLiteral("nic nie zostało zmienione"))) << e.what();
        }
        EXPECT_EQ(tables(), loaded);
        EXPECT_FALSE(S()->InTransaction());
    }
    // A file whose last record is whole but written without its line break
    // (as many programs write files) reads as the good one when its last
    // field shows its end; otherwise that record may be cut and is refused.
    const QString counted = rows();
    const QByteArray unbroken = good.left(good.size() - (good.endsWith("\r\n") ? 2 : 1));
    if (r.EndShown) {
        r.Load(S(), unbroken);
        EXPECT_EQ(rows(), counted);
        return;
    }
    try {
        r.Load(S(), unbroken);
        ADD_FAILURE() << "a last record that may be cut read";
    } catch (const std::exception& e) {
        EXPECT_TRUE(
            QString::fromUtf8(e.what()).contains(QStringLiteral("plik urwany w wierszu %1").arg(last)))
            << e.what();
    }
    EXPECT_EQ(tables(), loaded);
}

INSTANTIATE_TEST_SUITE_P(EveryReader, RecordReaders, ::testing::ValuesIn(kReaders), [](const auto& info) {
    QString n = QString::fromLatin1(info.param.Name);
    n.remove(QLatin1Char(' ')).remove(QLatin1Char('-'));
    return n.toStdString();
});

// The frame itself, on what files from outside bring with them.
TEST(RecordFile, MarksBreaksQuotesAndTrailingBlanksReadAsWritten)
{
    TRecordLayout l{
        QStringLiteral("x.csv"), ';', 3, 1, {{1, TRecordRule::Code, "A"}, {3, TRecordRule::Date, "D"}}};
    TRecordFile f("\xEF\xBB\xBF"
                  "A;B;D\r\n"
                  "1;\"Stara; \"\"Wieś\"\"\";2026-02-28\r\n"
                  "\r\n"
                  "2;x;2026-01-01;\r\n"
                  "   ",
                  l);
    ASSERT_TRUE(f.Next());
    EXPECT_EQ(f.Text(2), QStringLiteral("Stara; \"Wieś\""));
    ASSERT_TRUE(f.Next());
    EXPECT_EQ(f.Line(), 4);
    EXPECT_EQ(f.Text(3), QStringLiteral("2026-01-01"));
    EXPECT_FALSE(f.Next());

    const struct
    {
        const char* text;
        const char* said;
    } refused[] = {
        {"A;B;D\n1;x;2026-02-30\n", "wiersz 2, pole 3 (D): dzień 30 nie istnieje: luty 2026 ma 28 dni"},
        {"A;B;D\n1;\"x;2026-02-03\n", "wiersz 2, pole 2: cudzysłów"},
        {"A;B;D\n1;x;2026-02-03;extra\n", "wiersz 2, pole 4"},
        {"A;B;D\n1;x;2026-02-03\n2;y", "kończy się w środku wiersza 3"},
    };
    for (const auto& c : refused) {
        try {
            CheckRecordFile(c.text, l);
            ADD_FAILURE() << c.text;
        } catch (const ERecordRefused& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromUtf8(c.said))) << e.what();
        }
    }
}

} // namespace

namespace {

// Files as other programs write them, beside the damage above: a register
// with a quoted name holding the separator, a UTF-8 mark, CR LF and a
// trailing empty line reads as written; a list with a field more than its
// layout is refused naming the field, the table left as it was.
class RecordFilesFromOutside : public TerytRegisterTest
{
};

TEST_F(RecordFilesFromOutside, QuotedSeparatorsMarksAndTrailingLinesReadAsWrittenAnExtraFieldRefused)
{
    QByteArray simc = terytFixture(QStringLiteral("SIMC"));
    simc.replace("Stara Wieś O'Hara", "\"Stara; \"\"Wieś\"\" O'Hara\"");
    simc = "\xEF\xBB\xBF" + simc + "\r\n";
    loadTeryt(QStringLiteral("SIMC"), simc);
    EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral("select nazwa from simc where sym='0678130'")),
              QStringLiteral("Stara; \"Wieś\" O'Hara"));
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from simc")), 4);

    loadBsa(S(), TBsaList::FiberhostPopc1, paFixture("fiberhost_popc1.csv"));
    const QString before =
        S()->GetQueryValuesAsList(QStringLiteral("select PA_IDZASIEGU from PaDodaneFiberhost "
                                                 "order by PA_INDEX"))
            .join(QLatin1Char(','));
    QByteArray extra = paFixture("fiberhost_popc1.csv");
    extra.replace("FH1-2;;;;;1002011;;0976712;;20001;2,4;;;500;52,2311;19,3542",
                  "FH1-2;;;;;1002011;;0976712;;20001;2,4;;;500;52,2311;19,3542;nowe");
    try {
        loadBsa(S(), TBsaList::FiberhostPopc1, extra);
        ADD_FAILURE() << "read with a field more";
    } catch (const EPaImportRefused& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("wiersz 3, pole 17"))) << e.what();
    }
    EXPECT_EQ(S()->GetQueryValuesAsList(QStringLiteral("select PA_IDZASIEGU from PaDodaneFiberhost order by "
                                                       "PA_INDEX"))
                  .join(QLatin1Char(',')),
              before);
}

} // namespace
