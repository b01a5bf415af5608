#pragma once
// The PIT inventory files: one CSV file per kind of object (foreign entities,
// nodes, flexibility points, cable and wireless lines, services at address
// points, the empty mobile and colocation files), every one in the export
// folder under the run's prefix and report date. Each file is written under a
// temporary name and renamed into place when it is complete, so a section
// that fails leaves no half file under its name; the run stops there.
// The report window gathers the options and shows; this does the work.
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

// What a section needs of the run.
struct TPitContext
{
    QDate ReportDate;
    QString Folder;        // ends with the separator, as ExportFolder does
    QString Prefix;        // PitFilePrefix of the run
    bool Aggregate = true; // "Zagreguj do jednego PA": one UA line per building
    bool OnlyPePo = true;  // "Tylko przypisani do PE lub PO"
    // The run writes the file of all companies, whose lines name each company
    // as an entity: PIT01 lists the companies too.
    bool CompaniesAsEntities = false;
    std::function<void(const QString&)> Progress;
    // What the run wrote that the regulator will not take as it is (a line
    // left out, a company without its tax id): each also in the log.
    std::shared_ptr<QStringList> Notes = std::make_shared<QStringList>();

    void Log(const QString& text) const;
    // A line of the log the operator is told about at the end of the run.
    void Note(const QString& text) const;
    // Folder + prefix + name + "_" + yyyymmdd + extension.
    QString FilePath(const QString& name, const QString& extension = QStringLiteral(".csv")) const;
    // The report date's digits, yyyymmdd.
    QString DateDigits() const;
};

struct TPitRunRequest
{
    TPitContext Context;
    QString PrefixText; // the prefix as typed
    bool PO = true, WW = true, PE = true, LK = true, LB = true, UA = true, UAWP = true;
    bool EmptyGsm = false;
};

// The typed prefix, trimmed, with "_" after it; empty when nothing is typed.
QString PitFilePrefix(const QString& typed);

// The ticked sections in their order, their progress lines, the timing row
// "RaportPit ". Throws on a database or file error: the section that failed
// leaves no file under its name and the sections after it are not written.
// Returns the run's notes (TPitContext::Note), for the operator.
QStringList RunPitReport(const TPitRunRequest& request);

// ---- the sections; each writes its file and returns its summary line
QString PitSectionPO(const TPitContext& c);
QString PitSectionWW(const TPitContext& c);
QString PitSectionPE(const TPitContext& c);
QString PitSectionLK(const TPitContext& c);
QString PitSectionLB(const TPitContext& c);
QString PitEmptyGsmFiles(const TPitContext& c);

// ---- the field rules
// A coordinate with five decimals, a decimal point and two integer digits at least: 9.5 -> "09.50000".
QString PitCoordinate(double value);
// The last two characters of a stored text (one of one character stays).
QString PitLastTwo(const QString& text);
// The access technology with "WiFi – " written "WiFi - ".
QString PitTechnology(const QString& text);
// A radio band in GHz with five decimals and a decimal point ("5,5" -> "5.50000"); a text
// that is no number only gets its commas as points.
QString PitBandText(const QString& band);
// A TERYT street code, empty for "99999" (no street).
QString PitStreetCode(const QString& code);
// "Tak" when the flag is not 0, else "Nie".
QString PitYesNo(int flag);
// A line's id: prefix + node + "#-#" + parent, blanks to "_", the part after the prefix at most 100
// characters.
QString PitLinkId(const QString& prefix, const QString& node, const QString& parent);
// A cable line's geometry from its start, its stored break points ("lon lat" pairs separated by
// ",", line breaks anywhere, a closing "," or not) and its end, every number as a coordinate.
// A break point that is no pair of numbers is left out and, with faulty, listed there.
QString PitLineString(double startLon, double startLat, const QString& breakPoints, double endLon,
                      double endLat, QStringList* faulty = nullptr);
// The file's lines: the header as it is, then every row's fields quoted and joined by ",".
QStringList PitFileLines(const QString& header, const std::vector<QStringList>& rows);
// Writes the lines under a temporary name and renames it into place.
void WritePitFile(const QString& path, const QStringList& lines);
// The summary line of a section: code + " Wygenerowanych wpisów: " + n, or the no-data line.
QString PitSummary(const QString& code, qsizetype lines);
