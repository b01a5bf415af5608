#include "ksef/KsefWsad.h"

#include "core/Columns.h"
#include "core/DialogPL.h"
#include "core/Funkcje.h"
#include "core/Funkcje2.h"
#include "core/Operatorzy.h"
#include "core/Query.h"
#include "core/Session.h"
#include "ksef/KsefOperacje.h"
#include "ksef/KsefStan.h"
#include "ksef/KsefWspolne.h"

#include <QFile>
#include <QFileInfo>

namespace {

const QString kNotAPackage = QStringLiteral(
    "Wybrany plik nie jest identyfikowany jako paczka zbudowana przez Razedu.\r\nProszę wskazać "
    "prawidłowy plik z paczką faktur lub korekt.");

// The company of a package: the two digits before ".zip".
bool packageCompany(const QString& fileName, int& company)
{
    const QString zip = QStringLiteral(".zip");
    if (!fileName.endsWith(zip, Qt::CaseInsensitive) || fileName.size() < zip.size() + 2) return false;
    const QString pair = fileName.mid(fileName.size() - zip.size() - 2, 2);
    if (!pair.at(0).isDigit() || !pair.at(1).isDigit()) return false;
    company = pair.toInt();
    return company > 0;
}

} // namespace

bool KsefPackageKind(const QString& fileName, char& kind, int& company)
{
    const QString name = QFileInfo(fileName).fileName();
    if (name.startsWith(QLatin1String("KSeF_Fv_")))
        kind = 'F';
    else if (name.startsWith(QLatin1String("KSeF_Fvk_")))
        kind = 'K';
    else
        return false;
    return packageCompany(name, company);
}

TKsefBatchWaits& KsefBatchWaits()
{
    static TKsefBatchWaits waits;
    return waits;
}

TKsefSendOutcome KsefSendPackageFile(const QString& path, const TOperatorCallbacks& op)
{
    TKsefSendOutcome out;
    if (RightDenied(2)) return out;
    if (path.trimmed().isEmpty()) return out;
    const QString name = QFileInfo(path).fileName();
    if (!GlobalSession()->IsQueryEmpty(QStringLiteral("select 1 from Ksef where KSEF_PLIK=:p1"), {name}) &&
        op.Message(QStringLiteral("Wybrany plik został już przesłany do KSeF.\r\nCzy chcesz go wysłać "
                                  "ponownie?"),
                   mtWarning, mbYes | mbNo) != mrYes)
        return out;
    char kind = 0;
    int company = 0;
    if (!KsefPackageKind(name, kind, company)) {
        op.Message(kNotAPackage, mtError, mbOK);
        return out;
    }
    const TKsefCompanyScope scope;
    QString text;
    KsefInit(1, company, text);
    // A package larger than one session takes goes as several, each with a row of its own.
    const int lastRowBefore = GlobalSession()->GetQueryValueAsInteger(
        QStringLiteral("select coalesce(max(KSEF_INDEX), 0) from Ksef"));
    QString result = QStringLiteral("0");
    // The package is in KSeF whether or not the authentication's end is refused.
    const QString endRefused = KsefInSessionEndRefusal([&] { KsefSendPackage(path, kind, result); });
    if (result == QLatin1String("0")) {
        op.Message(QStringLiteral("Błąd podczas wysyłki paczki faktur."), mtError, mbOK);
        if (!endRefused.isEmpty()) op.Message(endRefused, mtWarning, mbOK);
        return out;
    }
    out.LogIndex = GlobalSession()->GetQueryValueAsInteger(
        QStringLiteral("select max(KSEF_INDEX) from Ksef where KSEF_PLIK=:p1 and KSEF_NRREFSESJI=:p2"),
        {name, result});
    for (const QString& row : GlobalSession()->GetQueryValuesAsList(
             QStringLiteral("select KSEF_INDEX from Ksef where KSEF_PLIK=:p1 and KSEF_INDEX>:p2 and "
                            "KSEF_NRREFSESJI<>'' order by KSEF_INDEX"),
             {name, lastRowBefore}))
        out.LogIndexes << row.toInt();
    op.Message(QStringLiteral("Paczka faktur wysłana poprawnie do KSeF."), mtInformation, mbOK);
    // A status reading now would have its end refused as well.
    if (!endRefused.isEmpty()) {
        op.Message(endRefused, mtWarning, mbOK);
        return out;
    }
    WaitProcessingMessages(KsefBatchWaits().AfterSendMs);
    out.CheckStatus =
        op.Message(QStringLiteral("Czy chcesz od razu sprawdzić status wysłanej paczki dokumentów?\r\n"
                                  "UWAGA! W przypadku nieprzetworzenia paczki przez KSeF, należy ponowić "
                                  "odczyt jej statusu za kilka minut."),
                   mtInformation, mbYes | mbNo) == mrYes;
    return out;
}

