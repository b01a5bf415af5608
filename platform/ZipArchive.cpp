/*
 * Packs files into zip archives and unpacks them with libzip, using the CompressionLevel,
 * Password, MaxEntries and MaxTotalSize members. Writing builds (path on disk, name in archive)
 * pairs and adds them all to one libzip handle. Nothing reaches the disk until zip_close, and any
 * earlier throw discards the handle. Reading opens the archive read-only and streams each entry
 * through readEntry, which counts output bytes against MaxTotalSize across the whole call.
 * ExtractEntry and ExtractAll move Password into a local copy and clear the member, so a password
 * serves one call.
 */
#include "platform/ZipArchive.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <zip.h>

// A global archiver object; its settings are the members read by the methods below.
TZipArchiver SharedZipForge;

namespace {

// The operator reads the program's own words, never libzip's English.
QString zipErrorText(int code)
{
    // Unknown codes fall back to a generic message that carries the numeric code.
    switch (code) {
    case ZIP_ER_NOZIP:
        return QStringLiteral("plik nie jest archiwum zip");
    case ZIP_ER_OPEN:
        return QStringLiteral("nie można otworzyć pliku");
    case ZIP_ER_NOENT:
        return QStringLiteral("plik nie istnieje");
    case ZIP_ER_READ:
        return QStringLiteral("błąd odczytu pliku");
    case ZIP_ER_WRITE:
        return QStringLiteral("błąd zapisu pliku");
    case ZIP_ER_SEEK:
    case ZIP_ER_EOF:
        return QStringLiteral("plik archiwum jest niepełny");
    case ZIP_ER_CRC:
        return QStringLiteral("błąd sumy kontrolnej: archiwum jest uszkodzone");
    case ZIP_ER_INCONS:
    case ZIP_ER_ZLIB:
        return QStringLiteral("archiwum jest uszkodzone");
    case ZIP_ER_NOPASSWD:
        return QStringLiteral("archiwum wymaga hasła");
    case ZIP_ER_WRONGPASSWD:
        return QStringLiteral("błędne hasło archiwum");
    case ZIP_ER_COMPNOTSUPP:
        return QStringLiteral("nieobsługiwana metoda kompresji");
    case ZIP_ER_ENCRNOTSUPP:
        return QStringLiteral("nieobsługiwana metoda szyfrowania");
    case ZIP_ER_MEMORY:
        return QStringLiteral("brak pamięci");
    case ZIP_ER_EXISTS:
        return QStringLiteral("plik już istnieje");
    default:
        return QStringLiteral("błąd archiwum zip (kod %1)").arg(code);
    }
}

QString archiveError(zip_t* z)
{
    // Reads the last error recorded on the archive handle, so it must be called before the handle
    // is closed or discarded.
    return zipErrorText(zip_error_code_zip(zip_get_error(z)));
}

QString fileError(const QFileDevice& f)
{
    // Every error other than open, permission and resource errors is reported as a generic write
    // failure.
    switch (f.error()) {
    case QFileDevice::OpenError:
    case QFileDevice::PermissionsError:
        return QStringLiteral("nie można otworzyć pliku do zapisu");
    case QFileDevice::ResourceError:
        return QStringLiteral("brak miejsca na dysku");
    default:
        return QStringLiteral("błąd zapisu pliku");
    }
}

// zip_discard drops the handle without writing pending changes. An archive whose building throws
// midway therefore never reaches the disk.
struct ZipCloser
{
    void operator()(zip_t* z) const
    {
        if (z) zip_discard(z);
    }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

ZipPtr openArchive(const QString& archive, int flags)
{
    int err = 0;
    // zip_open reports its failure only through err, which is why err rather than the handle is
    // translated here.
    zip_t* z = zip_open(QFile::encodeName(archive).constData(), flags, &err);
    if (!z) throw EZipError(QStringLiteral("%1: %2").arg(archive, zipErrorText(err)));
    return ZipPtr(z);
}

// Path of an entry under folder, or empty when the entry would leave it.
QString safeTarget(const QDir& folder, const QString& entry)
{
    // Rejects absolute names, backslash-rooted names and drive-prefixed names such as "C:x" before
    // any path arithmetic.
    if (entry.isEmpty() || entry.startsWith(QLatin1Char('/')) || entry.startsWith(QLatin1Char('\\')) ||
        (entry.size() > 1 && entry[1] == QLatin1Char(':')))
        return QString();
    // Backslashes become slashes so cleanPath can collapse "..". For example, "a\..\..\b" becomes
    // "../b" and is rejected, while "docs/../x.txt" becomes "x.txt" and is kept.
    const QString clean = QDir::cleanPath(QString(entry).replace(QLatin1Char('\\'), QLatin1Char('/')));
    if (clean == QLatin1String("..") || clean.startsWith(QLatin1String("../"))) return QString();
    return folder.absoluteFilePath(clean);
}

// A regular file's mode bits as a unix archiver stores them.
zip_uint32_t unixMode(QFileDevice::Permissions p)
{
    // 0100000 is the regular-file type bit. Owner read/write plus group and other read gives
    // 0100644.
    zip_uint32_t m = 0100000;
    const std::pair<QFileDevice::Permission, zip_uint32_t> bits[] = {
        {QFileDevice::ReadOwner, 0400}, {QFileDevice::WriteOwner, 0200}, {QFileDevice::ExeOwner, 0100},
        {QFileDevice::ReadGroup, 040},  {QFileDevice::WriteGroup, 020},  {QFileDevice::ExeGroup, 010},
        {QFileDevice::ReadOther, 04},   {QFileDevice::WriteOther, 02},   {QFileDevice::ExeOther, 01}};
    for (const auto& [flag, bit] : bits)
        if (p.testFlag(flag)) m |= bit;
    return m;
}

} // namespace

void TZipArchiver::CreateArchive(const QString& archive, const QStringList& files) const
{
    QList<QPair<QString, QString>> entries;
    for (const QString& file : files)
        entries.append({file, QFileInfo(file).fileName()});
    writeArchive(archive, entries);
}

void TZipArchiver::CreateArchiveOfFolder(const QString& archive, const QString& folder) const
{
    const QDir base(folder);
    if (!base.exists()) throw EZipError(QStringLiteral("%1: folder nie istnieje").arg(folder));
    QList<QPair<QString, QString>> entries;
    // Only files are listed, hidden ones included, so empty subfolders are not stored. Entry names
    // are relative paths such as "sub/a.txt".
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        entries.append({path, base.relativeFilePath(path)});
    }
    // The same folder gives the same archive, whatever order the file system lists it in.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.second < b.second; });
    writeArchive(archive, entries);
}

