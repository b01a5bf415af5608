/*
 * Builds the letter window and runs one batch of letters. OkBtnClick switches off both buttons and
 * calls printLetters, which checks that a template is chosen and, for the zip package, that a PDF
 * printer is set. It then recreates the Temp table in the global session and fills it through
 * BuildLetters for the addressees of UserWhere. After that it either opens one preview of all
 * merged rows or hands over to printPackage, which prints each Temp row on its own to the PDF
 * printer and then builds the package. DropLetterTemp runs whenever printLetters leaves, so
 * everything that reads Temp must happen inside it. ShowPismoDoUzytkownikow reuses the single
 * window from FormPismoDoUzytkownikow, setting UserWhere and the caption before exec.
 */
#include "printouts/forms/PismoDoUzytkownikow.h"

#include "core/ActivityLog.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/DrukarkaOperatora.h"
#include "core/Funkcje2.h"
#include "core/MessageBox.h"
#include "core/ProgramHooks.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/forms/OkCancelRow.h"
#include "platform/ProgramyZewnetrzne.h"
#include "platform/ZipArchive.h"
#include "printouts/DrukCzystySzablon.h"
#include "printouts/DrukPismo.h"
#include "printouts/Envelo.h"
#include "printouts/PismaDane.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {
// The operator's PDF printer name; printLetters takes an empty result to mean no PDF printer is
// set.
QString pismoPdfPrinter()
{
    return OperatorPrinter(true);
}
} // namespace

TFormPismoDoUzytkownikow::TFormPismoDoUzytkownikow(QWidget* parent) : TFormEx(parent)
{
    setObjectName(QStringLiteral("FormPismoDoUzytkownikow"));
    setWindowTitle(QStringLiteral("Pismo do użytkowników"));
    buildUi();
}

