#pragma once
// "Lista wolnych IP": the device editors show it modally to pick an address
// of a defined network that no device uses, and read SelectedIp afterwards
// (empty when nothing was chosen).
#include "core/forms/FormEx.h"

#include <QString>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

class TFormListaWolnychIP : public TFormEx
{
    Q_OBJECT
public:
    explicit TFormListaWolnychIP(QWidget* parent = nullptr);
    ~TFormListaWolnychIP() override;

    QString SelectedIp;

    QComboBox* ComboBox1 = nullptr; // the networks
    QListWidget* ListBox1 = nullptr;
    QLabel* Label2 = nullptr; // the count after "Dostępnych adresów:"
    QPushButton* WybierzBtn = nullptr;
    QPushButton* AnulujBtn = nullptr;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void buildUi();
    void networkChanged();
    void choose();
};

// The one window, made at first use.
TFormListaWolnychIP* FormListaWolnychIP();

// Shows the window modally; the address chosen or empty.
QString PickFreeIpAddress(QWidget* parent = nullptr);
