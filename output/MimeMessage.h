#pragma once
// Internet mail messages as the mail sender hands them to the SMTP client:
// the header block and either one text part or a "mixed" multipart of the
// text and file attachments. Texts are UTF-8; non-ASCII header words become
// RFC 2047 encoded words, file names RFC 2231 parameters, header lines are
// folded within 78 characters; text parts go quoted-printable, except the
// single part of an SMS gateway message, which goes as its lines stand
// (7bit, or 8bit to a server that takes it; else quoted-printable whose lines
// are the gateway's lines); files base64.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class QRandomGenerator;

struct TMailAttachment
{
    QString fileName; // shown to the recipient, without folder
    QByteArray data;
};

struct TMailMessage
{
    QDateTime date;
    QString fromName;
    QString fromAddress;
    QString to;
    QString messageId; // without angle brackets; empty: no line
    QString subject;
    QString xMailer;         // empty: no X-Mailer line
    QString listUnsubscribe; // whole header value; empty: no line
    QString body;
    bool bodyAsHtml = false;
    bool multipart = true; // false: a single text/plain part as its lines stand, attachments ignored
    // The server lists 8BITMIME. Without it the single part's Polish letters go
    // quoted-printable, each line whole (no soft breaks within the SMTP limit).
    bool eightBit = true;
    QList<TMailAttachment> attachments;
};

// The whole message, CR LF line ends, ready for SMTP DATA.
QByteArray BuildMimeMessage(const TMailMessage& message);

// The items of a ";" list: every ";" or the end closes an item, empty items
// are skipped. Trimmed items that end up blank are skipped too.
QStringList SplitMailList(const QString& text, bool trimItems);

// "00" + three numbers below 2808348671 written as signed 32-bit values + the
// sender address, without separators (so a number may carry a minus sign).
QString MakeMessageId(const QString& fromAddress, QRandomGenerator& random);

// RFC 5322 date: "Wed, 05 Mar 2025 14:07:09 +0100".
QByteArray MailDateText(const QDateTime& when);

// The text as is when it is printable ASCII, else UTF-8 base64 encoded words of
// at most 75 characters each, joined by folding (CR LF + blank).
QByteArray EncodeHeaderText(const QString& text);

// Quoted-printable of UTF-8 text; any of CR LF, LF or CR is a line break (CR LF out).
// maxLine: the longest encoded line before a soft break ("=" at its end).
QByteArray EncodeQuotedPrintable(const QString& text, int maxLine = 76);

// The single-part message for a server without 8BITMIME when it differs from
// the one built (8-bit text in it); empty when the message goes as built.
QByteArray BuildMimeMessageWithout8Bit(const TMailMessage& message);
