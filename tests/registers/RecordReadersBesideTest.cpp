// Register and list files as other programs write them, beside the damage the
// record readers refuse: lines ending with a separator, code page 1250, a last
// record without its line break. Each reads as written.
#include "core/Funkcje.h"
#include "core/Query.h"
#include "core/RecordFile.h"
#include "core/Session.h"
#include "registers/ImportPaPliki.h"
#include "registers/TerytImport.h"
#include "registers/TerytKonwersja.h"
#include "tests/registers/TerytFixture.h"
#include "tests/registers/TerytRegisterFixture.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

QByteArray registerCsv(const QString& kind)
{
    const QString stem = kind == QLatin1String("WMRODZ") ? kind + QStringLiteral("_2026-01-01")
                                                         : kind + QStringLiteral("_Urzedowy_2026-01-01");
    QByteArray csv =
        ZipEntryText(QStringLiteral(ORLIX_SOURCE_DIR "/tests/data/teryt/") + stem + QStringLiteral(".zip"),
                     stem + QStringLiteral(".csv"))
            .toUtf8();
    // The locality without a name is the conversion route's; the import refuses it.
    return csv.replace("14;12;05;2;01;1;;0678999;0678999;2026-01-01\r\n", "");
}

QString contents(TDedicatedSession* s)
{
    QString out;
    for (const char* q : {"select group_concat(concat_ws('|', sym, nazwa) order by sym) from simc",
                          "select group_concat(concat_ws('|', sym_ul, nazwa) order by sym_ul) from ulic",
                          "select group_concat(concat_ws('|', woj, pow, gmi, nazwa) order by woj, pow, gmi) "
                          "from terc"})
        out += s->GetQueryValueAsString(QString::fromLatin1(q)) + QLatin1Char('\n');
    return out;
}

class RegisterFilesBeside : public TerytRegisterTest
{
protected:
    // All four registers from the fixtures, `kind` replaced by `text`.
    void load(const QString& kind, const QByteArray& text)
    {
        QTemporaryDir dir;
        for (const QString& k : kTerytKinds)
            WriteTerytFile(dir.filePath(k + QStringLiteral(".csv")), k == kind ? text : registerCsv(k));
        ImportTerytCsv(dir.path(), {});
    }
};

TEST_F(RegisterFilesBeside, SeparatorAtLineEndsCodePage1250AndNoLastBreakReadAsWritten)
{
    load(QString(), {});
    const QString asPublished = contents(S());
    ASSERT_TRUE(asPublished.contains(QStringLiteral("Wieś"))) << asPublished.toStdString();

    const auto trailing = [](QByteArray t) { return t.replace("\r\n", ";\r\n"); };
    const struct
    {
        const char* how;
        const char* kind;
        QByteArray text;
    } files[] = {
        {"ULIC, every line ending with ';'", "ULIC", trailing(registerCsv(QStringLiteral("ULIC")))},
        {"TERC, every line ending with ';'", "TERC", trailing(registerCsv(QStringLiteral("TERC")))},
        {"SIMC in code page 1250", "SIMC", Utf8ToCp1250(registerCsv(QStringLiteral("SIMC")))},
        {"ULIC in code page 1250", "ULIC", Utf8ToCp1250(registerCsv(QStringLiteral("ULIC")))},
        {"ULIC without the last line break", "ULIC", registerCsv(QStringLiteral("ULIC")).chopped(2)},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.how);
        ASSERT_NE(f.text, registerCsv(QString::fromLatin1(f.kind)));
        try {
            load(QString::fromLatin1(f.kind), f.text);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        EXPECT_EQ(contents(S()).toStdString(), asPublished.toStdString());
    }
}

