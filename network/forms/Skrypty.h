#pragma once
// "Budowanie skryptów": the template scripts of table Skrypty, edited in
// place (name, output file, FTP destination, options, header, template and
// footer) and built one at a time. Opened by the main window's "Budowanie
// skryptów" and the scripts bar's "Konfiguruj"; the build itself is
// network/SkryptyBuduj.h.
#include "core/forms/FieldBinder.h"
#include "core/forms/FormEx.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TDictionaryGrid;
class TQuery;

class TFormSkrypty : public TFormEx
{
    Q_OBJECT
public:
    explicit TFormSkrypty(QWidget* parent = nullptr);
    ~TFormSkrypty() override;

    // The templates, all of them by name ("select * from Skrypty order by SKR_NAZWASZABLONU").
    std::unique_ptr<TQuery> QSkrypty;

    // The handlers, as the buttons and the navigator run them (tests call them too).
    void Dodaj();                            // the navigator's "Dodaj"
    void SpeedButtonEx6Click();              // " Buduj skrypt"
    void SpeedButtonEx1Click();              // refresh
    void OkBtnClick();                       // "Zamknij"
    void WstawZmienna(QPlainTextEdit* memo); // "Wstaw zmienna tekstowa"

    TDictionaryGrid* DBGrid1 = nullptr; // the names with the navigator above
    QLineEdit *DBEdit4 = nullptr, *DBEdit6 = nullptr, *DBEdit7 = nullptr; // name, description, output file
    QLineEdit *DBEdit5 = nullptr, *DBEdit1 = nullptr, *DBEdit3 = nullptr, *DBEdit2 = nullptr,
              *DBEdit8 = nullptr,
              *DBEdit9 = nullptr; // FTP: address, port, login, password, two folders
    // How the template writes its values (SKR_ZAPISWARTOSCI).
    QComboBox* DBComboBoxZapis = nullptr;
    QCheckBox *DBCheckBox5 = nullptr, *DBCheckBox1 = nullptr, *DBCheckBox2 = nullptr, *DBCheckBox3 = nullptr,
              *DBCheckBox4 = nullptr;
    QPlainTextEdit *DBMemo1 = nullptr, *DBMemo2 = nullptr, *DBMemo3 = nullptr; // header, template, footer
    QLabel* DBText1 = nullptr;                                                 // SKR_DATAUZYCIA
    QCheckBox* CheckBox1 = nullptr;                                            // "Pokaż pasek Skrypty"
    QPushButton *SpeedButtonEx6 = nullptr, *SpeedButtonEx1 = nullptr, *OkBtn = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void buildUi();
    QWidget* buildTemplateGroup();
    QWidget* buildFtpGroup();
    QWidget* buildOptionsGroup();
    QWidget* buildMemos();
    QPlainTextEdit* memo(const QString& name);
    // The current row into the controls, and an operator's change into the edit buffer.
    void loadControls();
    void controlEdited();
    void postPending();

    TFieldBinder m_binder;
    bool m_loading = false;
};

// The window, made on first use.
TFormSkrypty* FormSkrypty();
// Opens it modally ("Budowanie skryptów", the scripts bar's "Konfiguruj").
void ShowSkrypty();
