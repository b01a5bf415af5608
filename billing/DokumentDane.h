#pragma once
// What the editors of an invoice, a payment demand and a corrective invoice
// keep alike about the document being edited: the header, lines and buyer
// sets, and the header values and changes that differ only in the column
// prefix ("FV_", "PZ_", "FVK_"). Each change is written at once inside the
// opener's transaction. No widgets here.
#include "core/Amount4.h"
#include "core/Column.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

struct TDocumentKind;
class TField;
class TNumberReservation;
class TQuery;

class TDokumentDane
{
public:
    virtual ~TDokumentDane();
    TDokumentDane(const TDokumentDane&) = delete;
    TDokumentDane& operator=(const TDokumentDane&) = delete;

    TQuery* Header() const { return m_header.get(); }
    TQuery* Lines() const { return m_lines.get(); }
    TQuery* User() const { return m_user.get(); }

    bool IsNew = false;
    bool OkPressed = false;

    // The buyer's balance and cache, then the sets are closed; an unfinished
    // header edit is dropped.
    void Hide();

    // ---- values shown
    TField* Field(const QString& name) const;
    int CurrentIndex() const; // the header row's key
    QDate IssueDate() const;
    QDate DueDate() const;
    int TermDays() const;     // due - issue
    QString TermText() const; // "21 dni"
    Amount4 Gross() const;
    Amount4 Paid() const;
    Amount4 LeftToPay() const;
    // "street nr/flat" and that + "  " + postal code + " " + town.
    QString BuyerStreetText() const;
    QString BuyerAddressText() const;
    // Another document of the same kind carries this number text: the
    // editors show it in red.
    bool NumberTextTaken() const;
    // A header column named without the prefix (doccol::NUMERTXT), as text or money.
    QString HeadText(TDocColumn name) const;
    QString HeadText(TInvoiceColumn name) const;
    Amount4 HeadMoney(TDocColumn name) const;
    // "Kowalski Jan": the buyer's last and first name.
    QString BuyerNameText() const;

    // ---- what the operator changes in every editor
    // A move into another numbering period takes a new number.
    virtual void SetIssueDate(const QDate& date) = 0;
    // The term buttons: due date = issue date + days.
    virtual void SetTermDays(int days) = 0;
    virtual void SetDueDate(const QDate& date) = 0;
    // The payment form list closed on a form: its day count sets the due date.
    virtual void SetPaymentForm(const QString& name) = 0;
    // "Kwota wpłacona" typed: clamped into what the gross sum allows.
    virtual void SetPaidAmount(Amount4 paid) = 0;
    // The number field's text (digits only) in all three editors; an empty
    // text counts as 0 and leaves the number out of the text.
    void SetNumberText(const QString& digits);
    // Leaving the number field: 0 or less becomes 1.
    void NumberFieldLeft();

    // ---- lines
    void EditLine();
    // Writes the line the dialog filled and recomputes what depends on it.
    virtual void PostLine() = 0;
    void CancelLine();

protected:
    // prefix of the header's columns, kind letter of the numbering and of
    // the paid-amount rule, prefix of the lines' columns, the lines' select
    // (bound to the header's key) and the line columns an empty text stores as 0.
    TDokumentDane(const QString& prefix, char kind, const QString& linePrefix, const QString& linesSql,
                  const QStringList& zeroWhenEmpty);

    QString col(TDocColumn name) const { return name.With(m_prefix); }
    // Only the invoice and the correction ask for these.
    QString col(TInvoiceColumn name) const { return name.With(m_prefix); }
    TField* head(TDocColumn name) const;
    TField* head(TInvoiceColumn name) const;

    // One change of the header, written at once; a failure leaves the row as it was.
    void editHeader(const std::function<void(TQuery&)>& change);
    // The number a document was stored with, taken when it is selected (the
    // edits write the row as they go).
    void rememberStoredNumber();
    // Inside an edit of the header, a document dated back into the period of
    // its stored number takes that number again; false when it does not.
    bool restoreStoredNumber(const QDate& date);
    void refreshHeader();
    // The paid amount clamped into what the sums allow, and what is left.
    void setPaidInEdit(Amount4 paid);
    void openLines();

    std::unique_ptr<TQuery> m_header;
    std::unique_ptr<TQuery> m_lines;
    struct
    {
        int number = 0;
        QString text;
        QDate date;
    } m_stored;
    std::unique_ptr<TQuery> m_user;
    std::unique_ptr<TNumberReservation> m_reservation;

private:
    QString m_prefix;
    char m_kind;
};

// The invoice and the payment demand also add and remove lines; a correction
// only changes the lines it took over. Their header rules are alike too and
// are written here once, against the kind's row (table, column prefixes,
// lines table, numbering letter).
class TDokumentZPozycjami : public TDokumentDane
{
public:
    // ---- what the openers do before showing the editor
    // The subscriber's documents of the kind into the header set, the
    // subscriber into the buyer set.
    void SelectUser(int userIndex);
    // One document into the header set and its subscriber into the buyer set.
    void SelectDocument(int index);
    // A new header row of the buyer (INDEXUSER, PODMIOT).
    void InsertHeader();

    // ---- what the operator changes
    // A move into another month or year takes a new number.
    void SetIssueDate(const QDate& date) override;
    void SetTermDays(int days) override;
    void SetDueDate(const QDate& date) override;
    void SetPaymentForm(const QString& name) override;
    void SetPaidAmount(Amount4 paid) override;

    // ---- lines
    // A new line of this document in insert state (quantity 1, "szt.", no
    // discount); the line dialog fills it.
    virtual void AppendLine();
    // Writes the line (empty quantity or discount as 0), recomputes it and the
    // sums; a cash document due on its issue day is then paid in full.
    void PostLine() override;
    // Removes the current line when `remove` (the operator's answer), then re-reads and recomputes.
    void DeleteLine(bool remove);
    // Copies the subscriber's template items valid today as lines.
    virtual void AddFromTemplate() = 0;
    // The document sums, the header re-read.
    virtual void Recalc() = 0;

    const TDocumentKind& Kind() const { return m_docKind; }
    // The key of the row inserted when a new document was shown; 0 otherwise.
    virtual int NewIndex() const = 0;

protected:
    explicit TDokumentZPozycjami(const TDocumentKind& kind);

    TField* line(TDocLineColumn name) const;
    void rebuildNumberText();
    // The due-date rule, inside an edit of the header.
    void dueDateChanged(const QDate& due);
    // FormyPlatnosci, open and current.
    virtual TQuery* paymentForms() = 0;
    // The company whose sequence a document moved into another month takes
    // its new number from.
    virtual int renumberPodmiot() const = 0;
    // One line's values from its price, quantity and discount.
    virtual void recalcLine(int lineIndex) = 0;

    // The operator typed the paid amount on a new document: later sums keep it.
    bool m_paidTyped = false;

private:
    void openUser(int userIndex);

    const TDocumentKind& m_docKind;
};
