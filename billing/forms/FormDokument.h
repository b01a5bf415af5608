#pragma once
// What the invoice, correction and payment demand editors share: the widgets
// each of them shows with the same meaning, the guard that keeps the widgets'
// own signals from writing back while the header is being shown, and the
// course of showing and closing. Each editor lays its widgets out and adds
// what only it has.
#include "core/forms/FormEx.h"

#include <QList>
#include <QPair>
#include <QString>
#include <functional>

class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;
class TDateTimePicker;
class TDokumentDane;
class TDokumentZPozycjami;
class QTableView;
class TFormPozycjaDokumentu;
class TQueryModel;
namespace DokumentRamka {
class TLinesCommands;
struct TPaymentBox;
} // namespace DokumentRamka

class TFormDokument : public TFormEx
{
    Q_OBJECT
public:
    explicit TFormDokument(QWidget* parent = nullptr);
    ~TFormDokument() override;

    // The number the operator may type (digits only) and its text beside it.
    QLineEdit* Numer = nullptr;
    QLabel* NumerTxt = nullptr;
    TDateTimePicker* DataWystawienia = nullptr;
    QGroupBox* Nabywca = nullptr;
    QLabel* NabywcaNazwa = nullptr;
    QLabel* NabywcaAdres = nullptr;
    QGroupBox* TerminForma = nullptr;
    QComboBox* FormaPlatnosci = nullptr;
    TDateTimePicker* TerminPlatnosci = nullptr;
    QLabel* IloscDni = nullptr;
    QPushButton* Dni[6] = {};
    QLineEdit* KwotaWplacona = nullptr;
    QLabel* PozostaloDoZaplaty = nullptr;
    QLabel* RabatSuma = nullptr;
    QLabel* Wystawil = nullptr;
    QPushButton* ZapiszBtn = nullptr;
    QPushButton* AnulujBtn = nullptr;

protected:
    // The rules of the document being edited.
    virtual TDokumentDane& dane() const = 0;
    // The rules' Show and the payment form list, before the header is shown.
    virtual void showDocument() = 0;
    // Where the focus goes once the document is shown.
    virtual void focusLines() = 0;
    // "Zapisz": the fields whose editing did not finish, then the rules'
    // Save; false keeps the editor open.
    virtual bool save() = 0;
    // The header's values into the widgets.
    virtual void showHeader() = 0;

    void showEvent(QShowEvent* e) override;
    void done(int r) override;

    // An operator's change, guarded, then the header shown again; none while
    // the header is being shown.
    void change(const std::function<void()>& action);

    // The number text, issue date, buyer's name and address, due date and
    // term, what is left to pay, the discount and the issuer.
    void showCommonHeader();
    // The number field and the number text beside it, forwarding what is
    // typed when it reads as a number.
    void buildNumber(QWidget* parent);
    // The number field as the save takes it: a text that is no whole number
    // ("2O21") is refused naming the field, the focus on it; false then.
    bool takeTypedNumber();
    // The stored number into the field, unless it holds that number already
    // or the operator is in it.
    void showNumber();
    // The issue date picker, forwarding its changes.
    void buildIssueDate(QWidget* parent);
    // The payment box with its widgets taken into the members and the term
    // buttons, form list and due date forwarding their changes.
    DokumentRamka::TPaymentBox buildPayment(QWidget* parent);
    // "Kwota wpłacona" and "Pozostało do zapłaty" beside the payment box.
    QGridLayout* buildPaidGrid(QWidget* parent);
    // The discount and issuer labels, bold.
    void buildIssuerLabels(QWidget* parent);
    // "Zapisz" and "Anuluj" closing the editor.
    QWidget* buildSaveCancel(QWidget* parent);
    // A paid amount typed but not left yet counts as typed; one that does
    // not read is refused with why and the field keeps it (false).
    bool takeTypedPaidAmount();

    bool m_loading = false;
};

// The invoice and payment demand editors also take a typed number and add,
// edit and remove their lines.
class TFormDokumentZPozycjami : public TFormDokument
{
    Q_OBJECT
public:
    using TFormDokument::TFormDokument;
    ~TFormDokumentZPozycjami() override;

    bool IsNew() const;

    QTableView* Pozycje = nullptr;
    QPushButton* DodajBtn = nullptr;
    QPushButton* EdytujBtn = nullptr;
    QPushButton* UsunBtn = nullptr;
    QPushButton* ZSzablonuBtn = nullptr;

protected:
    TDokumentDane& dane() const override;
    virtual TDokumentZPozycjami& lines() const = 0;
    void focusLines() override;

    // The lines grid with its buttons beside it; deleteQuestion is asked
    // before a line is removed.
    QWidget* buildLinesBox(const QList<QPair<QString, QString>>& columns, TFormPozycjaDokumentu* dialog,
                           const QString& deleteQuestion, TQueryModel** model);

private:
    DokumentRamka::TLinesCommands* m_lines = nullptr;
};

// Issues one new document of the subscriber through its editor. While the
// editor is open the document lives in a session-private draft and no
// transaction is open; on "Zapisz" it is written, numbered, settled against
// the subscriber's open payments, the balance recomputed and logText + its
// index logged in one transaction, then the subscriber settled once more in
// a fresh view (money committed meanwhile on another workstation); on
// "Anuluj" the draft goes and leaves no row and no number. A refused
// settlement writes nothing either and shows refusedText. Returns the new
// document's index, or 0.
int IssueNewDocument(TFormDokument* form, TDokumentZPozycjami& dane, int userIndex, const QString& caption,
                     const QString& refusedText, const QString& logText);
