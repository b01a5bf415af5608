// A hook the program always installs, found empty: the operator is told it is
// the program's fault, not that the command does not exist.
#include "core/ProgramPartMissing.h"

#include "core/ActivityLog.h"
#include "core/MessageBox.h"

QString ProgramPartMissingText(const QString& caption)
{
    return QStringLiteral("Polecenie \"%1\" nie może zostać wykonane: program został uruchomiony bez części "
                          "swoich modułów. To błąd programu, prosimy o zgłoszenie go serwisowi.")
        .arg(caption);
}

void ShowProgramPartMissing(const QString& caption)
{
    LogEvent(QStringLiteral("Błąd programu: brak modułu polecenia \"%1\"").arg(caption));
    TMD::MessageDlg(ProgramPartMissingText(caption), mtError, mbOK);
}
