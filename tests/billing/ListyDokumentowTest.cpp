// The filters the three document lists share, written once against the
// kind's row: each kind's conditions come out as its list wrote them, in the
// same order and with the same bound values.
#include "billing/ListyDokumentow.h"
#include "core/DocumentKinds.h"

#include <gtest/gtest.h>

namespace {

QString argsText(const TListCondition& c)
{
    QStringList out;
    for (const TArg& a : c.Args())
        out << a.textValue();
    return out.join(QLatin1Char('|'));
}

TEST(ListyDokumentowTest, EveryFilterOfEachKindNamesTheKindsColumns)
{
    struct Case
    {
        char kind;
        bool offline; // the demand list has no "OFFLINE" box
        const char* sql;
        const char* args;
    };
    const Case cases[] = {
        {'F', true,
         " AND ( if((datediff(CURDATE() , FV_DATAPLATNOSCI) > 0) and (FV_KWOTADOROZLICZENIA > 0), "
         "datediff(CURDATE() , FV_DATAPLATNOSCI), NULL) ) \r\n AND FV_DATAWYSTAWIENIA >= :p1 AND "
         "FV_DATAWYSTAWIENIA <= :p2 AND (FV_INDEXUSER in (3,4)) \r\n AND FV_FORMAPLATNOSCI LIKE :p3 AND "
         "FV_KSEF_STATUS LIKE :p4",
         "2025-01-01|2025-03-31|%got_w%|OFFLINE"},
        {'K', true,
         " AND ( if((datediff(CURDATE() , FVK_DATAPLATNOSCI) > 0) and (FVK_KWOTADOROZLICZENIA > 0), "
         "datediff(CURDATE() , FVK_DATAPLATNOSCI), NULL) ) \r\n AND FVK_DATAWYSTAWIENIA >= :p1 AND "
         "FVK_DATAWYSTAWIENIA <= :p2 AND (FVK_INDEXUSER in (3,4)) \r\n AND FVK_FORMAPLATNOSCI LIKE :p3 AND "
         "FVK_KSEF_STATUS LIKE :p4",
         "2025-01-01|2025-03-31|%got_w%|OFFLINE"},
        {'P', false,
         " AND ( if((datediff(CURDATE() , PZ_DATAPLATNOSCI) > 0) and (PZ_KWOTADOROZLICZENIA > 0), "
         "datediff(CURDATE() , PZ_DATAPLATNOSCI), NULL) ) \r\n AND PZ_DATAWYSTAWIENIA >= :p1 AND "
         "PZ_DATAWYSTAWIENIA <= :p2 AND (PZ_INDEXUSER in (3,4)) \r\n AND PZ_FORMAPLATNOSCI LIKE :p3",
         "2025-01-01|2025-03-31|%got_w%"},
    };
    TDocumentListFilter all;
    all.overdue = true;
    all.from = QDate(2025, 1, 1);
    all.to = QDate(2025, 3, 31);
    all.mainUsers = QStringLiteral(" in (3,4) ");
    all.cashOnly = true;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.kind);
        all.offline = k.offline;
        TListCondition c;
        AddDocumentListFilters(c, DocumentKind(k.kind), all);
        EXPECT_EQ(c.Text(), TListCondition().Text() + QString::fromLatin1(k.sql));
        EXPECT_EQ(argsText(c), QString::fromLatin1(k.args));
    }
}

TEST(ListyDokumentowTest, UntickedFiltersAddNothing)
{
    for (const TDocumentKind& k : kDocumentKinds) {
        TListCondition c;
        AddDocumentListFilters(c, k, TDocumentListFilter{});
        EXPECT_EQ(c.Text(), TListCondition().Text()) << k.Letter;
        EXPECT_TRUE(c.Args().empty()) << k.Letter;
    }
}

TEST(ListyDokumentowTest, ConfigReadsTheKindsViewKeyAndNumberOrder)
{
    const TListConfig c = DocumentListConfig(DocumentKind('K'), {"NUMERTXT", "NIP"});
    EXPECT_EQ(c.View, QStringLiteral("vFvkLista"));
    EXPECT_EQ(c.KeyField, QStringLiteral("FVK_INDEX"));
    EXPECT_EQ(c.SearchColumns, (QStringList{QStringLiteral("FVK_NUMERTXT"), QStringLiteral("FVK_NIP")}));
    EXPECT_EQ(c.TieBreak, QStringLiteral("FVK_User"));
    EXPECT_EQ(c.NumberField, QStringLiteral("FVK_NUMERTXT"));
    EXPECT_EQ(c.NumberKeys[0], QStringLiteral("FVK_Year"));
    EXPECT_EQ(c.NumberKeys[1], QStringLiteral("FVK_Month"));
    EXPECT_EQ(c.NumberKeys[2], QStringLiteral("FVK_NUMER"));
}

} // namespace
