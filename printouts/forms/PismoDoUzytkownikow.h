#pragma once
// "Pismo do użytkowników": one letter template merged for every subscriber of
// the main grid (or the one of the subscriber card), then shown in the
// letters' preview, or printed letter by letter to the PDF printer and packed
// for the hybrid-mail service (Neolist).
#include "core/forms/FormEx.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;

class TFormPismoDoUzytkownikow : public TFormEx
{
    Q_OBJECT
public:
    explicit TFormPismoDoUzytkownikow(QWidget* parent = nullptr);

    // The addressees' WHERE part over Userdb/vUserdb: " where U_INDEX=" + id,
    // or the main grid's selection.
    QString UserWhere;

    QComboBox* ComboBox1 = nullptr;         // the template
    QToolButton* SpeedButtonEx12 = nullptr; // "+": the templates page of the dictionaries
    QCheckBox* CheckBox1 = nullptr;         // hybrid-mail package
    QCheckBox* CheckBox2 = nullptr;         // without the letterhead
    QLabel* Label1 = nullptr;               // progress text
    QProgressBar* Gauge1 = nullptr;
    QPushButton* OkBtn = nullptr;   // "Drukuj"
    QPushButton* BitBtn1 = nullptr; // "Anuluj"
    QToolButton* Image1 = nullptr;  // the service's logo: its web site

    void OkBtnClick();
    // How many times the window repainted while merging (every fifth letter).
    int Repaints = 0;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void buildUi();
    void fillTemplates();
    void printLetters();
    void printPackage();
};

TFormPismoDoUzytkownikow* FormPismoDoUzytkownikow();
// Shows the window modally over the addressees of UserWhere with the caption.
void ShowPismoDoUzytkownikow(const QString& userWhere, const QString& caption);
