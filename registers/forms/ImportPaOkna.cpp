/*
 * Carries out the coverage window's imports: each entry point asks for a file or reads the
 * subscribers, confirms with the operator, turns what it found into address-point ids, and adds
 * them through the window's ChangePointsEx with "ZEW" and "+". The wholesale lists take a
 * different path: StageBsaList loads the file into staging, the operator confirms against the
 * current row count, SaveBsaList writes it, and a guard drops the staging on every exit. Files are
 * read through readWhole, whose EPaImportRefused refusals the callers show as messages.
 */
#include "registers/forms/ImportPaOkna.h"

#include "core/Funkcje.h"
#include "core/Funkcje2.h"
#include "core/MessageBox.h"
#include "core/Operatorzy.h"
#include "core/Podmioty.h"
#include "core/Session.h"
#include "registers/ImportPaPliki.h"
#include "registers/forms/ImportPaZSiis.h"
#include "registers/forms/PunktyAdresowe.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QSaveFile>

namespace {

QByteArray readWhole(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EPaImportRefused(("Nie mogę odczytać pliku " + fileName).toStdString());
    // The size check comes before readAll, so an oversized file is never loaded; sizes are shown
    // in MB by shifting 20 bits, so 157286400 bytes shows as 150.
    if (f.size() > kBsaListMaxBytes)
        throw EPaImportRefused(
            QStringLiteral("Plik %1 ma %2 MB, więcej niż jakakolwiek lista punktów adresowych "
                           "(przyjmowane jest do %3 MB). Plik nie został zaimportowany.")
                .arg(fileName)
                .arg(f.size() >> 20)
                .arg(kBsaListMaxBytes >> 20)
                .toStdString());
    return f.readAll();
}

bool yes(const QString& question)
{
    // Any answer other than Yes, including closing the box, counts as No.
    return TMD::MessageDlg(question, mtConfirmation, mbYes | mbNo) == mrYes;
}

QString addQuestion(qint64 n)
{
    return QStringLiteral("Czy chcesz dodać %1 zaimportowanych punktów adresowych?").arg(n);
}

// One wholesale menu item: its dialog title and question.
struct TBsaDialog
{
    TBsaList List;
    const char* Title;
    const char* Question; // %1: the file
};

// Linear search of the table; a list without an entry gives nullptr.
const TBsaDialog* bsaDialog(TBsaList list)
{
    static const TBsaDialog dialogs[] = {
        {TBsaList::TauronBsa, "Wybierz plik z punktami adresowymi Tauron w formacie csv)",
         "Czy chcesz zaimportować punkty adresowe Tauron-BSA z pliku %1?"},
        {TBsaList::TauronBsaUzup, "Wybierz plik z punktami adresowymi Tauron w formacie csv (uzupełnianie))",
         "Czy chcesz zaimportować punkty adresowe Tauron-BSA z pliku %1 i dodać je do istniejącej bazy?"},
        {TBsaList::TauronKpo, "Wybierz plik z punktami adresowymi Tauron KPO w formacie csv",
         "Czy chcesz zaimportować punkty adresowe Tauron-KPO z pliku %1 i dodać je do istniejącej bazy?"},
        {TBsaList::TauronKpoUzup,
         "Wybierz plik z punktami adresowymi Tauron KPO w formacie csv (uzupełnianie)",
         "Czy chcesz zaimportować punkty adresowe Tauron-KPO (uzupełnianie) z pliku %1 i dodać je do "
         "istniejącej bazy?"},
        {TBsaList::FiberhostPopc1, "Wybierz plik z punktami adresowymi Fiberhost w formacie csv)",
         "Czy chcesz zaimportować punkty adresowe Fiberhost-BSA POPC1 z pliku %1?"},
        {TBsaList::FiberhostPopc3, "Wybierz plik z punktami adresowymi Fiberhost w formacie csv)",
         "Czy chcesz zaimportować punkty adresowe Fiberhost-BSA POPC3 z pliku %1?"},
        {TBsaList::Nexera, "Wybierz plik z punktami adresowymi Nexera w formacie csv",
         "Czy chcesz zaimportować punkty adresowe Nexera-BSA z pliku %1?"},
    };
    for (const TBsaDialog& d : dialogs)
        if (d.List == list) return &d;
    return nullptr;
}

QString bsaTableName(TBsaList list)
{
    // Every list for which IsTauron is true shares one table name, TBsaList::Nexera has its own,
    // and all other lists share the third.
    return IsTauron(list)
               ? QStringLiteral("BSA-Tauron")
               : (list == TBsaList::Nexera ? QStringLiteral("BSA-Nexera") : QStringLiteral("BSA-Fiberhost"));
}

} // namespace

void ImportPaGml(TFormPunktyAdresowe& w)
{
    const QString file =
        BrowseForOpenFile(nullptr, QStringLiteral("Wybierz plik z punktami adresowymi w formacie gml)"),
                          QStringLiteral("pliki GML|*.gml"));
    // An empty name means the open dialog was cancelled, and nothing is read.
    if (file.isEmpty()) return;
    if (!yes(QStringLiteral("Czy chcesz zaimportować punkty adresowe z pliku ") + file + QLatin1Char('?')))
        return;
    std::vector<TPaBuilding> points;
    try {
        points = ReadGmlPoints(readWhole(file));
    } catch (const EPaImportRefused& e) {
        TMD::MessageDlg(QString::fromUtf8(e.what()), mtError, mbOK);
        return;
    }
    // The count asked about is the ids found in the database for the parsed points, which can
    // differ from the number of points in the file.
    const QStringList ids = PaIdsOfPoints(GlobalSession(), points);
    if (yes(addQuestion(ids.size())))
        w.ChangePointsEx(QStringLiteral("ZEW"), QStringLiteral("+"), PaIdClause(ids));
}

