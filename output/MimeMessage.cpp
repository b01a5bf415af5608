#include "output/MimeMessage.h"

#include "core/Funkcje.h"

#include <QLocale>
#include <QMimeDatabase>
#include <QRandomGenerator>

namespace {

const QByteArray Crlf = QByteArrayLiteral("\r\n");

bool isPrintableAscii(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e) return false;
    return true;
}

// Encoded words of at most 64 characters: 39 bytes of UTF-8 give 52 base64
// characters plus the 12 of the frame, so "Subject: " and a word stay within
// 78; a character's bytes stay together.
QList<QByteArray> encodedWords(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    QList<QByteArray> words;
    int start = 0;
    while (start < utf8.size()) {
        int end = qMin<int>(start + 39, utf8.size());
        while (end < utf8.size() && end > start && (uchar(utf8[end]) & 0xC0) == 0x80)
            --end;
        words << "=?UTF-8?B?" + utf8.mid(start, end - start).toBase64() + "?=";
        start = end;
    }
    return words;
}

QByteArray quotedString(const QString& value)
{
    QByteArray out = value.toLatin1();
    out.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + out + '"';
}

QByteArray displayName(const QString& name)
{
    if (name.isEmpty()) return {};
    if (!isPrintableAscii(name)) return encodedWords(name).join(' ');
    static const QString specials = QStringLiteral("()<>[]:;@\\,.\"");
    for (QChar c : name)
        if (specials.contains(c)) return quotedString(name);
    return name.toLatin1();
}

// "Name: value" folded as RFC 5322 folds: a line that would pass 78
// characters is broken before one of its blanks, which opens the next line;
// unfolding gives the value back exactly.
QByteArray foldedHeader(const QByteArray& name, const QByteArray& value)
{
    QByteArray rest = name + ' ' + value;
    QByteArray out;
    qsizetype firstBreak = name.size() + 1; // not between the name and its value
    while (rest.size() > 78) {
        const qsizetype at = rest.lastIndexOf(' ', 78);
        if (at <= firstBreak) break; // one word longer than a line: left whole
        out += rest.left(at) + Crlf;
        rest = rest.mid(at);
        firstBreak = 0;
    }
    return out + rest + Crlf;
}

QByteArray headerText(const QString& text)
{
    return isPrintableAscii(text) ? text.toLatin1() : encodedWords(text).join(' ');
}

// A parameter of Content-Type or Content-Disposition as RFC 2231 writes it:
// plain ASCII as a quoted string, anything else as UTF-8 percent-encoded
// ("name*=UTF-8''..."); a long value in numbered sections, so no line passes
// 78 characters.
QList<QByteArray> mimeParameter(const char* name, const QString& value)
{
    constexpr int kChunk = 48;
    QList<QByteArray> out;
    if (isPrintableAscii(value)) {
        if (value.size() <= kChunk) return {QByteArray(name) + '=' + quotedString(value)};
        for (int i = 0, n = 0; i < value.size(); i += kChunk, ++n)
            out << QByteArray(name) + '*' + QByteArray::number(n) + '=' + quotedString(value.mid(i, kChunk));
        return out;
    }
    // attr-char of RFC 2231: letters, digits and !#$&+-.^_`|~ stay, the rest is
    // %XX. A character's bytes stay in one section: readers decode each alone.
    QList<QByteArray> chunks{QByteArray()};
    for (qsizetype i = 0; i < value.size(); ++i) {
        qsizetype n = value[i].isHighSurrogate() && i + 1 < value.size() ? 2 : 1;
        const QByteArray piece = value.mid(i, n).toUtf8().toPercentEncoding("!#$&+-.^_`|~");
        i += n - 1;
        if (!chunks.last().isEmpty() && chunks.last().size() + piece.size() > kChunk) chunks << QByteArray();
        chunks.last() += piece;
    }
    if (chunks.size() == 1) return {QByteArray(name) + "*=UTF-8''" + chunks[0]};
    for (int n = 0; n < chunks.size(); ++n)
        out << QByteArray(name) + '*' + QByteArray::number(n) + "*=" + (n == 0 ? "UTF-8''" : "") + chunks[n];
    return out;
}

