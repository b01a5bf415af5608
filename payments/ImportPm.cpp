#include "payments/ImportPm.h"

#include "billing/Pozycje.h"
#include "core/Columns.h"
#include "core/DbError.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/DialogPL.h"
#include "core/Funkcje.h"
#include "core/Funkcje2.h"
#include "core/ImportedText.h"
#include "core/Query.h"
#include "core/RunLocks.h"
#include "core/Session.h"
#include "payments/FormatyPm.h"
#include "platform/CodePage.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <optional>

namespace {

const QString kStatusOk = QStringLiteral("OK");
const QString kStatusFailed = QStringLiteral("Błąd importu");
const QString kStatusRemoved = QStringLiteral("Usunięta z listy");
const QString kNoDate = QStringLiteral("0000-00-00");

// The working copy of a statement goes into the private folder; without one
// into a folder of its own, never loose into the system's temporary folder,
// where a file of the statement's name may be another program's.
QString copyFolder(std::optional<QTemporaryDir>& scratch)
{
    if (!PrivateFolder.isEmpty()) {
        QDir().mkpath(PrivateFolder);
        return PrivateFolder;
    }
    scratch.emplace(QDir::tempPath() + QStringLiteral("/orlix6-pm-XXXXXX"));
    if (!scratch->isValid())
        throw EInOutError(QStringLiteral("Nie można utworzyć katalogu roboczego: %1")
                              .arg(scratch->errorString())
                              .toStdString());
    return scratch->path() + QLatin1Char('/');
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Nie można otworzyć pliku %1").arg(path).toStdString());
    return f.readAll();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw EInOutError(QStringLiteral("Nie można zapisać pliku %1").arg(path).toStdString());
}

int registerFile(TDedicatedSession* s, const QString& md5, const TPmImportRequest& rq, const QString& status,
                 int read, int imported)
{
    try {
        // The base schema gives PMMD5_DATAIMPORTU no default: the import time is named here.
        const TExecResult r = s->ExecQuery(
            QStringLiteral(
                "insert PmMD5(PMMD5_MD5, PMMD5_SCIEZKA, PMMD5_STATUS, PMMD5_OPERATORID, PMMD5_FORMAT, "
                "PMMD5_ILOSCODCZYTANYCH, PMMD5_ILOSCZAIMPORTOWANYCH, PMMD5_LOGIMPORTU, PMMD5_TEKSTMD5, "
                "PMMD5_DATAIMPORTU) values (:p1, :p2, :p3, :p4, :p5, :p6, :p7, :p8, :p9, now())"),
            {md5, rq.path.left(255), status, OperatorId, rq.format, read, imported, QString(), QString()});
        return int(r.InsertId);
    } catch (const EDatabaseError&) {
        return 0;
    }
}

// Only this file's rows: rows of earlier files and of other companies stay.
int removeForeignPrefixRows(TDedicatedSession* s, int first, int last)
{
    if (!first) return 0;
    const QString prefix = ReadIniString(0, QStringLiteral("U_Sub_Prefix"), QStringLiteral("0000"));
    const QString where = QStringLiteral("where substr(PM_NUMERRACHUNKU, 19, 4)<>:p1 and "
                                         "length(PM_NUMERRACHUNKU)>0 and PM_DATAKSIEGOWANIA=:p2 "
                                         "and PM_OPERATORID<>-1 and PM_INDEX between :p3 and :p4");
    const TArgs args{prefix, kNoDate, first, last};
    const int count =
        s->GetQueryValueAsInteger(QStringLiteral("select count(*) from PlatnosciMasowe ") + where, args);
    if (count > 0) s->ExecQuery(QStringLiteral("delete from PlatnosciMasowe ") + where, args);
    return count;
}

// A statement is single-byte text: a NUL or a UTF-16 file is no statement,
// and reading it up to its first NUL would register a file half read.
QString foreignBytes(const QString& path, const QByteArray& content)
{
    const TForeignBytes f = FindForeignBytes(content);
    if (f.utf16)
        return QStringLiteral("Plik %1 jest zapisany w kodowaniu UTF-16, którego żaden układ wyciągu nie "
                              "używa. Plik nie został zaimportowany.")
            .arg(path);
    if (f.nulLine)
        return QStringLiteral("Plik %1 zawiera znak NUL w wierszu %2, którego wyciąg bankowy nie zawiera. "
                              "Plik nie został zaimportowany.")
            .arg(path)
            .arg(f.nulLine);
    return QString();
}

QString numbers(const QList<qsizetype>& lines)
{
    QStringList out;
    for (const qsizetype n : lines)
        out.append(QString::number(n));
    return out.join(QStringLiteral(", "));
}

} // namespace

QList<QByteArray> NormalisePmLines(const QByteArray& content)
{
    QByteArray text = content;
    const qsizetype nul = text.indexOf('\0');
    if (nul >= 0) text.truncate(nul);
    QList<QByteArray> lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const char c = text.at(i);
        if (c == '\r' || c == '\n') {
            lines.append(text.mid(start, i - start));
            if (c == '\r' && i + 1 < n && text.at(i + 1) == '\n') ++i;
            start = i + 1;
        }
        ++i;
    }
    if (start < n) lines.append(text.mid(start));
    return lines;
}

QByteArray JoinPmLines(const QList<QByteArray>& lines)
{
    qsizetype size = 0;
    for (const QByteArray& l : lines)
        size += l.size() + 2;
    QByteArray out;
    out.reserve(size);
    for (const QByteArray& l : lines)
        out.append(l).append("\r\n");
    return out;
}

namespace {

QString md5Of(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper());
}