void TZipArchiver::writeArchive(const QString& archive, const QList<QPair<QString, QString>>& entries) const
{
    // ZIP_TRUNCATE makes the archive start empty even when the file already exists.
    ZipPtr z = openArchive(archive, ZIP_CREATE | ZIP_TRUNCATE);
    for (const auto& [file, name] : entries) {
        const QFileInfo info(file);
        if (!info.isFile()) throw EZipError(QStringLiteral("%1: plik nie istnieje").arg(file));
        zip_source_t* src =
            zip_source_file(z.get(), QFile::encodeName(info.absoluteFilePath()).constData(), 0, -1);
        if (!src) throw EZipError(QStringLiteral("%1: %2").arg(file, archiveError(z.get())));
        const zip_int64_t idx =
            zip_file_add(z.get(), name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        // On failure the source was not taken by the archive, so it must be freed here.
        if (idx < 0) {
            zip_source_free(src);
            throw EZipError(QStringLiteral("%1: %2").arg(file, archiveError(z.get())));
        }
        const auto i = zip_uint64_t(idx);
        // The level is clamped, so 0 becomes 1 and 12 becomes 9. The Unix mode goes into the upper
        // 16 bits of the external attributes, where unix archivers look for it.
        if (zip_set_file_compression(z.get(), i, ZIP_CM_DEFLATE,
                                     zip_uint32_t(qBound(1, CompressionLevel, 9))) != 0 ||
            zip_file_set_mtime(z.get(), i, info.lastModified().toSecsSinceEpoch(), 0) != 0 ||
            zip_file_set_external_attributes(z.get(), i, 0, ZIP_OPSYS_UNIX,
                                             unixMode(info.permissions()) << 16) != 0)
            throw EZipError(QStringLiteral("%1: %2").arg(file, archiveError(z.get())));
        // An empty Password stores entries unencrypted; otherwise each entry gets AES-256 with
        // that password.
        if (!Password.isEmpty() &&
            zip_file_set_encryption(z.get(), i, ZIP_EM_AES_256, Password.toUtf8().constData()) != 0)
            throw EZipError(QStringLiteral("%1: %2").arg(file, archiveError(z.get())));
    }
    // zip_close frees the handle on success, so the smart pointer must let go first. On failure
    // the handle is still valid: its error is read, then it is discarded and any partial file is
    // deleted.
    zip_t* raw = z.release();
    if (zip_close(raw) != 0) {
        const QString text = archiveError(raw);
        zip_discard(raw);
        QFile::remove(archive);
        throw EZipError(QStringLiteral("%1: %2").arg(archive, text));
    }
}

namespace {

// Moves what was extracted into place; folders merge, files replace.
void moveInto(const QString& from, const QString& to)
{
    // Subfolders merge recursively. Anything else, symlinks to folders included, replaces whatever
    // file or folder is at the target. A failed rename throws and leaves the items moved before it
    // in place.
    QDir().mkpath(to);
    const QDir src(from);
    for (const QFileInfo& info : src.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString target = QDir(to).filePath(info.fileName());
        if (info.isDir() && !info.isSymLink()) {
            moveInto(info.absoluteFilePath(), target);
            continue;
        }
        if (QFileInfo(target).isDir()) QDir(target).removeRecursively();
        QFile::remove(target);
        if (!QFile::rename(info.absoluteFilePath(), target))
            throw EZipError(QStringLiteral("%1: nie można przenieść na miejsce").arg(target));
    }
}

// Wipes the text before dropping it.
void forget(QString& secret)
{
    // Overwrites the characters before clearing, so the old buffer does not keep the text.
    secret.fill(QLatin1Char('\0'));
    secret.clear();
}

// Reads one entry out, chunk by chunk, counting what comes out against the
// archive's limit: a forged header can lie about the size.
void readEntry(zip_file_t* f, const QString& archive, const QString& name, qint64& total, qint64 limit,
               const std::function<void(const char*, qint64)>& chunk)
{
    // A 64 KiB stack buffer; the callback receives at most that much per call.
    char buf[65536];
    for (;;) {
        const zip_int64_t got = zip_fread(f, buf, sizeof buf);
        if (got < 0)
            throw EZipError(QStringLiteral("%1: %2: %3")
                                .arg(archive, name, zipErrorText(zip_error_code_zip(zip_file_get_error(f)))));
        if (got == 0) break;
        // total is shared across calls, so the limit applies to everything read in one operation,
        // not per entry. The check comes before the chunk is handed on, so no byte past the limit
        // is written.
        total += got;
        if (total > limit)
            throw EZipError(QStringLiteral("%1: po rozpakowaniu ponad %2 bajtów").arg(archive).arg(limit));
        chunk(buf, got);
    }
}

} // namespace

void TZipArchiver::ExtractEntry(const QString& archive, const QString& name, const QString& target)
{
    // From here on Password is empty; a second encrypted extraction needs it set again. The local
    // copy is zeroed on every exit, thrown exceptions included.
    QByteArray password = Password.toUtf8();
    forget(Password);
    struct WipeOnExit
    {
        QByteArray& bytes;
        ~WipeOnExit() { bytes.fill('\0'); }
    } wipe{password};

    ZipPtr z = openArchive(archive, ZIP_RDONLY);
    const QByteArray entry = name.toUtf8();
    // Flags 0 make the name match exactly as stored, including any folder part.
    const zip_int64_t index = zip_name_locate(z.get(), entry.constData(), 0);
    if (index < 0) throw EZipError(QStringLiteral("%1: brak pliku %2").arg(archive, name));
    zip_stat_t st;
    if (zip_stat_index(z.get(), zip_uint64_t(index), 0, &st) != 0)
        throw EZipError(QStringLiteral("%1: %2").arg(archive, archiveError(z.get())));
    // The declared size is only a first check; readEntry still counts what really comes out.
    if ((st.valid & ZIP_STAT_SIZE) && st.size > zip_uint64_t(MaxTotalSize))
        throw EZipError(QStringLiteral("%1: po rozpakowaniu ponad %2 bajtów").arg(archive).arg(MaxTotalSize));
    zip_file_t* f = zip_fopen_index_encrypted(z.get(), zip_uint64_t(index), 0,
                                              password.isEmpty() ? nullptr : password.constData());
    if (!f) throw EZipError(QStringLiteral("%1: %2: %3").arg(archive, name, archiveError(z.get())));
    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> guard(f, zip_fclose);
    QFile out(target);
    // The target is truncated, and on any later failure the catch removes it, so a failed call
    // leaves no half-written file.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EZipError(QStringLiteral("%1: %2").arg(target, fileError(out)));
    qint64 written = 0;
    try {
        readEntry(f, archive, name, written, MaxTotalSize, [&](const char* data, qint64 got) {
            if (out.write(data, got) != got)
                throw EZipError(QStringLiteral("%1: %2").arg(target, fileError(out)));
        });
        out.close();
        if (out.error() != QFileDevice::NoError)
            throw EZipError(QStringLiteral("%1: %2").arg(target, fileError(out)));
    } catch (...) {
        out.remove();
        throw;
    }
}

void TZipArchiver::ExtractAll(const QString& archive, const QString& folder)
{
    QByteArray password = Password.toUtf8();
    forget(Password);
    struct WipeOnExit
    {
        QByteArray& bytes;
        ~WipeOnExit() { bytes.fill('\0'); }
    } wipe{password};

    ZipPtr z = openArchive(archive, ZIP_RDONLY);
    const zip_int64_t n = zip_get_num_entries(z.get(), 0);
    // The entry count is checked before any per-entry work, so a huge central directory is
    // rejected at once.
    if (n > MaxEntries)
        throw EZipError(QStringLiteral("%1: za dużo plików w archiwum (%2, najwyżej %3)")
                            .arg(archive)
                            .arg(n)
                            .arg(MaxEntries));
    // The sizes the archive declares, checked before anything is written; what
    // really comes out is counted again below, as a forged header can lie.
    qint64 declared = 0;
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        if (zip_stat_index(z.get(), zip_uint64_t(i), 0, &st) != 0)
            throw EZipError(QStringLiteral("%1: %2").arg(archive, archiveError(z.get())));
        if (st.valid & ZIP_STAT_SIZE)
            declared += qint64(qMin<zip_uint64_t>(st.size, zip_uint64_t(MaxTotalSize) + 1));
        if (declared > MaxTotalSize)
            throw EZipError(
                QStringLiteral("%1: po rozpakowaniu ponad %2 bajtów").arg(archive).arg(MaxTotalSize));
    }

    QDir().mkpath(folder);
    // The working folder sits inside the target, and nothing reaches the target folder until every
    // entry has been extracted. QTemporaryDir deletes the folder and its contents on exit,
    // including after a throw. It also deletes the empty subfolders moveInto leaves behind.
    QTemporaryDir fresh(QDir(folder).filePath(QStringLiteral(".orlix-unzip-XXXXXX")));
    if (!fresh.isValid())
        throw EZipError(QStringLiteral("%1: nie można utworzyć folderu roboczego").arg(folder));
    const QDir dir(fresh.path());
    qint64 written = 0;
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        if (zip_stat_index(z.get(), zip_uint64_t(i), 0, &st) != 0)
            throw EZipError(QStringLiteral("%1: %2").arg(archive, archiveError(z.get())));
        const QString name = QString::fromUtf8(st.name);
        // Names are resolved against the working folder, so an entry that escapes it aborts the
        // whole extraction.
        const QString target = safeTarget(dir, name);
        if (target.isEmpty())
            throw EZipError(QStringLiteral("%1: plik spoza folderu archiwum: %2").arg(archive, name));
        // Entries ending in "/" are folder entries; they only create the folder.
        if (name.endsWith(QLatin1Char('/'))) {
            QDir().mkpath(target);
            continue;
        }
        QDir().mkpath(QFileInfo(target).absolutePath());
        zip_file_t* f = zip_fopen_index_encrypted(z.get(), zip_uint64_t(i), 0,
                                                  password.isEmpty() ? nullptr : password.constData());
        if (!f) throw EZipError(QStringLiteral("%1: %2: %3").arg(archive, name, archiveError(z.get())));
        std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> guard(f, zip_fclose);
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly))
            throw EZipError(QStringLiteral("%1: %2").arg(target, fileError(out)));
        // written carries over from earlier entries, so MaxTotalSize caps the archive's total
        // output.
        readEntry(f, archive, name, written, MaxTotalSize, [&](const char* data, qint64 got) {
            if (out.write(data, got) != got)
                throw EZipError(QStringLiteral("%1: %2").arg(target, fileError(out)));
        });
        out.close();
        if (out.error() != QFileDevice::NoError)
            throw EZipError(QStringLiteral("%1: %2").arg(target, fileError(out)));
        // The stored modification time is applied after closing, because writing the data would
        // overwrite it.
        if (st.valid & ZIP_STAT_MTIME)
            QFile(target).setFileTime(QDateTime::fromSecsSinceEpoch(st.mtime),
                                      QFileDevice::FileModificationTime);
    }
    moveInto(fresh.path(), folder);
}

