#pragma once
// "Eksport/import do pliku txt": the main grid's subscribers written to a text
// file for another installation, or such a file's subscribers added here.
#include "core/forms/FormEx.h"

#include <QString>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

class TFormExportBazyDoPliku : public TFormEx
{
    Q_OBJECT
public:
    explicit TFormExportBazyDoPliku(QWidget* parent = nullptr);
    ~TFormExportBazyDoPliku() override;

    // The main menu's command: the window, created once, shown modally.
    static void ShowWindow();
    // The file dialogs (save: "Plik eksportu", open: "Plik do zaimportowania"),
    // started in Folder; "" when the operator cancels. Tests answer here.
    static std::function<QString(bool save, const QString& folder)> ChooseFile;

    QRadioButton* Eksport() const { return m_export; }
    QRadioButton* Import() const { return m_import; }
    QCheckBox* Taryfy() const { return m_t; }
    QCheckBox* Pozycje() const { return m_a; }
    QCheckBox* Urzadzenia() const { return m_i; }
    QLineEdit* Separator() const { return m_separator; }
    QCheckBox* DodajDoGrupy() const { return m_addToGroup; }
    QComboBox* Grupy() const { return m_groups; }
    QCheckBox* BezZapisu() const { return m_testOnly; }
    QLabel* Wynik() const { return m_result; }
    QPushButton* Wykonaj() const { return m_run; }
    QPushButton* Zamknij() const { return m_close; }
    // Not while a run is on (Esc included).
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void buildUi();
    void fillGroups();
    void run();
    QString chooseFile(bool save);

    QRadioButton* m_export = nullptr;
    QRadioButton* m_import = nullptr;
    QCheckBox* m_t = nullptr;
    QCheckBox* m_a = nullptr;
    QCheckBox* m_i = nullptr;
    QLineEdit* m_separator = nullptr;
    QCheckBox* m_addToGroup = nullptr;
    QComboBox* m_groups = nullptr;
    QCheckBox* m_testOnly = nullptr;
    QLabel* m_result = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_run = nullptr;
    QPushButton* m_close = nullptr;
    bool m_running = false;
};
