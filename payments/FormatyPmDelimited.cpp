/*
 * Runs one delimited layout, described by a TPmLayout, over the read context's lines, and wraps a
 * layout as a format of the combo. Each line is decoded, optionally replaced by the next, split,
 * adjusted, and checked against the header hook and the allowed field counts, then logged. The row
 * is mapped and queued inside PmReadRecord, so a value that does not convert skips only that
 * record.
 */
#include "payments/FormatyPmDelimited.h"

#include "core/Funkcje.h"

#include <algorithm>
#include <memory>

void RunDelimited(TPmReadContext& ctx, const TPmLayout& layout)
{
    if (layout.start && !layout.start(ctx)) return;
    const QList<QByteArray>& lines = ctx.Lines();
    // Past the end a line reads as empty, which no layout takes for a record.
    // The line is named before it is decoded: a layout refuses a line whose
    // bytes are no text of its encoding.
    auto textAt = [&](qsizetype i) {
        if (i >= lines.size()) return QString();
        ctx.LineNo = i + 1;
        ctx.LineFields.clear();
        return layout.decode ? layout.decode(lines.at(i)) : Cp1250ToString(lines.at(i));
    };
    for (qsizetype i = layout.skipLines; i < lines.size(); ++i) {
        QString text = textAt(i);
        if (layout.takeNext && layout.takeNext(text)) text = textAt(++i);
        // Set again because textAt returns early past the end without naming the line, which a
        // failure must still name.
        ctx.LineNo = i + 1;
        ctx.LineFields.clear();
        if (layout.split && !layout.split(text)) continue;
        QString changed;
        QStringList f = SplitPmLine(text, layout.delimiter, layout.splitter, &changed);
        if (layout.adjust) layout.adjust(f);
        ctx.LineFields = f;
        if (layout.header && layout.header(ctx, f)) continue;
        // A line of another field count is named as unread unless blank; for example, with counts
        // {5, 7} a six-field line logs "liczba pól 6".
        if (std::find(layout.counts.begin(), layout.counts.end(), int(f.size())) == layout.counts.end()) {
            if (!text.trimmed().isEmpty())
                ctx.SkipUnread(i + 1, QStringLiteral("liczba pól %1 inna niż w układzie").arg(f.size()));
            continue;
        }
        if (layout.accept && !layout.accept(f)) continue;
        // Counted before PmReadRecord, so a record whose values fail still counts as read.
        ++ctx.Read;
        if (layout.logEvenFields) {
            QStringList even;
            // Odd 0-based indexes are F2, F4 and so on.
            for (qsizetype k = 1; k < f.size(); k += 2)
                even.append(f.at(k));
            PmLogRecord(ctx, changed, even);
        } else {
            PmLogRecord(ctx, changed, f);
        }
        PmReadRecord(ctx, i + 1, [&] {
            if (layout.unstored)
                if (const QString why = layout.unstored(ctx, f); !why.isEmpty()) {
                    ctx.Skip(i + 1, why);
                    return;
                }
            TPmRow row;
            layout.map(ctx, f, row);
            // Cleaned after map, because the split kept delimiters inside quotes whole.
            row.payer = PmQuotedText(row.payer, layout.delimiter, layout.splitter);
            row.title = PmQuotedText(row.title, layout.delimiter, layout.splitter);
            ctx.AddRow(row);
            if (layout.after) layout.after(ctx, f, row);
        });
    }
}

TPmFormat MakeDelimitedFormat(TPmLayout layout)
{
    // The format's closure shares ownership, so every copy of the format uses one layout that
    // outlives this call.
    auto shared = std::make_shared<TPmLayout>(std::move(layout));
    return TPmFormat{shared->name, [shared](TPmReadContext& ctx) { RunDelimited(ctx, *shared); },
                     bool(shared->decode)};
}
