#include "core/RecordFile.h"

#include "core/AmountText.h"
#include "core/CoordinateText.h"
#include "core/DateText.h"
#include "core/WholeNumberText.h"

#include <cmath>

namespace {

// The field number of the refusal of a last line whose end cannot be told.
constexpr int kOpenEnd = -1;

const QString kNothingChanged = QStringLiteral(" Plik nie został zaimportowany, nic nie zostało zmienione.");

bool isBlank(QByteArrayView line)
{
    for (char c : line)
        if (c != ' ' && c != '\t' && c != '\r') return false;
    return true;
}

bool isCode(QByteArrayView v)
{
    if (v.isEmpty()) return false;
    for (char c : v)
        if (c < '0' || c > '9') return false;
    return true;
}

// Digits with at most one decimal comma or point and a leading minus.
bool isNumber(QByteArrayView v)
{
    if (v.startsWith('-')) v = v.sliced(1);
    bool digit = false, point = false;
    for (char c : v) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if ((c == ',' || c == '.') && !point)
            point = true;
        else
            return false;
    }
    return digit;
}

} // namespace

TRecordFile::TRecordFile(const QByteArray& utf8, TRecordLayout layout)
    : m_text(utf8), m_layout(std::move(layout))
{
    if (m_text.startsWith("\xEF\xBB\xBF")) m_text.remove(0, 3);
    // A lone CR ends a line as LF does (files written with CR line ends):
    // read as one line, such a file would be taken for its header alone.
    for (qsizetype i = 0; i < m_text.size(); ++i)
        if (m_text.at(i) == '\r' && (i + 1 == m_text.size() || m_text.at(i + 1) != '\n')) m_text[i] = '\n';
    m_lineCount = m_text.count('\n');
    // Text after the last break is a last line written without its break (as
    // many programs write files): read when it is a whole record, refused as
    // a cut file otherwise.
    const qsizetype lastBreak = m_text.lastIndexOf('\n');
    if (!isBlank(QByteArrayView(m_text).sliced(lastBreak + 1))) {
        m_unbroken = lastBreak + 1;
        ++m_lineCount;
    }
    m_fields.reserve(size_t(m_layout.Fields) + 1);
}

QString TRecordFile::where(int field) const
{
    QString w = QStringLiteral("Plik %1, wiersz %2").arg(m_layout.File).arg(m_line);
    if (field <= 0) return w;
    w += QStringLiteral(", pole %1").arg(field);
    for (const TRecordField& f : m_layout.Checked)
        if (f.Field == field) return w + QStringLiteral(" (%1)").arg(QString::fromUtf8(f.Name));
    return w;
}

void TRecordFile::Refuse(int field, const QString& reason) const
{
    throw ERecordRefused(where(field) + QStringLiteral(": ") + reason + QLatin1Char('.') + kNothingChanged,
                         m_line, field);
}

void TRecordFile::split(QByteArrayView line)
{
    m_fields.clear();
    m_unquoted.clear();
    m_lastQuoted = false;
    const char sep = m_layout.Separator;
    for (qsizetype at = 0;;) {
        if (at < line.size() && line[at] == '"') {
            QByteArray value;
            qsizetype i = at + 1;
            for (;; ++i) {
                if (i >= line.size())
                    Refuse(int(m_fields.size()) + 1,
                           QStringLiteral("cudzysłów otwierający pole nie został zamknięty"));
                if (line[i] != '"') {
                    value.append(line[i]);
                    continue;
                }
                if (i + 1 < line.size() && line[i + 1] == '"') {
                    value.append('"');
                    ++i;
                    continue;
                }
                break;
            }
            ++i; // past the closing quote
            if (i < line.size() && line[i] != sep)
                Refuse(int(m_fields.size()) + 1,
                       QStringLiteral("po cudzysłowie zamykającym pole jest tekst zamiast "
                                      "separatora"));
            m_unquoted.push_back(value);
            m_fields.push_back(m_unquoted.back());
            if (i >= line.size()) {
                m_lastQuoted = true;
                return;
            }
            at = i + 1;
            continue;
        }
        const qsizetype end = line.indexOf(sep, at);
        m_fields.push_back(line.sliced(at, (end < 0 ? line.size() : end) - at));
        if (end < 0) return;
        at = end + 1;
    }
}

