#include "core/MagazynBlob.h"

#include "core/Columns.h"
#include "core/DataModule.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "core/Session.h"
#include "platform/ZipArchive.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <cmath>

namespace {

QString inPrivateFolder(const QString& fileName)
{
    return QFileInfo(fileName).isAbsolute() ? fileName : QDir(PrivateFolder).filePath(fileName);
}

TQuery* blobQuery()
{
    if (!Data) throw EDatabaseError(QStringLiteral("The data module is not created"));
    return Data->QMagazynBlob.get();
}

// Closes a stored-file dataset whatever happens, dropping an unposted row.
struct CloseAfter
{
    TQuery* q;
    ~CloseAfter()
    {
        q->Cancel();
        q->Close();
    }
};

QByteArray readWhole(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EDatabaseError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, f.errorString()),
                             QStringLiteral("EFOpenError"));
    return f.readAll();
}

// Appends a new row through the dataset and then deletes the rows it
// replaces, inside one transaction of the shared session (a savepoint of the
// caller's, when one is open). A failing insert or delete leaves the old row
// in place.
void replaceRow(TQuery* q, const QString& table, const std::vector<std::pair<QString, TArg>>& identity,
                const std::vector<std::pair<QString, TArg>>& extra, const QByteArray& content)
{
    TDedicatedSession* s = GlobalSession();
    TTransactionGuard tx(s);
    {
        CloseAfter closer{q};
        q->Close();
        q->SetSQL(QStringLiteral("select * from %1 where 1=2").arg(table));
        q->Open();
        q->Append();
        for (const auto& fields : {identity, extra}) {
            for (const auto& [name, value] : fields) {
                TParam p;
                p.Assign(value);
                q->FieldByName(name)->SetAsString(p.Text);
            }
        }
        q->FieldByName(col::MB_PLIK)->SetValue(QVariant(content));
        q->Post();
        const int newIndex = q->FieldByName(col::MB_INDEX)->AsInteger();
        QStringList where;
        TArgs args;
        for (const auto& [name, value] : identity) {
            where << QStringLiteral("%1=:p%2").arg(name).arg(args.size() + 1);
            args.push_back(value);
        }
        args.push_back(newIndex);
        s->ExecQuery(QStringLiteral("delete from %1 where %2 and MB_INDEX<>:p%3")
                         .arg(table, where.join(QStringLiteral(" and ")))
                         .arg(args.size()),
                     args);
    }
    tx.commit();
}

void replaceStoredFile(int owner, const QString& name, const QByteArray& content)
{
    replaceRow(blobQuery(), QStringLiteral("MagazynBlob"), {{col::MB_PRIV, owner}, {col::MB_NAZWA, name}}, {},
               content);
}

QString sizeMessage(qint64 size)
{
    const qint64 kb = qint64(std::llround(double(size) / 1024.0));
    return QStringLiteral("Zbyt duży rozmiar pliku (przekracza po spakowaniu 1 MB)  ") +
           QLocale::system().toString(kb) + QStringLiteral(" kB");
}

// The zip is removed however the store ends.
struct RemoveFile
{
    QString path;
    ~RemoveFile()
    {
        if (!path.isEmpty()) QFile::remove(path);
    }
};

