/*
 * Runs the regulator-report window: the constructor prepares the foreign-entity query and builds
 * the pages, and a programmatic show checks TERYT, opens that query, selects the PIT page and
 * loads the saved settings. A programmatic hide closes both list queries and writes the settings
 * back. The SIIS and PIT runs go through runReport, which owns the shared steps: page switch, log
 * start, the TERYT check, holding "Buduj raport" and the final message. The foreign-entity
 * handlers keep the grid on a row by its W_INDEX key across edits. FormRaportSIIS creates one
 * window on first use, and ShowRaportSiis shows it modally.
 */
#include "registers/forms/RaportSiis.h"

#include "core/Columns.h"
#include "core/DataModule.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/forms/DateTimePicker.h"
#include "core/forms/QueryModel.h"
#include "network/forms/Wezly.h"
#include "network/forms/WezlyPodmiotDodaj.h"
#include "registers/RaportSiisDane.h"
#include "registers/RaportSiisRun.h"
#include "registers/forms/PunktyAdresowe.h"
#include "registers/forms/RegistersHooks.h"
#include "registers/forms/UzgodnijTeryt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QShowEvent>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Check box number of each section code.
const std::pair<int, const char*> kSiisSectionBoxes[] = {{1, "DP"}, {2, "PO"}, {3, "WW"},  {4, "Z"},
                                                         {5, "I"},  {6, "WO"}, {7, "LB"},  {8, "LK"},
                                                         {9, "PS"}, {10, "U"}, {11, "ZS"}, {12, "P"}};

} // namespace

TFormRaportSIIS::TFormRaportSIIS(QWidget* parent) : TFormEx(parent)
{
    setObjectName(QStringLiteral("FormRaportSIIS"));
    // The query must exist before buildUi, because buildPodmiotyPage binds its grid model to
    // m_podmioty.get(); in the other order the model would get a null query.
    m_podmioty = std::make_unique<TQuery>();
    m_podmioty->setObjectName(QStringLiteral("QWezlyPodmiotyObce"));
    // The SQL is set once here; later the code only closes and reopens this query, so every reopen
    // runs the same statement.
    m_podmioty->SetSQL(ForeignEntitiesSql());
    buildUi();
}

TFormRaportSIIS::~TFormRaportSIIS() = default;

