// The main window's address-register commands: SQL files run by the program
// ("Przez Razedu"), and with Ctrl held the preparation of the register
// scripts and the direct load of register CSV files.
#include "mainwindow/forms/Glowny.h"

#include "core/DataModule.h"
#include "core/Funkcje2.h"
#include "core/MessageBox.h"
#include "core/OperatorCallbacks.h"
#include "core/Session.h"
#include "registers/TerytImport.h"
#include "registers/TerytSql.h"

#include <QFileDialog>
#include <QPushButton>
#include <QStatusBar>

std::function<QString(const QString& title)> TFormGlowny::ChooseFolder;

namespace {

// Shows the busy sign and gives the progress that writes into its caption.
TTerytProgress showTerytBusySign(TFormGlowny& form)
{
    if (!form.ButtonTest) {
        form.ButtonTest = new QPushButton(QStringLiteral("TEST"), &form);
        form.ButtonTest->setObjectName(QStringLiteral("ButtonTest"));
        if (form.StatusBar1) form.StatusBar1->addPermanentWidget(form.ButtonTest);
    }
    form.ButtonTest->show();
    QPushButton* button = form.ButtonTest;
    return [button](const QString& text) {
        button->setText(text);
        button->repaint();
    };
}

} // namespace

void TFormGlowny::SqlScriptViaProgramCommand()
{
    const QString file = chooseSqlScriptToRun();
    if (file.isEmpty()) return;
    LoadTerytSql(file, MessageBoxCallbacks());
}

void TFormGlowny::TerytConversionCommand()
{
    const QString title = QStringLiteral("Wybierz folder z plikami TERYT/PA");
    const QString folder =
        ChooseFolder ? ChooseFolder(title) : QFileDialog::getExistingDirectory(this, title, QString());
    if (folder.isEmpty()) return;
    if (TMD::MessageDlg(QStringLiteral("Czy pobrać dane z plików CSV do tabel TERYT/PA\r\n(") + folder +
                            QStringLiteral(")?"),
                        mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    const TTerytProgress progress = showTerytBusySign(*this);
    WaitProcessingMessages(100);
    try {
        ConvertTerytFolder(folder, progress);
    } catch (const std::exception& e) {
        ButtonTest->hide();
        TMD::MessageDlg(QStringLiteral("Błąd podczas konwertowania CSV na SQL\r\n") +
                            QString::fromUtf8(e.what()),
                        mtError, mbOK);
        return;
    }
    ButtonTest->hide();
    TMD::MessageDlg(QStringLiteral("Uaktualnienie z CSV OK"), mtInformation, mbOK);
}

void TFormGlowny::TerytCsvImportCommand()
{
    if (TMD::MessageDlg(QStringLiteral("Czy pobrać dane z plików CSV do tabel TERYT?"), mtConfirmation,
                        mbYes | mbNo) != mrYes)
        return;
    const TTerytProgress progress = showTerytBusySign(*this);
    try {
        ImportTerytCsv(PrivateFolder, progress);
    } catch (...) {
        // The window's handler shows the error; the old tables stay.
        ButtonTest->hide();
        throw;
    }
    ButtonTest->hide();
    if (Data) Data->CheckTerytDatabase();
}
