#pragma once
// The settings dialog: company data, numbering and printing, mail and SMS,
// portal, monitoring and router defaults, external tools, pictures and the
// KSeF certificates. Nothing is written while it waits for the operator:
// the fields and the files chosen or removed by its buttons are written by
// "Zapisz" in one short transaction, any other close forgets them. Keys the
// operator left as they were keep what another workstation saved meanwhile.
#include "core/forms/FormEx.h"

#include <QString>
#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTableView;
class TKonfFields;
class TKonfRouterPage;

class TFormKonfiguracja : public TFormEx
{
    Q_OBJECT
public:
    explicit TFormKonfiguracja(QWidget* parent = nullptr);
    ~TFormKonfiguracja() override;

    // The page shown first; back to 0 after every close.
    int StartPage = 0;

    // The file dialog: the filter in, the chosen path out (empty: cancelled).
    static std::function<QString(const QString& filter)> ChooseFile;

    QTabWidget* PageControl1 = nullptr;
    QPushButton* OkBtn = nullptr;   // "Zapisz"
    QPushButton* BitBtn1 = nullptr; // "Anuluj"
    QListWidget* LVKolumnyGrid1 = nullptr;
    QListWidget* LVKolumnyGrid2 = nullptr;
    QLabel* Label144 = nullptr; // "ID Stanowiska: "
    QLabel* Label152 = nullptr; // the connection line
    QLabel* Label164 = nullptr; // SMS balance
    QLabel* Image1 = nullptr;   // logo
    QLabel* Image6 = nullptr;   // banner
    QLineEdit* WinboxPath = nullptr;
    QLineEdit* PuttyPath = nullptr;
    QLineEdit* DowolnyPlikPath = nullptr;
    QPushButton* TestBtn = nullptr; // test e-mail
    TKonfFields* Fields = nullptr;
    TKonfRouterPage* IntruxPage = nullptr;
    TKonfRouterPage* MikrotikPage = nullptr;
    // Presence icons of CrtOnline.crt, KeyOnline.key, CrtOffline.crt, KeyOffline.key.
    QLabel* KsefIcon[4] = {};

    // What the file buttons do once a file was chosen (or removed): shown at
    // once, written by "Zapisz".
    void StoreProgramFile(const QString& storedName, const QString& path);
    void RemoveProgramFile(const QString& storedName);
    void StoreUserFile(const QString& path);
    void RemoveUserFile();
    void StorePicture(const QString& storedName, const QString& path);
    void RemovePicture(const QString& storedName);
    void StoreKsefFile(int which, const QString& path);
    void RemoveKsefFile(int which);
    void SendTestEmail();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void buildUi();
    QWidget* buildPage(int page);
    QWidget* buildColumnLists(QWidget* parent);
    QWidget* buildPictures(QWidget* parent);
    QList<QWidget*> rowExtras(const QString& key, QWidget* parent);
    void formShow();
    void okClick();
    void fillColumnList(QListWidget* list, QTableView* grid, bool subscriberGrid);
    // The stored picture's local copy, or the file chosen for it.
    void showPicture(const QString& storedName, const QString& path = QString());
    void refreshKsefIcons();
    void numeracjaChanged();
    void pocztaModeChanged();
    void smsPageShown();
    QString chooseFile(const QString& filter) const;

    // Written in "Zapisz"'s transaction, in the order the buttons were used;
    // they queue what the local copies need once it committed.
    std::vector<std::function<void()>> m_pendingWrites;
    std::vector<std::function<void()>> m_afterCommit;
    // The files those writes store: checked before the transaction opens, so
    // a file gone or too big since it was chosen is told with nothing held.
    QStringList m_pendingFiles;
};

// The dialog, created once.
TFormKonfiguracja* FormKonfiguracja();
// Opens it on a page; true when "Zapisz" saved.
bool ShowKonfiguracja(int startPage);
// Whether the seller has no name yet (U_Nazwa1 and U_Nazwa2 together under 5
// characters): the main window then opens the dialog on "Dane firmy".
bool CompanyNameMissing();

// The four KSeF files in the file store, with the settings naming them.
inline constexpr const char* KsefStoredFiles[4] = {"CrtOnline.crt", "KeyOnline.key", "CrtOffline.crt",
                                                   "KeyOffline.key"};
