#pragma once
// What the FA (3) invoice and correction files share: the value rules, the
// XML writer and the blocks both kinds carry (header, seller, buyer, other
// party, annotations, payment).
//
// Every text goes through libxml2's writer, so "&", "<" and ">" in names and
// addresses are escaped. Numbers are formatted from the database's own
// decimal text, with a point, so no comma->point pass over the finished
// text is needed and commas in names stay commas.
#include "core/Column.h"
#include "core/TaxIdText.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <memory>

class TQuery;
class TField;
class TDedicatedSession;

namespace Fa3 {

// A decimal column as FA (3) wants it: point, no thousands separator, no
// trailing zeros, no decimal part for whole numbers ("100", "81.3", "-5.5");
// "0" for zero or NULL.
QString NumberText(const QByteArray& raw);
QString NumberText(const TField* field);
bool IsZeroNumber(const QString& numberText);
// "yyyy-mm-dd"; empty for NULL and the zero date.
QString DateText(const TField* field);

// How a tax number identifies a party: the program's one reading of a tax id.
using TPartyId = TTaxId;
TPartyId IdentifyParty(const QString& taxNumber);
// Empty when the identifier can go into a tax file; otherwise what is wrong
// with it (a NIP of other than 10 digits, a typo no schema or office takes).
QString PartyIdFault(const TPartyId& id);
// IdentifyParty, refused with EKsefError naming the document and the field
// (Field: "NIP nabywcy") when PartyIdFault finds a fault.
TPartyId IdentifyPartyFor(const QString& taxNumber, const QString& documentNumber, const QString& field);

// FormaPlatnosci of a payment form text; empty when the element is left out.
QString PaymentFormCode(const QString& form);
// P_12 of a rate text; empty when there is none ("np" depends on the buyer: NotTaxedOf).
QString RateCode(const QString& rateText);
// Where a not-taxed ("np") sale of the program goes. The program sells
// services: one to a buyer named by an EU VAT number is taxed in the buyer's
// country (art. 100 ust. 1 pkt 4), "np II" with its total in P_13_9; any
// other is a sale outside the country, "np I" with its total in P_13_8.
// A Northern Ireland number ("XI") counts for goods only, so a service to it
// is no service in another member state.
bool EuServicesBuyer(const TPartyId& buyer);
struct TNotTaxed
{
    const char* total; // P_13_8 or P_13_9
    QString code;      // P_12
};
TNotTaxed NotTaxedOf(const TPartyId& buyer);
// P_12 of a line: RateCode, or the buyer's not-taxed code for "np".
QString LineRateCode(const QString& rateText, const TNotTaxed& notTaxed);
// Street, building and flat as one address line.
QString AddressLine1(const QString& street, const QString& building, const QString& flat);

// A streaming XML writer over libxml2 that indents with tabs.
class TWriter
{
public:
    TWriter();
    ~TWriter();
    TWriter(const TWriter&) = delete;
    TWriter& operator=(const TWriter&) = delete;

