#include "printouts/WydrukDokumentowPula.h"

#include "core/DedicatedSession.h"
#include "core/Query.h"
#include "core/WorkerThreads.h"
#include "printouts/DrukFvKorekta.h"
#include "printouts/DrukPz.h"
#include "printouts/WydrukDokumentowDane.h"

#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <limits>

namespace {

using TOneEntry = std::function<void(size_t)>;

// Entries 0..count-1 in portions over the pool; each worker first makes its
// own state (connection, form, SMTP batch) with makeWorker, on its thread.
// Small portions keep the workers equally busy to the end; a run of fewer
// entries than a portion stays on one worker (one login for a few mails).
// An entry that fails (FailedAt) stops the entries after it; those before it
// are done all the same, as one after another they would have been.
constexpr size_t kNoFailure = std::numeric_limits<size_t>::max();
void spreadBulkEntries(size_t count, size_t portion, const std::function<TOneEntry()>& makeWorker,
                       const std::atomic<size_t>& failedAt, const std::function<bool(int)>& progress)
{
    if (count == 0) return;
    std::atomic<size_t> next{0};
    std::atomic<int> done{0};
    const int workers = int(std::min<size_t>(size_t(WorkerPoolSize()), (count + portion - 1) / portion));
    RunWorkerPool(
        workers,
        [&](int, const std::atomic<bool>& stop) {
            const TOneEntry one = makeWorker();
            for (;;) {
                const size_t first = next.fetch_add(portion);
                if (first >= count || first > failedAt.load() || stop.load()) return;
                for (size_t i = first;
                     i < std::min(first + portion, count) && i <= failedAt.load() && !stop.load(); ++i) {
                    one(i);
                    ++done;
                }
            }
        },
        [&] { return progress && progress(done.load()); });
}

void noteFailure(std::atomic<size_t>& failedAt, size_t i)
{
    size_t seen = failedAt.load();
    while (i < seen && !failedAt.compare_exchange_weak(seen, i)) {
    }
}

// A worker's own connection, and the SMTP session of its mails: it logs in
// on the first message and ends with QUIT before the connection goes.
struct TBulkWorker
{
    std::unique_ptr<TDedicatedSession> session;
    std::unique_ptr<TMailBatch> batch;
    // The form's queries use the connection: they go first.
    std::unique_ptr<TFormDrukFv> form;
};

void sendBulkMail(TBulkMail& m, const TMailSettings& settings, TBulkWorker& w, TMailRunReport* report)
{
    m.Reached = true;
    // The PDF printer has the file written when its print returns: no waiting for it.
    // A folder or an empty file in its place is no document to mail.
    const QFileInfo pdf(m.Mail.attachments);
    if (!pdf.isFile() || pdf.size() <= 0) {
        m.FileMissing = true;
        return;
    }
    if (!w.batch) w.batch = std::make_unique<TMailBatch>(report);
    m.Outcome = SendMailOnWorker(m.Mail, settings, w.session.get());
}

std::unique_ptr<TFormDrukFv> bulkForm(int kind)
{
    if (kind == bkDemand) return std::make_unique<TFormDrukPz>();
    if (kind == bkCorrection) return std::make_unique<TFormDrukFvKorekta>();
    return std::make_unique<TFormDrukFv>();
}

} // namespace

void WriteBulkPdfs(int kind, const QString& single, const QString& printer, const QString& folder,
                   const std::shared_ptr<const TFormDrukFv::Run>& settings, std::vector<TBulkPdf>& docs,
                   std::vector<TBulkMail>* mails, const TMailSettings& mailSettings,
                   const std::function<bool(int done)>& progress, TMailRunReport* report)
{
    std::atomic<size_t> failedAt{kNoFailure};
    spreadBulkEntries(
        docs.size(), 4,
        [&]() -> TOneEntry {
            auto w = std::make_shared<TBulkWorker>();
            w->session = TDedicatedSession::OpenConnection(QStringLiteral("wydruk"));
            w->form = bulkForm(kind);
            w->form->RunOn(w->session.get(), settings);
            w->form->PrinterName = printer;
            return [&, w](size_t i) {
                TBulkPdf& d = docs[i];
                d.Reached = true;
                try {
                    w->form->QFv()->SetSQL(single);
                    w->form->QFv()->BindArgs({d.Id});
                    d.Refusal = w->form->WritePdf(folder);
                    d.File = w->form->LastPdfFile;
                    w->form->LastDocument.reset();
                } catch (const EDocumentPrintRefused& e) {
                    // This document only: the others of the run are printed.
                    d.Refused = QString::fromUtf8(e.what());
                    return;
                } catch (...) {
                    d.Failure = std::current_exception();
                    noteFailure(failedAt, i);
                    return;
                }
                if (!mails || d.Mail < 0) return;
                TBulkMail& m = (*mails)[size_t(d.Mail)];
                if (!d.Refusal.isEmpty()) {
                    // The PDF was not written: the mail would go out without its document.
                    m.Reached = true;
                    m.Outcome.Result = MailNotSent;
                    m.Outcome.Errors << QStringLiteral("Nie wysłano wiadomości do %1: %2")
                                            .arg(m.Mail.recipients, d.Refusal);
                    return;
                }
                sendBulkMail(m, mailSettings, *w, report);
            };
        },
        failedAt, progress);
}

void SendBulkMails(const TMailSettings& settings, std::vector<TBulkMail>& mails,
                   const std::function<bool(int done)>& progress, TMailRunReport* report)
{
    const std::atomic<size_t> noFailure{kNoFailure};
    spreadBulkEntries(
        mails.size(), 8,
        [&]() -> TOneEntry {
            auto w = std::make_shared<TBulkWorker>();
            w->session = TDedicatedSession::OpenConnection(QStringLiteral("wysylka"));
            return [&, w](size_t i) { sendBulkMail(mails[i], settings, *w, report); };
        },
        noFailure, progress);
}
