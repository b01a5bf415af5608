#include "printouts/PismaDane.h"

#include "core/Columns.h"
#include "core/DedicatedSession.h"
#include "core/Query.h"
#include "core/TextVariables.h"
#include "platform/Rtf.h"

#include <QDir>
#include <QFile>

namespace {
const QString kPismoTemplateKind = QStringLiteral("P");
} // namespace

QStringList LetterTemplateNames()
{
    return GlobalSession()->GetQueryValuesAsList(
        QStringLiteral("select SZ_NAZWA from Szablony where SZ_RODZAJ=:p1 order by SZ_NAZWA"),
        {kPismoTemplateKind});
}

void RecreateLetterTemp(TDedicatedSession* s)
{
    s->ExecQuery(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS Temp"));
    s->ExecQuery(QStringLiteral(
        "CREATE TEMPORARY TABLE IF NOT EXISTS `Temp` (`T_INDEX` INT NOT NULL AUTO_INCREMENT ,`T_INDEXUSER` "
        "INT "
        "NOT NULL,`T_TRESC` LONGTEXT, `T_TYTUL` VARCHAR(60), `T_PDF` VARCHAR(100), PRIMARY KEY (T_INDEX) , "
        "INDEX (T_INDEXUSER)) ENGINE = InnoDB COLLATE utf8_polish_ci"));
    s->ExecQuery(QStringLiteral("TRUNCATE Temp"));
}

void DropLetterTemp(TDedicatedSession* s)
{
    try {
        s->ExecQuery(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS Temp"));
    } catch (...) {
    }
}

int BuildLetters(TDedicatedSession* s, const QString& templateName, const QString& userWhere,
                 const QString& orderBy, const std::function<void(int done, int total)>& progress)
{
    auto t = s->OpenQuery(
        QStringLiteral("select SZ_TRESC, SZ_TEMAT from Szablony where SZ_NAZWA=:p1 and SZ_RODZAJ=:p2"),
        {templateName, kPismoTemplateKind});
    const QString body = t->IsEmpty() ? QString() : t->FieldByName(col::SZ_TRESC)->AsString();
    const QString title = t->IsEmpty() ? QString() : t->FieldByName(col::SZ_TEMAT)->AsString();
    const bool rtf = LooksLikeRtf(body);
    const int total = s->GetQueryValueAsInteger(QStringLiteral("select count(*) from Userdb ") + userWhere);
    if (progress) progress(0, total);

    TTransactionGuard guard(s);
    auto users =
        s->OpenQuery(QStringLiteral("select U_INDEX, U_NRKLIENTA from vUserdb") + userWhere + orderBy);
    int written = 0;
    for (users->First(); !users->Eof(); users->Next()) {
        const TField* index = users->FieldByName(col::U_INDEX);
        if (index->AsString().isEmpty()) continue;
        const int user = index->AsInteger();
        const QString text = rtf ? ExpandTextVariablesRtf(QStringLiteral("User"), user, body)
                                 : ExpandTextVariables(QStringLiteral("User"), user, body);
        s->ExecQuery(
            QStringLiteral("insert into Temp set T_TRESC=:p1, T_TYTUL=:p2, T_INDEXUSER=:p3, T_PDF=:p4"),
            {text, title, user, QStringLiteral("Pismo_") + users->FieldByName(col::U_NRKLIENTA)->AsString()});
        ++written;
        if (progress) progress(written, total);
    }
    guard.commit();
    return written;
}

int DeleteOldLetterPdfs(const QString& folder)
{
    const QDir dir(folder);
    int removed = 0;
    for (const QString& name : dir.entryList({QStringLiteral("Pismo_*.pdf")}, QDir::Files))
        if (QFile::remove(dir.filePath(name))) ++removed;
    return removed;
}
