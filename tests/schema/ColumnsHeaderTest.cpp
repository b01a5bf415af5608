// core/Columns.h is written from the tables a first start creates: the test
// compares the checked-in header with what the schema holds now and, with
// ORLIX_WRITE_COLUMNS=1 (scripts/columns.sh), writes it.
#include "tests/schema/SchemaFixture.h"

#include "core/Columns.h"
#include "core/DocumentKinds.h"
#include "core/Session.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

namespace {

struct TTableColumns
{
    QString Table;
    QStringList Names;
};

// Names a C++ identifier can't take as it stands.
bool IsIdentifier(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    static const QSet<QString> keywords = {"and",     "or",       "not",   "int",   "char",
                                           "default", "delete",   "new",   "class", "union",
                                           "typedef", "register", "switch"};
    return re.match(name).hasMatch() && !keywords.contains(name);
}

// The suffixes that every table of a family has after its prefix.
QStringList SharedSuffixes(const QMap<QString, QStringList>& byTable,
                           const std::vector<std::pair<QString, QString>>& tablesAndPrefixes)
{
    QStringList shared;
    bool first = true;
    for (const auto& [table, prefix] : tablesAndPrefixes) {
        QStringList suffixes;
        for (const QString& name : byTable.value(table))
            if (name.startsWith(prefix)) suffixes << name.mid(prefix.size());
        if (first)
            shared = suffixes;
        else
            shared.erase(std::remove_if(shared.begin(), shared.end(),
                                        [&](const QString& s) { return !suffixes.contains(s); }),
                         shared.end());
        first = false;
    }
    std::sort(shared.begin(), shared.end());
    return shared;
}

QString HeaderText(const std::vector<TTableColumns>& tables)
{
    QString out;
    out += QStringLiteral("#pragma once\n"
                          "// Generated from the tables a first start creates: one object per column,\n"
                          "// named as the schema names it. Do not edit; after a schema change run\n"
                          "// scripts/columns.sh.\n"
                          "#include \"core/Column.h\"\n"
                          "\n"
                          "// clang-format off\n"
                          "namespace col {\n");
    // A name several tables share is declared once, with the first table.
    QSet<QString> declared;
    QMap<QString, QStringList> byTable;
    for (const TTableColumns& t : tables) {
        byTable.insert(t.Table, t.Names);
        QString block;
        for (const QString& name : t.Names) {
            if (declared.contains(name) || !IsIdentifier(name)) continue;
            declared.insert(name);
            block += QStringLiteral("inline constexpr TDbColumn %1{u\"%1\", \"%2\"};\n").arg(name, t.Table);
        }
        if (!block.isEmpty()) out += QStringLiteral("// %1\n").arg(t.Table) + block;
    }
    out += QStringLiteral("} // namespace col\n");

    // The families of documents share their columns after the prefix; a
    // suffix one table of the family lacks gets no constant.
    struct TFamily
    {
        const char* Namespace;
        const char* Type;
        const char* Comment;
        std::vector<std::pair<QString, QString>> Tables;
    };
    std::vector<TFamily> families = {
        {"doccol", "TDocColumn", "every sales document table has: TDocumentKind::Col", {}},
        {"doclinecol",
         "TDocLineColumn",
         "every sales document's lines table has: TDocumentKind::LineCol",
         {}},
        {"invcol",
         "TInvoiceColumn",
         "both documents that go to KSeF have: TDocumentKind::Col, Fa3::TDocRow",
         {}},
        {"invlinecol", "TInvoiceLineColumn", "the lines of both documents that go to KSeF have", {}},
        {"ksefcol", "TKsefColumn", "both KSeF row tables have: TKsefTables::Col", {}}};
    for (const TDocumentKind& k : kDocumentKinds) {
        if (!k.SalesDocument) continue;
        families[0].Tables.emplace_back(QString::fromLatin1(k.Table), QString::fromLatin1(k.Prefix));
        families[1].Tables.emplace_back(QString::fromLatin1(k.LinesTable),
                                        QString::fromLatin1(k.LinesPrefix));
        if (!k.GoesToKsef()) continue;
        families[2].Tables.emplace_back(QString::fromLatin1(k.Table), QString::fromLatin1(k.Prefix));
        families[3].Tables.emplace_back(QString::fromLatin1(k.LinesTable),
                                        QString::fromLatin1(k.LinesPrefix));
        families[4].Tables.emplace_back(QString::fromLatin1(k.KsefTable), QString::fromLatin1(k.KsefPrefix));
    }
    for (const TFamily& f : families) {
        out += QStringLiteral("\n// The columns %1.\nnamespace %2 {\n")
                   .arg(QLatin1String(f.Comment), QLatin1String(f.Namespace));
        for (const QString& s : SharedSuffixes(byTable, f.Tables))
            if (IsIdentifier(s))
                out += QStringLiteral("inline constexpr %1 %2{u\"%2\"};\n").arg(QLatin1String(f.Type), s);
        out += QStringLiteral("} // namespace %1\n").arg(QLatin1String(f.Namespace));
    }
    out += QStringLiteral("// clang-format on\n");
    return out;
}

} // namespace