bool extract(const QString& zipFile, const QString& folder)
{
    if (!QFileInfo::exists(zipFile)) return false;
    try {
        SharedZipForge.ExtractAll(zipFile, folder);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

// ---------------------------------------------------------------- zip

bool ZipFileWithPassword(const QString& fileName, const QString& password)
{
    TZipArchiver archiver;
    archiver.CompressionLevel = 1;
    archiver.Password = password;
    const QString file = inPrivateFolder(fileName);
    archiver.CreateArchive(file + QStringLiteral(".zip"), {file});
    return true;
}

bool ZipFile(const QString& fileName)
{
    return ZipFileWithPassword(fileName, QString());
}

bool UnzipWithPassword(const QString& zipFile, const QString& password)
{
    if (!QFileInfo::exists(zipFile)) return true;
    SharedZipForge.Password = password;
    extract(zipFile, PrivateFolder);
    return true;
}

bool UnzipFileTo(const QString& zipFile, const QString& folder)
{
    return extract(zipFile, folder);
}

bool UnzipFileBlob(const QString& name)
{
    const QString zip = QDir(PrivateFolder).filePath(name + QStringLiteral(".zip"));
    if (extract(zip, PrivateFolder)) QFile::remove(zip);
    return true;
}

// ---------------------------------------------------------------- stored files

bool StoreFileBlob(int owner, const QString& name, const QString& fileName)
{
    return StoreFileBlobEx(owner, name, fileName, true);
}

bool StoreFileBlobEx(int owner, const QString& name, const QString& fileName, bool zip)
{
    RemoveFile zipFile;
    QString source = fileName;
    if (zip) {
        if (!ZipFile(fileName)) return false;
        source = inPrivateFolder(fileName) + QStringLiteral(".zip");
        zipFile.path = source;
        const qint64 size = QFileInfo(source).size();
        if (size > MaxStoredFileSize) {
            TMD::MessageDlg(sizeMessage(size), mtError, mbOK);
            return false;
        }
    }
    replaceStoredFile(owner, name, readWhole(source));
    return true;
}

bool StoreDocumentFileBlob(const QString& name, const QString& fileName, const QString& docKind, int docId)
{
    // The shared archiver keeps this level for its later users.
    SharedZipForge.CompressionLevel = 5;
    if (!ZipFile(fileName)) return false;
    RemoveFile zipFile{inPrivateFolder(fileName) + QStringLiteral(".zip")};
    if (QFileInfo(zipFile.path).size() > MaxStoredFileSize) return false;
    if (!Data) throw EDatabaseError(QStringLiteral("The data module is not created"));
    replaceRow(
        Data->QMagazynBlob2.get(), QStringLiteral("MagazynBlob2"),
        {{col::MB_PRIV, 0}, {col::MB_NAZWA, name}, {col::MB_INDEXDOC, docId}, {col::MB_TYPDOC, docKind}}, {},
        readWhole(zipFile.path));
    return true;
}

bool FetchFileBlob(int owner, const QString& name)
{
    const QDir dir(PrivateFolder);
    const QString zip = dir.filePath(name + QStringLiteral(".zip"));
    QFile::remove(dir.filePath(name));
    QFile::remove(zip);
    TQuery* q = blobQuery();
    {
        CloseAfter closer{q};
        q->Close();
        q->SetSQL(QStringLiteral("select * from MagazynBlob where MB_PRIV=:p1 and MB_NAZWA=:p2"));
        q->BindArgs({owner, name});
        q->Open();
        if (q->Locate(QStringLiteral("MB_NAZWA;MB_PRIV"), {name, owner})) {
            QFile out(zip);
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                throw EDatabaseError(
                    QStringLiteral("Cannot create file \"%1\". %2").arg(zip, out.errorString()),
                    QStringLiteral("EFCreateError"));
            out.write(q->FieldByName(col::MB_PLIK)->AsBytes());
        }
    }
    if (QFileInfo::exists(zip)) UnzipFileBlob(name);
    return true;
}

void StoreBlobBytes(int owner, const QString& name, const QByteArray& content)
{
    replaceStoredFile(owner, name, content);
}

QByteArray FetchBlobBytes(int owner, const QString& name)
{
    TQuery* q = blobQuery();
    CloseAfter closer{q};
    q->Close();
    q->SetSQL(QStringLiteral("select * from MagazynBlob where MB_PRIV=:p1 and MB_NAZWA=:p2"));
    q->BindArgs({owner, name});
    q->Open();
    if (!q->Locate(QStringLiteral("MB_NAZWA;MB_PRIV"), {name, owner})) return {};
    return q->FieldByName(col::MB_PLIK)->AsBytes();
}