void ImportPaFromUsers(TFormPunktyAdresowe& w)
{
    // CheckBox3's state is passed to PaIdsFromUsers together with the main grid's filter
    // MainUserWhere.
    const TPaFromUsers r = PaIdsFromUsers(GlobalSession(), MainUserWhere, w.CheckBox3->isChecked());
    const QString report = PrivateFolder + QStringLiteral("WykluczonePA_Importzbazyklientow.txt");
    // QSaveFile writes to a temporary file and replaces the report only on commit; if opening
    // fails the report is skipped, yet the messages below still name its path.
    QSaveFile f(report);
    if (f.open(QIODevice::WriteOnly)) {
        // An empty report writes an empty file; otherwise the lines are joined with CRLF and end
        // with one.
        f.write(
            Cp1250OrUtf8(r.Report.isEmpty() ? QString() : r.Report.join(QStringLiteral("\r\n")) + "\r\n"));
        f.commit();
    }
    const QString where =
        QStringLiteral("\r\n\r\nListę ewentualnych wykluczonych PA można znaleźć w pliku: \r\n") + report;
    if (r.Count > 0) {
        if (yes(addQuestion(r.Count) + where))
            w.ChangePointsEx(QStringLiteral("ZEW"), QStringLiteral("+"), PaIdClause(r.Ids));
        return;
    }
    TMD::MessageDlg(
        QStringLiteral("Nie znaleziono pasujących punktów adresowych na podstawie TERYT użytkowników z "
                       "tabeli głównej") +
            where,
        mtInformation, mbOK);
}

void ImportPaBsa(TFormPunktyAdresowe& w, const QString& item)
{
    TBsaList list;
    // An item not recognised as a list returns without any message.
    if (!BsaListOfItem(item, &list)) return;
    const TBsaDialog* d = bsaDialog(list);
    const QString file =
        BrowseForOpenFile(nullptr, QString::fromUtf8(d->Title), QStringLiteral("pliki CSV|*.csv"));
    if (file.isEmpty()) return;
    if (!yes(QString::fromUtf8(d->Question).arg(file))) return;
    TDedicatedSession* s = GlobalSession();
    // Declared before staging so its destructor drops the staging data on every return below,
    // including a refusal and a No; errors from the drop are swallowed, since an exception leaving
    // a destructor, noexcept by default, would end the program.
    struct TDrop
    {
        TDedicatedSession* s;
        ~TDrop()
        {
            try {
                DropBsaStaging(s);
            } catch (...) {
            }
        }
    } drop{s};
    qint64 n = 0;
    try {
        // n is the number of rows staged from the file, recorded for CurrentPodmiotId and
        // OperatorId.
        n = StageBsaList(s, list, readWhole(file), CurrentPodmiotId, OperatorId);
    } catch (const EPaImportRefused& e) {
        TMD::MessageDlg(QString::fromUtf8(e.what()), mtError, mbOK);
        return;
    }
    // The list takes the place of the rows there are: the operator sees both counts.
    const qint64 replaced = BsaListRows(s, list);
    QString question =
        replaced > 0
            ? QStringLiteral("Czy chcesz zastąpić %1 punktów adresowych tabeli %2 %3 zaimportowanymi "
                             "punktami adresowymi?")
                  .arg(replaced)
                  .arg(bsaTableName(list))
                  .arg(n)
            : addQuestion(n);
    // Only lists for which IsTauron is true warn that duplicate entries will be removed.
    if (IsTauron(list)) question += QStringLiteral("\r\nDuplikaty wpisów zostaną usunięte z bazy");
    if (!yes(question)) return;
    const QString name = bsaTableName(list);
    qint64 added = 0;
    try {
        added = SaveBsaList(s, list);
    } catch (const std::exception&) {
        TMD::MessageDlg(QStringLiteral("Błąd podczas dodawania punktów adresowych do tabeli ") + name,
                        mtError, mbOK);
        return;
    }
    // The balance run renews the subscribers' wholesale identifiers once the window's work is committed.
    if (IsTauron(list)) w.RequestBalanceRunAfterCommit();
    // Label7 is refreshed from SummaryText so the window's summary shows the saved table at once.
    w.Label7->setText(w.SummaryText());
    w.Label7->repaint();
    // For IsTauron lists the message reports SaveBsaList's added count; for the others it reports
    // n, the staged count.
    TMD::MessageDlg(
        IsTauron(list) ? QStringLiteral("Dodano %1 nowych punktów adresowych do tabeli BSA-Tauron").arg(added)
                       : QStringLiteral("Dodano %1 punktów adresowych do tabeli %2").arg(n).arg(name),
        mtInformation, mbOK);
}

void ImportPaFromSiis(TFormPunktyAdresowe& w)
{
    TFormImportPaZSiis* f = FormImportPaZSiis();
    // The SIIS window is a single instance, so the coverage window is set on it before each
    // showing and stays set afterwards.
    f->Coverage = &w;
    f->exec();
}