// A statement as an earlier version knew it: a UTF-8 BOM an editor put
// before its first line and blanks or tabs it left at line ends say nothing,
// nor do empty lines after the last one (line ends are gone with the
// splitting already).
QList<QByteArray> statementContentBefore(QList<QByteArray> lines)
{
    if (!lines.isEmpty() && lines.first().startsWith("\xEF\xBB\xBF")) lines.first().remove(0, 3);
    for (QByteArray& l : lines) {
        qsizetype end = l.size();
        while (end > 0 && (l.at(end - 1) == ' ' || l.at(end - 1) == '\t'))
            --end;
        l.truncate(end);
    }
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// A line without what editors and converters leave at its end: blanks, tabs
// and no-break spaces (U+00A0 in UTF-8, and the 0xA0 byte of CP1250 and
// ISO-8859-2).
QByteArray withoutTrailingSpace(QByteArray l)
{
    qsizetype end = l.size();
    while (end > 0) {
        const char c = l.at(end - 1);
        if (c == ' ' || c == '\t')
            --end;
        else if (c == '\xA0')
            end -= end > 1 && l.at(end - 2) == '\xC2' ? 2 : 1;
        else
            break;
    }
    l.truncate(end);
    return l;
}

// A statement is the same statement by what its lines say, in their order
// (the bank never reorders one). Besides a BOM and what is left at line
// ends, empty lines say nothing wherever they stand (a CR CR LF conversion
// or a double-spaced copy puts one after every line), nor do the Ctrl-Z
// bytes an old program ends a file with (DOS `copy /a` or block padding
// leaves more than one). An older version took off only the last Ctrl-Z:
// allCtrlZ false gives its content.
QList<QByteArray> statementContent(const QList<QByteArray>& lines, bool allCtrlZ = true)
{
    QList<QByteArray> out;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray l = lines.at(i);
        if (i == 0 && l.startsWith("\xEF\xBB\xBF")) l.remove(0, 3);
        l = withoutTrailingSpace(l);
        if (!l.isEmpty()) out.append(l);
    }
    while (!out.isEmpty() && out.last().endsWith('\x1A')) {
        out.last() = withoutTrailingSpace(out.last().chopped(1));
        if (out.last().isEmpty()) out.removeLast();
        if (!allCtrlZ) break;
    }
    return out;
}

const QByteArray kBom("\xEF\xBB\xBF");

// A statement's lines as its layouts read them. The file's encoding is
// recognised once: every layout but one reading the bank's UTF-8 itself gets
// the lines in code page 1250, so a statement saved again in another
// encoding is the same text to the layout, to the register and to the log.
struct TStatementLines
{
    TTextEncoding encoding = TTextEncoding::Cp1250;
    QList<QByteArray> raw;    // the file's lines as split
    QList<QByteArray> cp1250; // in code page 1250, a character it lacks made '?'
    QList<QByteArray> utf8;   // a UTF-8 file's lines, without its mark
    bool fitsCp1250 = true;   // no character was made '?'
};

// The lines converted by one run of iconv: no line holds a line break, so
// the text joined by LF parts into them again. None when a strict
// conversion fails.
std::optional<QList<QByteArray>> convertLines(const char* from, const char* to,
                                              const QList<QByteArray>& lines, bool dropUnmappable)
{
    if (lines.isEmpty()) return lines;
    bool ok = false;
    const QByteArray out = IconvConvert(from, to, lines.join('\n'), dropUnmappable, &ok);
    if (!ok) return std::nullopt;
    return out.split('\n');
}

// The lines converted leniently (what the target lacks left out). That
// fails only where the system has no converter for the code: told, never
// read past as a statement of no lines.
QList<QByteArray> convertedLines(const char* from, const char* to, const QList<QByteArray>& lines)
{
    if (auto out = convertLines(from, to, lines, true)) return *std::move(out);
    throw EInOutError(
        QStringLiteral("Nie można przekształcić tekstu wyciągu z kodowania %1 na %2: system nie "
                       "ma tej konwersji znaków. Plik nie został zaimportowany.")
            .arg(QString::fromLatin1(from), QString::fromLatin1(to))
            .toStdString());
}

QStringList textOf(const QList<QByteArray>& cp1250)
{
    QStringList text;
    text.reserve(cp1250.size());
    const QList<QByteArray> utf8 = convertedLines(Cp1250Charset, "UTF-8", cp1250);
    for (const QByteArray& l : utf8)
        text.append(QString::fromUtf8(l));
    return text;
}

// A character code page 1250 lacks becomes '?', never nothing: "1５0,00"
// must not read as 10,00, and '?' refuses an amount or an account.
QByteArray cp1250Marked(const QByteArray& utf8Line)
{
    QString t = QString::fromUtf8(utf8Line);
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t.at(i).unicode() < 0x80) continue;
        const qsizetype n = t.at(i).isHighSurrogate() && i + 1 < t.size() ? 2 : 1;
        if (Cp1250Misfit(t.mid(i, n)) >= 0) t.replace(i, n, QLatin1Char('?'));
    }
    return StringToCp1250(t);
}

TStatementLines statementLines(const QByteArray& content)
{
    TStatementLines st;
    st.raw = NormalisePmLines(content);
    const qsizetype nul = content.indexOf('\0');
    st.encoding = ImportedFileEncoding(nul < 0 ? content : content.left(nul));
    switch (st.encoding) {
    case TTextEncoding::Cp1250:
        st.cp1250 = st.raw;
        break;
    case TTextEncoding::Iso88592:
        // Every letter of ISO-8859-2 has its place in code page 1250.
        st.cp1250 = convertedLines("ISO-8859-2", Cp1250Charset, st.raw);
        break;
    case TTextEncoding::Utf8:
        st.utf8 = st.raw;
        if (!st.utf8.isEmpty() && st.utf8.first().startsWith(kBom)) st.utf8.first().remove(0, kBom.size());
        if (auto all = convertLines("UTF-8", Cp1250Charset, st.utf8, false)) {
            st.cp1250 = *all;
            break;
        }
        for (const QByteArray& l : st.utf8) {
            bool ok = false;
            QByteArray c = IconvConvert("UTF-8", Cp1250Charset, l, false, &ok);
            if (!ok) {
                st.fitsCp1250 = false;
                c = cp1250Marked(l);
            }
            st.cp1250.append(c);
        }
        break;
    }
    return st;
}

// What a layout is handed: a UTF-8 layout gets the bank's UTF-8 as it
// came (a file in another encoding is refused by its reader, as ever).
const QList<QByteArray>& layoutLines(const TStatementLines& st, bool readsUtf8)
{
    if (!readsUtf8) return st.cp1250;
    return st.encoding == TTextEncoding::Utf8 ? st.utf8 : st.raw;
}

// The text the file holds, as the layouts read it.
QStringList statementText(const TStatementLines& st)
{
    return textOf(st.cp1250);
}

// The statement's lines in code page 1250 as read, and as a file of it in
// the other one-byte code would have been read had its encoding been guessed
// the other way: the bytes of "Ľ" in code page 1250 are ISO's "ź", and a
// statement with no other letter where the two differ says nothing of which
// it is. A wrong guess must not book the statement again.
QList<QList<QByteArray>> oneByteReadings(const TStatementLines& st)
{
    QList<QList<QByteArray>> out{st.cp1250};
    const QList<QByteArray> readAsLatin2 = convertedLines("ISO-8859-2", Cp1250Charset, st.cp1250);
    if (!out.contains(readAsLatin2)) out.append(readAsLatin2);
    const auto latin2Bytes = convertLines(Cp1250Charset, "ISO-8859-2", st.cp1250, false);
    if (latin2Bytes && !out.contains(*latin2Bytes)) out.append(*latin2Bytes);
    return out;
}

