/*
 * Backs the subscriber card window: it turns stored flags into the texts the card shows, builds
 * and runs the card's queries through the global session, keeps the card's layout in the
 * operator's settings, mails a printout as a PDF and handles a click on the device grid's sort
 * header. Most functions stand alone. ReadUserCardLayout and WriteUserCardLayout share the section
 * names below, so a layout written is the one read back. EmailPrintout needs the PDF to appear in
 * the export folder before anything is sent.
 */
#include "mainwindow/UserRules.h"

#include "core/ActivityLog.h"
#include "core/Columns.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/DialogPL.h"
#include "core/DrukarkaOperatora.h"
#include "core/Funkcje.h"
#include "core/Funkcje2.h"
#include "core/Session.h"
#include "output/Email.h"

#include <QFile>

QString UserCardSql(int userIndex)
{
    return QStringLiteral("select * from vUserdb where U_INDEX=") + QString::number(userIndex);
}

QString AutoInvoicingText(int automatyczneFaktury)
{
    // Any value other than 0, 1 and 3, negatives included, shows "polecenie zapłaty".
    switch (automatyczneFaktury) {
    case 1:
        return QStringLiteral("faktura");
    case 0:
        return QStringLiteral("brak");
    case 3:
        return QStringLiteral("polecenie zapłaty+\nfaktura z PM");
    default:
        return QStringLiteral("polecenie zapłaty");
    }
}

QString SalesPrintText(int rodzajWydrukuFv, int globalRodzajWydruku)
{
    // A row's 0 falls back to the global kind, so a row 0 with a global 2 gives "bez nadruku".
    // Kinds outside 0..3 give empty text.
    const int kind = rodzajWydrukuFv == 0 ? globalRodzajWydruku : rodzajWydrukuFv;
    switch (kind) {
    case 0:
        return QStringLiteral("ustawienia globalne");
    case 1:
        return QStringLiteral("z drukiem przelewu");
    case 2:
        return QStringLiteral("bez nadruku");
    case 3:
        return QStringLiteral("z listą nierozliczonych");
    default:
        return QString();
    }
}

QString YesNoText(int flag)
{
    // Only 1 counts as yes, so 2 or -1 both show "NIE".
    return flag == 1 ? QStringLiteral("TAK") : QStringLiteral("NIE");
}

QString AuthorizationCaption(int czyPominNadrukIbok)
{
    return czyPominNadrukIbok == 1 ? QStringLiteral("Autoryzacja (bez drukowania)")
                                   : QStringLiteral("Autoryzacja");
}

QString CompanyKindText(int czyFirma)
{
    return czyFirma == 1 ? QStringLiteral("FIRMA") : QStringLiteral("OSOBA FIZYCZNA");
}

QString UserFilesFolder(int userIndex)
{
    // The base comes from the operator's "KatalogNaPliki" and defaults to ArchiveFolder. A slash
    // is added only when the base is non-empty and has no separator, so "D:\arch" with user 12
    // gives "D:\arch/U12/".
    QString base = ReadIniString(OperatorId, QStringLiteral("KatalogNaPliki"), ArchiveFolder);
    if (!base.isEmpty() && !base.endsWith(QLatin1Char('/')) && !base.endsWith(QLatin1Char('\\')))
        base += QLatin1Char('/');
    return base + QLatin1Char('U') + QString::number(userIndex) + QLatin1Char('/');
}

void ClearUserTeryt(int userIndex)
{
    GlobalSession()->ExecQuery(
        QStringLiteral("update Userdb set U_TER_JST=:p1, U_TER_SYM=:p2, U_TER_SYM_UL=:p3 where U_INDEX=:p4"),
        {nullptr, nullptr, nullptr, userIndex});
}

void DeleteEmptyUserNotes(int userIndex)
{
    GlobalSession()->ExecQuery(
        QStringLiteral("delete from UserUwagi where UU_INDEXUSER=:p1 and trim(UU_TRESC)=:p2"),
        {userIndex, QString()});
}

int CountUserNotes(int userIndex)
{
    return GlobalSession()->GetQueryValueAsInteger(
        QStringLiteral("select count(*) from UserUwagi where UU_INDEXUSER=:p1"), {userIndex});
}

QString NotesTabCaption(int count)
{
    return QStringLiteral(" Notatki (%1) ").arg(count);
}

QString OrdersListCaption()
{
    // Counts the service orders of the whole table, not only this subscriber's. An order is open
    // when its end date lies after today or is the zero date.
    const int open = GlobalSession()->GetQueryValueAsInteger(
        QStringLiteral("select count(*) from ZleceniaSerwisowe where ZS_DATAZAKONCZENIA>CURDATE() or "
                       "ZS_DATAZAKONCZENIA='0000-00-00'"));
    // With no open orders the caption carries no count.
    return open < 1 ? QStringLiteral("Lista zleceń") : QStringLiteral("Lista zleceń (%1)").arg(open);
}

QString UserCardLogText(int userIndex)
{
    // Gives "number (surname name) " with the name cut to 50 characters.
    return QStringLiteral("Podgląd karty użytkownika nr: ") +
           GlobalSession()->GetQueryValueAsString(
               QStringLiteral("select concat(U_NRKLIENTA, :p1, left(vU_NazwiskoImie, 50), :p2) from vUserdb "
                              "where U_INDEX=:p3"),
               {QStringLiteral(" ("), QStringLiteral(") "), userIndex});
}

