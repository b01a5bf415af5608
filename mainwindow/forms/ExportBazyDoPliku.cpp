#include "mainwindow/forms/ExportBazyDoPliku.h"

#include "core/Columns.h"
#include "core/DataModule.h"
#include "core/DedicatedSession.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "core/RunLocks.h"
#include "core/Session.h"
#include "core/forms/OkCancelRow.h"
#include "mainwindow/ExportBazyDoPlikuDane.h"
#include "mainwindow/UserDodajRules.h"
#include "mainwindow/forms/Definicje.h"
#include "mainwindow/forms/Glowny.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QVBoxLayout>

std::function<QString(bool save, const QString& folder)> TFormExportBazyDoPliku::ChooseFile;

namespace {
TFormExportBazyDoPliku* form = nullptr;
}

TFormExportBazyDoPliku::TFormExportBazyDoPliku(QWidget* parent) : TFormEx(parent)
{
    setWindowTitle(QStringLiteral("Eksport/import do pliku txt"));
    buildUi();
}

TFormExportBazyDoPliku::~TFormExportBazyDoPliku() = default;

void TFormExportBazyDoPliku::ShowWindow()
{
    if (!form) form = new TFormExportBazyDoPliku();
    form->exec();
}

void TFormExportBazyDoPliku::buildUi()
{
    auto* root = new QVBoxLayout(this);
    auto* kind = new QGroupBox(QStringLiteral("Ty operacji"), this);
    auto* kl = new QVBoxLayout(kind);
    m_export = new QRadioButton(QStringLiteral("Eksport do pliku"), kind);
    m_import = new QRadioButton(QStringLiteral("Import z pliku"), kind);
    m_export->setChecked(true);
    kl->addWidget(m_export);
    kl->addWidget(m_import);
    root->addWidget(kind);

    auto* scope = new QGroupBox(QStringLiteral("Zakres operacji"), this);
    auto* sl = new QVBoxLayout(scope);
    auto* u = new QCheckBox(QStringLiteral("Użytkownicy (U)"), scope);
    u->setChecked(true);
    u->setEnabled(false);
    m_t = new QCheckBox(QStringLiteral("Taryfy prędkości (T)"), scope);
    m_a = new QCheckBox(QStringLiteral("Pozycje szablonu faktury (A)"), scope);
    m_i = new QCheckBox(QStringLiteral("Urządzenia przypisane do użytkownika (I)"), scope);
    for (QCheckBox* c : {u, m_t, m_a, m_i}) {
        c->setChecked(true);
        sl->addWidget(c);
    }
    root->addWidget(scope);

    auto* sep = new QGroupBox(QStringLiteral("Separator"), this);
    auto* sepl = new QHBoxLayout(sep);
    m_separator = new QLineEdit(QStringLiteral("|"), sep);
    m_separator->setMaxLength(1);
    m_separator->setMaximumWidth(40);
    sepl->addWidget(m_separator);
    sepl->addStretch();
    root->addWidget(sep);
    connect(m_separator, &QLineEdit::editingFinished, this, [this] {
        if (m_separator->text().isEmpty()) m_separator->setText(QStringLiteral("|"));
    });

    auto* group = new QHBoxLayout();
    m_addToGroup = new QCheckBox(QStringLiteral("Zaimportowanych dodaj do grupy"), this);
    m_groups = new QComboBox(this);
    m_groups->setEditable(false);
    auto* plus = new QPushButton(QStringLiteral("+"), this);
    plus->setMaximumWidth(30);
    group->addWidget(m_addToGroup);
    group->addWidget(m_groups, 1);
    group->addWidget(plus);
    root->addLayout(group);
    connect(plus, &QPushButton::clicked, this, [this] {
        RunGuarded([this] {
            ShowDefinicje(0);
            fillGroups();
        });
    });

    m_testOnly = new QCheckBox(QStringLiteral("Bez zapisu (tylko test)"), this);
    root->addWidget(m_testOnly);
    m_result = new QLabel(this);
    root->addWidget(m_result);
    m_progress = new QProgressBar(this);
    m_progress->setVisible(false);
    root->addWidget(m_progress);
    auto* buttons = new QHBoxLayout();
    m_run = new QPushButton(QStringLiteral("Wykonaj"), this);
    m_close = new QPushButton(QStringLiteral("Zamknij"), this);
    buttons->addStretch();
    buttons->addWidget(m_run);
    buttons->addWidget(m_close);
    root->addLayout(buttons);
    connect(m_run, &QPushButton::clicked, this, [this] { RunGuarded([this] { run(); }); });
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormExportBazyDoPliku::reject()
{
    if (!m_running) TFormEx::reject();
}

void TFormExportBazyDoPliku::fillGroups()
{
    m_groups->clear();
    QStringList names = GlobalSession()->GetQueryValuesAsList(QStringLiteral("select GR_NAZWA from Grupy"));
    names.sort();
    m_groups->addItems(names);
    m_groups->setCurrentIndex(names.isEmpty() ? -1 : 0);
}

void TFormExportBazyDoPliku::showEvent(QShowEvent* e)
{
    TFormEx::showEvent(e);
    RunGuarded([this] {
        fillGroups();
        m_result->clear();
    });
}

QString TFormExportBazyDoPliku::chooseFile(bool save)
{
    if (ChooseFile) return ChooseFile(save, ExportFolder);
    if (save)
        return QFileDialog::getSaveFileName(this, QStringLiteral("Plik eksportu"),
                                            ExportFolder + QStringLiteral("ExportOrlix.txt"),
                                            QStringLiteral("*.*"));
    return QFileDialog::getOpenFileName(this, QStringLiteral("Plik do zaimportowania"), ExportFolder,
                                        QStringLiteral("*.*"));
}

void TFormExportBazyDoPliku::run()
{
    // The progress lets events through: a second "Wykonaj" (or "Zamknij")
    // then would start a nested run inside this one's transaction.
    if (m_running) return;
    const QScopedValueRollback<bool> running(m_running, true);
    const TButtonsOffWhileRunning off{m_run, m_close};
    if (m_separator->text().isEmpty()) m_separator->setText(QStringLiteral("|"));
    TTextTransferOptions o;
    o.Separator = m_separator->text().at(0);
    o.Records.clear();
    if (m_t->isChecked()) o.Records += QLatin1Char('T');
    if (m_a->isChecked()) o.Records += QLatin1Char('A');
    if (m_i->isChecked()) o.Records += QLatin1Char('I');
    o.Write = !m_testOnly->isChecked();
    o.Progress = [this](int done, int total) {
        m_progress->setMaximum(qMax(total, 1));
        m_progress->setValue(done);
        QApplication::processEvents();
    };
    const bool exporting = m_export->isChecked();
    o.FileName = chooseFile(exporting);
    if (o.FileName.isEmpty()) return;
    if (exporting) {
        if (TMD::MessageDlg(QStringLiteral("Czy zapisać dane do pliku?"), mtConfirmation, mbYes | mbNo) !=
            mrYes)
            return;
        m_progress->setVisible(true);
        int count = 0;
        try {
            count = ExportUsersToText(o);
        } catch (const ETextTransferRefused& e) {
            m_progress->setVisible(false);
            TMD::MessageDlg(QString::fromStdString(e.what()), mtError, mbOK);
            TMD::MessageDlg(QStringLiteral("Błąd podczas zapisu danych"), mtError, mbOK);
            return;
        } catch (...) {
            m_progress->setVisible(false);
            throw;
        }
        m_progress->setVisible(false);
        m_result->setText(QStringLiteral("Klientów: %1").arg(count));
        TMD::MessageDlg(QStringLiteral("Dane zapisane poprawnie"), mtInformation, mbOK);
        return;
    }
    if (TMD::MessageDlg(QStringLiteral("Czy zaimportować dane z pliku?"), mtConfirmation, mbYes | mbNo) !=
        mrYes)
        return;
    if (m_addToGroup->isChecked())
        o.GroupId = GlobalSession()->GetQueryValueAsInteger(
            QStringLiteral("select GR_INDEX from Grupy where GR_NAZWA like :p1"), {m_groups->currentText()});
    m_progress->setVisible(true);
    TTextImportResult r;
    try {
        r = ImportUsersFromText(o);
    } catch (const ETextTransferRefused& e) {
        m_progress->setVisible(false);
        TMD::MessageDlg(QString::fromStdString(e.what()), mtError, mbOK);
        TMD::MessageDlg(QStringLiteral("Błąd podczas importu danych"), mtError, mbOK);
        return;
    } catch (const ENumberingBusy& e) {
        // Rolled back whole: the file can be imported again in a moment.
        m_progress->setVisible(false);
        TMD::MessageDlg(e.Message(), mtError, mbOK);
        TMD::MessageDlg(QStringLiteral("Błąd podczas importu danych"), mtError, mbOK);
        return;
    } catch (...) {
        m_progress->setVisible(false);
        throw;
    }
    m_progress->setVisible(false);
    if (!r.FileFound) {
        TMD::MessageDlg(QStringLiteral("Błąd podczas importu danych"), mtError, mbOK);
        return;
    }
    QString result = QStringLiteral("Klientów: %1").arg(r.Imported);
    // Customer numbers feed the virtual accounts: a new one must not go unnoticed.
    if (!r.Renumbered.isEmpty())
        result += QStringLiteral(", w tym z nowym numerem klienta: %1").arg(r.Renumbered.size()) +
                  (o.Write ? QStringLiteral(" (lista w logu programu)") : QString());
    m_result->setText(result);
    if (o.Write && r.Imported > 0 && FormGlowny) {
        FormGlowny->RefreshMainDatasets();
        if (Data && Data->QUserdb) Data->QUserdb->Locate(col::U_INDEX, r.LastUserId);
    }
    if (!r.AccountsMissing.isEmpty())
        TMD::MessageDlg(VirtualAccountMissingMessage(r.AccountsMissing), mtWarning, mbOK);
    if (!r.IdentitiesReplaced.isEmpty())
        TMD::MessageDlg(QStringLiteral("Rachunek lub login z pliku ma już inny klient; klienci otrzymali "
                                       "rachunek i login swojego numeru:\r\n") +
                            r.IdentitiesReplaced.join(QStringLiteral("\r\n")),
                        mtWarning, mbOK);
    TMD::MessageDlg(QStringLiteral("Dane zaimportowane poprawnie"), mtInformation, mbOK);
}
