// The main window's archive commands: "Archiwizacja", "Dearchiwizacja",
// "Przez mysql", and the archive lamp in the status bar.
#include "core/OperatorCallbacks.h"
#include "mainwindow/forms/Glowny.h"

#include "core/DbIni.h"
#include "core/MessageBox.h"
#include "core/Operatorzy.h"
#include "core/Session.h"
#include "core/SqlScripts.h"
#include "core/TerytTools.h"
#include "registers/TerytSql.h"

#include <QDateTime>
#include <QLabel>

// Shows the open dialog with this window as its parent. Every caller treats an empty result as a
// cancelled choice and stops.
QString TFormGlowny::chooseOpenFile(const QString& title, const QString& filter)
{
    return BrowseForOpenFile(this, title, filter);
}

void TFormGlowny::ShowArchiveLamp(int lamp, const QString& hint)
{
    // A window without the lamp label just skips the painting.
    if (!Shape6) return;
    // yellow while working, silver when blinking, green when done, red on failure
    static const char* const colours[] = {"#ffff00", "#c0c0c0", "#00ff00", "#ff0000"};
    // qBound keeps any lamp value in the four colours: 5 paints red (index 3), and -1 paints
    // yellow (index 0).
    Shape6->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid gray; border-radius: 6px;")
                              .arg(QLatin1String(colours[qBound(0, lamp, 3)])));
    // An empty hint leaves the previous tooltip in place.
    if (!hint.isEmpty()) Shape6->setToolTip(hint);
    // repaint draws at once rather than waiting for the event loop, so the colour shows even while
    // long work follows on this thread.
    Shape6->repaint();
}

void TFormGlowny::ArchiveCommand()
{
    // Without the dump tool the operator is not asked anything.
    if (MysqlDumpProgram().isEmpty()) {
        TMD::MessageDlg(QStringLiteral("Nie znaleziono narzedzia: \r\nmariadb-dump"), mtError, mbOK);
        return;
    }
    if (TMD::MessageDlg(QStringLiteral("Czy chcesz wykonać archiwizację bazy MySQL\r\n Lokalizacja: ") +
                            ArchiveFolder,
                        mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    // Only kArchiveOk records the time under OstatnieArchiwum for this operator.
    // kArchiveToolFailed shows the tool's message, and any other code shows nothing here.
    const int code = ArchiveDatabase();
    if (code == kArchiveOk)
        WriteIniString(OperatorId, QStringLiteral("OstatnieArchiwum"),
                       QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    else if (code == kArchiveToolFailed)
        // The tool's own words say what to mend (a refused login, a full disk).
        TMD::MessageDlg(QStringLiteral("Archiwizacja nie powiodła się:\r\n") + LastArchiveToolMessage(),
                        mtError, mbOK);
}

void TFormGlowny::RestoreCommand()
{
    if (RightDenied(1)) return;
    const QString file = chooseOpenFile(QStringLiteral("Plik ze spakowanym archiwum bazy"),
                                        QStringLiteral("Pliki zip (*.zip)"));
    if (file.isEmpty()) return;
    if (TMD::MessageDlg(QStringLiteral("Czy chcesz wykonać przywrócenie stanu bazy z pliku ") + file +
                            QStringLiteral(" ?"),
                        mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    // This is a second confirmation, because existing tables are replaced. A No to either question
    // stops before anything is restored.
    if (TMD::MessageDlg(
            QStringLiteral("Nastąpi zastąpienie obecnych tabel w bazie tabelami z archiwum. Czy na "
                           "pewno kontynuować?"),
            mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    RestoreDatabaseArchive(file, MessageBoxCallbacks());
}

// Returns an empty string both when no file is picked and when the run is not confirmed, so
// callers test one value.
QString TFormGlowny::chooseSqlScriptToRun()
{
    const QString file = chooseOpenFile(QStringLiteral("Wybierz plik SQL"),
                                        QStringLiteral("plik SQL (*.sql);;wszystkie pliki (*)"));
    if (file.isEmpty()) return QString();
    if (TMD::MessageDlg(QStringLiteral("Czy na pewno wykonać zapytania SQL zawarte we wskazanym pliku?"),
                        mtWarning, mbYes | mbNo) != mrYes)
        return QString();
    return file;
}

void TFormGlowny::SqlScriptViaClientCommand()
{
    const QString file = chooseSqlScriptToRun();
    if (file.isEmpty()) return;
    // The registers' script goes the way of the register download, whichever menu runs it.
    if (IsTerytScript(file)) {
        LoadTerytRegisterScript(file, MessageBoxCallbacks());
        return;
    }
    QString message;
    // Only the result 2 is reported here; any other result ends silently.
    if (ImportSqlFile(file, nullptr, &message, TScriptSource::Outside) == 2)
        TMD::MessageDlg(QStringLiteral("Błąd wykonania pliku SQL:\r\n") + message, mtError, mbOK);
}
