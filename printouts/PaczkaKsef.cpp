#include "printouts/PaczkaKsef.h"

#include "core/ActivityLog.h"
#include "core/Columns.h"
#include "core/MagazynBlob.h"
#include "core/Podmioty.h"
#include "core/Query.h"
#include "core/Session.h"
#include "ksef/FakturaKorektaXml.h"
#include "ksef/FakturaXml.h"
#include "ksef/FakturaXmlPula.h"
#include "ksef/KsefTabele.h"
#include "platform/ZipArchive.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <exception>

QString KsefPackagePath(const QString& folder, int kind, int company, const QDateTime& now)
{
    if (company < 0 || company > 99)
        throw EBulkCriteriaError(
            QStringLiteral("Paczki dla KSeF nie można utworzyć: indeks podmiotu %1 ma więcej "
                           "niż dwie cyfry, a odczyt paczki rozpoznaje podmiot po dwóch "
                           "ostatnich cyfrach nazwy pliku")
                .arg(company));
    const QString stem = (kind == bkCorrection ? QStringLiteral("KSeF_Fvk_") : QStringLiteral("KSeF_Fv_")) +
                         now.toString(QStringLiteral("yyyyMMdd_HHmmss"));
    const QString tail = QStringLiteral("_%1.zip").arg(company, 2, 10, QLatin1Char('0'));
    QString path = folder + stem + tail;
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = folder + stem + QStringLiteral("_%1").arg(n) + tail;
    return path;
}

void WriteEmptyZip(const QString& path)
{
    static const char endRecord[22] = {'P', 'K', 5, 6};
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(endRecord, sizeof endRecord) != qint64(sizeof endRecord))
        throw EZipError(QStringLiteral("%1: %2").arg(path, f.errorString()));
}

namespace {

// A send KSeF took leaves no status until its number is read: nothing to show then.
QString startedText(const QString& status)
{
    const QString text = QStringLiteral("jego wysyłka do KSeF już się zaczęła");
    return status.trimmed().isEmpty() ? text : text + QStringLiteral(" (%1)").arg(status);
}

} // namespace

