#pragma once
// The invoice being edited in the invoice editor: its header row, its lines
// and its buyer, with every rule the editor applies to them. Each change is
// written at once inside the transaction that the editor's opener holds; the
// opener commits on "Zapisz" and rolls back on "Anuluj". No widgets here: the
// window only shows these values and forwards what the operator does.
#include "billing/DokumentDane.h"
#include "core/Amount4.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <memory>

class TField;
class TNumberReservation;
class TQuery;

class TFvWystawDane : public TDokumentZPozycjami
{
public:
    TFvWystawDane();
    ~TFvWystawDane() override;

    // FV_INDEX of the row inserted when a new invoice was shown; 0 otherwise.
    int FvIndex = 0;
    int NewIndex() const override { return FvIndex; }

    // How Save asks the operator a yes/no question (the number gap, a
    // duplicate number) and tells him a warning or an error. The editor
    // passes the message box; unset, every question is answered "Nie" and
    // nothing is shown.
    std::function<bool(const QString& question)> AskOperator;
    std::function<void(const QString& text, bool error)> TellOperator;

    // ---- what the openers do before showing the editor (SelectUser,
    // SelectDocument, InsertHeader come with the kind's rules)
    void EditHeader();

    // ---- showing and hiding
    // A new header row gets its labels, date, issuer, number, payment form and
    // due date and is written; every opening copies the buyer's current data.
    void Show();

    // ---- what the operator changes (besides the kind's rules)
    void SetNotes(const QString& notes);
    // One of FV_GTU_EE, FV_GTU_SW, FV_GTU_TP, FV_GTU_MPP, FV_GTU_FP.
    void SetProcedureFlag(const QString& column, bool on);

    // ---- lines
    // Also the rate of group A and no procedure code.
    void AppendLine() override;
    // Copies the subscriber's template items valid today as lines.
    void AddFromTemplate() override;
    // The document sums (PrzeliczPolaFv), the header re-read.
    void Recalc() override;

    // ---- "Zapisz"
    // Stamps the issuer, recomputes and writes; asks the gap and duplicate
    // questions of a new invoice; warns about a zero sum. False (the window
    // stays open) when the gross sum is negative.
    bool Save();

protected:
    TQuery* paymentForms() override;
    // The subscriber's company, as a new invoice is numbered.
    int renumberPodmiot() const override;
    void recalcLine(int lineIndex) override;

private:
    bool ask(const QString& question) const;
    void tell(const QString& text, bool error) const;

    std::unique_ptr<TQuery> m_ownForms; // without a data module (tools, tests)
};

// The signed-in operator's first and last name.
QString CurrentOperatorName();

// What a document copies of its buyer from vUserdb: pairs of the document's
// column without its prefix (doccol::ADR_ULICA) and the subscriber's column. The
// name and main address always; tax numbers and the correspondence block
// only where the document carries them (not on a payment demand).
QList<QPair<QString, QString>> BuyerCopyColumns(bool withTaxAndCorrespondence);
// Copies them from the subscriber's current row into the header row in edit state.
void CopyBuyerColumns(const TQuery& user, TQuery& header, const QString& prefix,
                      bool withTaxAndCorrespondence);
