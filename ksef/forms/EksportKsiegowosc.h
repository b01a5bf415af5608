#pragma once
// "Eksport dokumentów sprzedaży": the invoices of a period handed to an
// outside accountant as an EDI++ file or as Enova tables.
#include "core/forms/FormEx.h"

#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class TDateTimePicker;
struct TAccountingPeriod;

class TFormEksportKsiegowosc : public TFormEx
{
    Q_OBJECT
public:
    explicit TFormEksportKsiegowosc(QWidget* parent = nullptr);
    ~TFormEksportKsiegowosc() override;

    // The main menu's command: the window, created once, shown modally.
    static void ShowWindow();

    TDateTimePicker* DataOd() const { return m_from; }
    TDateTimePicker* DataDo() const { return m_to; }
    QComboBox* Format() const { return m_format; }
    QComboBox* Podmioty() const { return m_podmioty; }
    QCheckBox* TylkoWidoczni() const { return m_visibleOnly; }
    QLabel* Licznik() const { return m_counter; }
    QPushButton* Eksportuj() const { return m_export; }

    // The period the controls select now.
    TAccountingPeriod Period() const;
    void ExportClick();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void buildUi();
    void fromChanged();
    void toChanged();
    void refreshCounter();
    void runExport();

    TDateTimePicker* m_from = nullptr;
    TDateTimePicker* m_to = nullptr;
    QComboBox* m_format = nullptr;
    QComboBox* m_podmioty = nullptr;
    QCheckBox* m_visibleOnly = nullptr;
    QLabel* m_counter = nullptr;
    QPushButton* m_export = nullptr;
    bool m_adjusting = false;
};

extern TFormEksportKsiegowosc* FormEksportKsiegowosc;
