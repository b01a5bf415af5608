#pragma once
// "Historia zmian urzadzenia": the earlier states of one subscriber device,
// newest first, and restoring the selected one through the device editor.
#include "core/forms/FormEx.h"

#include <memory>

class QLabel;
class QPushButton;
class QTableView;
class TQuery;

class TFormHistoriaZmianAktywnegoUrzadzenia : public TFormEx
{
    Q_OBJECT
public:
    explicit TFormHistoriaZmianAktywnegoUrzadzenia(QWidget* parent = nullptr);
    ~TFormHistoriaZmianAktywnegoUrzadzenia() override;

    // M_INDEX of the device (set before showing).
    int DeviceIndex = 0;

    std::unique_ptr<TQuery> QMacHist;
    QLabel* LabelId = nullptr; // "ID urządzenia: " + DeviceIndex
    QTableView* DBGrid1 = nullptr;
    QPushButton* PrzywrocBtn = nullptr;
    QPushButton* ZamknijBtn = nullptr;

    void PrzywrocClick();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void buildUi();
    void open();
    void selectNewest();
};

TFormHistoriaZmianAktywnegoUrzadzenia* FormHistoriaZmianAktywnegoUrzadzenia();
