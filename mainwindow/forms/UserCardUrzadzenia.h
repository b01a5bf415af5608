#pragma once
// The subscriber card's devices: the device grid's commands, sort and
// colours, and restoring removed devices or their earlier states from the
// tab "Historia urządzeń".
#include <QObject>
#include <functional>

class QMenu;
class TFormUser;
class TSpeedButtonEx;

class TUserCardUrzadzenia : public QObject
{
    Q_OBJECT
public:
    explicit TUserCardUrzadzenia(TFormUser* card);

    TSpeedButtonEx* SpeedButtonEx8 = nullptr;  // "Dodaj"
    TSpeedButtonEx* SpeedButtonEx4 = nullptr;  // "Edytuj"
    TSpeedButtonEx* SpeedButtonEx7 = nullptr;  // "Usuń"
    TSpeedButtonEx* SpeedButtonEx9 = nullptr;  // "Połącz"
    TSpeedButtonEx* SpeedButtonEx47 = nullptr; // ONU (A)
    TSpeedButtonEx* SpeedButtonEx49 = nullptr; // ONU (B)
    TSpeedButtonEx* SpeedButtonEx40 = nullptr; // "Historia"
    TSpeedButtonEx* SpeedButtonEx48 = nullptr; // "Opcje dodatkowe"
    TSpeedButtonEx* SpeedButtonEx44 = nullptr; // "Przywróć" a removed device
    TSpeedButtonEx* SpeedButtonEx45 = nullptr; // "Przywróć" an earlier state
    QMenu* PopupMenuUrzadzenia = nullptr;

    // A title click on the device grid's column.
    void SortByColumn(int column);
    // Enables the ONU buttons after GponAktywujOpcje (the card's show).
    void CardShown();
    // The history tab's queries opened or re-read: the restore buttons follow their rows.
    void HistoryShown();

    void AddDevice();
    void EditDevice();
    void DeleteDevice();
    void ShowIntruxStatistics();
    // "Przenieś": the current device to another subscriber (rights and rows checked by the caller).
    void MoveDevice();
    // "Historia": the current device's earlier states.
    void ShowDeviceHistory();
    // From the lower grid (removed) or the upper one (earlier state).
    void Restore(bool earlierState);

private:
    void buildDeviceButtons();
    void buildHistoryButtons();
    void styleGrid();
    int currentDevice() const;

    TFormUser* m_card;
};