// What the MD5 of earlier versions was taken of, all of the file's bytes:
// their content (one Ctrl-Z taken off, or before that blanks and a BOM
// only), its lines as read, empty lines after the last one left out, and
// before that counted.
QStringList olderMd5s(const QList<QByteArray>& lines)
{
    QList<QByteArray> kept = lines;
    while (!kept.isEmpty() && kept.last().isEmpty())
        kept.removeLast();
    QStringList out;
    for (const QString& older :
         {md5Of(JoinPmLines(statementContent(lines))), md5Of(JoinPmLines(statementContent(lines, false))),
          md5Of(JoinPmLines(statementContentBefore(lines))), md5Of(JoinPmLines(kept)),
          md5Of(JoinPmLines(lines))})
        if (!out.contains(older)) out << older;
    return out;
}

// The statement's MD5 as the register keeps it now: of its content as the
// layouts read it, in code page 1250 (the UTF-8 text when it holds what that
// page lacks), so that any encoding of one statement has one. Then as older
// versions kept it where that differs (olderMd5s): a file registered then is
// known by them still when read again as it was.
QStringList statementMd5s(const TStatementLines& st)
{
    QStringList out{md5Of(JoinPmLines(statementContent(st.fitsCp1250 ? st.cp1250 : st.utf8)))};
    // A statement with a letter code page 1250 lacks, saved in that page by
    // an editor, holds '?' there: st.cp1250 is that file's text too.
    for (const QList<QByteArray>& reading : oneByteReadings(st))
        if (const QString md5 = md5Of(JoinPmLines(statementContent(reading))); !out.contains(md5)) out << md5;
    for (const QString& older : olderMd5s(st.raw))
        if (!out.contains(older)) out << older;
    return out;
}

// ---- an entry an earlier version made, known by the text it keeps
//
// An earlier version's MD5 was of the bytes as it read them: a statement it
// registered with an empty line, a Ctrl-Z or a no-break space more, or in
// another encoding, has none of its MD5s now. Its entry keeps the file's text
// at the head of its log (each line as read in code page 1250, then two line
// ends and the reading log), and by that text it is known.

// The bytes code page 1250 has no character for: the text an entry keeps
// lost them when it was read.
bool lostByte(char c)
{
    const uchar b = uchar(c);
    return b == 0x81 || b == 0x83 || b == 0x88 || b == 0x90 || b == 0x98;
}

// A line as compared with the text an entry keeps: without what its end
// carries (blanks, tabs, no-break spaces, Ctrl-Z) and without the bytes the
// text lost.
QByteArray comparable(QByteArray l)
{
    l.removeIf(lostByte);
    for (;;) {
        QByteArray t = withoutTrailingSpace(l);
        while (t.endsWith('\x1A'))
            t.chop(1);
        if (t.size() == l.size()) return l;
        l = t;
    }
}

// One reading of the statement as compared with an entry's text: its lines
// as comparable() leaves them, and as written (the BOM off), which keep the
// bytes the entry's text lost. In UTF-8 these are the second bytes of "Ł",
// "Ń" and "Ę": compared without them "Ł" is "Ń".
struct TStatementForm
{
    QList<QByteArray> lines;
    QList<QByteArray> written;
    bool lossy = false;  // a line holds a byte the entry's text lost
    bool marked = false; // '?' for a letter code page 1250 lacks, as the text keeps it
};

TStatementForm statementForm(const QList<QByteArray>& lines)
{
    TStatementForm f;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray l = lines.at(i);
        if (i == 0 && l.startsWith(kBom)) l.remove(0, kBom.size());
        const QByteArray c = comparable(l);
        if (c.isEmpty()) continue;
        f.lossy = f.lossy || std::any_of(l.cbegin(), l.cend(), lostByte);
        f.lines.append(c);
        f.written.append(l);
    }
    return f;
}

QList<QByteArray> comparableContent(const QList<QByteArray>& lines)
{
    return statementForm(lines).lines;
}

// The statement's text in each encoding an earlier entry of it may have been
// read in: as the file is, and in code page 1250, ISO-8859-2 and UTF-8.
QList<TStatementForm> statementForms(const TStatementLines& st)
{
    QList<TStatementForm> forms{statementForm(st.raw)};
    QList<QStringList> texts;
    if (st.encoding == TTextEncoding::Utf8) {
        QStringList t;
        for (const QByteArray& l : st.utf8)
            t.append(QString::fromUtf8(l));
        texts.append(t);
    }
    // As read, and as the other one-byte code would have read it.
    for (const QList<QByteArray>& reading : oneByteReadings(st))
        if (const QStringList t = textOf(reading); !texts.contains(t)) texts.append(t);
    for (const QStringList& text : texts)
        for (const char* code : {Cp1250Charset, "ISO-8859-2", "UTF-8"}) {
            QList<QByteArray> utf8;
            utf8.reserve(text.size());
            for (const QString& l : text)
                utf8.append(l.toUtf8());
            if (auto all = qstrcmp(code, "UTF-8") == 0 ? std::optional(utf8)
                                                       : convertLines("UTF-8", code, utf8, false)) {
                TStatementForm form = statementForm(*all);
                if (std::none_of(forms.cbegin(), forms.cend(),
                                 [&form](const TStatementForm& f) { return f.written == form.written; }))
                    forms.append(std::move(form));
                continue;
            }
            QList<QByteArray> lines;
            bool fits = true;
            for (const QString& l : text) {
                bool ok = true;
                lines.append(qstrcmp(code, "UTF-8") == 0
                                 ? l.toUtf8()
                                 : IconvConvert("UTF-8", code, l.toUtf8(), false, &ok));
                if (ok) continue;
                // Code page 1250 is what an editor saves a letter it lacks
                // in as '?'; ISO-8859-2 holds no statement of such letters.
                if (qstrcmp(code, Cp1250Charset) == 0) {
                    lines.last() = cp1250Marked(l.toUtf8());
                    continue;
                }
                fits = false;
                break;
            }
            if (!fits) continue;
            TStatementForm form = statementForm(lines);
            if (std::none_of(forms.cbegin(), forms.cend(),
                             [&form](const TStatementForm& f) { return f.written == form.written; }))
                forms.append(std::move(form));
        }
    // "ñ" and "å" are both '?' there: such a reading tells no two of them.
    if (!st.fitsCp1250) {
        const auto marks = [](const QList<QByteArray>& lines) {
            qsizetype n = 0;
            for (const QByteArray& l : lines)
                n += l.count('?');
            return n;
        };
        const qsizetype asWritten = marks(st.raw);
        for (TStatementForm& f : forms)
            f.marked = marks(f.written) > asWritten;
    }
    return forms;
}