// A header with its parameters, each after ";" on a line of its own.
QByteArray headerWithParameters(const QByteArray& head, const QList<QByteArray>& parameters)
{
    QByteArray out = head;
    for (const QByteArray& p : parameters)
        out += ';' + Crlf + ' ' + p;
    return out + Crlf;
}

// The file name for mail readers that know no RFC 2231: Polish letters as
// their base letters, anything else outside ASCII as "_".
QString asciiFileName(const QString& name)
{
    QString out = StripPolishLetters(name);
    for (QChar& c : out)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e) c = QLatin1Char('_');
    return out;
}

QByteArray base64Lines(const QByteArray& data)
{
    const QByteArray b64 = data.toBase64();
    QByteArray out;
    out.reserve(b64.size() + b64.size() / 76 * 2 + 2);
    for (int i = 0; i < b64.size(); i += 76)
        out += b64.mid(i, 76) + Crlf;
    return out;
}

bool isSevenBit(const QByteArray& bytes)
{
    for (char c : bytes)
        if (uchar(c) > 0x7e) return false;
    return true;
}

// The longest line of the text in UTF-8 bytes.
qsizetype longestLine(const QByteArray& utf8)
{
    qsizetype longest = 0;
    for (const QByteArray& line : utf8.split('\n'))
        longest = qMax(longest, line.size());
    return longest;
}

QByteArray textPart(const TMailMessage& m, bool html)
{
    QByteArray out;
    out += html ? "Content-Type: text/html; charset=utf-8" : "Content-Type: text/plain; charset=utf-8";
    if (!m.multipart && !html) {
        // The SMS gateway reads the body line by line as it stands: no
        // quoted-printable soft breaks or "=C5=81" in it. 7bit when the text
        // is plain ASCII (SMSBezPL), else 8bit to a server that takes it;
        // only a line past SMTP's 998 bytes still needs soft breaks.
        QString text = m.body;
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
            .replace(QLatin1Char('\r'), QLatin1Char('\n'));
        QByteArray utf8 = text.toUtf8();
        if (longestLine(utf8) <= 998) {
            const bool ascii = isSevenBit(utf8);
            if (ascii || m.eightBit) {
                utf8.replace('\n', Crlf);
                out += Crlf + "Content-Transfer-Encoding: " + (ascii ? "7bit" : "8bit") + Crlf + Crlf;
                out += utf8 + Crlf;
                return out;
            }
            // A server without 8BITMIME: quoted-printable, but every line of
            // the gateway stays one line (SMTP's 998 bytes the only limit).
            out += Crlf + "Content-Transfer-Encoding: quoted-printable" + Crlf + Crlf;
            out += EncodeQuotedPrintable(m.body, 997) + Crlf;
            return out;
        }
    }
    out += Crlf + "Content-Transfer-Encoding: quoted-printable" + Crlf + Crlf;
    out += EncodeQuotedPrintable(m.body) + Crlf;
    return out;
}

QByteArray makeBoundary()
{
    QByteArray raw(12, Qt::Uninitialized);
    for (char& c : raw)
        c = char(QRandomGenerator::global()->bounded(256));
    // "=_" never occurs in quoted-printable or base64 text.
    return "=_orlix_" + raw.toHex();
}

} // namespace

QStringList SplitMailList(const QString& text, bool trimItems)
{
    QStringList items;
    QString item;
    auto close = [&] {
        if (!item.isEmpty()) {
            const QString value = trimItems ? item.trimmed() : item;
            if (!value.isEmpty()) items << value;
        }
        item.clear();
    };
    for (QChar c : text) {
        if (c == QLatin1Char(';'))
            close();
        else
            item += c;
    }
    close();
    return items;
}

QString MakeMessageId(const QString& fromAddress, QRandomGenerator& random)
{
    QString id = QStringLiteral("00");
    for (int i = 0; i < 3; ++i) {
        const quint32 n = random.bounded(quint32(2808348671u));
        id += QString::number(qint32(n));
    }
    return id + fromAddress;
}

