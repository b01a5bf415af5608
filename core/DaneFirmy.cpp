#include "core/DaneFirmy.h"

#include "core/Columns.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje.h"
#include "core/Session.h"
#include "core/TaxIdText.h"

QString TCompanyIdentity::Name() const
{
    return (Name1.trimmed() + QLatin1Char(' ') + Name2.trimmed()).trimmed();
}

QString TCompanyIdentity::NipDigits() const
{
    const TTaxId id = ReadTaxId(Nip);
    return id.kind == TTaxId::Nip ? id.number : DigitsOnly(Nip);
}

QString CompanyNameLine(const QString& stored)
{
    return stored.trimmed() == kCompanyNameHint ? QString() : stored;
}

TCompanyIdentity ReadCompanyIdentity()
{
    auto ini = [](const char* key) { return ReadIniString(0, QLatin1String(key), QString()); };
    TCompanyIdentity c;
    c.Nip = ini("U_NIP");
    c.Name1 = CompanyNameLine(ini("U_Nazwa1"));
    c.Name2 = CompanyNameLine(ini("U_Nazwa2"));
    c.Street = ini("U_Ulica");
    c.House = ini("U_NrDomu");
    c.Flat = ini("U_NrLokalu");
    c.PostCode = ini("U_KodPocztowy");
    c.Town = ini("U_Miejscowosc");
    return c;
}

QStringList CompanyIdentityFaults(const TCompanyIdentity& c, int parts)
{
    QStringList faults;
    if (parts & int(TCompanyPart::Nip)) {
        // Read as every editor reads it: "NIP 526-104-08-28" is the company's NIP.
        const TTaxId id = ReadTaxId(c.Nip);
        if (c.Nip.trimmed().isEmpty())
            faults << QStringLiteral("NIP");
        else if (!id.Ok())
            faults << QStringLiteral("NIP (%1)").arg(id.Reason);
        else if (id.kind != TTaxId::Nip)
            faults << QStringLiteral("NIP („%1” nie jest polskim numerem NIP)").arg(c.Nip.trimmed());
    }
    if ((parts & int(TCompanyPart::Name)) && c.Name().isEmpty()) faults << QStringLiteral("Nazwa firmy");
    if (parts & int(TCompanyPart::Address)) {
        if ((c.Street + c.House).trimmed().isEmpty()) faults << QStringLiteral("Ulica / Nr domu");
        if (c.PostCode.trimmed().isEmpty()) faults << QStringLiteral("Kod pocztowy");
        if (c.Town.trimmed().isEmpty()) faults << QStringLiteral("Miejscowość");
    }
    return faults;
}

void ClearStoredCompanyNameHint()
{
    // The upgrade is no operator's edit: it writes past the rights check.
    TDbIni global(QStringLiteral("app"), 0);
    for (const char* key : {"U_Nazwa1", "U_Nazwa2"})
        if (global.ReadString(QStringLiteral("Var"), QLatin1String(key), QString()).trimmed() ==
            kCompanyNameHint)
            global.WriteString(QStringLiteral("Var"), QLatin1String(key), QString());
    for (const TDbColumn& c : {col::P_NAZWA1, col::P_NAZWA2})
        GlobalSession()->ExecQuery(
            QStringLiteral("update Podmioty set %1='' where trim(%1)=:p1").arg(c.Text()), {kCompanyNameHint});
}
