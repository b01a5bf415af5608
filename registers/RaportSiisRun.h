#pragma once
// The SIIS run: the derived sets for the report date, the ticked sections in
// their fixed order, "siis.csv" and its line-numbered control copy in the
// export folder (both written under temporary names and renamed at the end)
// and the timing row. The report window asks, shows and logs; this does the work.
#include "registers/SiisSekcje.h"

#include <QDate>
#include <QSet>
#include <QString>

// The section codes in the order of the file.
QStringList SiisSectionOrder();

struct TSiisRunRequest
{
    QDate ReportDate;
    QSet<QString> Sections; // codes of the ticked sections
    TSiisOptions Options;
    QString Folder; // ends with the separator, as ExportFolder does
};

struct TSiisRunResult
{
    int Lines = 0;
    QString CsvPath, ControlPath;
};

inline const QString SiisFileName = QStringLiteral("siis.csv");
inline const QString SiisControlFileName = QStringLiteral("siis__kopia_kontrolna_z_numeracja_linii.txt");

// Throws on a database or file error; the files are then left as they were.
TSiisRunResult RunSiisReport(const TSiisRunRequest& request);