void TFormPismoDoUzytkownikow::buildUi()
{
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setMinimumWidth(300);
    SpeedButtonEx12 = new QToolButton(this);
    SpeedButtonEx12->setObjectName(QStringLiteral("SpeedButtonEx12"));
    SpeedButtonEx12->setText(QStringLiteral("+"));
    row->addWidget(new QLabel(QStringLiteral("Szablon"), this));
    row->addWidget(ComboBox1, 1);
    row->addWidget(SpeedButtonEx12);
    layout->addLayout(row);

    auto* envelo = new QHBoxLayout;
    CheckBox1 = new QCheckBox(QStringLiteral("Zbuduj paczkę zip dla envelo (Neolist)"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    Image1 = new QToolButton(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setText(QStringLiteral("envelo"));
    Image1->setAutoRaise(true);
    Image1->setToolTip(EnveloWebAddress);
    envelo->addWidget(CheckBox1);
    envelo->addStretch();
    envelo->addWidget(Image1);
    layout->addLayout(envelo);
    CheckBox2 = new QCheckBox(QStringLiteral("Pomiń na wydruku część nagłówkową"), this);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    layout->addWidget(CheckBox2);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    layout->addWidget(Label1);
    Gauge1 = new QProgressBar(this);
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    Gauge1->hide();
    layout->addWidget(Gauge1);
    layout->addStretch();

    const TOkCancelRow closing =
        AddOkCancelRow(this, layout, QStringLiteral("Drukuj"), [this] { OkBtnClick(); });
    OkBtn = closing.ok;
    BitBtn1 = closing.cancel;
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    // Opens the definitions window on page 3 only when that part is hooked in, then reloads the
    // list so a template added there can be picked; the reload also clears the current choice.
    connect(SpeedButtonEx12, &QToolButton::clicked, this, [this] {
        RunGuarded([this] {
            if (!ProgramHooks().showDefinicje) return ShowProgramPartMissing(QStringLiteral("Definicje"));
            ProgramHooks().showDefinicje(3);
            fillTemplates();
        });
    });
    connect(Image1, &QToolButton::clicked, this, [] { OpenUrl(EnveloWebAddress); });
    setMinimumWidth(460);
}

// Created on first use and never deleted, so UserWhere and both checkboxes keep their values from
// one showing to the next.
TFormPismoDoUzytkownikow* FormPismoDoUzytkownikow()
{
    static TFormPismoDoUzytkownikow* form = nullptr;
    if (!form) form = new TFormPismoDoUzytkownikow();
    return form;
}

// UserWhere has to be set before exec, because printLetters reads it when Drukuj is pressed.
void ShowPismoDoUzytkownikow(const QString& userWhere, const QString& caption)
{
    TFormPismoDoUzytkownikow* form = FormPismoDoUzytkownikow();
    form->UserWhere = userWhere;
    form->setWindowTitle(caption);
    form->exec();
}

// Index -1 leaves currentText empty, so printLetters refuses with "Nie wybrano szablonu" until the
// operator picks a template.
void TFormPismoDoUzytkownikow::fillTemplates()
{
    ComboBox1->clear();
    ComboBox1->addItems(LetterTemplateNames());
    ComboBox1->setCurrentIndex(-1);
}

// Every showing resets the progress text, hides the gauge and reloads the templates, so the
// template chosen last time is not kept.
void TFormPismoDoUzytkownikow::showEvent(QShowEvent* e)
{
    TFormEx::showEvent(e);
    Gauge1->hide();
    Label1->setText(QStringLiteral("Wybór szablonu"));
    RunGuarded([this] { fillTemplates(); });
}

void TFormPismoDoUzytkownikow::OkBtnClick()
{
    // The progress lets events through: no second batch of letters inside this one.
    const TButtonsOffWhileRunning off{OkBtn, BitBtn1};
    RunGuarded([this] { printLetters(); });
}

void TFormPismoDoUzytkownikow::printLetters()
{
    const QString name = ComboBox1->currentText();
    if (name.isEmpty()) {
        TMD::MessageDlg(QStringLiteral("Nie wybrano szablonu"), mtInformation, mbOK);
        return;
    }
    // Hybrid mail needs the PDFs: without a PDF printer every letter would
    // go to paper and the package would hold no letter.
    if (CheckBox1->isChecked() && pismoPdfPrinter().isEmpty()) {
        TMD::MessageDlg(NoPdfPrinterMessage, mtInformation, mbOK);
        return;
    }
    Label1->setText(QStringLiteral("Wyszukiwanie i konwersja zmiennych tekstowych szablonu"));
    QElapsedTimer clock;
    clock.start();
    // The guard's destructor also runs on the early return into printPackage and when BuildLetters
    // throws, so DropLetterTemp comes only after the preview or package code has read Temp.
    TDedicatedSession* s = GlobalSession();
    struct TDropTemp
    {
        TDedicatedSession* s;
        ~TDropTemp() { DropLetterTemp(s); }
    } drop{s};
    RecreateLetterTemp(s);
    Repaints = 0;
    Gauge1->setValue(0);
    Gauge1->show();
    // The range is at least 1, so a run with no addressees still has a valid range (0..1). The
    // value is clamped to the maximum. On every fifth letter (5, 10, 15, ...) the window repaints
    // and events are processed; this is why OkBtnClick switches the buttons off first.
    const int letters = BuildLetters(s, name, UserWhere, MainUserOrderBy, [this](int done, int total) {
        Gauge1->setRange(0, std::max(total, 1));
        Gauge1->setValue(std::min(done, Gauge1->maximum()));
        if (done > 0 && done % 5 == 0) {
            repaint();
            ++Repaints;
            QCoreApplication::processEvents();
        }
    });
    Gauge1->hide();
    // The merge time is logged in seconds with a decimal comma: 1534 ms becomes "1,53 s".
    LogTempInsert(
        QStringLiteral("tPismo "),
        QString::number(clock.elapsed() / 1000.0, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(',')) +
            QStringLiteral(" s"));
    Label1->setText(QStringLiteral("Wydruk..."));
    if (CheckBox1->isChecked()) return printPackage();
    TFormDrukPismo* form = CheckBox2->isChecked() ? FormDrukCzystySzablon() : FormDrukPismo();
    // Batch mode is used only when at least two letters were merged; a single letter is not a
    // batch.
    form->Batch = letters >= 2;
    form->PrinterName = ReadIniString(OperatorId, QStringLiteral("DrukarkaPapier"), QString());
    form->QTemp()->SetSQL(QStringLiteral("select * from Temp order by T_INDEX"));
    form->PrintPreview();
}

// The range is twice the row count, but the loop fills only the first half. For 10 letters the
// gauge ends the loop at 10 of 20 and jumps to 20 only once the package is built.
void TFormPismoDoUzytkownikow::printPackage()
{
    Label1->setText(QStringLiteral("Generowanie plików PDF..."));
    // Letter PDFs left in ExportFolder by an earlier run are deleted before new ones are printed.
    DeleteOldLetterPdfs(ExportFolder);
    TDedicatedSession* s = GlobalSession();
    const int count = s->GetQueryValueAsInteger(QStringLiteral("select count(*) from Temp"));
    Gauge1->setRange(0, std::max(2 * count, 1));
    Gauge1->setValue(0);
    Gauge1->show();
    TFormDrukPismo* form = CheckBox2->isChecked() ? FormDrukCzystySzablon() : FormDrukPismo();
    const QStringList indexes =
        s->GetQueryValuesAsList(QStringLiteral("select T_INDEX from Temp order by T_INDEX"));
    int done = 0;
    for (const QString& index : indexes) {
        // Each row is printed alone, out of batch mode, straight to the PDF printer. The settings
        // are applied on every pass because the same shared print window is reused.
        form->Batch = false;
        form->PrinterName = pismoPdfPrinter();
        // The index is turned into a number and back, so the WHERE clause only ever gets an
        // integer; text that is not a number becomes 0.
        form->QTemp()->SetSQL(QStringLiteral("select * from Temp where T_INDEX=") +
                              QString::number(index.toInt()));
        form->PrintDirect();
        WaitProcessingMessages(150);
        Gauge1->setValue(++done);
        if (done % 5 == 0) repaint();
    }
    // Only the package step is caught here, and the gauge is hidden on both paths. An exception
    // from the PDF loop above leaves printPackage and reaches RunGuarded in OkBtnClick.
    try {
        BuildEnveloLettersPackage(s);
        Gauge1->setValue(Gauge1->maximum());
        Gauge1->hide();
        TMD::MessageDlg(QStringLiteral("Plik \"envelo_pismo.zip\" zapisany w katalogu ") + ExportFolder,
                        mtInformation, mbOK);
    } catch (const std::exception& e) {
        Gauge1->hide();
        TMD::MessageDlg(QString::fromUtf8(e.what()), mtError, mbOK);
    }
}