QByteArray MailDateText(const QDateTime& when)
{
    const QLocale c = QLocale::c();
    const int offset = when.offsetFromUtc() / 60;
    const int absOffset = qAbs(offset);
    const QString zone = QStringLiteral("%1%2%3")
                             .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                             .arg(absOffset / 60, 2, 10, QLatin1Char('0'))
                             .arg(absOffset % 60, 2, 10, QLatin1Char('0'));
    return (c.toString(when, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")) + QLatin1Char(' ') + zone)
        .toLatin1();
}

QByteArray EncodeHeaderText(const QString& text)
{
    if (isPrintableAscii(text) && text.size() < 900) return text.toLatin1();
    return encodedWords(text).join("\r\n ");
}

QByteArray EncodeQuotedPrintable(const QString& text, int maxLine)
{
    static const char hex[] = "0123456789ABCDEF";
    QString normal = text;
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QList<QByteArray> lines = normal.toUtf8().split('\n');
    QByteArray out;
    for (int li = 0; li < lines.size(); ++li) {
        const QByteArray& line = lines[li];
        QByteArray current;
        for (int i = 0; i < line.size(); ++i) {
            const uchar b = uchar(line[i]);
            const bool last = i == line.size() - 1;
            QByteArray token;
            if ((b >= 33 && b <= 126 && b != '=') || ((b == ' ' || b == '\t') && !last))
                token = QByteArray(1, char(b));
            else
                token = QByteArray("=") + hex[b >> 4] + hex[b & 15];
            // Soft break so that no line is longer than maxLine characters.
            if (current.size() + token.size() > maxLine - 1) {
                out += current + "=" + Crlf;
                current.clear();
            }
            current += token;
        }
        out += current;
        if (li < lines.size() - 1) out += Crlf;
    }
    return out;
}

QByteArray BuildMimeMessageWithout8Bit(const TMailMessage& m)
{
    if (m.multipart || !m.eightBit) return {};
    TMailMessage sevenBit = m;
    sevenBit.eightBit = false;
    const QByteArray with = BuildMimeMessage(m), without = BuildMimeMessage(sevenBit);
    return with == without ? QByteArray() : without;
}

QByteArray BuildMimeMessage(const TMailMessage& m)
{
    QByteArray out;
    out += "Date: " + MailDateText(m.date) + Crlf;
    const QByteArray name = displayName(m.fromName);
    out += foldedHeader("From:",
                        (name.isEmpty() ? QByteArray() : name + ' ') + '<' + m.fromAddress.toUtf8() + '>');
    out += "To: " + m.to.toUtf8() + Crlf;
    out += foldedHeader("Subject:", headerText(m.subject));
    if (!m.messageId.isEmpty()) out += "Message-ID: <" + m.messageId.toUtf8() + '>' + Crlf;
    if (!m.xMailer.isEmpty()) out += foldedHeader("X-Mailer:", headerText(m.xMailer));
    if (!m.listUnsubscribe.isEmpty()) out += "List-Unsubscribe: " + m.listUnsubscribe.toUtf8() + Crlf;
    out += "MIME-Version: 1.0" + Crlf;

    if (!m.multipart) {
        out += textPart(m, false);
        return out;
    }

    const QByteArray boundary = makeBoundary();
    out += "Content-Type: multipart/mixed; boundary=\"" + boundary + '"' + Crlf + Crlf;
    out += "This is a multi-part message in MIME format." + Crlf;
    out += "--" + boundary + Crlf + textPart(m, m.bodyAsHtml);
    const QMimeDatabase types;
    for (const TMailAttachment& a : m.attachments) {
        const QString type = types.mimeTypeForFile(a.fileName, QMimeDatabase::MatchExtension).name();
        out += "--" + boundary + Crlf;
        // The exact name in the disposition (RFC 2231), a plain ASCII one in
        // the type for readers that know only that.
        out += headerWithParameters("Content-Type: " + type.toLatin1(),
                                    mimeParameter("name", asciiFileName(a.fileName)));
        out += "Content-Transfer-Encoding: base64" + Crlf;
        out += headerWithParameters("Content-Disposition: attachment", mimeParameter("filename", a.fileName));
        out += Crlf + base64Lines(a.data);
    }
    out += "--" + boundary + "--" + Crlf;
    return out;
}