QString BuildKsefPackage(TDedicatedSession* session, const TBulkSql& sql, int company, TBulkRun& run)
{
    if (sql.Kind == bkDemand) return QString();
    const TBulkKind& k = BulkKind(sql.Kind);
    const bool invoice = sql.Kind == bkInvoice;
    // Refused before any file is written.
    const QString folder = ExportFolder;
    KsefPackagePath(folder, sql.Kind, company, QDateTime::currentDateTime());
    // The seller's data are the package company's, read as its writers read
    // them (the company stays current, as it does for the writing).
    SetCurrentPodmiot(company);
    if (const QString seller = Fa3::SellerRefusal(Fa3::ReadSellerSettings()); !seller.isEmpty())
        throw EBulkCriteriaError(seller);

    QElapsedTimer watch;
    watch.start();
    StartStopwatch();
    run.StartGauge(run.FoundCount);
    const TKsefDocKind& ksefKind = KsefDocKind(invoice ? 'F' : 'K');
    // The documents in the order of the selection: the stored file of one
    // registered offline, or one to write, or the reason there is none.
    struct TEntry
    {
        QString Number;
        QString File;
        QString Error;
        int Job = -1; // its place among the files the workers write
    };
    std::vector<TEntry> entries;
    std::vector<TKsefXmlFile> jobs;
    int n = 0;
    {
        auto q = session->OpenQuery(sql.FullQuery(), sql.Args);
        // The selection carries the document's KSeF row (left joined).
        TField* const idField = q->FieldByName(k.Col(doccol::INDEX));
        TField* const issuedField = q->FieldByName(k.Col(doccol::DATAWYSTAWIENIA));
        TField* const numberField = q->FieldByName(k.Col(doccol::NUMERTXT));
        TField* const ksefNumber = q->FieldByName(ksefKind.Col(ksefcol::NRKSEF));
        TField* const ksefStatus = q->FieldByName(ksefKind.Col(ksefcol::STATUS));
        TField* const ksefSession = q->FieldByName(ksefKind.Col(ksefcol::NRREFSESJI));
        TField* const ksefInvoiceRef = q->FieldByName(ksefKind.Col(ksefcol::NRREFFAKTURY));
        for (; !q->Eof(); q->Next()) {
            const int id = idField->AsInteger();
            const QDate issued = issuedField->AsDate();
            const bool registered = ksefNumber->AsString().size() > 15;
            const bool registeredOffline = ksefStatus->AsString() == KsefStatusOffline &&
                                           !ksefSession->IsNull() && ksefSession->AsString().isEmpty();
            // A send under way, a package not yet read or a send whose answer
            // never came: KSeF may hold the document, its status settles it.
            const bool sending = !registered && !registeredOffline &&
                                 KsefRowCountsAsSent(QString(), ksefStatus->AsString(),
                                                     ksefSession->AsString(), ksefInvoiceRef->AsString());
            bool queued = false;
            if (!KsefIssuedBeforeStart(issued) && !registered && !sending) {
                TEntry e;
                e.Number = numberField->AsString();
                try {
                    if (KsefIssuedAfterToday(issued)) {
                        e.Error = KsefIssuedAfterTodayText(e.Number, issued);
                    } else if (registeredOffline) {
                        // Its QR codes were printed from the stored file: KSeF gets those very
                        // bytes, never a file written anew.
                        FetchFileBlob(0, ksefKind.FileName(id));
                        e.File = PrivateFolder + ksefKind.FileName(id);
                        if (!QFileInfo(e.File).isFile())
                            e.Error = QStringLiteral("brak zapisanego pliku dokumentu OFFLINE");
                    } else {
                        e.Job = int(jobs.size());
                        jobs.push_back({id, QString(), QString(), QByteArray(), QByteArray()});
                        queued = true;
                    }
                } catch (const std::exception& ex) {
                    e.Error = QString::fromUtf8(ex.what());
                }
                entries.push_back(e);
            } else {
                // Found but left out of the package: the summary says which and why.
                run.LeftOut << QStringLiteral("KSeF - pominięto dokument %1: %2")
                                   .arg(numberField->AsString(),
                                        registered ? QStringLiteral("ma już numer KSeF")
                                        : sending  ? startedText(ksefStatus->AsString())
                                                  : QStringLiteral("wystawiony przed datą rozpoczęcia KSeF"));
            }
            if (!queued) run.StepGauge();
            if (run.Aborted()) return QString();
            run.Breathe(++n);
        }
    }
    // The files are written by the workers, the gauge goes on as they finish.
    if (!jobs.empty()) {
        SetCurrentPodmiot(company);
        int shown = 0;
        WriteKsefXmlFiles(invoice ? 'F' : 'K', folder, jobs, [&](int done) {
            for (; shown < done; ++shown)
                run.StepGauge();
            if (run.ProcessMessages) run.ProcessMessages();
            return run.Aborted();
        });
        if (run.Aborted()) return QString();
    }
    QStringList files;
    for (TEntry& e : entries) {
        if (e.Job >= 0) {
            e.File = jobs[size_t(e.Job)].Path;
            e.Error = jobs[size_t(e.Job)].Error;
        }
        if (!e.Error.isEmpty() || e.File.isEmpty() || !QFileInfo(e.File).isFile()) {
            run.Fail(QStringLiteral("KSeF - nie zapisano pliku XML dokumentu %1%2")
                         .arg(e.Number, e.Error.isEmpty() ? QString() : QStringLiteral(": ") + e.Error));
        } else {
            files << e.File;
            ++run.DoneCount;
        }
    }
    LogTempInsert(QStringLiteral("KSeF - pliki XML paczki"),
                  QStringLiteral("%1 plików, %2 ms").arg(files.size()).arg(watch.elapsed()));

    const QString path = KsefPackagePath(folder, sql.Kind, company, QDateTime::currentDateTime());
    run.StartGauge(int(files.size()));
    try {
        TZipArchiver zip;
        zip.CompressionLevel = 1;
        if (files.isEmpty())
            WriteEmptyZip(path);
        else
            zip.CreateArchive(path, files);
    } catch (const EZipError& e) {
        QFile::remove(path);
        LogTempInsert(QStringLiteral("KSeF - Błąd! (zip)"), QStringLiteral("%1 ms").arg(watch.elapsed()));
        run.Problems << QStringLiteral("KSeF - Błąd! (zip): ") + QString::fromUtf8(e.what());
        return QString();
    }
    // What the send checks the package's invoices by.
    SaveKsefPackageDigests(path, jobs);
    run.SavedCount += int(files.size());
    run.SavedPath = path;
    run.SavedFiles << path;
    for (int i = 0; i < files.size(); ++i)
        run.StepGauge();
    return path;
}
