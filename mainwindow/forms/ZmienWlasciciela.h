#pragma once
// "Przenoszenie urządzenia": gives the subscriber device under the card's
// cursor (the shared device dataset) to another active subscriber.
#include "core/forms/FormEx.h"

#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class TQuery;

class TFormZmienWlasciciela : public TFormEx
{
    Q_OBJECT
public:
    explicit TFormZmienWlasciciela(QWidget* parent = nullptr);
    ~TFormZmienWlasciciela() override;

    // The new owner's name after a move; '' when nothing was moved.
    QString NewOwnerName;

    std::unique_ptr<TQuery> QMac;    // M_INDEX, M_INDEXUSER of the device, in edit state
    std::unique_ptr<TQuery> QUsers;  // the active subscribers offered
    QLabel* LabelAktualne = nullptr; // "Aktualne przypisanie: " + name
    QComboBox* ComboNowe = nullptr;  // "Nowe przypisanie": "number   name", data U_INDEX
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    void OkClick();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void buildUi();
    void open();
};

TFormZmienWlasciciela* FormZmienWlasciciela();
