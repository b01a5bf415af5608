#pragma once
// "Historia własności adresu IP": which subscribers and devices have held an
// address, now and in the past, with a jump to the owner's card or device.
#include "core/forms/FormEx.h"

#include <QString>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QTableView;
class QToolButton;
class TQuery;
class TQueryModel;

// What the window opens elsewhere; set by InstallProgramHooks (tests set
// their own). Unset hooks do nothing.
struct THistoriaIpHooks
{
    std::function<void(int userIndex)> showUserCard;
    // The infrastructure device editor; true when the device was saved.
    std::function<bool(int infIndex)> editInfraDevice;
    // After a saved device: the main device grid re-read on the device and
    // the device tree rebuilt lazily.
    std::function<void()> infraDeviceSaved;
};
THistoriaIpHooks& HistoriaIpHooks();

class TFormHistoriaIp : public TFormEx
{
    Q_OBJECT
public:
    explicit TFormHistoriaIp(QWidget* parent = nullptr);
    ~TFormHistoriaIp() override;

    QString IpAddress; // set by the caller before the show

    QLabel* Label1 = nullptr; // the address; a click changes it
    QPushButton* PokazKarteBtn = nullptr;
    QPushButton* ZmienAdresBtn = nullptr;
    QToolButton* RefreshBtn = nullptr;
    QPushButton* ZamknijBtn = nullptr;
    QTableView* DBGrid1 = nullptr;
    TQuery* Query() const { return m_query.get(); }

    void PokazKarte();
    void ZmienAdres();
    void Odswiez();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildUi();
    void openList();

    std::unique_ptr<TQuery> m_query;
    TQueryModel* m_model = nullptr;
};

TFormHistoriaIp* FormHistoriaIp();

// The input box "Historia własności adresu IP" / "Adres IP" preset with
// Address; false when cancelled, else Address holds the answer.
bool AskHistoryIpAddress(QWidget* parent, QString& address);

// The main menu's command: asks for the address (preset with the last one),
// and for a non-empty answer shows the window modally.
void ShowHistoriaIp(QWidget* parent);