QStringList TZipArchiver::EntryNames(const QString& archive)
{
    // Unlike the other readers, this applies no MaxEntries check. Folder entries, whose names end
    // in "/", are listed too.
    ZipPtr z = openArchive(archive, ZIP_RDONLY);
    QStringList out;
    const zip_int64_t n = zip_get_num_entries(z.get(), 0);
    for (zip_int64_t i = 0; i < n; ++i)
        out << QString::fromUtf8(zip_get_name(z.get(), zip_uint64_t(i), 0));
    return out;
}

void TZipArchiver::ReadEntries(const QString& archive,
                               const std::function<void(const QString&, const QByteArray&)>& entry) const
{
    ZipPtr z = openArchive(archive, ZIP_RDONLY);
    const zip_int64_t n = zip_get_num_entries(z.get(), 0);
    if (n > MaxEntries)
        throw EZipError(QStringLiteral("%1: za dużo plików w archiwum (%2, najwyżej %3)")
                            .arg(archive)
                            .arg(n)
                            .arg(MaxEntries));
    qint64 read = 0;
    QByteArray content;
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        if (zip_stat_index(z.get(), zip_uint64_t(i), 0, &st) != 0)
            throw EZipError(QStringLiteral("%1: %2").arg(archive, archiveError(z.get())));
        const QString name = QString::fromUtf8(st.name);
        if (name.endsWith(QLatin1Char('/'))) continue;
        // Entries are opened without a password.
        zip_file_t* f = zip_fopen_index(z.get(), zip_uint64_t(i), 0);
        if (!f) throw EZipError(QStringLiteral("%1: %2: %3").arg(archive, name, archiveError(z.get())));
        std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> guard(f, zip_fclose);
        // One buffer is reused: it is cleared before each entry and holds only that entry's bytes
        // when the callback runs.
        content.clear();
        // read is shared by all entries, so MaxTotalSize bounds the sum. Unlike ExtractAll, there
        // is no pass over declared sizes first.
        readEntry(f, archive, name, read, MaxTotalSize,
                  [&](const char* data, qint64 got) { content.append(data, qsizetype(got)); });
        entry(name, content);
    }
}
