#pragma once
// The SIDUSIS report: the coverage address points of the operator, or of one
// of the wholesale operators it resells, for the regulator's register of
// broadband availability. Two header lines from the reporting entity, then one
// line of twenty fields per range identifier; "sidusis<suffix>.csv", its
// line-numbered control copy and the CSV alone in a ZIP archive, in the export
// folder. The report window asks and shows; this does the work.
#include <QString>
#include <QStringList>
#include <functional>

// A table's variant: "PaDodane" (own), "PaDodaneTauron", "PaDodaneFiberhost", "PaDodaneNexera".
struct TSidusisVariant
{
    QString Table;
    QString Suffix; // of the file names: "", "_bsaTauron", "_bsaFiberhost", "_bsaNexera"
    QString Label;  // in the questions: "Tauron-BSA", ...; empty for the own table
};
// The variant of a table name; the own table for an unknown name.
TSidusisVariant SidusisVariant(const QString& table);
// What the window counts before a wholesale run: the Tauron list's range
// identifiers, the other lists' rows.
int SidusisWholesaleCount(const TSidusisVariant& v);
// "Tabela punktów adresowych Tauron-BSA nie zawiera danych", and the question
// with the count before a run.
QString SidusisEmptyText(const TSidusisVariant& v);
QString SidusisQuestionText(const TSidusisVariant& v, int count);

struct TSidusisRequest
{
    QString Table = QStringLiteral("PaDodane");
    // "Pomiń dla SIDUSIS wyszukiwanie miejcowości i ulic": "simc" and "ulic" in
    // the name fields, no look-up in the registers.
    bool Fast = false;
    QString Folder; // ends with the separator, as ExportFolder does
    std::function<void(const QString&)> Progress;
};

struct TSidusisResult
{
    int Lines = 0; // the two header lines included
    QString CsvPath, ControlPath, ZipPath;
    // Range identifiers holding a character that did not survive an import
    // (U+FFFD): kept in the table, left out of the file.
    QStringList Damaged;
    // Range identifiers left out because the file writes them as one written before.
    int Clashes = 0;
};

// Throws on a database or file error; the files are then left as they were.
TSidusisResult RunSidusisReport(const TSidusisRequest& request);