// The line of an entry's text as its file held it: Kept compared equal with
// Written, which puts back the bytes the text lost where they stand.
QByteArray withLostBytes(const QByteArray& kept, const QByteArray& written)
{
    const qsizetype same = comparable(kept).size();
    QByteArray out;
    qsizetype n = 0;
    for (const char c : written) {
        if (lostByte(c)) {
            out += c;
            continue;
        }
        if (n == same) break;
        out += c;
        ++n;
    }
    return out + kept.mid(same);
}

// A UTF-8 letter's first byte without the second, as the text of a UTF-8
// file keeps "Ę" ("Ä"), "Ł" and "Ń" ("Ĺ"): the same text as another
// statement's "Ä" or "Ĺ" in code page 1250.
bool cutLetter(const QByteArray& line)
{
    for (qsizetype i = 0; i < line.size(); ++i) {
        const uchar b = uchar(line.at(i));
        if ((b == 0xC3 || b == 0xC4 || b == 0xC5) &&
            (i + 1 == line.size() || (uchar(line.at(i + 1)) & 0xC0) != 0x80))
            return true;
    }
    return false;
}

const QByteArray& removedNote()
{
    static const QByteArray note = StringToCp1250(QStringLiteral("UWAGA: Po imporcie usunięto "));
    return note;
}

// The entry's text starts with exactly these lines: its empty lines and line
// ends passed over, and right after the last one the two line ends that
// part the file's text from the reading log (or the one empty line before
// the note of foreign-prefix rows removed). Where the statement's lines hold
// bytes the text lost, the text cannot tell "Ł" from "Ń": its lines with the
// statement's bytes put back must then give the MD5 the entry was
// registered by, that of the same file; so must they where the text holds
// what may be such a letter cut short, or where the statement's letters
// code page 1250 lacks were compared as its '?', and where the entry was not
// found by the key of all of its text (Prove).
bool keepsStatement(const QString& stored, const TStatementForm& form, const QString& entryMd5, bool prove)
{
    const QList<QByteArray>& want = form.lines;
    if (want.isEmpty()) return false;
    const QByteArray bytes = StringToCp1250(stored);
    qsizetype at = 0;
    const auto next = [&](QByteArray& line, QByteArray& kept) {
        if (at > bytes.size()) return false;
        qsizetype end = bytes.indexOf("\r\n", at);
        if (end < 0) end = bytes.size();
        kept = bytes.mid(at, end - at);
        line = comparable(at == 0 && kept.startsWith(kBom) ? kept.mid(kBom.size()) : kept);
        at = end + 2;
        return true;
    };
    QList<QByteArray> file; // the entry's lines as its file held them
    QByteArray line, kept;
    for (qsizetype k = 0; k < want.size();) {
        if (!next(line, kept)) return false;
        if (line.isEmpty()) {
            file.append(kept);
            continue;
        }
        if (line != want.at(k)) return false;
        const qsizetype bom = file.isEmpty() && kept.startsWith(kBom) ? kBom.size() : 0;
        file.append(form.lossy ? kept.left(bom) + withLostBytes(kept.mid(bom), form.written.at(k)) : kept);
        ++k;
    }
    // The empty lines after the last one: the file's own at its end, then
    // the two before the log.
    qsizetype empty = 0;
    if (next(line, kept)) {
        if (!line.isEmpty()) return false;
        for (empty = 1; next(line, kept); ++empty) {
            if (line.isEmpty()) continue;
            if (empty == 1 && !line.startsWith(removedNote())) return false;
            break;
        }
    }
    if (!prove && !form.lossy && !form.marked && std::none_of(file.cbegin(), file.cend(), cutLetter))
        return true;
    QStringList md5s = olderMd5s(file);
    QByteArray joined = JoinPmLines(file);
    for (qsizetype n = 1; n <= empty && n <= 64; ++n)
        md5s << md5Of(joined += "\r\n");
    return md5s.contains(entryMd5);
}

// ---- the key an entry is found by
//
// PMMD5_TEKSTMD5 holds the MD5 of the statement's lines an entry's text
// keeps, each as comparable() leaves it and ended by CR LF: a reading of the
// statement (statementForms) finds the entries of it by one indexed look-up
// instead of each entry's text being searched. Entries of earlier versions
// get theirs once, at the first check after the upgrade.

QString textKey(const QList<QByteArray>& lines)
{
    return lines.isEmpty() ? QString() : md5Of(JoinPmLines(lines));
}

QString firstLineKey(const QList<QByteArray>& lines)
{
    return textKey(lines.mid(0, 1));
}

// The key of an entry's text. The statement ends where two empty lines
// start the reading log; a statement holding two empty lines itself ends at
// the later pair, when the lines up to there give the entry's MD5. Lines
// holding a UTF-8 letter that lost a byte give no MD5: when another pair
// follows the first such end, where the statement ends is not known, and
// the key is that of its first line (firstLineKey), which every check asks
// for too and proves by the MD5 with the statement's bytes put back.
QString entryKey(const QString& stored, const QString& entryMd5)
{
    const QByteArray bytes = StringToCp1250(stored);
    QList<QByteArray> lines;
    for (qsizetype at = 0;;) {
        const qsizetype end = bytes.indexOf("\r\n", at);
        lines.append(bytes.mid(at, end < 0 ? -1 : end - at));
        if (end < 0) break;
        at = end + 2;
    }
    const auto statement = [&lines](qsizetype end) {
        QList<QByteArray> part = lines.mid(0, end);
        while (!part.isEmpty() && part.last().isEmpty())
            part.removeLast();
        if (part.size() >= 2 && part.last().startsWith(removedNote()) && part.at(part.size() - 2).isEmpty())
            part.resize(part.size() - 2);
        return part;
    };
    qsizetype first = -1;
    qsizetype unproven = -1; // the first end whose lines hold a letter cut short
    bool more = false;       // another pair follows it
    int tried = 0;
    for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
        if (!lines.at(i).isEmpty() || !lines.at(i + 1).isEmpty() || lines.at(i - 1).isEmpty()) continue;
        if (unproven >= 0) more = true;
        if (tried == 4) break;
        if (first < 0) first = i;
        ++tried;
        const QList<QByteArray> part = statement(i);
        QStringList md5s = olderMd5s(part);
        QByteArray joined = JoinPmLines(part);
        // The file's own empty lines at its end stand before the two.
        for (qsizetype j = i + 2; j < lines.size() && j <= i + 10 && lines.at(j).isEmpty(); ++j)
            md5s << md5Of(joined += "\r\n");
        if (md5s.contains(entryMd5)) return textKey(comparableContent(part));
        if (unproven < 0 && std::any_of(part.cbegin(), part.cend(), cutLetter)) unproven = i;
    }
    if (unproven >= 0)
        return more ? firstLineKey(comparableContent(lines))
                    : textKey(comparableContent(statement(unproven)));
    return textKey(comparableContent(statement(first < 0 ? lines.size() : first)));
}