    void Start(const char* name);
    void Attribute(const char* name, const QString& value);
    void Text(const QString& text);
    void End();
    void Leaf(const char* name, const QString& text);
    // Left out when the text is blank (the schema allows no empty text there).
    void LeafIfAny(const char* name, const QString& text);
    // Closes what is open and returns the document.
    QByteArray Finish();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The issuing company's settings a document carries (Podmiot1 and the bank of
// Platnosc), read once for all documents of a run.
struct TSellerSettings
{
    QString Nip, Name1, Name2, Street, House, Flat, PostCode, Town;
    QString Account, Bank, SubAccountBank;
    // The company is exempt by art. 113 ust. 1 (DrukujZwolnienieVat): the
    // basis its "zw" lines carry.
    bool ExemptArt113 = false;
};
// The current company's (ReadIniString, scope 0).
TSellerSettings ReadSellerSettings();
// Empty when the company's data make a seller KSeF takes; otherwise the
// Polish refusal naming each missing setting (NIP, name, address). Every
// writer refuses before writing: no file, nothing sent.
QString SellerRefusal(const TSellerSettings& seller);
// SellerRefusal raised as EKsefError.
void RequireSeller(const TSellerSettings& seller);

// A writer's timing point ("KSeF_1)" ...); the single-document writers log
// them, the package's workers pass none.
using TMark = void (*)(const QString& name);
inline void Mark(TMark m, const char* name)
{
    if (m) m(QLatin1String(name));
}

// Declaration, the Faktura start tag with its namespaces and Naglowek.
void WriteHeader(TWriter& w);
// Podmiot1.
void WriteSeller(TWriter& w, const TSellerSettings& seller);

// The single-document writers' start: the document's company made current
// and its settings read. False when there is no such document.
bool MakeDocumentCompanyCurrent(const QString& table, const QString& prefix, int index,
                                TSellerSettings& seller);
// The opening both kinds share: header and seller written, the document's
// row of its list view ("vFvLista", "vFvkLista") opened on s. Null when
// there is no such row.
std::unique_ptr<TQuery> BeginDocument(TWriter& w, TDedicatedSession* s, const QString& table,
                                      const QString& prefix, int index, const TSellerSettings& seller);
// The identification elements of a party.
void WritePartyId(TWriter& w, const TPartyId& id);
// An address block; an optional one is left out when both lines are blank.
void WriteAddress(TWriter& w, const char* element, const QString& country, const QString& line1,
                  const QString& line2, bool required);

// The columns of one document row (prefix "FV_" or "FVK_").
class TDocRow
{
public:
    TDocRow(const TQuery& q, const QString& prefix) : m_q(q), m_p(prefix) {}
    // A column of the document (prefix + suffix) or of its line; the text
    // forms name a column of the list view or a computed field.
    TField* Field(TInvoiceColumn column) const { return Field(column.With(m_p)); }
    TField* Field(TInvoiceLineColumn column) const { return Field(column.With(m_p)); }
    TField* Field(const char* name) const { return Field(m_p + QLatin1String(name)); }
    TField* Plain(const TDbColumn& column) const;      // the column as it is named (U_NRKLIENTA ...)
    template <class C> QString Text(C column) const;   // as text
    template <class C> QString Number(C column) const; // as FA (3) number
    template <class C> QString Date(C column) const;   // as date text
    template <class C> int Integer(C column) const;
    // The other party (correspondence recipient) is set and has a tax number.
    bool HasOtherPartyWithNip() const;

private:
    TField* Field(const QString& name) const { return cached(name); }
    TField* cached(const QString& name) const;
    static QString numberText(TField* f);
    static QString dateText(TField* f);
    static QString text(TField* f);
    static int integer(TField* f);

    const TQuery& m_q;
    QString m_p;
    // The query's fields by name: a list view's row has a hundred and more
    // columns, and a document asks for dozens (a portion's row is kept for all
    // its documents).
    mutable QHash<QString, TField*> m_fields;
};

template <class C> QString TDocRow::Text(C column) const
{
    return text(Field(column));
}
template <class C> QString TDocRow::Number(C column) const
{
    return numberText(Field(column));
}
template <class C> QString TDocRow::Date(C column) const
{
    return dateText(Field(column));
}
template <class C> int TDocRow::Integer(C column) const
{
    return integer(Field(column));
}

// Podmiot2 of a document row, with NrKlienta, JST and GV.
void WriteBuyer(TWriter& w, const TDocRow& doc);
// Podmiot3: the correspondence recipient of a document row.
void WriteOtherParty(TWriter& w, const TDocRow& doc);
// Adnotacje; P_18A depends on the gross total.
// Exempt: the document has a "zw" line; it carries P_19 and its basis, and
// without a basis in the settings the document is refused naming it.
void WriteAnnotations(TWriter& w, const QString& grossText, const TSellerSettings& seller, bool exempt,
                      const QString& documentNumber);
// A rate text of an exempt line ("zw").
bool IsExemptRate(const QString& rateText);
// Platnosc of a document row.
// PaidOn: the day the money that settled the document came (PaidOnDates);
// without it a settled document leaves Zaplacono out until it is known.
void WritePayment(TWriter& w, const TDocRow& doc, const TSellerSettings& seller, const QString& paidOn);
// The day of the last payment settling each document of Indexes (kind 'F' or
// 'K'), "yyyy-MM-dd"; documents settled by no payment are not there.
QHash<int, QString> PaidOnDates(TDedicatedSession* s, char kind, const QList<int>& indexes);
// Nothing left to settle on the document: Zaplacono may be said of it.
bool IsSettled(const TDocRow& doc);

// Saves the document as ExportFolder + name (replacing a file of that name)
// and returns the path; a file error is raised.
QString SaveToExportFolder(const QString& name, const QByteArray& content);
// The same in folder (a separator is added when it has none).
QString SaveToFolder(const QString& folder, const QString& name, const QByteArray& content);

// Writes a timing row without letting its own failure hide the error that
// is already on its way to the caller.
void LogElapsedTimeQuietly(const QString& name);

} // namespace Fa3
