#pragma once
// The FA (3) files of many documents at once, written by a pool of workers,
// each on a connection of its own: a month's KSeF package holds thousands.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <functional>
#include <vector>

class TDedicatedSession;
namespace Fa3 {
struct TSellerSettings;
}

struct TKsefXmlFile
{
    int Index = 0;     // FV_INDEX or FVK_INDEX
    QString Path;      // the file written; empty when none was
    QString Error;     // why not, when the writer said why
    QByteArray Digest; // KsefXmlContentDigest of the file written
    QByteArray Source; // of an invoice: KsefInvoiceSourceDigests of what it was written from
};

// Writes folder + "KSeF_FV_<index>.xml" (kind 'F') or "KSeF_FVK_<index>.xml"
// ('K', the correction of lines) of every entry, as the single writers do,
// with the settings of the current company as seller: the caller makes the
// documents' company current. Documents another connection has not committed
// are not seen. An invoice's digest and its file are read from the same
// moment of the database. Meanwhile this thread calls progress(documents done) every few
// milliseconds; its true stops the run, and the entries not reached keep no
// path. A document's own error goes to its entry.
void WriteKsefXmlFiles(char kind, const QString& folder, std::vector<TKsefXmlFile>& files,
                       const std::function<bool(int done)>& progress);

struct TKsefXmlDigest
{
    int Index = 0;     // FV_INDEX or FVK_INDEX
    QByteArray Digest; // of the document WriteKsefXmlFiles would write now; empty when there is none
    QString Error;     // why it could not be written
};
// The digests of the entries' documents as they stand now, read by the same
// workers as WriteKsefXmlFiles (the current company the seller), none written.
void KsefXmlDigests(char kind, std::vector<TKsefXmlDigest>& docs);
// SHA-256 of an FA (3) document without its time of writing and its payment
// state (Zaplacono, DataZaplaty): two writings of a document whose content has
// not changed give the same digest, paid meanwhile or not.
QByteArray KsefXmlContentDigest(const QByteArray& xml);

// The digest of everything an invoice's FA (3) is written from: its row of the
// list view but its KSeF row (a send's mark changes that), its lines, the
// seller and the program's version. Two writings from equal digests give
// files of equal KsefXmlContentDigest. By invoice; an invoice not there has none.
QHash<int, QByteArray> KsefInvoiceSourceDigests(TDedicatedSession* s, const std::vector<int>& indexes,
                                                const Fa3::TSellerSettings& seller);

// A package's record beside it (package + ".skroty"): for each invoice the
// digest of its packed file and of what that file was written from. A send
// takes a packed file whose invoice has the same source digest now as written
// now, without writing it again.
struct TKsefPackedDigest
{
    QByteArray Xml;
    QByteArray Source;
};
QString KsefPackageDigestsFile(const QString& zipFile);
// Written after the package; a record that cannot be written is no record
// (the send then writes every document again), never an old one.
void SaveKsefPackageDigests(const QString& zipFile, const std::vector<TKsefXmlFile>& files);
// Empty when there is no record or it cannot be read.
QHash<int, TKsefPackedDigest> ReadKsefPackageDigests(const QString& zipFile);