// Entries without their key (made by an earlier version, or by one still
// running on another workstation) get it, a batch at a time: those there
// when the fill starts. One committed meanwhile is found by the check
// itself (registrationByText).
void fillTextKeys()
{
    TDedicatedSession* s = GlobalSession();
    const int last = s->GetQueryValueAsInteger(
        QStringLiteral("select coalesce(max(PMMD5_INDEX), 0) from PmMD5 where PMMD5_TEKSTMD5 is null"));
    for (int after = 0; after < last;) {
        auto q = s->OpenQuery(
            QStringLiteral("select PMMD5_INDEX, PMMD5_MD5, PMMD5_LOGIMPORTU from PmMD5 where PMMD5_TEKSTMD5 "
                           "is null and PMMD5_INDEX>:p1 and PMMD5_INDEX<=:p2 order by PMMD5_INDEX limit 50"),
            {after, last});
        if (q->IsEmpty()) return;
        for (q->First(); !q->Eof(); q->Next()) {
            after = q->Fields(0)->AsInteger();
            s->ExecQuery(QStringLiteral("update PmMD5 set PMMD5_TEKSTMD5=:p1 where PMMD5_INDEX=:p2"),
                         {entryKey(q->Fields(2)->AsString(), q->Fields(1)->AsString()), after});
        }
    }
}

// An entry an earlier version commits after the fill has no key yet: it is
// taken by the MD5 it was registered by, as that version checks. Fill false:
// the caller filled the keys already.
TPmRegistration registrationByText(const TStatementLines& st, const QStringList& md5s, const QString& format,
                                   bool fill)
{
    TPmRegistration out;
    const QList<TStatementForm> forms = statementForms(st);
    QStringList keys;
    TArgs args;
    for (const TStatementForm& form : forms)
        for (const QString& key : {textKey(form.lines), firstLineKey(form.lines)}) {
            if (key.isEmpty() || keys.contains(key)) continue;
            keys << key;
            args.push_back(key);
        }
    if (keys.isEmpty()) return out;
    if (fill) fillTextKeys();
    for (const QString& md5 : md5s)
        args.push_back(md5);
    args.insert(args.end(), {kStatusOk, format, kStatusRemoved, kStatusOk});
    // An entry deleted from the list never registers its file, whatever key
    // another workstation's fill gave it meanwhile.
    auto q = GlobalSession()->OpenQuery(
        QStringLiteral("select PMMD5_FORMAT, PMMD5_DATAIMPORTU, PMMD5_LOGIMPORTU, PMMD5_MD5, PMMD5_TEKSTMD5 "
                       "from PmMD5 where (PMMD5_TEKSTMD5 in (%1) or (PMMD5_TEKSTMD5 is null and PMMD5_MD5 in "
                       "(%2))) and (PMMD5_STATUS=:p or PMMD5_FORMAT=:p) and PMMD5_STATUS<>:p order by "
                       "PMMD5_STATUS=:p desc, PMMD5_INDEX")
            .arg(QStringList(keys.size(), QStringLiteral(":p")).join(QStringLiteral(", ")),
                 QStringList(md5s.size(), QStringLiteral(":p")).join(QStringLiteral(", "))),
        args);
    if (q->IsEmpty()) return out;
    for (q->First(); !q->Eof(); q->Next()) {
        if (q->Fields(4)->IsNull()) {
            out.registered = true;
            out.format = q->Fields(0)->AsString();
            out.imported = q->Fields(1)->AsQDateTime();
            return out;
        }
        const QString stored = q->Fields(2)->AsString();
        const QString key = q->Fields(4)->AsString();
        for (const TStatementForm& form : forms) {
            if (!keepsStatement(stored, form, q->Fields(3)->AsString(), key != textKey(form.lines))) continue;
            out.registered = true;
            out.format = q->Fields(0)->AsString();
            out.imported = q->Fields(1)->AsQDateTime();
            return out;
        }
    }
    return out;
}

// The register's test: by the statement's MD5s, then by an earlier entry's text.
TPmRegistration statementRegistration(const TStatementLines& st, const QString& format, bool fill = true)
{
    const QStringList md5s = statementMd5s(st);
    const TPmRegistration byMd5 = PmFileRegistration(md5s, format);
    return byMd5.registered ? byMd5 : registrationByText(st, md5s, format, fill);
}

// The entry's log: the file's text, two line ends, the reading log; and the
// key its text is found by.
void storeLog(TDedicatedSession* s, int registerId, const QString& md5, const QStringList& text,
              const QStringList& log)
{
    if (!registerId) return;
    QString all;
    for (const QString& line : text)
        all += line + QStringLiteral("\r\n");
    all += QStringLiteral("\r\n\r\n") + log.join(QStringLiteral("\r\n"));
    try {
        s->ExecQuery(
            QStringLiteral("update PmMD5 set PMMD5_LOGIMPORTU=:p1, PMMD5_TEKSTMD5=:p2 where PMMD5_INDEX=:p3"),
            {all, entryKey(all, md5), registerId});
    } catch (const EDatabaseError&) {
    }
}

// ---- records an earlier statement booked already
//
// An intraday statement fetched twice is another file to the register (the
// evening's holds the morning's records and more, or the morning's is cut
// from the evening's), yet its records are the payments booked already.

// The amount to the grosz, as the decimal(16,2) column keeps it.
QString recordKey(const QString& date, const Amount4& amount, const QString& payer, const QString& account,
                  const QString& title)
{
    return QStringList{date, QString::number(amount.roundedTo(2).raw), payer, account, title}.join(
        QChar(0x1F));
}

} // namespace

struct TPmEarlierFiles
{
    // An entry read without an error, with the lines of its text.
    struct TFile
    {
        QString path;
        QDateTime imported;
        QString text;
        QSet<QString> lines;
        bool removed = false; // deleted from the import list, its rows kept
    };
    // By import day, the entries by PMMD5_INDEX.
    QHash<QString, QMap<int, TFile>> days;
};

std::shared_ptr<TPmEarlierFiles> PmImportRun()
{
    return std::make_shared<TPmEarlierFiles>();
}