bool UserCardShownLong(double startDays, double endDays)
{
    // The values are in days, so the difference is turned into seconds. For example, 0.0001 days
    // is 8.64 s, which counts as long.
    return (endDays - startDays) * 86400.0 > 7.0;
}

namespace {

// Section names shared by ReadUserCardLayout and WriteUserCardLayout.
const QString kForm = QStringLiteral("TFormUser");
const QString kGrid = QStringLiteral("TFormUserDBGrid1");
const QString kPanel1 = QStringLiteral("TFormUserGripPanel1");
const QString kPanel3 = QStringLiteral("TFormUserGripPanel3");

} // namespace

TUserCardLayout ReadUserCardLayout(const TUserCardLayout& defaults)
{
    const TDbIni ini(HostId, OperatorId);
    TUserCardLayout l;
    l.WindowHeight = ini.ReadInteger(kForm, QStringLiteral("WysokoscOkna"), defaults.WindowHeight);
    // A missing key reads as 1, while any stored order other than 1 or 2 reads as 0.
    const int order = ini.ReadInteger(kGrid, QStringLiteral("FSortowanieKolejnosc"), 1);
    l.SortOrder = order == 1 || order == 2 ? order : 0;
    l.SortColumn = ini.ReadInteger(kGrid, QStringLiteral("FSortowanieKolumna"), 0);
    l.SortField = ini.ReadString(kGrid, QStringLiteral("FSortowaniePole"), col::M_IP);
    l.DevicePanelHeight = ini.ReadInteger(kPanel1, QStringLiteral("Wysokosc"), defaults.DevicePanelHeight);
    l.TemplatePanelHeight =
        ini.ReadInteger(kPanel3, QStringLiteral("Wysokosc"), defaults.TemplatePanelHeight);
    return l;
}

void WriteUserCardLayout(const TUserCardLayout& l)
{
    // All keys go into one transaction, committed only after the last write.
    TTransactionGuard guard(GlobalSession());
    TDbIni ini(HostId, OperatorId);
    // A height of 0 or less is not stored, so the height saved earlier stays.
    if (l.WindowHeight > 0) ini.WriteInteger(kForm, QStringLiteral("WysokoscOkna"), l.WindowHeight);
    ini.WriteString(kGrid, QStringLiteral("FSortowaniePole"), l.SortField);
    ini.WriteInteger(kGrid, QStringLiteral("FSortowanieKolumna"), l.SortColumn);
    ini.WriteInteger(kGrid, QStringLiteral("FSortowanieKolejnosc"), l.SortOrder);
    ini.WriteInteger(kPanel1, QStringLiteral("Wysokosc"), l.DevicePanelHeight);
    ini.WriteInteger(kPanel3, QStringLiteral("Wysokosc"), l.TemplatePanelHeight);
    guard.commit();
}

bool EmailPrintout(const TPrintoutMail& mail, const TOperatorCallbacks& op, const TPrintToPdf& printToPdf,
                   const TMailSender& send)
{
    if (mail.Email.trimmed().isEmpty()) {
        op.Message(QStringLiteral("Brak adresu email w kartotece użytkownika"), mtError, mbOK);
        return false;
    }
    const QString file = ExportFolder + mail.FileName;
    // A file left from an earlier printout must not go out as this one.
    if (QFile::exists(file) && !QFile::remove(file)) {
        op.Message(QStringLiteral("Nie udało się wysłać wiadomości"), mtError, mbOK);
        return false;
    }
    // Prints through the operator's printer, then waits for the file to appear under the expected
    // name.
    printToPdf(OperatorPrinter(true));
    if (!WaitForFileDefault(file)) {
        op.Message(QStringLiteral("Nie udało się odnaleźć załącznika:\n") + file, mtError, mbOK);
        return false;
    }
    const QString dash = QStringLiteral("-");
    // A sender passed in by the caller replaces SendEmail. SendEmail gets dashes for every field
    // this mail does not use.
    const int result = send ? send(mail.Email, file, mail.Subject, mail.UserIndex)
                            : SendEmail(mail.Email, file, mail.Subject, dash, dash, dash, dash, dash, dash,
                                        dash, 0, dash, mail.UserIndex, op);
    return TellMailOutcome(result, QStringLiteral("Wiadomość została wysłana"),
                           QStringLiteral("Nie udało się wysłać wiadomości"), op);
}

bool CardDeviceSortClick(const QString& field, int column, std::array<QString, 5>& fields, int& order,
                         int& sortColumn)
{
    // Only connection date, MAC and IP sort. Any other field returns false and leaves every output
    // unchanged.
    if (field != col::M_DATAPODLACZENIA && field != col::M_MAC && field != col::M_IP) return false;
    sortColumn = column;
    // An IP sort is stored as its four octet fields with M_IP1 first. It is mapped back to M_IP so
    // that a second click on the IP column is recognised as the same column.
    if (fields[0] == col::M_IP1) fields[0] = col::M_IP;
    if (fields[0] == field) {
        // Clicking the same column cycles the order 1, 2, 0, 1. A new column starts at 1.
        order = order == 1 ? 2 : order == 2 ? 0 : 1;
    } else {
        order = 1;
        fields[0] = field;
    }
    // IP expands into its four octet fields while keeping the fifth entry. For the other fields
    // only the first entry changes.
    if (field == col::M_IP) fields = {col::M_IP1, col::M_IP2, col::M_IP3, col::M_IP4, fields[4]};
    return true;
}
