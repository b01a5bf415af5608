#pragma once
// Packages for the envelo hybrid-mail service: the consignment list of each
// part of up to 1000 documents (Neofaktura or Neolist) with the documents'
// PDFs, and the letters package of the letters window.
#include "printouts/WydrukDokumentowDane.h"

#include "core/DedicatedSession.h"

#include <QString>
#include <QStringList>
#include <functional>

// The service's address written into the Neofaktura rows and shown by the window.
inline const QString EnveloWebAddress = QStringLiteral("https://www.envelo.pl");
constexpr int EnveloPartSize = 1000;

// "envelo_neofaktura_Fv", "envelo_neolist_Fvk" ...
QString EnveloBaseName(int kind, bool neofaktura);
// "faktury.csv", "poleceniazaplaty.csv", "korekty.csv".
QString EnveloListName(int kind);
// Parts of found documents: rounded up, so exact thousands give no empty part.
int EnveloPartCount(int found);

// Outputs 5 (neofaktura) and 6: every part's list (kind-named file and
// "envelo.csv", UTF-8, CR LF) and its package base + "NN.zip" with
// "envelo.csv" and the PDFs that exist (each one SentCount). Old parts of the
// base name are deleted first. A PDF that is missing is counted in
// SkippedFiles. A ZIP error of a part is logged and the next part follows.
// The seller data are those of the run's company (sql.Company made current).
// Returns the packages written. Database errors reach the caller.
QStringList BuildEnveloPackages(TDedicatedSession* session, const TBulkSql& sql, bool neofaktura,
                                TBulkRun& run);

// The letters window's package over its session table Temp (T_INDEX,
// T_INDEXUSER, T_PDF): "envelo_pismo.csv" (code page 1250), "envelo.xlsx" and
// "envelo_pismo.zip" with the spreadsheet and the letter PDFs that exist.
// Returns the package path; raises EZipError or EInOutError on failure.
// ("envelo.xls" is not written: no library of ours writes that format.)
QString BuildEnveloLettersPackage(TDedicatedSession* session);

// ---- the rows of the address lists, built in SQL

// SQL text with its bound values in the order the placeholders appear.
struct TSqlText
{
    QString text;
    TArgs args;
    TSqlText& operator<<(const QString& s)
    {
        text += s;
        return *this;
    }
    TSqlText& Bind(const TArg& v);
};

using TExpr = std::function<void(TSqlText&)>;

// The values of one row joined by concat_ws. A column's value is never NULL
// (concat_ws would leave it out and shift the later fields) and carries no
// ";" or line break (they would split the row).
class TRowBuilder
{
public:
    explicit TRowBuilder(TSqlText& sql);
    void Const(const QString& value);
    void Column(const QString& expr);
    void Value(const TExpr& expr);
    void Close() { m_sql << QStringLiteral(")"); }

private:
    TSqlText& m_sql;
};

// Street, house, flat, postcode and town of the subscriber columns of table
// User (the full street names from Streets), after the name MainName names
// when given (the correspondence name for the correspondence address): the
// correspondence address when the subscriber asked for it, else the main one
// with the post town.
void AddEnveloAddress(TRowBuilder& row, const QString& user, const QString& streets, const QString& mainName);
// The 21 values of a Neolist row around the given name and address columns.
void AddNeolistRow(TRowBuilder& row, const std::function<void()>& address, const TExpr& pdfName);

// The payment booklets' package over the connection's table KsiazeczkaOplat:
// "envelo.csv" (code page 1250, CR LF, one Neolist row per subscriber),
// "envelo.xlsx" (the rows under "Naglowek_1" and "Naglowek_2") and the flat
// archive "envelo_ksiazeczka.zip" ("envelo_ksiazeczka_" + CustomerNumber +
// ".zip" for one subscriber) with the spreadsheet and the subscribers'
// "KSIAZECZKA_OPLAT_" + number + ".pdf" that exist. Returns the archive's
// path; raises EZipError or EInOutError.
QString BuildEnveloBookletPackage(TDedicatedSession* session, const QString& customerNumber);
// "KSIAZECZKA_OPLAT_" + number + ".pdf" of every subscriber of KsiazeczkaOplat.
QStringList BookletPdfNames(TDedicatedSession* session);
