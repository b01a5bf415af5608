#pragma once
// ZIP archives through libzip: what the archiver component and the helper
// program's ZIP/UNZIP did for the program.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

class EZipError : public std::runtime_error
{
public:
    explicit EZipError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

class TZipArchiver
{
public:
    int CompressionLevel = 1; // 1 (fast) .. 9 (small)
    QString Password;         // empty: none; otherwise AES-256 per entry

    // Creates the archive (replacing an existing one) with the files stored
    // under their bare names, modification times and permissions kept.
    void CreateArchive(const QString& archive, const QStringList& files) const;
    // The same with every file under folder (hidden ones too), stored by its
    // path relative to folder ("123/faktury.vbk").
    void CreateArchiveOfFolder(const QString& archive, const QString& folder) const;
    // What one extraction may write: an archive past either is refused
    // before its files land (a small zip can unpack to gigabytes).
    qint64 MaxTotalSize = qint64(1) << 30; // 1 GiB unpacked
    int MaxEntries = 10000;

    // Extracts every entry (paths as stored) into folder: first into a fresh
    // folder beside, then moved into place only when every entry came out,
    // so a refused archive leaves nothing. An entry whose path would leave
    // the folder is refused. The password is forgotten afterwards, however
    // it ends. Throws EZipError.
    void ExtractAll(const QString& archive, const QString& folder);
    // Extracts the one entry Name into the file Target (replaced), within
    // MaxTotalSize counted as it comes out; the other entries stay packed.
    // The password is forgotten afterwards. Throws EZipError.
    void ExtractEntry(const QString& archive, const QString& name, const QString& target);
    // The entry names of an archive. Throws EZipError.
    static QStringList EntryNames(const QString& archive);
    // Each entry's name and content in turn, unpacked in memory (folders
    // skipped), within MaxEntries and MaxTotalSize. Throws EZipError.
    void ReadEntries(const QString& archive,
                     const std::function<void(const QString& name, const QByteArray& content)>& entry) const;

private:
    // Files (path, name in the archive) into a new archive.
    void writeArchive(const QString& archive, const QList<QPair<QString, QString>>& entries) const;
};

// The process-wide archiver the unpack operations share.
extern TZipArchiver SharedZipForge;
