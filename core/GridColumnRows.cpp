#include "core/GridColumnRows.h"

#include "core/Columns.h"

namespace {

constexpr bool kShown = true, kHidden = false;
constexpr TGridFormat kPlain = TGridFormat::Plain, kMoney = TGridFormat::Money;
constexpr Qt::Alignment kNatural = {}, kLeft = Qt::AlignLeft | Qt::AlignVCenter, kCenter = Qt::AlignCenter;

QString GridAlias(const char* name)
{
    return QString::fromLatin1(name);
}

} // namespace

TGridColumn MakeGridColumn(const QString& field, const char* title, int width, bool visible,
                           Qt::Alignment alignment, TGridFormat format, const char* longTitle)
{
    return {field, QString::fromUtf8(title), QString::fromUtf8(longTitle), width, visible, alignment, format};
}

const std::vector<TGridColumn>& UserGridRows()
{
    // The order, the titles and the long titles are what stored layouts and
    // masks were written against.
    static const std::vector<TGridColumn> rows{
        MakeGridColumn(col::U_NRKLIENTA, "Nr kl.", 62, kShown, kLeft),
        MakeGridColumn(GridAlias("vU_NazwiskoImie"), "Nazwisko / Nazwa firmy", 210, kShown),
        MakeGridColumn(GridAlias("vU_ADR_UlicaNr"), "Ulica", 170, kShown),
        MakeGridColumn(col::U_ADR_MIEJSCOWOSC, "Miejscowość", 120, kShown),
        MakeGridColumn(col::U_TEL1, "Telefon 1", 95, kShown),
        MakeGridColumn(col::U_GrNazwaAll, "Grupa", 90, kShown),
        MakeGridColumn(col::U_KWOTAABONAMENTU, "Abonament", 72, kShown, kNatural, kMoney),
        MakeGridColumn(col::U_SALDO, "Saldo", 72, kShown, kNatural, kMoney),
        MakeGridColumn(col::U_SALDOZALEGLE, "Saldo Z", 68, kShown, kNatural, kMoney),
        MakeGridColumn(col::U_MAXZALEGLOSC, "Z(dni)", 46, kShown, kNatural, kPlain,
                       "Z (najstarsza zaległośc - dni)"),
        MakeGridColumn(GridAlias("vU_Powiadamiaj"), "P", 24, kHidden, kCenter, kPlain, "P (powiadomienia)"),
        MakeGridColumn(GridAlias("vU_Blokuj"), "B", 24, kHidden, kCenter, kPlain, "B (blokady)"),
        MakeGridColumn(col::U_TERMINARZDATA, "Terminarz", 78, kShown),
        MakeGridColumn(GridAlias("vU_DownUpAll"), "Down / Up", 110, kShown),
        MakeGridColumn(col::U_DATAKONCAUMOWY, "Koniec umowy", 84, kHidden),
        MakeGridColumn(GridAlias("vU_AutomatyczneFaktury"), "FV", 30, kHidden, kCenter, kPlain,
                       "FV (rodzaj generowanego dokumetu)"),
        MakeGridColumn(col::U_DATAWYKLUCZENIAZBLOKAD, "Wykl z blokad", 84, kHidden),
        MakeGridColumn(col::U_NRRACHUNKU1, "Nr rachunku", 190, kHidden),
        MakeGridColumn(col::U_NOTATKA, "Notatka", 150, kHidden),
        MakeGridColumn(col::U_NOTATKA2, "Notatka 2", 150, kHidden),
        MakeGridColumn(col::U_SALDOZALEGLEWSP, "Wsp.zal.", 58, kHidden, kNatural, kPlain,
                       "Wsp.zal. (współczynnik zaległości)"),
        MakeGridColumn(GridAlias("vU_JestEmail"), "email", 40, kHidden, kCenter),
        MakeGridColumn(GridAlias("vU_KorespondencjaSeryjna"), "KS", 30, kHidden, kCenter, kPlain,
                       "KS (korespondencja seryjna)"),
        MakeGridColumn(col::vU_DataOstatniejWplaty, "Ostatnia wpłata", 96, kHidden),
        MakeGridColumn(col::U_NIP, "NIP", 90, kHidden)};
    return rows;
}

const std::vector<TGridColumn>& InfraGridRows()
{
    static const std::vector<TGridColumn> rows{
        MakeGridColumn(col::INF_IP, "IP", 100, kShown, kLeft),
        MakeGridColumn(GridAlias("INF_IluUserow"), "Użyt.", 40, kShown),
        MakeGridColumn(col::INF_NAZWA, "Nazwa", 160, kShown),
        MakeGridColumn(col::PI_STATUS, "Status", 50, kShown, kCenter),
        MakeGridColumn(col::PI_CZAS, "Ping", 45, kShown),
        MakeGridColumn(col::INF_MAC, "MAC", 135, kShown),
        MakeGridColumn(GridAlias("INF_TypUrzadzenia"), "Typ", 110, kShown),
        MakeGridColumn(col::INF_FUNKCJA, "Funkcja", 110, kShown),
        MakeGridColumn(GridAlias("INF_MiejscePodlaczeniaTxt"), "Miejsce podłączenia", 140, kShown),
        MakeGridColumn(GridAlias("INF_GrNazwaAll"), "Grupa", 120, kShown),
        MakeGridColumn(GridAlias("INF_Wezel"), "Punkt elastycz.", 100, kShown),
        MakeGridColumn(col::INF_PUBIP, "Publiczne IP", 100, kShown),
        MakeGridColumn(col::INF_TERMINARZDATA, "Terminarz", 80, kShown)};
    return rows;
}

QString GridDefaultMask(const std::vector<TGridColumn>& rows)
{
    QString mask;
    mask.reserve(qsizetype(rows.size()));
    for (const TGridColumn& c : rows)
        mask += QLatin1Char(c.Visible ? '1' : '0');
    return mask;
}