namespace {

using TEarlierFile = TPmEarlierFiles::TFile;

// The entries of the day read without an error, in their order, those the
// import list still shows first. The run reads the text of an entry it has
// not read yet only: those committed since (a file read earlier in the run,
// or on another workstation) join, those removed since leave. An entry
// without its text yet is read again.
QList<TEarlierFile> filesImportedOn(TDedicatedSession* s, const QString& day, TPmEarlierFiles& run)
{
    QMap<int, TEarlierFile>& known = run.days[day];
    QMap<int, TEarlierFile> now;
    QStringList missing;
    QSet<int> removed;
    auto ids = s->OpenQuery(
        QStringLiteral("select PMMD5_INDEX, PMMD5_STATUS=:p1 from PmMD5 where PMMD5_STATUS in (:p2, :p3) and "
                       "PMMD5_DATAIMPORTU>=:p4 and PMMD5_DATAIMPORTU<date_add(:p5, interval 1 day)"),
        {kStatusRemoved, kStatusOk, kStatusRemoved, day, day});
    if (!ids->IsEmpty())
        for (ids->First(); !ids->Eof(); ids->Next()) {
            const int id = ids->Fields(0)->AsInteger();
            if (ids->Fields(1)->AsInteger() != 0) removed.insert(id);
            if (const auto it = known.constFind(id); it != known.cend())
                now.insert(id, *it);
            else
                missing << QString::number(id);
        }
    for (qsizetype at = 0; at < missing.size(); at += 500) {
        auto q = s->OpenQuery(QStringLiteral("select PMMD5_INDEX, PMMD5_SCIEZKA, PMMD5_DATAIMPORTU, "
                                             "PMMD5_LOGIMPORTU from PmMD5 where PMMD5_INDEX in (%1)")
                                  .arg(missing.mid(at, 500).join(QLatin1Char(','))));
        if (q->IsEmpty()) continue;
        for (q->First(); !q->Eof(); q->Next()) {
            TEarlierFile f{
                q->Fields(1)->AsString(), q->Fields(2)->AsQDateTime(), q->Fields(3)->AsString(), {}};
            for (const QString& l : f.text.split(QStringLiteral("\r\n")))
                if (const QString t = l.trimmed(); !t.isEmpty()) f.lines.insert(t);
            now.insert(q->Fields(0)->AsInteger(), std::move(f));
        }
    }
    known.clear();
    QList<TEarlierFile> shown, gone;
    for (auto it = now.begin(); it != now.end(); ++it) {
        it->removed = removed.contains(it.key());
        if (!it->text.isEmpty()) known.insert(it.key(), *it);
        (it->removed ? gone : shown).append(*it);
    }
    return shown + gone;
}

// A record equal in all a row keeps of it (bank date, amount, payer,
// sub-account, title) to one an earlier import left in PlatnosciMasowe is
// not booked again, as many times as the earlier rows hold it: two equal
// payments of one file are each booked. Each one left out is named in the
// skipped list with the file it was booked from: the first of that import
// day whose text holds its line, or its title where the layout reads the
// file as one text. Returns how many were left out.
int dropRecordsBookedBefore(TDedicatedSession* s, TPmReadContext& ctx, const QStringList& text,
                            TPmEarlierFiles& run)
{
    const auto& written = ctx.Written();
    if (written.empty()) return 0;
    const auto dateOf = [](const TPmRow& r) { return r.date.isEmpty() ? kNoDate : r.date; };
    QSet<QString> dates;
    for (const auto& w : written)
        dates.insert(dateOf(w.row));
    TArgs args{ctx.FirstIndex(), ctx.LastIndex()};
    for (const QString& d : dates)
        args.push_back(d);
    auto q = s->OpenQuery(
        QStringLiteral("select cast(PM_DATABANK as char), PM_KWOTA, PM_ADRESWPLACAJACEGO, PM_NUMERRACHUNKU, "
                       "PM_TYTUL, cast(PM_DATAIMPORTU as char) from PlatnosciMasowe where (PM_INDEX<:p or "
                       "PM_INDEX>:p) and PM_DATABANK in (%1)")
            .arg(QStringList(dates.size(), QStringLiteral(":p")).join(QStringLiteral(", "))),
        args);
    if (q->IsEmpty()) return 0;
    QHash<QString, QStringList> earlier; // the record, the import days of its rows
    for (q->First(); !q->Eof(); q->Next())
        earlier[recordKey(q->Fields(0)->AsString(), q->Fields(1)->AsCurrency(), q->Fields(2)->AsString(),
                          q->Fields(3)->AsString(), q->Fields(4)->AsString())]
            .append(q->Fields(5)->AsString());
    // The statement's own account lines: an earlier file of another account
    // holding an equal record is another payment.
    QStringList accountLines;
    for (const QString& l : text)
        if (const QString t = l.trimmed(); t.startsWith(QLatin1String(":25:"))) accountLines << t;
    const auto sameAccount = [&accountLines](const TEarlierFile& f) {
        return std::all_of(accountLines.cbegin(), accountLines.cend(),
                           [&f](const QString& a) { return f.lines.contains(a); });
    };
    QHash<QString, QList<TEarlierFile>> files; // by import day
    QStringList drop;
    for (const auto& w : written) {
        const TPmRow& r = w.row;
        const auto it = earlier.find(recordKey(dateOf(r), r.amount, r.payer, r.account, r.title));
        if (it == earlier.end() || it->isEmpty()) continue;
        const QString line = w.line > 0 && w.line <= text.size() ? text.at(w.line - 1).trimmed() : QString();
        const QString title = r.title.trimmed();
        // Left out only where an earlier file of the account holds the very
        // record: an equal payment of another day's file is booked. Every day
        // an equal row was imported on is asked: the first may be another
        // account's.
        QString from;
        qsizetype row = 0;
        for (; row < it->size() && from.isEmpty(); ++row) {
            const QString& day = it->at(row);
            if (!files.contains(day)) files.insert(day, filesImportedOn(s, day, run));
            for (const TEarlierFile& f : files.value(day))
                if ((line.isEmpty() ? !title.isEmpty() && f.text.contains(title) : f.lines.contains(line)) &&
                    sameAccount(f)) {
                    from = QStringLiteral("z pliku %1 (%2%3)")
                               .arg(f.path, f.imported.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                                    f.removed ? QStringLiteral(", pozycja usunięta z listy importów")
                                              : QString());
                    break;
                }
        }
        if (from.isEmpty()) continue;
        it->removeAt(row - 1);
        drop << QString::number(w.index);
        const QString why =
            QStringLiteral("płatność z dnia %1 na kwotę %2 na rachunek %3 (%4, tytuł: %5) została już "
                           "zaimportowana %6 i nie została dodana ponownie")
                .arg(dateOf(r), MoneyText(r.amount), r.account, r.payer, r.title, from);
        if (w.line > 0)
            ctx.Skip(w.line, why);
        else
            ctx.Log.append(QStringLiteral("Pominięto ") + why);
    }
    if (drop.isEmpty()) return 0;
    for (qsizetype at = 0; at < drop.size(); at += 500)
        s->ExecQuery(QStringLiteral("delete from PlatnosciMasowe where PM_INDEX in (%1)")
                         .arg(drop.mid(at, 500).join(QLatin1Char(','))));
    ctx.Imported -= int(drop.size());
    std::sort(ctx.Skipped.begin(), ctx.Skipped.end());
    ctx.Skipped.erase(std::unique(ctx.Skipped.begin(), ctx.Skipped.end()), ctx.Skipped.end());
    return int(drop.size());
}

} // namespace

