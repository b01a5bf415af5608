#pragma once
// The kinds of sales document and where each one lives: its table and column
// prefix, its lines, its list view, its KSeF row and files, the names of its
// printout and PDF files and the sequence its numbers come from. Every unit
// that handles documents of more than one kind reads them here; a new kind of
// document is one more row.
#include "core/Column.h"

#include <QString>
#include <stdexcept>

struct TDocumentKind
{
    char Letter;              // 'F' invoice, 'K' correction, 'P' payment demand, 'N' interest note
    const char* Table;        // "Fv"
    const char* Prefix;       // "FV_": the table's column prefix
    const char* LinesTable;   // "FvPozycje"
    const char* LinesPrefix;  // "FVP_"
    const char* LinesKey;     // "FVP_INDEXFAKTURA": the line's column holding the document's key
    const char* ListView;     // "vFvLista"
    const char* KsefTable;    // "FvKsef"; nullptr: the kind does not go to KSeF
    const char* KsefPrefix;   // "FV_KSEF_"
    const char* KsefFileStem; // "KSeF_FV_": the FA(3) file "KSeF_FV_" + index + ".xml"
    const char* UpoStem;      // "UPO_KSeF_F": the UPO file "UPO_KSeF_F" + index + ".xml"
    const char* PdfStem;      // "F_": the printout's PDF "F_" + number + ".pdf"
    const char* BlobKind;     // "FV": the kind the stored PDF is filed under
    char NumberingLetter;     // the sequence its numbers are reserved from (TNumberReservation)
    const char* PrintTitle;   // "FAKTURA nr ": the printout's heading before the number
    const char* BatchTitle;   // "F_paczka_": the printout's job title for more than one document
    // False for an interest note: no company, no VAT, no items of its own and
    // no settlement; only its number, list, lines and printout follow the table.
    bool SalesDocument = true;

    // A column of the document table: Col(doccol::INDEX) is "FV_INDEX".
    QString Col(TDocColumn column) const { return column.With(Prefix); }
    // A column only the documents that go to KSeF have.
    QString Col(TInvoiceColumn column) const { return column.With(invoicePrefix()); }
    // A column of the lines table: LineCol(doclinecol::NAZWAUSLUGI) is "FVP_NAZWAUSLUGI".
    QString LineCol(TDocLineColumn column) const { return column.With(LinesPrefix); }
    QString LineCol(TInvoiceLineColumn column) const { return column.With(invoiceLinesPrefix()); }
    // A column of the document's KSeF row as the list view carries it:
    // KsefCol(ksefcol::STATUS) is "FV_KSEF_STATUS".
    QString KsefCol(TKsefColumn column) const
    {
        if (!GoesToKsef()) throw std::logic_error("no KSeF row for this kind of document");
        return column.With(KsefPrefix);
    }
    // A column of the list view or a computed field under the prefix
    // ("FV_User"), which no table declares.
    QString ViewCol(const char* column) const { return QLatin1String(Prefix) + QLatin1String(column); }
    bool GoesToKsef() const { return KsefTable != nullptr; }

private:
    // An invoice's column asked of a kind that has none is a programming
    // error of the caller.
    const char* invoicePrefix() const
    {
        if (!GoesToKsef()) throw std::logic_error("no invoice column in this kind of document");
        return Prefix;
    }
    const char* invoiceLinesPrefix() const
    {
        if (!GoesToKsef()) throw std::logic_error("no invoice line column in this kind of document");
        return LinesPrefix;
    }
};

inline constexpr TDocumentKind kDocumentKinds[] = {
    {'F', "Fv", "FV_", "FvPozycje", "FVP_", "FVP_INDEXFAKTURA", "vFvLista", "FvKsef", "FV_KSEF_", "KSeF_FV_",
     "UPO_KSeF_F", "F_", "FV", 'F', "FAKTURA nr ", "F_paczka_", true},
    {'K', "Fvk", "FVK_", "FvkPozycje", "FVKP_", "FVKP_INDEXFAKTURA", "vFvkLista", "FvkKsef", "FVK_KSEF_",
     "KSeF_FVK_", "UPO_KSeF_K", "K_", "FVK", 'K', "KOREKTA nr ", "K_paczka_", true},
    {'P', "Pz", "PZ_", "PzPozycje", "PZP_", "PZP_INDEXPZ", "vPzLista", nullptr, nullptr, nullptr, nullptr,
     "P_", "PZ", 'P', "POLECENIE ZAPŁATY nr ", "P_zbiorczy", true},
    {'N', "Nota", "NO_", "NotaPozycje", "NOP_", "NOP_INDEXNOTA", "vNotyLista", nullptr, nullptr, nullptr,
     nullptr, "NOTA_", "NOTA", 'N', "NOTA ODSETKOWA Nr ", "NOTA_", false},
};

// The kind of a letter; nullptr for a letter that is no document kind.
constexpr const TDocumentKind* FindDocumentKind(char letter)
{
    for (const TDocumentKind& k : kDocumentKinds)
        if (k.Letter == letter) return &k;
    return nullptr;
}

// The kind of a letter; a letter that is no document kind is a programming
// error of the caller and raises.
constexpr const TDocumentKind& DocumentKind(char letter)
{
    // Searched here, not through FindDocumentKind: comparing the address of a
    // row with null is no constant expression under UBSan's null checks.
    for (const TDocumentKind& k : kDocumentKinds)
        if (k.Letter == letter) return k;
    throw std::invalid_argument("no such document kind");
}
