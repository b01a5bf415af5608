#pragma once
// "Lista urządzeń": every subscriber device on the list window, found by
// address, MAC, owner or connection point; edits one, opens its console or
// its owner's card, writes to the owners of those shown and moves them all to
// another connection point.
#include "core/forms/ListWindow.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QPushButton;
class QToolButton;
class TFormMacListaPrzenies;

// What the list opens elsewhere; set by InstallProgramHooks (tests set their own).
struct TMacListaHooks
{
    // The subscriber device editor on the device; true when saved.
    std::function<bool(int macIndex, int userIndex)> editDevice;
    std::function<void(int userIndex)> showUserCard;
};
TMacListaHooks& MacListaHooks();

class TFormMacLista : public TListWindow
{
    Q_OBJECT
public:
    explicit TFormMacLista(QWidget* parent = nullptr);

    // " WHERE (1=1) AND M_INDEX in (...,-1) " of the devices read last.
    QString VisibleDevicesWhere;

    QCheckBox* CheckBoxIntrux = nullptr;
    QCheckBox* CheckBoxMikrotik = nullptr;
    QCheckBox* CheckBoxSkrypty = nullptr;
    QCheckBox* CheckBoxNieaktywne = nullptr;
    QCheckBox* CheckBoxPodlaczone = nullptr;
    QComboBox* ComboBoxInfra = nullptr; // device names and an empty line
    QToolButton* ClearInfraBtn = nullptr;
    QCheckBox* CheckBoxGlowna = nullptr;
    QCheckBox* CheckBoxInfra = nullptr;
    QPushButton* EdytujBtn = nullptr;
    QPushButton* PolaczBtn = nullptr;
    QPushButton* KartaBtn = nullptr;
    QPushButton* SmsBtn = nullptr;
    QPushButton* EmailBtn = nullptr;
    QPushButton* PrzeniesBtn = nullptr;

    // "Podłączone do" set on the device and checked (the openings from the
    // device grid and the device tree).
    void PresetConnectedTo(int infIndex);
    QString DeviceName() const;
    void SetDeviceName(const QString& name);

    void Edytuj();
    void Polacz();
    void KartaUzytkownika();
    void WyslijSms();
    void WyslijEmail();
    void Przenies();
    TFormMacListaPrzenies* MoveWindow();

protected:
    void BeforeShow() override;

private:
    void filters(TListCondition& c) const;

    TFormMacListaPrzenies* m_move = nullptr;
};

TFormMacLista* FormMacLista();
// The list, on "Podłączone do" that device when infIndex is not 0.
void ShowMacLista(int infIndex = 0);
