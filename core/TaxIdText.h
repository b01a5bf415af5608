#pragma once
// A tax identifier as typed or imported (a buyer's, a company's): the one
// reading every editor checks and every tax file, printout and accounting
// export writes.
//
// Accepted:
//   nothing, "-", "brak" (any text without a digit)   no identifier
//   [NIP[:]] [PL] 10 digits with blanks or dashes      a Polish NIP (check digit)
//   EU code + letters and digits (blanks, dashes, dots) a VAT number of the EU
//   country code + letters and digits                 a foreign tax number; letters
//                                                     right after the code belong
//                                                     to the number ("CHE-123.456.789")
// Everything else is refused with the reason.
#include <QString>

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
    // As an accounting export writes it: NIP digits, "DE123456789", the foreign
    // number; empty for none.
    QString Written() const;
};

TTaxId ReadTaxId(const QString& text);

// "NIP nabywcy „526-104-08-29” ma błędną cyfrę kontrolną" for a refused text,
// empty when the text reads.
QString TaxIdFault(const QString& field, const QString& text);
// Empty, or a Polish NIP ReadTaxId reads: the company's own id.
bool IsCompanyNipText(const QString& text);
