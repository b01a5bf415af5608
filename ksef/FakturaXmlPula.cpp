#include "ksef/FakturaXmlPula.h"

#include "core/Columns.h"
#include "core/DedicatedSession.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/WorkerThreads.h"
#include "ksef/FakturaKorektaXml.h"
#include "ksef/FakturaXml.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSaveFile>
#include <QSet>
#include <QStringList>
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

// The statement of KsefInvoiceSourceDigests, "%1" the keys: the row's and the
// lines' columns are read from the schema, so a column added later is in.
QString invoiceSourceSql(TDedicatedSession* s)
{
    auto columns = [s](const QString& table) {
        return s->OpenQuery(QStringLiteral("select * from %1 where 1=0").arg(table))->FieldNames();
    };
    QSet<QString> ksef;
    for (const QString& c : columns(QStringLiteral("FvKsef")))
        ksef << c.toUpper();
    QStringList doc;
    for (const QString& c : columns(QStringLiteral("vFvLista")))
        if (!ksef.contains(c.toUpper())) doc << QStringLiteral("quote(`%1`)").arg(c);
    QStringList line;
    for (const QString& c : columns(QStringLiteral("FvPozycje")))
        line << QStringLiteral("quote(`%1`)").arg(c);
    return QStringLiteral(
               "select %1, sha2(concat_ws(',', %2, (select coalesce(group_concat(sha2(concat_ws(',', "
               "%3), 256) order by %4 separator ','), '') from FvPozycje where %5=vFvLista.%1)), 256) "
               "from vFvLista where %1 in (%6)")
        .arg(col::FV_INDEX.Text(), doc.join(QStringLiteral(", ")), line.join(QStringLiteral(", ")),
             col::FVP_INDEX.Text(), col::FVP_INDEXFAKTURA.Text(), QStringLiteral("%1"));
}

// Every setting the writers take from the seller, and the writers' own version.
QByteArray sellerDigest(const Fa3::TSellerSettings& seller)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString& v :
         {ProgramVersion, seller.Nip, seller.Name1, seller.Name2, seller.Street, seller.House, seller.Flat,
          seller.PostCode, seller.Town, seller.Account, seller.Bank, seller.SubAccountBank}) {
        hash.addData(v.toUtf8());
        hash.addData(QByteArrayView("\x1f", 1));
    }
    hash.addData(QByteArrayView(seller.ExemptArt113 ? "1" : "0"));
    return hash.result();
}

QHash<int, QByteArray> invoiceSources(TDedicatedSession* s, const QString& sql, const QByteArray& seller,
                                      const std::vector<int>& indexes)
{
    QHash<int, QByteArray> out;
    constexpr size_t kChunk = 1000;
    for (size_t from = 0; from < indexes.size(); from += kChunk) {
        QStringList keys;
        for (size_t i = from; i < std::min(from + kChunk, indexes.size()); ++i)
            keys << QString::number(indexes[i]);
        auto q = s->OpenQuery(sql.arg(keys.join(QLatin1Char(','))));
        for (; !q->Eof(); q->Next()) {
            QCryptographicHash hash(QCryptographicHash::Sha256);
            hash.addData(seller);
            hash.addData(q->Fields(1)->AsString().toLatin1());
            out.insert(q->Fields(0)->AsInteger(), hash.result());
        }
    }
    return out;
}

// Every entry's document as the program writes it now, handed to use(entry,
// xml, source) on the worker that read it; an empty xml: no such document;
// source: with sources, an invoice's KsefInvoiceSourceDigests value read at
// the same moment as its rows. An error of use or of the reading goes to the entry.
template <class Entry, class Use>
void eachDocument(char kind, std::vector<Entry>& entries, bool sources, const Use& use,
                  const std::function<bool(int done)>& progress)
{
    const Fa3::TSellerSettings seller = Fa3::ReadSellerSettings();
    Fa3::RequireSeller(seller);
    sources = sources && kind != 'K';
    const QString sourceSql = sources ? invoiceSourceSql(GlobalSession()) : QString();
    const QByteArray sellerSource = sources ? sellerDigest(seller) : QByteArray();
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
                QHash<int, QByteArray> read;
                if (kind != 'K') {
                    std::vector<int> indexes;
                    for (size_t i = first; i < end; ++i)
                        indexes.push_back(entries[i].Index);
                    try {
                        // One snapshot: the digest says what the files are written from.
                        TTransactionGuard snapshot(s.get());
                        if (sources) read = invoiceSources(s.get(), sourceSql, sellerSource, indexes);
                        rows = std::make_unique<Fa3::TInvoiceRows>(s.get(), indexes);
                        snapshot.commit();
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
                            use(f, Fa3::CorrectionDocument(s.get(), f.Index, seller, buyerOnly),
                                QByteArray());
                        } else {
                            use(f, rows->Document(f.Index, seller), read.value(f.Index));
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
        kind, files, true,
        [&](TKsefXmlFile& f, const QByteArray& xml, const QByteArray& source) {
            if (xml.isEmpty()) return;
            f.Path =
                saveUnsynced(folder, kind == 'K' ? KsefFvkXmlName(f.Index) : KsefFvXmlName(f.Index), xml);
            f.Digest = KsefXmlContentDigest(xml);
            f.Source = source;
        },
        progress);
    syncFolder(folder);
}

void KsefXmlDigests(char kind, std::vector<TKsefXmlDigest>& docs)
{
    if (docs.empty()) return;
    eachDocument(kind, docs, false,
                 [](TKsefXmlDigest& d, const QByteArray& xml, const QByteArray&) {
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

QHash<int, QByteArray> KsefInvoiceSourceDigests(TDedicatedSession* s, const std::vector<int>& indexes,
                                                const Fa3::TSellerSettings& seller)
{
    if (indexes.empty()) return {};
    return invoiceSources(s, invoiceSourceSql(s), sellerDigest(seller), indexes);
}

QString KsefPackageDigestsFile(const QString& zipFile)
{
    return zipFile + QStringLiteral(".skroty");
}

void SaveKsefPackageDigests(const QString& zipFile, const std::vector<TKsefXmlFile>& files)
{
    const QString path = KsefPackageDigestsFile(zipFile);
    QByteArray text;
    for (const TKsefXmlFile& f : files)
        if (!f.Path.isEmpty() && !f.Digest.isEmpty() && !f.Source.isEmpty())
            text += QByteArray::number(f.Index) + ' ' + f.Digest.toHex() + ' ' + f.Source.toHex() + "\r\n";
    QSaveFile out(path);
    if (text.isEmpty() || !out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit())
        QFile::remove(path);
}

QHash<int, TKsefPackedDigest> ReadKsefPackageDigests(const QString& zipFile)
{
    QHash<int, TKsefPackedDigest> out;
    QFile f(KsefPackageDigestsFile(zipFile));
    if (!f.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() != 3) continue;
        bool ok = false;
        const int index = parts[0].toInt(&ok);
        const QByteArray xml = QByteArray::fromHex(parts[1]);
        const QByteArray source = QByteArray::fromHex(parts[2]);
        if (!ok || index <= 0 || xml.size() != 32 || source.size() != 32) continue;
        out.insert(index, {xml, source});
    }
    return out;
}