// A last line written without its break: whole, it reads; short of its
// fields or cut inside its last, it is a cut file; wrong elsewhere, it is
// refused for that fault, not as cut. Whole means its last field shows its
// end: a date, a closing quote or a separator after it; a free number or
// text there ("500" may be "50" cut) is refused as a possibly cut file.
TEST(RecordFileLastLine, WithoutItsBreakReadsWholeOrIsRefusedForWhatItLacks)
{
    const TRecordLayout dated{
        QStringLiteral("x.csv"), ';', 3, 1, {{1, TRecordRule::Code, "A"}, {3, TRecordRule::Date, "D"}}};
    const TRecordLayout numbered{
        QStringLiteral("x.csv"), ';', 3, 1, {{1, TRecordRule::Code, "A"}, {3, TRecordRule::Number, "N"}}};
    const TRecordLayout free{QStringLiteral("x.csv"), ';', 3, 1, {{1, TRecordRule::Code, "A"}}};
    const struct
    {
        const char* rule;
        const TRecordLayout& layout;
        const char* text;
        const char* said;   // empty: read, two records
        const char* unsaid; // not in what is said
    } cases[] = {
        {"a date ends it", dated, "A;B;D\n1;x;2026-02-28\n2;y;2026-03-01", "", ""},
        {"a trailing separator ends it", dated, "A;B;D\r\n1;x;2026-02-28\r\n2;y;2026-03-01;", "", ""},
        {"a separator after a number ends it", numbered, "A;B;N\n1;x;500\n2;y;500;", "", ""},
        {"a closing quote ends a number", numbered, "A;B;N\n1;x;500\n2;y;\"500\"", "", ""},
        {"a closing quote ends a text", free, "A;B;C\n1;x;tekst\n2;y;\"Warszawa\"", "", ""},
        {"short of its fields", dated, "A;B;D\n1;x;2026-02-28\n2;y", "kończy się w środku wiersza 3", ""},
        {"cut inside its date", dated, "A;B;D\n1;x;2026-02-28\n2;y;2026-03-0",
         "kończy się w środku wiersza 3", ""},
        {"cut inside a quote", dated, "A;B;D\n1;x;2026-02-28\n2;\"y", "kończy się w środku wiersza 3", ""},
        {"wrong before its last field", dated, "A;B;D\n1;x;2026-02-28\n2a;y;2026-03-01",
         "wiersz 3, pole 1 (A)", "kończy się"},
        {"a free number may be cut", numbered, "A;B;N\n1;x;500\n2;y;50",
         "wiersz 3, pole 3 (N): „50” kończy plik bez znaku końca wiersza", ""},
        {"a free text may be cut", free, "A;B;C\n1;x;Warszawa\n2;y;Warsz", "plik urwany w wierszu 3", ""},
        {"an empty last field may have lost its text", free, "A;B;C\n1;x;Warszawa\n2;y;",
         "plik urwany w wierszu 3", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        if (!*c.said) {
            EXPECT_EQ(CheckRecordFile(c.text, c.layout), 2);
            continue;
        }
        try {
            CheckRecordFile(c.text, c.layout);
            ADD_FAILURE() << c.text;
        } catch (const ERecordRefused& e) {
            const QString said = QString::fromUtf8(e.what());
            EXPECT_TRUE(said.contains(QString::fromUtf8(c.said))) << e.what();
            if (*c.unsaid) {
                EXPECT_FALSE(said.contains(QString::fromUtf8(c.unsaid))) << e.what();
            }
            EXPECT_TRUE(said.contains(QStringLiteral("nic nie zostało zmienione"))) << e.what();
            EXPECT_EQ(e.Line, 3) << e.what();
        }
    }
}

QByteArray listFile(const char* name)
{
    QFile f(QStringLiteral(ORLIX_SOURCE_DIR "/tests/data/pa-import/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ListFilesBeside : public TerytRegisterTest
{
protected:
    QString points()
    {
        return S()
            ->GetQueryValuesAsList(QStringLiteral("select concat_ws('|', PA_IDZASIEGU, PA_SZEROKOSC_GEO, "
                                                  "PA_DLUGOSC_GEO) from PaDodaneFiberhost order by 1"))
            .join(QLatin1Char(','));
    }
    void load(const QByteArray& text)
    {
        StageBsaList(S(), TBsaList::FiberhostPopc1, text, 1, 7);
        SaveBsaList(S(), TBsaList::FiberhostPopc1);
        DropBsaStaging(S());
    }
};

// A list whose last point ends in a free number ("19,3542") saved without
// its last line break cannot show that point whole: refused naming its line,
// as is one cut inside that point, and the points stay. With a separator
// after the number the point shows its end and reads.
TEST_F(ListFilesBeside, LastPointWithoutItsBreakIsRefusedUnlessItShowsItsEnd)
{
    const QByteArray good = listFile("fiberhost_popc1.csv");
    load(good);
    const QString all = points();
    ASSERT_TRUE(all.contains(QStringLiteral("19.3542"))) << all.toStdString();
    const qsizetype lastLine = good.count('\n');
    const struct
    {
        const char* rule;
        QByteArray text;
        const char* said;
    } refused[] = {
        {"without its break", good.chopped(2), "plik urwany w wierszu"},
        {"cut inside its last number", good.chopped(3), "plik urwany w wierszu"},
        {"cut inside the point", good.left(good.lastIndexOf(";500;")), "kończy się w środku wiersza"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.rule);
        try {
            load(c.text);
            ADD_FAILURE() << "a list that may be cut read";
        } catch (const EPaImportRefused& e) {
            const QString said = QString::fromUtf8(e.what());
            EXPECT_TRUE(said.contains(QString::fromUtf8(c.said))) << e.what();
            EXPECT_TRUE(said.contains(QStringLiteral("wiersz %1").arg(lastLine))) << e.what();
        }
        DropBsaStaging(S());
        EXPECT_EQ(points(), all);
    }
    S()->ExecQuery(QStringLiteral("delete from PaDodaneFiberhost"));
    load(good.chopped(2) + ';');
    EXPECT_EQ(points(), all);
}

} // namespace