TEST_F(SchemaTest, ColumnsHeaderMatchesTheSchema)
{
    FirstStart();
    ASSERT_FALSE(HasFatalFailure());
    const QStringList rows = S()->GetQueryValuesAsList(
        QStringLiteral("select concat(c.TABLE_NAME, ' ', COLUMN_NAME) from information_schema.COLUMNS c "
                       "join information_schema.TABLES t on t.TABLE_SCHEMA=c.TABLE_SCHEMA and "
                       "t.TABLE_NAME=c.TABLE_NAME where c.TABLE_SCHEMA=database() and "
                       "t.TABLE_TYPE='BASE TABLE' order by c.TABLE_NAME, ORDINAL_POSITION"),
        {});
    std::vector<TTableColumns> tables;
    for (const QString& row : rows) {
        const QString table = row.section(QLatin1Char(' '), 0, 0);
        if (tables.empty() || tables.back().Table != table) tables.push_back({table, {}});
        tables.back().Names << row.section(QLatin1Char(' '), 1);
    }
    ASSERT_FALSE(tables.empty());
    const QString expected = HeaderText(tables);

    const QString path = QStringLiteral(ORLIX_SOURCE_DIR "/core/Columns.h");
    if (qEnvironmentVariable("ORLIX_WRITE_COLUMNS") == QLatin1String("1")) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        f.write(expected.toUtf8());
        return;
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    const QStringList have = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    const QStringList want = expected.split(QLatin1Char('\n'));
    QStringList missing, extra;
    const QSet<QString> haveSet(have.begin(), have.end()), wantSet(want.begin(), want.end());
    for (const QString& l : want)
        if (!l.isEmpty() && !haveSet.contains(l)) missing << l;
    for (const QString& l : have)
        if (!l.isEmpty() && !wantSet.contains(l)) extra << l;
    EXPECT_TRUE(have == want) << "core/Columns.h is stale; regenerate it with scripts/columns.sh\n"
                              << "missing:\n  " << missing.join(QStringLiteral("\n  ")).toStdString()
                              << "\nnot in the schema:\n  "
                              << extra.join(QStringLiteral("\n  ")).toStdString();
}

// The header is what the program compiles against: a column object carries
// its name and table, and the document family's suffixes land on each kind.
TEST(ColumnsHeader, ObjectsCarryTheirNameAndTable)
{
    EXPECT_EQ(QString(col::U_NRKLIENTA), QStringLiteral("U_NRKLIENTA"));
    EXPECT_STREQ(col::U_NRKLIENTA.Table, "Userdb");
    EXPECT_EQ(DocumentKind('K').Col(doccol::FORMAPLATNOSCI), QStringLiteral("FVK_FORMAPLATNOSCI"));
    EXPECT_EQ(DocumentKind('P').LineCol(doclinecol::NAZWAUSLUGI), QStringLiteral("PZP_NAZWAUSLUGI"));
}
