#pragma once
// Checkers of the files the regulator takes, written from its published
// formats and not from our writers: the PIT inventory forms with their field
// lists and dictionaries, and the SIDUSIS CSV schema with its character
// rules. Each names what the regulator's validator would refuse, one line per
// problem (file, line, field); an empty list means the files pass.
#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

// The PIT files of one run; references between them (a node's foreign
// entity, a line's end points, a service's flexibility point) are checked
// once all are in.
class TPitFormatChecker
{
public:
    // A file by its name (the form is read from it: "PIT01" .. "PIT09",
    // "PIT06_UA_WP" for the file of all companies) and its bytes.
    void Add(const QString& name, const QByteArray& bytes);
    QStringList Problems() const;
    // Data lines read per form ("PIT01" .. "PIT09"), over all files of the form.
    int Lines(const QString& form) const { return m_lines.value(form); }

private:
    struct TFile
    {
        QString Name, Form;
        std::vector<QStringList> Rows; // data lines split into fields
    };
    std::vector<TFile> m_files;
    QStringList m_problems;
    QHash<QString, int> m_lines;
};

// The SIDUSIS report file: the entity lines DI and PO, then the ZS lines.
QStringList CheckSidusisFile(const QByteArray& bytes);

// The SIIS file's records as the regulator's form counts them: fields per
// record kind, and every reference naming a record of the file (a foreign
// entity its PO record, a node or a link's end its WW or WO record, an
// interface its I record, a service's building its ZS record).
QStringList CheckSiisFile(const QByteArray& bytes);
