#include "mainwindow/forms/ProgramStart.h"

#include "core/ActivityLog.h"
#include "core/DataModule.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "core/forms/FormEx.h"
#include "core/forms/FormLogo.h"
#include "core/forms/Logowanie.h"
#include "mainwindow/forms/FormStyle.h"
#include "mainwindow/forms/Glowny.h"
#include "mainwindow/forms/User.h"
#include "platform/OdbcDataSource.h"
#include "platform/forms/PdfPrinter.h"
#include "printouts/forms/NaprawaOkienkaPostepuDrukowania.h"

#include <QLabel>
#include <QProgressBar>

int RunMainProgram()
{
    FormLogo = new TFormLogo();
    const bool wroteDataSource = CreateOdbcDataSource(QStringLiteral("ORLIX4SQL")) == 1;
    FormLogo->CzynnoscLabel->clear();
    FormLogo->Gauge1->setVisible(false);
    FormLogo->show();
    FormLogo->CzynnoscLabel->setVisible(true);
    FormLogo->Gauge1->setVisible(true);
    FormLogo->repaint();
    FormLogo->SetStepText(QStringLiteral("Łączenie do bazy danych..."));
    FormLogo->repaint();

    Data = new TData();
    Data->DataCreate();
    // The entry written above suits one workstation with its own server only.
    if (wroteDataSource)
        LogEvent(
            QStringLiteral("Utworzono źródło danych ORLIX4SQL dla lokalnego serwera (użytkownik root, bez "
                           "kluczy TLS). Serwer wspólny dla stanowisk wymaga własnego użytkownika z "
                           "hasłem oraz kluczy TLS (SSLCA, SSLVERIFY) w pliku ~/.odbc.ini."));
    if (Data->Alias != QLatin1String("ORLIX4SQL")) FormLogo->Label1->setText(Data->Alias);
    // The font of "czcionka.ini" is known now: every window shown from here on gets it.
    InstallFormStyle();
    // "Orlix PDF" is offered beside the system's printers.
    RegisterPdfPrinter();
    // From here on a window's failed handler also leaves a trace in the activity log.
    SetWindowErrorReporter([](const QString& message) {
        LogEvent(message.left(200));
        TMD::MessageDlg(message, mtError, mbOK);
    });

    FormGlowny = new TFormGlowny();
    // From the main window's creation on, a failed assertion is only written down.
    InstallAssertionLog(true);
    Data->RunStartupSequence(FormLogo);

    // The windows that live for the whole run are created here as their units
    // arrive; the steps keep their texts (there is no step 10).
    const char* steps[] = {"1", "2",  "3",  "4",  "5",  "6",  "7",  "8",
                           "9", "11", "12", "13", "14", "15", "16", "Gotowe"};
    for (const char* s : steps) {
        FormLogo->StepProgress(QStringLiteral("Uruchamianie aplikacji ... ") + QLatin1String(s));
        if (qstrcmp(s, "1") == 0) {
            FormUser = new TFormUser();
            FormLogowanie = new TFormLogowanie();
        }
    }
    FormLogo->HideWithFade();

    // A failed or cancelled login ends here with exit code 0, after the
    // message hook step and without the message loop.
    return RunLoginAndMessageLoop(FormLogowanie, FormGlowny, [] { InstallPrintProgressFix(); });
}
