#include "ksef/FakturaXmlPula.h"

#include "core/Columns.h"
#include "core/DedicatedSession.h"
#include "core/WorkerThreads.h"
#include "ksef/FakturaKorektaXml.h"
#include "ksef/FakturaXml.h"

#include <QCryptographicHash>
#include <QFile>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <libxml/parser.h>
#include <memory>
#include <stdexcept>
#include <unistd.h>

namespace {

// As Fa3::SaveToFolder, a complete file taking the name's place at once, but
// without a disk flush of its own: a flush per file took most of a package's
// time, one for the folder's file system at the end (syncFolder) does.
QString saveUnsynced(const QString& folder, const QString& name, const QByteArray& content)
{
    QString path = folder;
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')) && !path.endsWith(QLatin1Char('\\')))
        path += QLatin1Char('/');
    path += name;
    const QString part = path + QStringLiteral(".part");
    QFile f(part);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size() ||
        !f.flush()) {
        const QString error = f.errorString();
        f.close();
        QFile::remove(part);
        throw std::runtime_error(
            QStringLiteral("Nie można zapisać pliku \"%1\": %2").arg(path, error).toStdString());
    }
    f.close();
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()) != 0) {
        const QString error = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(part);
        throw std::runtime_error(
            QStringLiteral("Nie można zapisać pliku \"%1\": %2").arg(path, error).toStdString());
    }
    return path;
}

// The files written are on disk before anyone packs or sends them.
void syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        ::sync();
        return;
    }
    ::syncfs(fd);
    ::close(fd);
}

// Every entry's document as the program writes it now, handed to use(entry,
// xml) on the worker that read it; an empty xml: no such document. An error
// of use or of the reading goes to the entry.
template <class Entry, class Use>
void eachDocument(char kind, std::vector<Entry>& entries, const Use& use,
                  const std::function<bool(int done)>& progress)
{
    const Fa3::TSellerSettings seller = Fa3::ReadSellerSettings();
    Fa3::RequireSeller(seller);
    // libxml2 sets itself up once on this thread before threads use it.
    xmlInitParser();
    // Small portions keep the workers equally busy to the end.
    constexpr size_t kPortion = 16;
    std::atomic<size_t> next{0};
    std::atomic<int> done{0};
    const int workers =
        int(std::min<size_t>(size_t(WorkerPoolSize()), (entries.size() + kPortion - 1) / kPortion));
    RunWorkerPool(
        workers,
        [&](int, const std::atomic<bool>& stop) {
            const auto s = TDedicatedSession::OpenConnection(QStringLiteral("ksefxml"));
            for (;;) {
                const size_t first = next.fetch_add(kPortion);
                if (first >= entries.size() || stop.load()) return;
                const size_t end = std::min(first + kPortion, entries.size());
                // A portion's invoices are read together.
                std::unique_ptr<Fa3::TInvoiceRows> rows;
                if (kind != 'K') {
                    std::vector<int> indexes;
                    for (size_t i = first; i < end; ++i)
                        indexes.push_back(entries[i].Index);
                    try {
                        rows = std::make_unique<Fa3::TInvoiceRows>(s.get(), indexes);
                    } catch (const std::exception& e) {
                        // As a document's own error: the portion's entries say it.
                        for (size_t i = first; i < end; ++i, ++done)
                            entries[i].Error = QString::fromUtf8(e.what());
                        continue;
                    }
                }
                for (size_t i = first; i < end; ++i) {
                    Entry& f = entries[i];
                    try {
                        if (kind == 'K') {
                            // A correction of the buyer's data only has a document of its own
                            // form, as when it is sent alone.
                            const bool buyerOnly =
                                s->GetQueryValueAsInteger(
                                    QStringLiteral("select %1 from Fvk where %2=:p1")
                                        .arg(col::FVK_CZYKORDANYCHNABYWCY.Text(), col::FVK_INDEX.Text()),
                                    {f.Index}) != 0;
                            use(f, Fa3::CorrectionDocument(s.get(), f.Index, seller, buyerOnly));
                        } else {
                            use(f, rows->Document(f.Index, seller));
                        }
                    } catch (const std::exception& e) {
                        f.Error = QString::fromUtf8(e.what());
                    }
                    ++done;
                }
            }
        },
        [&] { return progress && progress(done.load()); });
}

} // namespace

void WriteKsefXmlFiles(char kind, const QString& folder, std::vector<TKsefXmlFile>& files,
                       const std::function<bool(int done)>& progress)
{
    if (files.empty()) return;
    eachDocument(
        kind, files,
        [&](TKsefXmlFile& f, const QByteArray& xml) {
            if (!xml.isEmpty())
                f.Path =
                    saveUnsynced(folder, kind == 'K' ? KsefFvkXmlName(f.Index) : KsefFvXmlName(f.Index), xml);
        },
        progress);
    syncFolder(folder);
}

void KsefXmlDigests(char kind, std::vector<TKsefXmlDigest>& docs)
{
    if (docs.empty()) return;
    eachDocument(kind, docs,
                 [](TKsefXmlDigest& d, const QByteArray& xml) {
                     if (!xml.isEmpty()) d.Digest = KsefXmlContentDigest(xml);
                 },
                 {});
}

QByteArray KsefXmlContentDigest(const QByteArray& xml)
{
    // Left out whole: the moment of writing, the one part that differs each
    // time the file is written, and whether and when the document was paid
    // (present only once it is): a bank posting settles it without changing
    // what was invoiced.
    static const QByteArray left[] = {QByteArrayLiteral("DataWytworzeniaFa"), QByteArrayLiteral("Zaplacono"),
                                      QByteArrayLiteral("DataZaplaty")};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qsizetype at = 0;
    for (;;) {
        // The first element left out from here on.
        qsizetype from = -1;
        qsizetype to = -1;
        for (const QByteArray& name : left) {
            const qsizetype f = xml.indexOf('<' + name + '>', at);
            if (f < 0 || (from >= 0 && f > from)) continue;
            const QByteArray close = "</" + name + '>';
            const qsizetype t = xml.indexOf(close, f);
            if (t < 0) continue;
            from = f;
            to = t + close.size();
        }
        if (from < 0) break;
        // With the indentation before it, which is there only with the element.
        while (from > at && std::isspace(static_cast<unsigned char>(xml.at(from - 1))))
            --from;
        hash.addData(QByteArrayView(xml).sliced(at, from - at));
        at = to;
    }
    hash.addData(QByteArrayView(xml).sliced(at));
    return hash.result();
}
