#pragma once
// "Wydruk i wysyłka dokumetów": one company's invoices, payment demands or
// corrections chosen by date, number and subscriber, printed, mailed, stored,
// packed for KSeF or envelo, or dumped as the electronic copy.
#include "core/forms/FormEx.h"
#include "printouts/WydrukDokumentowDane.h"

#include <functional>
#include <memory>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class TDateTimePicker;
class TKopiaElektroniczna;
class TQuery;
struct TMailArgs;
struct TMailSettings;

class TFormWydrukDokumentow : public TFormEx
{
    Q_OBJECT
public:
    explicit TFormWydrukDokumentow(QWidget* parent = nullptr);
    ~TFormWydrukDokumentow() override;

    QButtonGroup* RadioGroup1 = nullptr; // output
    QButtonGroup* RadioGroup2 = nullptr; // kind
    QButtonGroup* RadioGroup3 = nullptr; // subscriber mark
    QButtonGroup* RadioGroup4 = nullptr; // after printing
    TDateTimePicker* DateTimePicker1 = nullptr;
    TDateTimePicker* DateTimePicker2 = nullptr;
    QCheckBox* CheckBox1 = nullptr; // one job per document
    QCheckBox* CheckBox2 = nullptr; // pause between mails
    QCheckBox* CheckBox3 = nullptr; // main grid's subscribers only
    QCheckBox* CheckBox4 = nullptr; // number range
    QCheckBox* CheckBox5 = nullptr; // company-marked subscribers
    QCheckBox* CheckBox6 = nullptr; // "!": negation of CheckBox5
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QComboBox* ComboBox1 = nullptr; // e-mail template
    QComboBox* ComboBox2 = nullptr; // company
    QSpinBox* SpinEdit1 = nullptr;
    QLabel* Label1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QLabel* Label9 = nullptr;
    QLabel* Label4 = nullptr; // caption of Label6
    QLabel* Label6 = nullptr;
    QLabel* Label8 = nullptr; // caption of Label7: sent, or saved for a package
    QLabel* Label7 = nullptr;
    QLabel* Label10 = nullptr; // skipped PDFs and failed files of the last run
    QProgressBar* Gauge1 = nullptr;
    QPushButton* StartButton = nullptr; // "Rozpocznij wydruk"
    QPushButton* AbortButton = nullptr; // "Przerwij wydruk"

    int FoundCount = 0;
    bool AbortRequested = false;
    TBulkRun LastRun;
    TBulkSql Sql;

    void RefreshCriteria();
    void LoadTemplates();
    void RunBulkOutput();
    void SetPeriod(int button); // 0 this month .. 4 last year

protected:
    void showEvent(QShowEvent* e) override;

private:
    void buildUi();
    QWidget* buildOutputs();
    QWidget* buildCriteria();
    QWidget* buildRun();
    void formShow();
    void criteriaChanged();
    TBulkCriteria criteria() const;
    // False when the printer refused the job (why: what it said). A preview
    // counts Count documents printed once its print goes.
    bool printDocuments(int kind, const QString& printer, const QString& sql, const TArgs& args, bool preview,
                        QString* why = nullptr, int count = 0);
    // MailAfter: mail each document once its PDF is written where the run
    // prints on workers; Mailed tells that it did.
    void documentLoop(int output, const QString& printer, TKopiaElektroniczna& ej, QList<int>& ids,
                      bool mailAfter, bool& mailed);
    // One message naming the documents the printout refused.
    void tellRefused();
    void pdfsOnWorkers(TQuery& q, const QString& printer, QList<int>& ids, bool mailAfter, bool& mailed);
    std::function<bool(int)> workersProgress(int& stepped);
    void mailDocuments(const QList<int>& ids);
    // Ids without the documents an earlier run mailed already, unless the
    // operator (asked once a run) wants them mailed again.
    QList<int> notMailedBefore(const QList<int>& ids);
    std::optional<bool> m_mailAgain;
    // The mails of the documents Ids: the settings, the rows of the
    // subscribers with an address and the arguments of each row's mail.
    struct TMailPlan;
    std::unique_ptr<TQuery> openMails(const QList<int>& ids, TMailSettings& mail,
                                      std::function<TMailArgs(TQuery&)>& args);
    bool mailsOnWorkers(const TMailSettings& mail) const;
    void planMails(TQuery& q, const std::function<TMailArgs(TQuery&)>& args, TMailPlan& plan);
    // In the mails' order: missing files, log lines, messages, counters.
    void reportMails(const TMailPlan& plan);
    void storeDocuments(const QList<int>& ids);
    void showSummary();
    bool m_refreshing = false;
    QString m_criteriaError;
    // Which run LastRun is: a preview of an earlier run, printed later, counts nothing in it.
    int m_runNumber = 0;
};

TFormWydrukDokumentow* FormWydrukDokumentow();
