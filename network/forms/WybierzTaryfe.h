#pragma once
// "Taryfy": fills the four bandwidth texts of a subscriber, an
// infrastructure device or a subscriber device from a tariff. The caller puts
// its record into edit, sets TargetKind and the writer, and shows the window.
#include "core/forms/FormEx.h"

#include <QString>
#include <functional>

class QPushButton;
class TCardGrid;

class TFormWybierzTaryfe : public TFormEx
{
    Q_OBJECT
public:
    explicit TFormWybierzTaryfe(QWidget* parent = nullptr);
    ~TFormWybierzTaryfe() override;

    // "U", "I" or "M"; any other kind writes nothing.
    QString TargetKind;
    // Writes one text into the target's column of that name.
    using TWriter = std::function<void(const QString& column, const QString& text)>;
    TWriter WriteTarget;

    // Copies the current tariff's texts into the target and closes with 1.
    void Wybierz();

    TCardGrid* DBGrid1 = nullptr;
    QPushButton* BitBtnWybierz = nullptr;
    QPushButton* BitBtnAnuluj = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
};

TFormWybierzTaryfe* FormWybierzTaryfe();
// Shows the picker for a target kind; true when a tariff was written.
bool PickTariff(const QString& kind, const TFormWybierzTaryfe::TWriter& write);
