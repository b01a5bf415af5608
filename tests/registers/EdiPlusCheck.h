#pragma once
// A reader of EDI++ files as the accounting programs read them, written from
// the published description of the format (version 1.05): lines ended by
// CR LF in code page 1250; "[INFO]", "[NAGLOWEK]" and "[ZAWARTOSC]" open the
// blocks; records are comma-separated fields, a text field between double
// quotes (a quote inside written twice), numbers and dates bare, dates 14
// digits. It reads the file on its own, without the writer's code, and says
// what an accounting program would trip over.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

struct TEdiField
{
    QString text;
    bool quoted = false;
};
using TEdiRecord = std::vector<TEdiField>;

struct TEdiBlock
{
    QString header; // "INFO", the document type ("FS") or the section name ("KONTRAHENCI")
    TEdiRecord headerRecord;
    std::vector<TEdiRecord> content; // the lines of "[ZAWARTOSC]"
};

struct TEdiFile
{
    std::vector<TEdiBlock> blocks;
    QStringList faults; // empty: an accounting program reads the file as written
};

// Splits one record; a malformed line (a quote that does not close, text
// after a closing quote, a quote in a bare field) adds a fault.
TEdiRecord ParseEdiRecord(const QString& line, QStringList& faults);

// The whole file: line ends, code page, the blocks, the field count of each
// record type (INFO 24, FS header 62, KONTRAHENCI 30, GRUPYKONTRAHENTOW 2),
// quoted texts and 14-digit dates where the description has them, one
// contractor per code and every document's buyer among them.
TEdiFile ReadEdiFile(const QByteArray& bytes);

// The records of a section ("KONTRAHENCI"), and the FS headers.
std::vector<TEdiRecord> EdiSection(const TEdiFile& f, const QString& name);
std::vector<TEdiRecord> EdiDocuments(const TEdiFile& f, const QString& type);
