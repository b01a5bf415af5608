#pragma once
// "Opłaty vOVE - lista": the payments subscribers made on the customer portal,
// searched, limited by dates and to the unposted ones, posted one by one or
// all together, and printed with the period and total.
#include "core/forms/ListWindow.h"

#include <QDateTime>

class QCheckBox;
class QPushButton;

class TFormOplatyVoveLista : public TListWindow
{
    Q_OBJECT
public:
    explicit TFormOplatyVoveLista(QWidget* parent = nullptr);

    QCheckBox* CheckBox4 = nullptr;        // "Według daty wpłaty"
    QCheckBox* CheckBox1 = nullptr;        // "Tylko niezaksięgowane"
    QPushButton* SpeedButton1 = nullptr;   // "Dzisiejsze"
    QPushButton* SpeedButtonEx2 = nullptr; // "Zaksieguj"
    QPushButton* SpeedButtonEx3 = nullptr; // "Zaksięguj wszytkie"

    // "Zaksieguj": the current row, only while it waits.
    void Zaksieguj();
    // "Zaksięguj wszytkie".
    void ZaksiegujWszystkie();
    // Period and total lines and the statement into the printout.
    void PreparePrintout();
    // "Drukuj listę" (preview on the paper printer) and "Drukuj PDF".
    void DrukujListe(bool pdf);

protected:
    void AfterShow() override;

private:
    void filters(TListCondition& c) const;
    void updateButtons();
};

TListConfig OplatyVoveListaConfig();
TFormOplatyVoveLista* FormOplatyVoveLista();