QString PmRemovedEntryStatus()
{
    return kStatusRemoved;
}

QString PmStatementMd5(const QString& path)
{
    return statementMd5s(statementLines(readAll(path))).first();
}

TPmRegistration PmStatementRegistration(const QString& path, const QString& format)
{
    return statementRegistration(statementLines(readAll(path)), format);
}

TPmRegistration PmFileRegistration(const QString& md5, const QString& format)
{
    return PmFileRegistration(QStringList{md5}, format);
}

TPmRegistration PmFileRegistration(const QStringList& md5s, const QString& format)
{
    // Rows of a file read without an error are posted from its register
    // entry on, whatever layout read them: the same statement under another
    // layout would post its transfers again. A failed read left no rows; only
    // its own layout waits for its entry to go.
    QString keys;
    TArgs args;
    for (const QString& md5 : md5s) {
        keys += keys.isEmpty() ? QStringLiteral(":p") : QStringLiteral(", :p");
        args.push_back(md5);
    }
    args.insert(args.end(), {kStatusOk, format, kStatusRemoved, kStatusOk});
    auto q = GlobalSession()->OpenQuery(
        QStringLiteral("select PMMD5_FORMAT, PMMD5_DATAIMPORTU from PmMD5 where PMMD5_MD5 in (%1) and "
                       "(PMMD5_STATUS=:p or PMMD5_FORMAT=:p) and PMMD5_STATUS<>:p order by "
                       "PMMD5_STATUS=:p desc, PMMD5_INDEX limit 1")
            .arg(keys),
        args);
    TPmRegistration out;
    if (q->IsEmpty()) return out;
    out.registered = true;
    out.format = q->Fields(0)->AsString();
    out.imported = q->Fields(1)->AsQDateTime();
    return out;
}

namespace {

void takeLock(TDedicatedSession* s, const QString& name, const QString& busy)
{
    const QVariant got =
        s->OpenQuery(QStringLiteral("select GET_LOCK(:p1, :p2)"), {name, NumberingLockWaitSeconds})
            ->Fields(0)
            ->Value();
    if (got.isNull() || got.toInt() != 1) throw EDatabaseError(busy);
}

} // namespace

TPmStatementLock::TPmStatementLock(TDedicatedSession* session, const QString& md5)
    : m_session(session), m_name(DatabaseLockPrefix(session) + QStringLiteral(".pm") + md5.left(32))
{
    takeLock(m_session, m_name,
             QStringLiteral("Ten plik jest właśnie importowany na innym stanowisku. Proszę spróbować "
                            "ponownie za chwilę."));
}

TPmStatementLock::TPmStatementLock(TDedicatedSession* session)
    : m_session(session), m_name(DatabaseLockPrefix(session) + QStringLiteral(".pmrows"))
{
    takeLock(m_session, m_name,
             QStringLiteral("Na innym stanowisku trwa właśnie import wyciągu. Proszę spróbować ponownie "
                            "za chwilę."));
}

TPmStatementLock::~TPmStatementLock()
{
    try {
        m_session->ExecQuery(QStringLiteral("DO RELEASE_LOCK(:p1)"), {m_name});
    } catch (...) {
    }
}

void MatchPmRowsToUsers()
{
    // Each sub-account column is joined on its own index and the best candidate
    // of a row is chosen once: a sub-select per row with "or" between the two
    // columns reads every subscriber for every row (minutes for a statement).
    // A row no subscriber's account matches keeps 0. A line without a digit
    // names no account: the server compares with trailing blanks ignored, so
    // the blanks an empty account is read as would equal every empty field.
    const QString candidates = QStringLiteral(
        "select PM_INDEX as k, U_INDEX as u, vU_Aktywny as a from PlatnosciMasowe join vUserdb on %1 = "
        "PM_NUMERRACHUNKU where PM_INDEXUSER=0 and PM_NUMERRACHUNKU regexp '[0-9]'");
    GlobalSession()->ExecQuery(
        QStringLiteral("update PlatnosciMasowe join (select k, u from (select k, u, row_number() over "
                       "(partition by k order by a desc, u desc) as n from (%1 union %2) c) r where n=1) m "
                       "on m.k=PM_INDEX set PM_INDEXUSER=m.u")
            .arg(candidates.arg(col::U_NRRACHUNKU1), candidates.arg(col::U_NRRACHUNKU2)));
}

