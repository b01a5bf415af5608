#pragma once
// "Edycja danych TERYT": the TERC, SIMC and ULIC codes of one record, opened
// by the subscriber card's TERYT panel (Kind "User"). "Zapisz" writes them
// and ends with result 1; "Anuluj" ends with 2 and writes nothing.
#include "core/forms/FormEx.h"

class QLineEdit;
class QPushButton;

class TFormEdycjaDanychTerytWezly : public TFormEx
{
    Q_OBJECT
public:
    explicit TFormEdycjaDanychTerytWezly(QWidget* parent = nullptr);

    QString Kind = QStringLiteral("User");
    int RecordIndex = 0;

    QLineEdit* EditTerc = nullptr;
    QLineEdit* EditSimc = nullptr;
    QLineEdit* EditUlic = nullptr;
    QPushButton* ZapiszBtn = nullptr;
    QPushButton* AnulujBtn = nullptr;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void buildUi();
    void zapisz();
};

TFormEdycjaDanychTerytWezly* FormEdycjaDanychTerytWezly();
// The subscriber's codes edited; true when saved (the card re-reads then).
bool EditUserTeryt(int userIndex);