void TRecordFile::check() const
{
    const int count = int(m_fields.size());
    if (count < m_layout.Fields)
        Refuse(0, QStringLiteral("rekord ma %1 pól zamiast %2 (wiersz niepełny lub ucięty)")
                      .arg(count)
                      .arg(m_layout.Fields));
    for (int n = m_layout.Fields; n < count; ++n)
        if (!m_fields[size_t(n)].trimmed().isEmpty())
            Refuse(n + 1, QStringLiteral("rekord ma więcej pól niż %1 (pole „%2” poza układem pliku)")
                              .arg(m_layout.Fields)
                              .arg(QString::fromUtf8(m_fields[size_t(n)])));
    for (const TRecordField& f : m_layout.Checked) {
        const QByteArrayView v = m_fields[size_t(f.Field - 1)].trimmed();
        switch (f.Rule) {
        case TRecordRule::Any:
            break;
        case TRecordRule::Required:
            if (v.isEmpty()) Refuse(f.Field, QStringLiteral("pole wymagane jest puste"));
            break;
        case TRecordRule::Code:
            if (v.isEmpty()) Refuse(f.Field, QStringLiteral("pole wymagane jest puste"));
            if (!isCode(v))
                Refuse(f.Field,
                       QStringLiteral("„%1” nie jest kodem z samych cyfr").arg(QString::fromUtf8(v)));
            break;
        case TRecordRule::Number:
            if (v.isEmpty()) Refuse(f.Field, QStringLiteral("pole wymagane jest puste"));
            if (!isNumber(v))
                Refuse(f.Field, QStringLiteral("„%1” nie jest liczbą").arg(QString::fromUtf8(v)));
            break;
        case TRecordRule::Latitude:
        case TRecordRule::Longitude: {
            if (v.isEmpty()) Refuse(f.Field, QStringLiteral("pole wymagane jest puste"));
            const bool latitude = f.Rule == TRecordRule::Latitude;
            const TCoordinateRead d = ReadCoordinateText(QString::fromUtf8(v), latitude ? 90 : 180);
            if (!d.ok) Refuse(f.Field, d.reason);
            // The columns keep two whole digits: the server would store 99.999999.
            if (!latitude && std::abs(d.value) >= 100)
                Refuse(f.Field, QStringLiteral("„%1” jest poza zakresem -99,999999..99,999999")
                                    .arg(QString::fromUtf8(v)));
            break;
        }
        case TRecordRule::Whole: {
            if (v.isEmpty()) Refuse(f.Field, QStringLiteral("pole wymagane jest puste"));
            const TWholeNumber n = ReadWholeNumber(QString(), QString::fromUtf8(v), CountForm());
            if (!n.Ok()) Refuse(f.Field, n.Reason);
            break;
        }
        case TRecordRule::Speed: {
            if (v.isEmpty()) Refuse(f.Field, QStringLiteral("pole wymagane jest puste"));
            const TSpeedRead n = ReadSpeedPairText(QString::fromUtf8(v));
            if (!n.ok) Refuse(f.Field, n.reason);
            break;
        }
        case TRecordRule::Date: {
            if (v.isEmpty()) Refuse(f.Field, QStringLiteral("pole wymagane jest puste"));
            const TDateText d = ReadDateText(QString::fromUtf8(v));
            if (!d.Ok()) Refuse(f.Field, d.Reason);
            break;
        }
        }
    }
}

bool TRecordFile::Next()
{
    while (m_at < m_text.size()) {
        qsizetype end = m_text.indexOf('\n', m_at);
        if (end < 0 && m_at != m_unbroken) return false; // only blanks after the last break
        if (end < 0) end = m_text.size();
        QByteArrayView line = QByteArrayView(m_text).sliced(m_at, end - m_at);
        if (line.endsWith('\r')) line.chop(1);
        const bool unbroken = m_at == m_unbroken;
        m_at = end + 1;
        ++m_line;
        if (m_line <= m_layout.HeaderLines || isBlank(line)) continue;
        if (!unbroken) {
            split(line);
            check();
            return true;
        }
        try {
            split(line);
            check();
            checkEnd();
        } catch (const ERecordRefused& e) {
            // Short of its fields or wrong in the last it has: said as a cut
            // file, which is what such a last line is. Any other fault is its
            // own, and so is a last field that cannot show its end.
            if (e.Field == kOpenEnd)
                throw ERecordRefused(QString::fromUtf8(e.what()), e.Line, m_layout.Fields);
            if (e.Field != 0 && e.Field < int(m_fields.size())) throw;
            throw ERecordRefused(QStringLiteral("Plik %1 kończy się w środku wiersza %2 (bez znaku końca "
                                                "wiersza): plik jest niepełny. ")
                                         .arg(m_layout.File)
                                         .arg(m_line) +
                                     QString::fromUtf8(e.what()),
                                 e.Line, e.Field);
        }
        return true;
    }
    return false;
}

void TRecordFile::checkEnd() const
{
    const int last = m_layout.Fields;
    if (int(m_fields.size()) > last || m_lastQuoted) return; // a separator or a quote closes it
    for (const TRecordField& f : m_layout.Checked)
        if (f.Field == last && f.Rule == TRecordRule::Date) return;
    throw ERecordRefused(
        where(last) +
            QStringLiteral(": „%1” kończy plik bez znaku końca wiersza i nie widać, czy jest "
                           "całe: plik urwany w wierszu %2 albo zapisany bez końca ostatniego "
                           "wiersza. Jeśli plik jest kompletny, dopisz na jego końcu znak końca "
                           "wiersza (Enter) i wczytaj go ponownie.")
                .arg(QString::fromUtf8(m_fields[size_t(last - 1)]))
                .arg(m_line) +
            kNothingChanged,
        m_line, kOpenEnd);
}

QByteArrayView TRecordFile::Field(int n) const
{
    return n >= 1 && n <= int(m_fields.size()) ? m_fields[size_t(n - 1)] : QByteArrayView();
}

QStringList TRecordFile::Texts() const
{
    QStringList out;
    out.reserve(m_layout.Fields);
    for (int n = 1; n <= m_layout.Fields; ++n)
        out << Text(n);
    return out;
}

qsizetype CheckRecordFile(const QByteArray& utf8, const TRecordLayout& layout)
{
    TRecordFile f(utf8, layout);
    qsizetype records = 0;
    while (f.Next())
        ++records;
    return records;
}
