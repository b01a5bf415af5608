#pragma once
// Items added to the subscribers' recurring-item templates from a file: the
// earlier generation's RAW export ("|"-closed fields) or a TV partner's CSV
// charge list. Every item comes in active, one-off and in service group 10,
// so the next invoicing run bills it once.
#include "core/Amount4.h"
#include "core/OperatorCallbacks.h"
#include "core/VatRates.h"

#include <QString>
#include <QStringList>
#include <optional>

// The fields of one line: each separator closes the field collected so far,
// text after the last one is dropped, at most 30 fields (more overwrite the
// 30th). Quoted (the CSV layout): double quotes mark text, they are no part
// of it; between them a separator or a line break is the field's own and a
// doubled quote stands for one quote.
QStringList SplitTemplateFields(const QString& line, QChar separator, bool quoted);
// Whether a CSV record ends inside a field that opened with a double quote:
// its line break then belongs to the field, and the next line goes on with it.
bool OpenQuotedField(const QString& record, QChar separator);
// A number of a RAW or CSV line as the program's other amount fields read it:
// blanks or points between thousands, one decimal comma or point, at most
// `decimals`; nothing when it does not read (the caller names line and field).
std::optional<Amount4> ReadTemplateImportNumber(const QString& text, int decimals);

// The rate of a CSV line: the partner writes it as a fraction of one ("0.23",
// "0,08"), which is the percent the program reads only when it is a whole
// percent; any other text is read as a rate text.
TVatRateText ReadTemplateCsvRate(const QString& text);

// The value of one text column as a quoted SQL literal that the mysql client
// runs too (the ".sql" copy of an import): backslashes, apostrophes and
// line breaks escaped.
QString TemplateSqlText(const QString& value);

struct TTemplateImportResult
{
    int taken = 0;    // items the file gave
    int added = 0;    // n: items now in UserFvPozycje (0 when not kept)
    int rejected = 0; // r: items of no subscriber
    bool kept = false;
    QString report;
    // "Wiersz 3: cena: „abc”": lines whose price, quantity, VAT or discount
    // does not read as a number; they are never stored.
    QStringList unreadable;
};

// Format "RAW" or "CSV". A line whose numbers do not read is named; the
// operator either stops the import (nothing stored, no ".sql" copy) or lets
// the other lines go in. Builds one INSERT of the items (kept as FileName +
// ".sql"), completes the rows in a temporary copy of the table, moves them in
// and asks whether to keep them. An error rolls everything back and is told
// in Polish; nothing of a failed import stays.
TTemplateImportResult ImportTemplateItems(const QString& fileName, const QString& format,
                                          const TOperatorCallbacks& op);
