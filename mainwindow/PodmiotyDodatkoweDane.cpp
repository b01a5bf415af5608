#include "mainwindow/PodmiotyDodatkoweDane.h"

#include "core/Columns.h"
#include "core/DedicatedSession.h"
#include "core/RachunkiBankowe.h"
#include "core/Session.h"
#include "core/TaxIdText.h"

const std::vector<TPodmiotPole>& PodmiotyDodatkowePola()
{
    static const char* const sub = "Subkonta dla płatności masowych";
    static const char* const shortName = "Skrócona nazwa firmy (używana na drukach przelewów)";
    static const std::vector<TPodmiotPole> pola{
        {col::P_NAZWA1, "Nazwa firmy (linia 1)", 255, ""},
        {col::P_NAZWA2, "Nazwa firmy (linia 2)", 255, ""},
        {col::P_ULICA, "Ulica", 100, ""},
        {col::P_NRDOMU, "Nr domu", 50, ""},
        {col::P_NRLOKALU, "Nr lokalu", 50, ""},
        {col::P_KODPOCZTOWY, "Kod pocztowy", 6, ""},
        {col::P_MIEJSCOWOSC, "Miejscowość", 100, ""},
        {col::P_POCZTA, "Poczta", 100, ""},
        {col::P_NIP, "NIP", 50, ""},
        {col::P_REGON, "REGON", 50, ""},
        {col::P_KODUS, "Kod US", 50, ""},
        {col::P_TELEFONEMAIL, "Telefon, adres email", 255, ""},
        {col::P_WWW, "Firmowa strona www", 255, ""},
        {col::P_IBOKWWW, "Strona www vOVE", 255, ""},
        {col::P_WOJEWODZTWO, "Województwo", 50, ""},
        {col::P_POWIAT, "Powiat", 50, ""},
        {col::P_GMINA, "Gmina", 50, ""},
        {col::P_EMAILJPK, "email dla JPK", 50, ""},
        {col::P_BANK, "Nazwa banku", 150, ""},
        {col::P_NRKONTA, "Nr konta bankowego firmy", 50, ""},
        {col::P_BANKSUBKONTA, "Nazwa banku dla subkont (jeśli inna)", 150, sub},
        {col::P_SUBNUMERBANKU, "Numer rozliczeniowy banku (8 cyfr)", 50, sub},
        {col::P_SUBNUMERKLIENTA, "Numer identyfikujący klienta w banku (4 cyfry)", 50, sub},
        {col::P_SUBPREFIX, "Prefix (nadaje bank lub klient) (0-8 cyfr)", 50, sub},
        {col::P_NAZWASKR1, "Linia 1", 50, shortName},
        {col::P_NAZWASKR2, "Linia 2", 50, shortName},
        {col::P_SKROT, "Skrót identyfikujący podmiot", 3, ""},
        {col::P_DRUKUJZWOLNIENIEVAT,
         "Drukuj informację o zwolnieniu z VAT na podstawie art. 113 ust. 1 ustawy o VAT", 0, ""},
        {col::P_LIMITKWOTY, "Limit kwoty kontraktów", 0, ""},
    };
    return pola;
}

QStringList Wojewodztwa()
{
    return {QString(),
            QStringLiteral("dolnośląskie"),
            QStringLiteral("kujawsko-pomorskie"),
            QStringLiteral("lubelskie"),
            QStringLiteral("lubuskie"),
            QStringLiteral("łódzkie"),
            QStringLiteral("małopolskie"),
            QStringLiteral("mazowieckie"),
            QStringLiteral("opolskie"),
            QStringLiteral("podkarpackie"),
            QStringLiteral("podlaskie"),
            QStringLiteral("pomorskie"),
            QStringLiteral("śląskie"),
            QStringLiteral("świętokrzyskie"),
            QStringLiteral("warmińsko-mazurskie"),
            QStringLiteral("wielkopolskie"),
            QStringLiteral("zachodniopomorskie")};
}

TPodmiotOdwolania PodmiotOdwolania(int podmiotIndex)
{
    TDedicatedSession* s = GlobalSession();
    const auto count = [&](const std::initializer_list<std::pair<const char*, TDbColumn>>& tables) {
        int n = 0;
        for (const auto& [table, column] : tables)
            n += s->GetQueryValueAsInteger(QStringLiteral("select count(*) from %1 where %2=:p1")
                                               .arg(QLatin1String(table), column.Text()),
                                           {podmiotIndex});
        return n;
    };
    TPodmiotOdwolania r;
    r.Dokumenty = count({{"Fv", col::FV_PODMIOT},
                         {"Fvk", col::FVK_PODMIOT},
                         {"Pz", col::PZ_PODMIOT},
                         {"FvKsefPobrane", col::FV_PODMIOT}});
    r.Wplaty = count(
        {{"Oplaty", col::O_PODMIOT}, {"OplatyVove", col::O_PODMIOT}, {"PlatnosciMasowe", col::PM_PODMIOT}});
    r.Umowy = count({{"Umowy", col::UM_PODMIOT}});
    r.Uzytkownicy = count({{"Userdb", col::U_PODMIOT}});
    return r;
}

QString PodmiotUsuniecieOdmowa(const TPodmiotOdwolania& refs)
{
    if (refs.Razem() == 0) return QString();
    // Their printouts and tax files take the seller from this row.
    return QStringLiteral(
               "Nie można usunąć podmiotu, do którego odwołuje się %1 zapisów w bazie (dokumenty: %2, "
               "wpłaty: %3, umowy: %4, użytkownicy: %5).")
        .arg(refs.Razem())
        .arg(refs.Dokumenty)
        .arg(refs.Wplaty)
        .arg(refs.Umowy)
        .arg(refs.Uzytkownicy);
}

TPodmiotIdentyfikatory PodmiotIdentyfikatory(const QString& nip, const QString& account)
{
    TPodmiotIdentyfikatory r;
    const TTaxId id = ReadTaxId(nip);
    if (!id.Ok())
        r.Odmowy << QStringLiteral("NIP: ") + id.Reason;
    else if (id.kind != TTaxId::Nip && !nip.trimmed().isEmpty())
        r.Odmowy << QStringLiteral("NIP: „%1” nie jest polskim numerem NIP").arg(nip.trimmed());
    else
        r.Nip = id.Written();
    const TAccountText a = ReadAccountNumber(account);
    if (!a.Ok())
        r.Odmowy << QStringLiteral("Nr konta bankowego firmy: ") + a.Reason;
    else
        r.Konto = a.Text;
    return r;
}
