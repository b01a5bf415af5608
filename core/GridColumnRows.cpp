#include "core/GridColumnRows.h"

#include "core/Columns.h"

namespace {

constexpr bool kShown = true, kHidden = false;
constexpr TGridFormat kPlain = TGridFormat::Plain, kMoney = TGridFormat::Money;
constexpr Qt::Alignment kNatural = {}, kLeft = Qt::AlignLeft | Qt::AlignVCenter, kCenter = Qt::AlignCenter;

TGridColumn GridRow(const QString& field, const char* title, int width, bool visible,
                    Qt::Alignment alignment = {}, TGridFormat format = TGridFormat::Plain,
                    const char* longTitle = "")
{
    return {field, QString::fromUtf8(title), QString::fromUtf8(longTitle), width, visible, alignment, format};
}

QString GridAlias(const char* name)
{
    return QString::fromLatin1(name);
}

} // namespace

const std::vector<TGridColumn>& UserGridRows()
{
    // The order, the titles and the long titles are what stored layouts and
    // masks were written against.
    static const std::vector<TGridColumn> rows{
        GridRow(col::U_NRKLIENTA, "Nr kl.", 62, kShown, kLeft),
        GridRow(GridAlias("vU_NazwiskoImie"), "Nazwisko / Nazwa firmy", 210, kShown),
        GridRow(GridAlias("vU_ADR_UlicaNr"), "Ulica", 170, kShown),
        GridRow(col::U_ADR_MIEJSCOWOSC, "Miejscowość", 120, kShown),
        GridRow(col::U_TEL1, "Telefon 1", 95, kShown),
        GridRow(col::U_GrNazwaAll, "Grupa", 90, kShown),
        GridRow(col::U_KWOTAABONAMENTU, "Abonament", 72, kShown, kNatural, kMoney),
        GridRow(col::U_SALDO, "Saldo", 72, kShown, kNatural, kMoney),
        GridRow(col::U_SALDOZALEGLE, "Saldo Z", 68, kShown, kNatural, kMoney),
        GridRow(col::U_MAXZALEGLOSC, "Z(dni)", 46, kShown, kNatural, kPlain,
                "Z (najstarsza zaległośc - dni)"),
        GridRow(GridAlias("vU_Powiadamiaj"), "P", 24, kHidden, kCenter, kPlain, "P (powiadomienia)"),
        GridRow(GridAlias("vU_Blokuj"), "B", 24, kHidden, kCenter, kPlain, "B (blokady)"),
        GridRow(col::U_TERMINARZDATA, "Terminarz", 78, kShown),
        GridRow(GridAlias("vU_DownUpAll"), "Down / Up", 110, kShown),
        GridRow(col::U_DATAKONCAUMOWY, "Koniec umowy", 84, kHidden),
        GridRow(GridAlias("vU_AutomatyczneFaktury"), "FV", 30, kHidden, kCenter, kPlain,
                "FV (rodzaj generowanego dokumetu)"),
        GridRow(col::U_DATAWYKLUCZENIAZBLOKAD, "Wykl z blokad", 84, kHidden),
        GridRow(col::U_NRRACHUNKU1, "Nr rachunku", 190, kHidden),
        GridRow(col::U_NOTATKA, "Notatka", 150, kHidden),
        GridRow(col::U_NOTATKA2, "Notatka 2", 150, kHidden),
        GridRow(col::U_SALDOZALEGLEWSP, "Wsp.zal.", 58, kHidden, kNatural, kPlain,
                "Wsp.zal. (współczynnik zaległości)"),
        GridRow(GridAlias("vU_JestEmail"), "email", 40, kHidden, kCenter),
        GridRow(GridAlias("vU_KorespondencjaSeryjna"), "KS", 30, kHidden, kCenter, kPlain,
                "KS (korespondencja seryjna)"),
        GridRow(col::vU_DataOstatniejWplaty, "Ostatnia wpłata", 96, kHidden),
        GridRow(col::U_NIP, "NIP", 90, kHidden)};
    return rows;
}

const std::vector<TGridColumn>& InfraGridRows()
{
    static const std::vector<TGridColumn> rows{
        GridRow(col::INF_IP, "IP", 100, kShown, kLeft),
        GridRow(GridAlias("INF_IluUserow"), "Użyt.", 40, kShown),
        GridRow(col::INF_NAZWA, "Nazwa", 160, kShown),
        GridRow(col::PI_STATUS, "Status", 50, kShown, kCenter),
        GridRow(col::PI_CZAS, "Ping", 45, kShown),
        GridRow(col::INF_MAC, "MAC", 135, kShown),
        GridRow(GridAlias("INF_TypUrzadzenia"), "Typ", 110, kShown),
        GridRow(col::INF_FUNKCJA, "Funkcja", 110, kShown),
        GridRow(GridAlias("INF_MiejscePodlaczeniaTxt"), "Miejsce podłączenia", 140, kShown),
        GridRow(GridAlias("INF_GrNazwaAll"), "Grupa", 120, kShown),
        GridRow(GridAlias("INF_Wezel"), "Punkt elastycz.", 100, kShown),
        GridRow(col::INF_PUBIP, "Publiczne IP", 100, kShown),
        GridRow(col::INF_TERMINARZDATA, "Terminarz", 80, kShown)};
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
