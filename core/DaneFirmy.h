#pragma once
// The company's identity as every tax file and printout reads it: one reading
// of the settings (scope 0, the company made current), one list of what a
// tax document cannot go without.
#include <QString>
#include <QStringList>

// The instruction an empty "Nazwa firmy (linia 2)" shows: a hint, never a name.
inline const QString kCompanyNameHint = QStringLiteral("Proszę wpisać swoją nazwę firmy");

struct TCompanyIdentity
{
    QString Nip; // as stored; read by ReadTaxId (older rows kept blanks, dashes, "PL")
    QString Name1, Name2;
    QString Street, House, Flat, PostCode, Town;

    // Both lines joined, trimmed.
    QString Name() const;
    // The NIP's digits as ReadTaxId reads them.
    QString NipDigits() const;
};

// A name line with the instruction read as empty (a value older first starts stored).
QString CompanyNameLine(const QString& stored);
TCompanyIdentity ReadCompanyIdentity();

enum class TCompanyPart
{
    Nip = 1,
    Name = 2,
    Address = 4,
    All = 7
};
// What is missing or wrong, each named as the settings name it ("NIP („1234567890”
// ma błędną cyfrę kontrolną)", "Nazwa firmy", "Ulica / Nr domu"...); empty when the
// parts asked for are there.
QStringList CompanyIdentityFaults(const TCompanyIdentity& company, int parts = int(TCompanyPart::All));
// The instruction stored as a value goes, in the settings and the companies' rows.
void ClearStoredCompanyNameHint();
