#pragma once
// The UKE F-report ("Zestawienia Fxx"): the yearly counts and net revenues
// the office copies into the regulator's statistical forms, as lines of text
// saved in code page 1250 as "UKE_RaportFxx.txt" in the export folder. The
// subscriber set is built once into this connection's temporary tables
// TmpFxx and TmpSIIS; every figure is one counting or summing query over it.
#include <QDate>
#include <QString>
#include <QStringList>

struct TFxxRequest
{
    QDate ReferenceDate; // the active flag and "Dla daty: "
    QDate SiisDate;      // its year is the revenue year; from 1 January to it the activations
    bool Short = false;  // "Wersja skrócona": every active subscriber, totals only
    QString Folder;      // ends with the separator, as ExportFolder does
};

inline const QString FxxFileName = QStringLiteral("UKE_RaportFxx.txt");

// The report's lines. Throws when a query fails; nothing is written then.
QStringList BuildRaportFxx(const TFxxRequest& request);
// Builds and saves the report (under a temporary name renamed into place);
// returns its path. Throws on a failure, leaving no new file.
QString RunRaportFxx(const TFxxRequest& request, QStringList* lines = nullptr);

// "1 234 użytkowników", "1 234,50 zł": digits grouped by three with blanks.
QString FxxUsers(qint64 count);
QString FxxAmount(double value);
