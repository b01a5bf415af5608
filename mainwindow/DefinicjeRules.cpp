/*
 * Holds rules for the definitions. One part deletes the rows with blank names from fourteen tables
 * and keeps going past a failure. Another checks whether a user group or an infrastructure group
 * is still referenced. The rest keeps the fixed list of template kinds and the bandwidth choices,
 * and stores or clears a template's additional RTF text within kAdditionalRtfLimit.
 */
#include "mainwindow/DefinicjeRules.h"

#include "core/Columns.h"
#include "core/DedicatedSession.h"

#include <exception>

// Builds one delete per table. Trim(name)='' matches empty names and names made only of spaces; a
// NULL name is not matched, because the comparison then gives NULL.
QStringList NamelessRowDeletions()
{
    struct Named
    {
        const char* table;
        TDbColumn name;
    };
    const Named tables[] = {{"Szablony", col::SZ_NAZWA},
                            {"Uslugi", col::USL_NAZWAUSLUGI},
                            {"Grupy", col::GR_NAZWA},
                            {"GrupyInf", col::GRI_NAZWA},
                            {"TypLacza", col::TL_NAZWA},
                            {"TypUrzadzenia", col::TU_NAZWA},
                            {"RodzajUrzadzenia", col::RU_NAZWA},
                            {"Taryfy", col::TAR_NAZWA},
                            {"FormyPlatnosci", col::FP_NAZWA},
                            {"ListaSieci", col::SIEC_NAZWA},
                            {"Autoryzacja", col::AUT_NAZWA},
                            {"Profil", col::PROFIL_NAZWA},
                            {"Interface", col::INTERFACE_NAZWA},
                            {"Wan", col::WAN_NAZWA}};
    QStringList out;
    for (const auto& t : tables)
        out << QStringLiteral("delete from %1 where Trim(%2)=''").arg(QLatin1String(t.table), t.name.Text());
    return out;
}

// Every statement runs even when an earlier one fails; the first failure is rethrown at the end
// and any later ones are dropped.
void DeleteNamelessRows()
{
    std::exception_ptr first;
    for (const QString& sql : NamelessRowDeletions()) {
        try {
            GlobalSession()->ExecQuery(sql);
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    if (first) std::rethrow_exception(first);
}

namespace {

// Builds "where 1=2 or U_GRUPA1=:p1 … or U_GRUPA10=:p10" with the same index bound ten times, so a
// match in any of the ten group columns counts. 1=2 only gives the chain of ors a start, and limit
// 1 stops at the first hit.
bool GroupInUse(const QString& table, const QString& prefix, int index)
{
    QString sql = QStringLiteral("select (1) from %1 where 1=2 ").arg(table);
    TArgs args;
    for (int n = 1; n <= 10; ++n) {
        args.push_back(index);
        sql += QStringLiteral(" or %1%2=:p%3").arg(prefix).arg(n).arg(n);
    }
    return !GlobalSession()->IsQueryEmpty(sql + QStringLiteral(" limit 1"), args);
}

} // namespace

bool UserGroupInUse(int grIndex)
{
    return GroupInUse(QStringLiteral("Userdb"), QStringLiteral("U_GRUPA"), grIndex);
}

bool InfraGroupInUse(int griIndex)
{
    return GroupInUse(QStringLiteral("Infrastruktura"), QStringLiteral("INF_GRUPA"), griIndex);
}

const std::vector<TTemplateKind>& TemplateKinds()
{
    // Built once, on the first call, and returned by reference; the order here is the order of the
    // indices that TemplateKindIndex returns.
    static const std::vector<TTemplateKind> kinds = [] {
        const QString tytul = QStringLiteral("Tytuł:");
        return std::vector<TTemplateKind>{
            {QLatin1Char('S'), QStringLiteral("Wiadomości SMS (S)"), false, {}, {}, QStringLiteral("User")},
            {QLatin1Char('E'), QStringLiteral("Wiadomości email (E)"), false, QStringLiteral("Temat:"),
             QStringLiteral("Zmienne: <#Y> - rok; <#M> - miesiąc cyfrą; <#m> - miesiąc słownie; <#D> - dzień "
                            "z bieżącej daty"),
             QStringLiteral("User")},
            {QLatin1Char('U'),
             QStringLiteral("Umowa, aneks, PZO (U)"),
             true,
             tytul,
             {},
             QStringLiteral("Umowa")},
            {QLatin1Char('W'),
             QStringLiteral("Wezwanie do zapł. (W)"),
             true,
             tytul,
             {},
             QStringLiteral("User")},
            {QLatin1Char('P'),
             QStringLiteral("Pismo do użytkow. (P)"),
             true,
             tytul,
             {},
             QStringLiteral("Umowa")},
            {QLatin1Char('M'),
             QStringLiteral("Skrypty MikroTik (M)"),
             false,
             {},
             {},
             QStringLiteral("Skrypty")},
            {QLatin1Char('N'),
             QStringLiteral("Skrypty urzadz. użytkow. (N)"),
             false,
             {},
             {},
             QStringLiteral("Skrypty")},
        };
    }();
    return kinds;
}

// Returns the position of the kind with that letter. Text that is not exactly one character, or a
// letter not in the list, gives 0, the SMS kind, so -1 is never returned.
int TemplateKindIndex(const QString& letter)
{
    const auto& kinds = TemplateKinds();
    for (size_t i = 0; i < kinds.size(); ++i)
        if (letter.size() == 1 && kinds[i].Letter == letter.at(0)) return int(i);
    return 0;
}

QStringList BandwidthPickList()
{
    return {QStringLiteral("512k"), QStringLiteral("1M"), QStringLiteral("2M"), QStringLiteral("3M"),
            QStringLiteral("4M"),   QStringLiteral("5M"), QStringLiteral("9M"), QStringLiteral("10M"),
            QStringLiteral("12M"),  QStringLiteral("15M")};
}

QString AdditionalRtfTooLongMessage()
{
    // The limit shown comes from the same constant that StoreAdditionalRtf checks.
    return QStringLiteral("Plik jest za duży: dodatkowy plik szablonu może mieć najwyżej %1 znaków. Plik nie "
                          "został dodany.")
        .arg(kAdditionalRtfLimit);
}

// A file longer than kAdditionalRtfLimit bytes is refused and nothing is stored. Otherwise the
// bytes are read as Latin-1, one character each, so the stored text has exactly the length that
// was checked.
bool StoreAdditionalRtf(int szIndex, const QByteArray& fileText)
{
    // RTF is 7-bit text: one byte is one character.
    if (fileText.size() > kAdditionalRtfLimit) return false;
    GlobalSession()->ExecQuery(QStringLiteral("update Szablony set SZ_TRESC2=:p1 where SZ_INDEX=:p2"),
                               {QString::fromLatin1(fileText), szIndex});
    return true;
}

void RemoveAdditionalRtf(int szIndex)
{
    // Clears the additional text to an empty string rather than NULL.
    GlobalSession()->ExecQuery(QStringLiteral("update Szablony set SZ_TRESC2='' where SZ_INDEX=:p1"),
                               {szIndex});
}
