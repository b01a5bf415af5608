#pragma once
// "Statystyki": the history of the provider's key figures as a line chart
// over the daily statistics rows, monthly or weekly.
#include "core/forms/FormEx.h"
#include "mainwindow/StatystykiRules.h"

#include <QDateTime>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QChart;
class QChartView;
class QLineSeries;
class QValueAxis;
class QCategoryAxis;
class TDateTimePicker;
class TQuery;

class TFormStatystyki : public TFormEx
{
    Q_OBJECT
public:
    explicit TFormStatystyki(QWidget* parent = nullptr);
    ~TFormStatystyki() override;

    QComboBox* ComboBox1 = nullptr;
    TDateTimePicker* DateTimePicker1 = nullptr;
    TDateTimePicker* DateTimePicker2 = nullptr;
    QCheckBox* CheckBox1 = nullptr;         // "Skaala od 0"
    QCheckBox* CheckBox2 = nullptr;         // "Dane tygodniowe"
    QPushButton* SpeedButtonEx1 = nullptr;  // "Aktualny rok"
    QPushButton* SpeedButtonEx3 = nullptr;  // "Poprzedni rok"
    QPushButton* SpeedButtonEx7 = nullptr;  // "Ostatnie 2 lata"
    QPushButton* SpeedButtonEx2 = nullptr;  // "Ostatnie 3 lata"
    QPushButton* SpeedButtonEx4 = nullptr;  // "Refresh"
    QPushButton* SpeedButtonEx41 = nullptr; // "Opcje dodatkowe"
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QChartView* DBChart1 = nullptr;
    QChart* Chart = nullptr;
    QLineSeries* Series1 = nullptr;
    QValueAxis* LeftAxis = nullptr;
    QCategoryAxis* BottomAxis = nullptr;
    QMenu* ChartMenu = nullptr; // "Reset", "Zapisz jako BMP"
    QMenu* ExtraMenu = nullptr; // "Ilość klientów z usługami", "Saldo bazy na pierwszy dzień okresu"
    TQuery* QStat() const { return m_qStat.get(); }
    const TStatSummary& Summary() const { return m_summary; }

    // The moment the period buttons and the bounds count from (tests set it).
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };
    // The save dialog of "Zapisz jako BMP" (tests answer it): the chosen file or "".
    static std::function<QString(QWidget* owner, const QString& folder)> ChooseBitmapFile;

    TStatRequest Request() const;
    void SetPeriod(const TStatPeriod& p);

    void ComboBox1Change();
    void SpeedButtonEx1Click();
    void SpeedButtonEx3Click();
    void SpeedButtonEx7Click();
    void SpeedButtonEx2Click();
    void SpeedButtonEx4Click();
    void ZapiszjakoBMP1Click();
    void SpeedButtonEx41Click();
    void Iloklientwzusugami1Click();
    void PokazSaldoBazyNaPierwszyClick();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void buildUi();
    QWidget* buildControls();
    void buildChart();
    void QStatBeforeOpen(TQuery& q);
    void drawChart();

    std::unique_ptr<TQuery> m_qStat;
    TStatSummary m_summary;
    QString m_bitmapFolder;
};

// The "Statystyki" command: rebuilds the helper tables, then shows the window modally.
void ShowStatystyki();
TFormStatystyki* FormStatystyki();