void TFormRaportSIIS::buildUi()
{
    setWindowTitle(QStringLiteral("Raport SIIS / SIDUSIS"));
    auto* root = new QVBoxLayout(this);
    root->addWidget(buildToolbar());
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TabSheet5 = buildPitPage();
    TabSheet2 = buildSiisPage();
    TabSheet1 = buildPodmiotyPage();
    TabSheet3 = buildFxxPage();
    TabSheet4 = buildPunktyAdresowePage();
    PageControl1->addTab(TabSheet5, QStringLiteral("Raport PIT - opcje"));
    PageControl1->addTab(TabSheet2, QStringLiteral("  Raport SIIS- opcje  "));
    PageControl1->addTab(TabSheet1, QStringLiteral("  Podmioty obce  "));
    PageControl1->addTab(TabSheet3, QStringLiteral("  Zestawienia Fxx  "));
    PageControl1->addTab(TabSheet4, QStringLiteral("  Punkty adresowe - lista  "));
    root->addWidget(PageControl1, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    OkBtn = new QPushButton(QStringLiteral("Zamknij"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setAutoDefault(false);
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    bottom->addWidget(OkBtn);
    root->addLayout(bottom);
    buildPopupMenu();
    resize(900, 620);

    // Index 0 is TabSheet5, the PIT options page, because it was added first.
    PageControl1->setCurrentIndex(0);
    // Both date fields start at the date LastYearEnd gives for today; readSettings replaces them
    // with the stored dates when the window is shown.
    const QDate end = LastYearEnd(QDate::currentDate());
    DateTimePicker1->SetDate(end);
    DateTimePicker2->SetDate(end);
    ComboBox2->setCurrentIndex(0);
}

void TFormRaportSIIS::showEvent(QShowEvent* e)
{
    TFormEx::showEvent(e);
    // Spontaneous show events come from the window system, for example a restore after minimizing;
    // only programmatic shows such as exec run the setup.
    if (e->spontaneous()) return;
    RunGuarded([this] {
        if (Data) Data->CheckTerytDatabase();
        // A query that is still open is left as it is, so a second show does not reread it.
        if (!m_podmioty->Active()) m_podmioty->Open();
        // Changing the page fires PageControl1Change, which closes the address-point list unless
        // its own page is current.
        PageControl1->setCurrentWidget(TabSheet5);
        // This comes last so the stored settings override the defaults buildUi put in.
        readSettings();
    });
}

void TFormRaportSIIS::hideEvent(QHideEvent* e)
{
    TFormEx::hideEvent(e);
    if (e->spontaneous()) return;
    // Both lists are closed here so the next show reads the data again; the settings write is
    // guarded like the other handlers.
    m_podmioty->Close();
    QPunktyAdresowe()->Close();
    RunGuarded([this] { writeSettings(); });
}

void TFormRaportSIIS::readSettings()
{
    const TRaportSiisSettings s = ReadRaportSiisSettings();
    CheckBox17->setChecked(s.Aggregate);
    Edit2->setText(s.Prefix);
    // A stored source beyond the list is pulled back into range: with three sources, a stored 7
    // becomes 2.
    ComboBox2->setCurrentIndex(std::clamp(s.Source, 0, ComboBox2->count() - 1));
    DateTimePicker1->SetDate(s.SiisDate);
    DateTimePicker2->SetDate(s.PitDate);
}

void TFormRaportSIIS::writeSettings()
{
    TRaportSiisSettings s;
    s.Aggregate = CheckBox17->isChecked();
    s.Prefix = Edit2->text();
    s.Source = ComboBox2->currentIndex();
    s.SiisDate = DateTimePicker1->Date();
    s.PitDate = DateTimePicker2->Date();
    WriteRaportSiisSettings(s);
}

void TFormRaportSIIS::AddProgressLine(const QString& text)
{
    // Lines always go to Memo3, the PIT page's memo, which is why runReport first switches to that
    // page.
    Memo3->appendPlainText(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) +
                           QStringLiteral("  ") + text);
    // The run holds the interface: let the memo paint, but take no input meanwhile.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

TSiisOptions TFormRaportSIIS::SiisOptions()
{
    TSiisOptions o;
    o.Voip = CheckBox13->isChecked();
    o.Iptv = CheckBox14->isChecked();
    // The percentage comes from the combo's visible text together with both service flags;
    // SiisOptions has to be called after those boxes are set.
    o.ReservedPercent = ReservedPercent(ComboBox1->currentText(), o.Voip, o.Iptv);
    // Sections can log back into the memo through this callback while the run is still going.
    o.Progress = [this](const QString& text) { AddProgressLine(text); };
    o.ShowTotal = RegistersHooks().showUsersTotal;
    return o;
}

void TFormRaportSIIS::runReport(QPlainTextEdit* memo, const QString& failure,
                                const std::function<void()>& run, const QString& done,
                                const QStringList* notes)
{
    PageControl1->setCurrentWidget(TabSheet5);
    // The memo is cleared and "Start" is written before the TERYT check, so a refused run still
    // leaves a trace in the log.
    memo->clear();
    AddProgressLine(QStringLiteral("Start"));
    if (!Data || !Data->TerytAvailable) {
        TMD::MessageDlg(QStringLiteral("Brak dostępu do bazy TERYT lub baza niezaimportowana"), mtError,
                        mbOK);
        return;
    }
    SpeedButtonEx7->setEnabled(false);
    // From here on, every way out re-enables "Buduj raport", including an exception that the catch
    // below does not handle.
    const auto enable = qScopeGuard([this] { SpeedButtonEx7->setEnabled(true); });
    try {
        run();
    } catch (const std::exception& e) {
        AddProgressLine(failure);
        AddProgressLine(QString::fromUtf8(e.what()));
        TMD::MessageDlg(failure, mtError, mbOK);
        return;
    }
    // A null list, as the SIIS run passes, or an empty one ends with a plain information message.
    if (!notes || notes->isEmpty()) {
        TMD::MessageDlg(done, mtInformation, mbOK);
        return;
    }
    // The first few; all of them are in the log above.
    QStringList text{done, QStringLiteral("Uwagi: %1").arg(notes->size())};
    text << notes->mid(0, 5);
    if (notes->size() > 5) text << QStringLiteral("…");
    text << QStringLiteral("Szczegóły w logu.");
    TMD::MessageDlg(text.join(QStringLiteral("\r\n")), mtWarning, mbOK);
}

void TFormRaportSIIS::RaportSIIS1Click()
{
    // The dates are read only after the date fields confirm their input.
    if (!ConfirmDateFields(this)) return;
    TSiisRunRequest r;
    r.ReportDate = DateTimePicker1->Date();
    r.Options = SiisOptions();
    r.Folder = ExportFolder;
    // Every ticked box adds its code; for example CheckBox[3] and CheckBox[11] ticked give the
    // sections {"WW", "ZS"}. CheckBox[0] is never read.
    for (const auto& [box, code] : kSiisSectionBoxes)
        if (CheckBox[size_t(box)]->isChecked()) r.Sections.insert(QLatin1String(code));
    // The run captures r by reference, which holds because runReport calls it synchronously before
    // r goes out of scope; no notes are passed, so success is always an information message.
    runReport(
        Memo1, QStringLiteral("Błąd podczas generowania Raportu SIIS"), [&r] { RunSiisReport(r); },
        QStringLiteral("Plik z raportem wygenerowany w ") + ExportFolder);
}

void TFormRaportSIIS::SpeedButtonEx1Click()
{
    MatchAddressesToTeryt();
}

void TFormRaportSIIS::SpeedButtonEx2Click()
{
    EditReportingEntity();
}

void TFormRaportSIIS::SpeedButtonEx4Click()
{
    ShowWezly();
}

void TFormRaportSIIS::SpeedButtonEx5Click()
{
    // Foreign entities are refreshed only while open, staying on the same W_INDEX; OdswiezPunkty
    // itself does nothing when the list is closed.
    if (m_podmioty->Active()) RefreshQuery(m_podmioty.get(), col::W_INDEX);
    OdswiezPunkty();
}

void TFormRaportSIIS::SpeedButtonEx8Click()
{
    // After the coverage points are edited, the callback refreshes both lists.
    EditCoveragePoints([this] { SpeedButtonEx5Click(); });
}

int TFormRaportSIIS::currentPodmiot() const
{
    // 0 means no row, either because the query is closed or because it is empty; every caller
    // treats 0 as nothing selected.
    return m_podmioty->Active() && !m_podmioty->IsEmpty() ? m_podmioty->FieldByName(col::W_INDEX)->AsInteger()
                                                          : 0;
}

void TFormRaportSIIS::reopenPodmioty(int wIndex)
{
    // A full close and open, not a refresh, so that a newly saved row appears before Locate looks
    // for it.
    m_podmioty->Close();
    m_podmioty->Open();
    if (wIndex) m_podmioty->Locate(col::W_INDEX, TArg(wIndex));
}

void TFormRaportSIIS::DodajPodmiot()
{
    // A key of 0 asks for a new entity; a nonzero result is taken as the saved key that the grid
    // should land on.
    const int saved = EditForeignEntity(0);
    if (saved) reopenPodmioty(saved);
}

void TFormRaportSIIS::EdytujPodmiot()
{
    const int key = currentPodmiot();
    if (!key) return;
    // The row already exists, so a refresh keyed by W_INDEX is enough to redisplay it.
    if (EditForeignEntity(key)) RefreshQuery(m_podmioty.get(), col::W_INDEX);
}

void TFormRaportSIIS::UsunPodmiot()
{
    const int key = currentPodmiot();
    if (!key) return;
    // A non-empty refusal text blocks deletion before the operator is even asked.
    const QString refusal = ForeignEntityDeleteRefusal(key);
    if (!refusal.isEmpty()) {
        TMD::MessageDlg(refusal, mtError, mbOK);
        return;
    }
    // Any answer other than Yes cancels.
    if (TMD::MessageDlg(QStringLiteral("Czy usunąć wybrnany podmiot?"), mtConfirmation, mbYes | mbNo) !=
        mrYes)
        return;
    DeleteForeignEntity(key);
    RefreshQuery(m_podmioty.get(), col::W_INDEX);
}

TFormRaportSIIS* FormRaportSIIS()
{
    // The window has no parent and is never deleted here; each call returns the same instance, so
    // its controls keep their state between shows.
    static TFormRaportSIIS* form = nullptr;
    if (!form) form = new TFormRaportSIIS();
    return form;
}

void ShowRaportSiis()
{
    FormRaportSIIS()->exec();
}
