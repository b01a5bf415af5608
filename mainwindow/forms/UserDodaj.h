#pragma once
// "Użytkownik": the modal editor of one subscriber row, in insert mode for a
// new subscriber and in edit mode through EditUser. The editor posts
// nothing itself: its caller posts after an accepted close.
#include "core/Columns.h"
#include "core/forms/FieldBinder.h"
#include "core/forms/FormEx.h"

#include <QDate>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class TDateTimePicker;
class TQuery;

class TFormUserDodaj : public TFormEx
{
    Q_OBJECT
public:
    explicit TFormUserDodaj(QWidget* parent = nullptr);
    ~TFormUserDodaj() override;

    // The editor's row; the caller sets its statement, opens it and puts it
    // into insert or edit before showing the window.
    std::unique_ptr<TQuery> QUserdb;
    std::unique_ptr<TQuery> QPodmioty;

    // The control of a column of Userdb (tests and the lookup reach fields by
    // name): each bound control is named after its column.
    QWidget* Control(const QString& field) const { return findChild<QWidget*>(field); }
    QLineEdit* Edit(const QString& field) const;
    QComboBox* Combo(const QString& field) const;
    QCheckBox* Check(const QString& field) const;

    QTabWidget* PageControl1 = nullptr;
    QGroupBox* GroupDaneAdresowe = nullptr;
    QLabel* LabelNaglowek = nullptr; // "Nr:klienta" with the number and the name
    QPushButton* BitBtnZapisz = nullptr;
    QPushButton* BitBtnAnuluj = nullptr;
    QToolButton* SpeedButtonNip = nullptr;  // "Wyszukaj w KRS" of U_NIP
    QToolButton* SpeedButtonNip2 = nullptr; // "Wyszukaj w KRS" of U_NIP2
    QPushButton* ButtonGeneruj = nullptr;
    QPushButton* ButtonSprawdz = nullptr;
    QPushButton* ButtonZamien = nullptr;
    QPushButton* ButtonWklejWsp = nullptr;
    QPushButton* ButtonKopiujAdres = nullptr;
    QToolButton* ButtonPasmoPlus = nullptr;
    QToolButton* ButtonTaryfa = nullptr;
    QToolButton* ButtonGrupyPlus = nullptr;
    QToolButton* ButtonNotatka1Clear = nullptr;
    QToolButton* ButtonNotatka2Clear = nullptr;
    QToolButton* ButtonTerminarzClear = nullptr;
    QToolButton* ButtonGrupaClear[10] = {};
    QButtonGroup* RadioNaliczanie = nullptr;
    QButtonGroup* RadioWydruki = nullptr;
    TDateTimePicker* DataDodania = nullptr;
    TDateTimePicker* DataAktywacji = nullptr;
    TDateTimePicker* DataDeaktywacji = nullptr;
    TDateTimePicker* DataWykluczenia = nullptr;
    TDateTimePicker* DataTerminarza = nullptr;
    QLineEdit* PowiadamiajZKorekta = nullptr;
    QLineEdit* BlokujZKorekta = nullptr;
    QLabel* ZmiennaOpis[7] = {};

    // The bandwidth texts at show, as the change note writes them.
    QString BandwidthAtShow;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildUi();
    QWidget* buildBasicTab();
    QWidget* buildExtraTab();
    QWidget* buildAddressTab();
    QGroupBox* buildAddressBox(QWidget* parent);
    QGroupBox* buildBillingBox(QWidget* parent);
    QGroupBox* buildArrearsBox(QWidget* parent);
    QGroupBox* buildInstallBox(QWidget* parent);
    QGroupBox* buildCorrespondenceBox(QWidget* parent);
    // The subscriber's ten group slots, in the order of the tab.
    static constexpr TDbColumn kGroupColumns[10] = {
        col::U_GRUPA1, col::U_GRUPA2, col::U_GRUPA3, col::U_GRUPA4, col::U_GRUPA5,
        col::U_GRUPA6, col::U_GRUPA7, col::U_GRUPA8, col::U_GRUPA9, col::U_GRUPA10};
    QLineEdit* text(const TDbColumn& field, QWidget* parent, int maxLength = 0);
    QComboBox* townCombo(const TDbColumn& field, QWidget* parent);
    QCheckBox* check(const QString& caption, const TDbColumn& field, QWidget* parent);
    void connectBehaviour();
    void onShow();
    void saveClick();
    struct TDatePickerField
    {
        TDateTimePicker* picker;
        TDbColumn field;
        bool tickable; // unticked is the empty date
    };
    std::vector<TDatePickerField> datePickers() const;
    static QDate pickedDate(const TDatePickerField& p);
    void storeDates();
    void fillGroupLists();
    void fillPodmioty();
    void nipExit(const QString& field, bool duplicateCheck);
    void townExit(const QString& town, const QString& post, bool fromTown);
    void completeTowns(QComboBox* combo);
    void updatePaymentControls();
    void updateCorrections();
    void billingModeClicked(int id);
    void pasteCoordinates();
    void copyInstallAddress();
    void lookupCompany(bool subscriberNip);
    void openDefinitions(int startPage);
    int rowIndex() const;

    TFieldBinder m_binder;
    QList<QDate> m_datesAtShow; // as datePickers() lists them
    QString m_numberAtShow;     // "Nr klienta" as loaded: kept as stored when left alone
    bool m_shown = false;
};

TFormUserDodaj* FormUserDodaj();

// The editor on an existing subscriber (rights level 3): true when the
// operator saved; the row is posted, its balance recounted and the log written.
bool EditUser(int userIndex);
// The main window's new-subscriber command (rights level 4): the editor in
// insert mode, the question, the post and what follows it. True when saved.
bool AddNewUser();