TPmImportResult ImportStatementFile(const TPmImportRequest& rq)
{
    TDedicatedSession* s = GlobalSession();
    TPmImportResult result;

    std::optional<QTemporaryDir> scratch;
    const QString copy = copyFolder(scratch) + QFileInfo(rq.path).fileName();
    // Whichever way the import ends, the copy goes.
    const auto removeCopy = qScopeGuard([&copy] { QFile::remove(copy); });
    CopyFileByBlocks(rq.path, copy);
    const QByteArray content = readAll(copy);
    const auto refuse = [&rq, &result](const QString& why) {
        result.refused = why;
        rq.operatorTalk.Message(why, mtError, mbOK);
        if (rq.showMessage) rq.showMessage(why);
        return result;
    };
    if (const QString why = foreignBytes(rq.path, content); !why.isEmpty()) return refuse(why);
    const TStatementLines st = statementLines(content);
    writeAll(copy, JoinPmLines(st.raw));
    const QString md5 = statementMd5s(st).first();
    // The keys of an earlier version's entries are filled before the locks
    // below are taken: the first fill after an upgrade reads every old entry
    // and waits on an entry another workstation holds, and no other reading
    // must wait for that.
    fillTextKeys();
    // Released after the commit below: another workstation reading the same
    // file meanwhile finds this one's entry instead of reading it again. Taken
    // by the text in code page 1250, '?' for a letter that page lacks: the
    // UTF-8 file of such a statement and the one an editor saved in that page
    // are one file here too.
    // Each record is compared with the rows earlier imports committed: two
    // statements read at once would each miss the other's rows and book the
    // payments both hold twice. Taken before the reading's transaction, so
    // that it sees the rows of the one read before it.
    std::optional<TPmStatementLock> reading, booking;
    try {
        reading.emplace(s, md5Of(JoinPmLines(statementContent(st.cp1250))));
        booking.emplace(s);
    } catch (const EDatabaseError& e) {
        return refuse(e.Message());
    }
    if (statementRegistration(st, rq.format, false).registered) {
        result.duplicate = true;
        return result;
    }

    const TPmFormat* format = FindPmFormat(rq.format);
    TPmReadContext ctx(s, layoutLines(st, format && format->readsUtf8));
    ctx.BankNumber = ReadIniString(0, QStringLiteral("U_Sub_NrBanku"), QStringLiteral("00000000"));
    ctx.ClientId = ReadIniString(0, QStringLiteral("U_Sub_NrKlienta"), QStringLiteral("0000"));
    ctx.OnlyFailedImportsShown = rq.onlyFailedImportsShown;

    // The rows, their matching, the file's register entry and its log go in
    // together: rows committed without their entry would let the same file
    // be read again and its payments posted twice. The operator hears of a
    // failure after the commit, never with the transaction open.
    TTransactionGuard whole(s);
    bool error = false;
    QString refusal;
    {
        // A read failing halfway must not leave the rows it wrote before.
        TTransactionGuard body(s);
        try {
            if (!format) throw EPmReadError(QStringLiteral("Nieznany format: ") + rq.format);
            format->body(ctx);
            ctx.Flush();
            if (ctx.Read == 0) {
                body.rollback();
                // The lines it passed over say why: "Pominięto wiersz 2: ...".
                QStringList why;
                for (const QString& l : ctx.Log)
                    if (l.startsWith(QStringLiteral("Pominięto wiersz "))) why << l;
                result.skipped = ctx.Skipped;
                refusal =
                    QStringLiteral("Plik %1 nie zawiera żadnego wiersza, który układ „%2” potrafi "
                                   "odczytać. Plik nie został zaimportowany.")
                        .arg(rq.path, rq.format) +
                    (why.isEmpty() ? QString() : QStringLiteral("\r\n") + why.join(QStringLiteral("\r\n")));
            } else {
                body.commit();
            }
        } catch (const std::exception& e) {
            error = true;
            body.rollback();
            // The log and the window's message line say where and why, so the
            // operator can mend the line or tell the bank.
            const QString failure = PmReadFailure(ctx, e);
            ctx.Log.append(failure);
            if (rq.showMessage) rq.showMessage(failure);
        }
    }
    if (!refusal.isEmpty()) {
        whole.rollback();
        return refuse(refusal);
    }

    QStringList text = statementText(st);
    result.read = ctx.Read;
    if (error) {
        result.registerId = registerFile(s, md5, rq, kStatusFailed, ctx.Read, 0);
    } else {
        // The lines of payments booked before join the skipped ones below,
        // yet are counted by their own number: each line is counted once.
        const QList<qsizetype> notRead = ctx.Skipped;
        result.skippedRecords = int(notRead.size()) - ctx.Unread;
        TPmEarlierFiles own;
        result.bookedBefore = dropRecordsBookedBefore(s, ctx, text, rq.run ? *rq.run : own);
        QString skipped;
        if (!notRead.isEmpty()) {
            skipped = QStringLiteral("Pominięto wierszy: %1 (%2)").arg(notRead.size()).arg(numbers(notRead));
            ctx.Log.append(skipped);
            skipped.prepend(QStringLiteral("   "));
        }
        if (result.bookedBefore > 0) {
            const QString before = QStringLiteral("Pominięto płatności zaimportowanych już wcześniej: %1")
                                       .arg(result.bookedBefore);
            ctx.Log.append(before);
            skipped += QStringLiteral("   ") + before;
        }
        result.skipped = ctx.Skipped;
        ctx.Log.append(QStringLiteral(".... Zakończono"));
        if (rq.showMessage)
            rq.showMessage(QStringLiteral("Rekordów odczytanych: %1   Zaimportowanych rekordów: %2")
                               .arg(result.read)
                               .arg(ctx.Imported) +
                           skipped);
        MatchPmRowsToUsers();
        result.imported = ctx.Imported;
        result.registerId = registerFile(s, md5, rq, kStatusOk, ctx.Read, ctx.Imported);
        if (rq.removeForeignPrefix) {
            const int removed = removeForeignPrefixRows(s, ctx.FirstIndex(), ctx.LastIndex());
            if (removed > 0)
                text.append(QStringLiteral("\r\nUWAGA: Po imporcie usunięto %1 rekord(ów) z obcym prefixem")
                                .arg(removed));
        }
        result.ok = true;
    }
    storeLog(s, result.registerId, md5, text, ctx.Log);
    whole.commit();
    if (error && !ctx.Silent)
        rq.operatorTalk.Message(QStringLiteral("   Odczyt pliku importu nie powiodl sie.   "), mtError, mbOK);
    return result;
}

QString PmImportRefusal(const QString& path, const QString& format)
{
    if (format.isEmpty()) return QStringLiteral("Proszę określić format pliku importu");
    if (QFileInfo(path).size() > kPmMaxFileSize)
        return QStringLiteral("Zbyt duży rozmiar pliku (ponad 512kB). Prawdopodobnie nie jest to plik z "
                              "płatnościami do zaksiegowania.");
    const TPmRegistration r = PmStatementRegistration(path, format);
    if (r.registered)
        return QStringLiteral(
                   "Wskazany plik już wcześniej został zaimportowany.\r\nW celu jego ponownego importu "
                   "proszę usunąć dotyczący go wpis z listy importów.\r\nFormat: %1, data importu: %2.")
            .arg(r.format, r.imported.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    return QString();
}

TPmUnposted CountUnpostedPm()
{
    auto q = GlobalSession()->OpenQuery(
        QStringLiteral("select count(*), coalesce(sum(PM_KWOTA), 0) from PlatnosciMasowe where "
                       "PM_DATAKSIEGOWANIA = :p1"),
        {kNoDate});
    return TPmUnposted{q->Fields(0)->AsInteger(), q->Fields(1)->AsCurrency()};
}

QString UnpostedCounterText(const TPmUnposted& u)
{
    return QStringLiteral("Niezaksiegowanych: %1  (%2)").arg(u.count).arg(MoneyText(u.sum));
}
