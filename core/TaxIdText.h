#pragma once
// A tax identifier as typed or imported (a buyer's, a company's): the one
// reading every editor checks and every tax file, printout and accounting
// export writes.
//
// Accepted, after any label words ("NIP", "nr", "numer", "VAT", "VAT UE",
// "VATID", "USt-IdNr.", "UID", "TIN", "ID"), which name the id and are no part of it:
//   nothing, "-", "brak" (any text without a digit)   no identifier
//   [PL] 10 digits with blanks or dashes              a Polish NIP (check digit)
//   EU code + the member state's VAT number           a VAT number of the EU, as
//     (blanks, dashes, dots between)                  VIES checks it (EL, XI)
//   other country code + a digit-bearing number       a foreign tax number; letters
//                                                     right after the code only where
//                                                     the country's numbers start so
//                                                     ("CHE-123.456.789")
// Everything else is refused with the reason: a word whose first letters form
// a country code ("PESEL", "REGON", "KRS") is no country.
#include <QString>
#include <optional>

struct TTaxId
{
    enum Kind
    {
        Nip,
        VatUe,
        ForeignId,
        NoId
    };
    Kind kind = NoId;
    QString code;    // KodUE (VatUe) or the country code (ForeignId)
    QString number;  // NIP digits, the VAT number after its code, or the foreign number
    QString country; // country of the party's address ("GR" for the VAT code "EL")
    QString Reason;  // Polish, empty when read

    bool Ok() const { return Reason.isEmpty(); }
    // As every writer and the subscriber's row keep it: NIP digits,
    // "DE123456789", the foreign number with its country code ("UA1234567890",
    // "CHE-123.456.789"); empty for none. It reads again as the same id.
    QString Written() const;
};

TTaxId ReadTaxId(const QString& text);

// "NIP nabywcy „526-104-08-29” ma błędną cyfrę kontrolną" for a refused text,
// empty when the text reads.
QString TaxIdFault(const QString& field, const QString& text);
// Empty, or a Polish NIP ReadTaxId reads: the company's own id.
bool IsCompanyNipText(const QString& text);
// The company's own id as stored: the NIP's digits as ReadTaxId writes them
// ("NIP 526-104-08-28" is 5261040828), "" for an empty text; nullopt for a
// text that is no Polish NIP.
std::optional<QString> CompanyNipWritten(const QString& text);
