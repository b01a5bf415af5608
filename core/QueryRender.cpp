// Placeholders of the statement text and their rendering as SQL literals.
#include "core/Query.h"
#include "core/QueryInternal.h"

using namespace QueryDetail;

namespace {

// pos is the index of the ':' and len covers the colon and the name, so ':id' at index 10 gives
// pos 10 and len 3.
struct Placeholder
{
    qsizetype pos;
    qsizetype len;
    QString name;
};

// Finds ":name" placeholders outside quotes and comments, in text order;
// their names only when asked (rendering needs the places alone).
std::vector<Placeholder> findPlaceholders(const QString& s, bool withNames = true)
{
    std::vector<Placeholder> out;
    // The colon count is an upper bound, since each placeholder has exactly one.
    out.reserve(size_t(s.count(QLatin1Char(':'))));
    const qsizetype n = s.size();
    auto isNameChar = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = s[i];
        // Quoted text is skipped to its closing quote. A backslash escapes the next character
        // except inside backticks, and a doubled quote stays inside, so 'it''s :x' holds no
        // placeholder.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            const QChar q = c;
            for (++i; i < n; ++i) {
                if (s[i] == QLatin1Char('\\') && q != QLatin1Char('`')) {
                    ++i;
                    continue;
                }
                if (s[i] == q) {
                    if (i + 1 < n && s[i + 1] == q) {
                        ++i;
                        continue;
                    }
                    break;
                }
            }
        } else if (c == QLatin1Char('#') ||
                   (c == QLatin1Char('-') && i + 2 < n + 1 && i + 1 < n && s[i + 1] == QLatin1Char('-') &&
                    (i + 2 >= n || s[i + 2].isSpace()))) {
            // '#', and '--' followed by whitespace or the end of the text, comment to the end of
            // the line; '--x' is not a comment.
            while (i < n && s[i] != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && s[i + 1] == QLatin1Char('*')) {
            i += 2;
            while (i + 1 < n && !(s[i] == QLatin1Char('*') && s[i + 1] == QLatin1Char('/')))
                ++i;
            ++i;
        } else if (c == QLatin1Char(':')) {
            // '::' is skipped whole, so neither colon starts a placeholder.
            if (i + 1 < n && s[i + 1] == QLatin1Char(':')) {
                ++i;
                continue;
            }
            qsizetype j = i + 1;
            while (j < n && isNameChar(s[j]))
                ++j;
            // A colon with no letter, digit or underscore after it, as in 'a : b', is not a
            // placeholder.
            if (j > i + 1) {
                out.push_back({i, j - i, withNames ? s.mid(i + 1, j - i - 1) : QString()});
                i = j - 1;
            }
        }
    }
    return out;
}

} // namespace

std::vector<std::pair<qsizetype, qsizetype>> QueryDetail::placeholderSpans(const QString& sql)
{
    std::vector<std::pair<qsizetype, qsizetype>> out;
    for (const Placeholder& p : findPlaceholders(sql, false))
        out.emplace_back(p.pos, p.len);
    return out;
}

void TQuery::parseParams()
{
    m_params.clear();
    if (!m_paramCheck) return;
    std::vector<Placeholder> places = findPlaceholders(SQLText());
    // Built in place: a statement of some rows of values has thousands.
    m_params.resize(places.size());
    for (size_t i = 0; i < places.size(); ++i)
        m_params[i].Name = std::move(places[i].name);
}

TParam* TQuery::ParamByName(const QString& name)
{
    for (TParam& p : m_params)
        if (p.Name.compare(name, Qt::CaseInsensitive) == 0) return &p;
    throw EDatabaseError(QStringLiteral("Parameter '%1' not found").arg(name));
}

void TQuery::BindArgs(const TArgs& args)
{
    // With fewer arguments than parameters, the rest keep what they had, which after a parse means
    // unbound.
    const size_t n = std::min(args.size(), m_params.size());
    for (size_t i = 0; i < n; ++i)
        m_params[i].Assign(args[i]);
}

QByteArray TQuery::renderSql() const
{
    const QString text = SQLText();
    // Without parameters the text goes unchanged, so every colon reaches the server as written.
    if (!m_paramCheck || m_params.empty()) return text.toUtf8();
    const auto places = findPlaceholders(text, false);
    TDedicatedSession* s = Session();
    QByteArray out;
    out.reserve(text.size() + 64);
    qsizetype last = 0;
    // Places are found again without names and paired by position with m_params, which parseParams
    // built from the same text.
    for (size_t i = 0; i < places.size() && i < m_params.size(); ++i) {
        const Placeholder& ph = places[i];
        const TParam& p = m_params[i];
        out += QStringView(text).mid(last, ph.pos - last).toUtf8();
        last = ph.pos + ph.len;
        if (!p.Bound) {
            // Left as written: the server refuses the statement, as it should.
            out += QStringView(text).mid(ph.pos, ph.len).toUtf8();
        } else if (p.IsNull) {
            out += "NULL";
        } else if (p.DataType == ftBoolean) {
            // Only the text "True" renders as 1; any other boolean text renders as 0.
            out += p.Text == QLatin1String("True") ? "1" : "0";
        } else if (p.DataType == ftBlob) {
            // Sent as a hex literal, so bytes 01 FF become X'01ff' with no escaping needed.
            out += "X'";
            out += p.Bytes.toHex();
            out += '\'';
        } else if (isTextType(p.DataType)) {
            out += '\'';
            out += s->Escape(p.Text);
            out += '\'';
        } else {
            // Numbers go as they are, but only when they are numbers.
            double d;
            // A number goes bare only if it parses and has no comma; "1,5" goes quoted and
            // escaped, so the server never sees it as two values.
            if (parseDouble(p.Text.toLatin1(), d) && !p.Text.contains(QLatin1Char(',')))
                out += p.Text.toLatin1();
            else {
                out += '\'';
                out += s->Escape(p.Text);
                out += '\'';
            }
        }
    }
    // The tail after the last rendered placeholder, including any placeholders beyond the
    // parameter count, is copied as written.
    out += QStringView(text).mid(last).toUtf8();
    return out;
}