bool KsefReadLogRowStatuses(int ksefIndex, const TOperatorCallbacks& op)
{
    auto q = GlobalSession()->OpenQuery(
        QStringLiteral(
            "select KSEF_NRREFSESJI, KSEF_IDENTYFIKATOR, KSEF_PLIK from Ksef where KSEF_INDEX=:p1"),
        {ksefIndex});
    if (q->IsEmpty()) return false;
    const QString session = q->Fields(0)->AsString().trimmed();
    const QString identifier = q->Fields(1)->AsString();
    char kind = 0;
    if (identifier == QStringLiteral("WYSYŁKA FV") || identifier == QStringLiteral("WYSYŁKA"))
        kind = 'F';
    else if (identifier == QStringLiteral("WYSYŁKA KOR"))
        kind = 'K';
    int company = 0;
    if (session.isEmpty() || kind == 0 || !packageCompany(q->Fields(2)->AsString(), company)) return false;
    const TKsefCompanyScope scope;
    QString text;
    KsefInit(1, company, text);
    QString count = QStringLiteral("0");
    const QString endRefused =
        KsefInSessionEndRefusal([&] { KsefReadSessionStatuses(session, kind, count); });
    op.Message(QStringLiteral("Ilość pobranych statusów dokumentów: ") + count, mtInformation, mbOK);
    if (!endRefused.isEmpty()) op.Message(endRefused, mtWarning, mbOK);
    return true;
}

int KsefFetchInvoiceToLog(const QString& ksefNumber, const TOperatorCallbacks& op)
{
    const QString number = ksefNumber.trimmed();
    if (number.isEmpty()) return 0;
    QString text;
    KsefInitMain(1, text);
    int index = 0;
    const QString endRefused = KsefInSessionEndRefusal([&] {
        QString result;
        KsefDownloadInvoice(number, result);
        QFile f(result);
        if (result.isEmpty() || !QFileInfo(result).isFile() || !f.open(QIODevice::ReadOnly)) {
            op.Message(result, mtCustom, mbOK);
            return;
        }
        KsefInsertLog({{col::KSEF_IDENTYFIKATOR, QStringLiteral("FV")},
                       {col::KSEF_NRKSEF, number},
                       {col::KSEF_DANE, KsefXmlForLog(f.readAll())},
                       {col::KSEF_ILOSC, 1},
                       {col::KSEF_STATUS, QStringLiteral("Pobrano: 1")},
                       {col::KSEF_PLIK, QFileInfo(result).fileName()}});
        index = int(GlobalSession()->LastInsertId());
    });
    if (!endRefused.isEmpty()) op.Message(endRefused, mtWarning, mbOK);
    return index;
}

QString KsefLogRowPage(int ksefIndex)
{
    auto q = GlobalSession()->OpenQuery(
        QStringLiteral("select KSEF_IDENTYFIKATOR, KSEF_PLIK, KSEF_DANE from Ksef where KSEF_INDEX=:p1"),
        {ksefIndex});
    if (q->IsEmpty() || q->Fields(0)->AsString() != QLatin1String("FV")) return QString();
    // Only the name: the row's text never leads the file out of the private folder.
    const QString name = QFileInfo(q->Fields(1)->AsString()).fileName();
    if (name.isEmpty()) return QString();
    const QString file = PrivateFolder + name;
    KsefSaveText(file, q->Fields(2)->AsString().toUtf8());
    QString text;
    KsefInitMain(1, text);
    QString page;
    if (QFileInfo::exists(file)) KsefXmlToHtml(file, page);
    return page;
}
