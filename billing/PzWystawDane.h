#pragma once
// The payment demand being edited in its editor: header, lines and buyer,
// with the rules the editor applies (gross-only lines, no VAT, no tax
// numbers). Each change is written at once inside the opener's transaction.
// No widgets here.
#include "billing/DokumentDane.h"
#include "core/Amount4.h"

#include <QDate>
#include <QString>
#include <functional>
#include <memory>

class TField;
class TNumberReservation;
class TQuery;

class TPzWystawDane : public TDokumentZPozycjami
{
public:
    TPzWystawDane();
    ~TPzWystawDane() override;

    // PZ_INDEX of the row inserted when a new demand was shown; 0 otherwise.
    int PzIndex = 0;
    int NewIndex() const override { return PzIndex; }
    // The zero-value notice of "Zapisz"; unset shows nothing.
    std::function<void(const QString& text)> TellOperator;
    // The question about a number in use; unset answers "Nie".
    std::function<bool(const QString& question)> AskOperator;

    // ---- openers (SelectUser, SelectDocument, InsertHeader come with the kind's rules)
    void EditHeader();

    // ---- showing and hiding
    // A new row gets its number, dates, issuer and payment form and is
    // written; every opening copies the buyer's current name and address.
    void Show();

    // ---- lines
    // Copies the subscriber's template items valid today (an item whose end
    // date is '0000-00-00' is not valid here).
    void AddFromTemplate() override;
    void Recalc() override;

    // ---- "Zapisz": stamps the issuer, recomputes, writes; tells of a zero sum.
    // A number text in use by another demand is not saved: the operator
    // takes the next free number or stays in the editor (false).
    bool Save();

protected:
    TQuery* paymentForms() override;
    // The demand's own company.
    int renumberPodmiot() const override;
    void recalcLine(int lineIndex) override;

private:
    std::unique_ptr<TQuery> m_forms;
    QString m_openedNumberText; // of a demand opened for editing
};
