#pragma once
// Stored files: small files every workstation needs (logos, tools, KSeF
// certificates, template attachments) live zipped in table MagazynBlob by
// owner and name, files of documents in MagazynBlob2; they come back into the
// private folder.
#include <QByteArray>
#include <QString>

// A packed file of at most this many bytes is stored; one byte more is refused.
constexpr qint64 MaxStoredFileSize = 1024000;

// Creates fileName + ".zip" holding the one file (no path, compression level 1,
// AES-256 when a password is given). A relative name is taken in PrivateFolder.
// Errors raise EZipError.
bool ZipFileWithPassword(const QString& fileName, const QString& password);
bool ZipFile(const QString& fileName);
// Extract every file of the archive; nothing happens when it does not exist.
// Errors are swallowed: UnzipFileTo then returns false, the others true.
// The password given to UnzipWithPassword stays with the shared archiver.
bool UnzipWithPassword(const QString& zipFile, const QString& password);
bool UnzipFileTo(const QString& zipFile, const QString& folder);
// Unpacks PrivateFolder + name + ".zip" into PrivateFolder; the zip is
// deleted after a successful extraction.
bool UnzipFileBlob(const QString& name);

// Stores a file for an owner (0 = shared, else an operator id) under a name,
// zipped unless zip is false. One row per owner and name: a new file replaces
// the old one in one step, so a failed store leaves the old file in place.
// A zip above MaxStoredFileSize is refused with a message (false).
bool StoreFileBlob(int owner, const QString& name, const QString& fileName);
bool StoreFileBlobEx(int owner, const QString& name, const QString& fileName, bool zip);
// A document's file (MagazynBlob2, owner 0); a zip above the limit is refused silently.
bool StoreDocumentFileBlob(const QString& name, const QString& fileName, const QString& docKind, int docId);
// Writes the stored file into PrivateFolder (any old copy is deleted first).
// True unless an error is raised; whether the file came back shows on disk.
bool FetchFileBlob(int owner, const QString& name);

// The raw bytes of a stored row (no zip, no file): a new row replaces the old
// one in one step; empty when there is none.
void StoreBlobBytes(int owner, const QString& name, const QByteArray& content);
QByteArray FetchBlobBytes(int owner, const QString& name);
