#include "core/Funkcje2.h"

#include "core/ActivityLog.h"
#include "core/Columns.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje.h"
#include "core/MessageBox.h"
#include "core/ProgramHooks.h"
#include "core/Query.h"
#include "core/Session.h"
#include "platform/Code128.h"
#include "platform/ShellDelete.h"

#include <QClipboard>
#include <QCryptographicHash>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

QString FontName;
int FontSize = 0;
QString MainUserWhere;
QString MainUserIdList;
QString MainUserOrderBy;

QString MainUserWhereOrNone()
{
    return MainUserWhere.trimmed().isEmpty() ? QStringLiteral(" WHERE U_INDEX in (0) ") : MainUserWhere;
}

namespace {

// The screen cursor of the original: one override on top of the window's own.
void setWaitCursor()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    if (QGuiApplication::overrideCursor())
        QGuiApplication::changeOverrideCursor(Qt::BusyCursor);
    else
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
}

void setDefaultCursor()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

void processMessages()
{
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace

// ---------------------------------------------------------------- waits

void WaitProcessingMessages(int ms)
{
    QElapsedTimer clock;
    clock.start();
    if (!QCoreApplication::instance()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max(ms, 0)));
        return;
    }
    // An event loop instead of a spinning one: timers and clicks are served
    // the same, without burning a processor for the whole wait.
    while (clock.elapsed() < ms) {
        QEventLoop loop;
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(int(ms - clock.elapsed()));
        loop.exec();
    }
    setDefaultCursor();
}

bool WaitForFile(const QString& fileName, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    setWaitCursor();
    while (!QFileInfo::exists(fileName) && clock.elapsed() < timeoutMs) {
        setWaitCursor();
        processMessages();
        QThread::msleep(100);
    }
    WaitProcessingMessages(qRound(timeoutMs / 10.0));
    setDefaultCursor();
    return QFileInfo::exists(fileName);
}

bool WaitForFileDefault(const QString& fileName)
{
    return WaitForFile(fileName, 7000);
}

// ---------------------------------------------------------------- files

void CopyFileByBlocks(const QString& source, const QString& target)
{
    if (QFileInfo::exists(target) && !QFile::remove(target))
        throw EInOutError(QStringLiteral("Nie można usunąć pliku \"%1\"").arg(target).toStdString());
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Nie można otworzyć pliku \"%1\": %2")
                              .arg(source, in.errorString())
                              .toStdString());
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EInOutError(QStringLiteral("Nie można utworzyć pliku \"%1\": %2")
                              .arg(target, out.errorString())
                              .toStdString());
    char block[4096];
    while (true) {
        const qint64 n = in.read(block, sizeof block);
        if (n < 0)
            throw EInOutError(
                QStringLiteral("Błąd odczytu pliku \"%1\": %2").arg(source, in.errorString()).toStdString());
        if (n == 0) break;
        if (out.write(block, n) != n)
            throw EInOutError(
                QStringLiteral("Błąd zapisu pliku \"%1\": %2").arg(target, out.errorString()).toStdString());
    }
    if (!out.flush())
        throw EInOutError(
            QStringLiteral("Błąd zapisu pliku \"%1\": %2").arg(target, out.errorString()).toStdString());
}

int CopyFilesToFolder(const QStringList& files, const QString& folder)
{
    if (!QDir().mkpath(folder))
        throw EInOutError(QStringLiteral("Nie można utworzyć katalogu %1").arg(folder).toStdString());
    int copied = 0;
    for (const QString& source : files) {
        QCoreApplication::processEvents();
        const QString target = QDir(folder).filePath(QFileInfo(source).fileName());
        if (QFile::exists(target)) QFile::remove(target);
        if (QFile::copy(source, target)) ++copied;
    }
    return copied;
}

bool DeleteFilesShell(const QString& path)
{
    return ShellDeletePath(path);
}

QString FileMd5Hex(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Nie można otworzyć pliku \"%1\": %2")
                              .arg(fileName, f.errorString())
                              .toStdString());
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&f))
        throw EInOutError(
            QStringLiteral("Błąd odczytu pliku \"%1\": %2").arg(fileName, f.errorString()).toStdString());
    return QString::fromLatin1(hash.result().toHex().toUpper());
}

void LoadFontSettings(const QString& fileName)
{
    QFile f(ProgramFolder() + fileName);
    if (!f.exists() || !f.open(QIODevice::ReadOnly)) return;
    QStringList lines = Cp1250ToString(f.readAll()).split(QLatin1Char('\n'));
    for (QString& l : lines)
        if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
    // A final line break does not make a line of its own.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    if (lines.size() < 2) return;
    bool ok = false;
    const int size = lines.at(1).trimmed().toInt(&ok);
    if (!ok) throw ConvertError(lines.at(1));
    FontName = lines.at(0);
    FontSize = size;
}

// ---------------------------------------------------------------- desktop

void CopyTextToClipboard(const QString& text)
{
    if (QClipboard* c = QGuiApplication::clipboard()) c->setText(text);
}

std::function<bool()> CtrlKeyState;

bool IsCtrlPressed()
{
    if (CtrlKeyState) return CtrlKeyState();
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
}

namespace {
std::atomic<int> g_stepCount{0};
}

void ShowStepInStatus()
{
    const int n = ++g_stepCount;
    if (ProgramHooks().showStepInStatus) ProgramHooks().showStepInStatus(n);
}

int StepInStatusCount()
{
    return g_stepCount.load();
}

// ---------------------------------------------------------------- database

int CountTableIndexes(const QString& table)
{
    if (table.isEmpty()) return 0;
    // A name, not a value: quoted as an identifier (a schema prefix stays a prefix).
    QStringList parts = table.split(QLatin1Char('.'));
    for (QString& p : parts)
        p = QLatin1Char('`') + p.replace(QLatin1Char('`'), QStringLiteral("``")) + QLatin1Char('`');
    auto q = GlobalSession()->OpenQuery(QStringLiteral("SHOW INDEXES FROM ") + parts.join(QLatin1Char('.')));
    return q->RecordCount();
}

// ---------------------------------------------------------------- printouts

QImage MakeCode128Picture(const QString& text)
{
    if (text.isEmpty()) return QImage();
    return RenderCode128B(text);
}

// ---------------------------------------------------------------- address book

QString CsvField(const QString& text, QChar separator)
{
    // A spreadsheet runs a cell that starts like a formula (also after a TAB
    // or CR, which it drops): the quote makes it text.
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    const QString value =
        !text.isEmpty() && formulaStarts.contains(text.at(0)) ? QLatin1Char('\'') + text : text;
    if (!value.contains(separator) && !value.contains(QLatin1Char('"')) &&
        !value.contains(QLatin1Char('\r')) && !value.contains(QLatin1Char('\n')))
        return value;
    QString v = value;
    return QLatin1Char('"') + v.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QString ExportEnveloAddressBook(int userId, const TOperatorCallbacks& op)
{
    // The correspondence address counts when the subscriber has one
    // (U_CZYADRESDOKORESP); the service location flag says nothing about mail.
    QString sql =
        QStringLiteral("select U_IMIE, U_NAZWISKO, U_INDEX, "
                       "if(U_CZYADRESDOKORESP=0, U_ADR_ULICA, U_KOR_ULICA) as E_ULICA, "
                       "if(U_CZYADRESDOKORESP=0, U_ADR_NRDOMU, U_KOR_NRDOMU) as E_NRDOMU, "
                       "if(U_CZYADRESDOKORESP=0, U_ADR_NRLOKALU, U_KOR_NRLOKALU) as E_NRLOKALU, "
                       "if(U_CZYADRESDOKORESP=0, U_ADR_MIEJSCOWOSC, U_KOR_MIEJSCOWOSC) as E_MIEJSCOWOSC, "
                       "if(U_CZYADRESDOKORESP=0, U_ADR_KOD, U_KOR_KOD) as E_KOD from vUserdb ");
    TArgs args;
    if (userId != 0) {
        sql += QStringLiteral("where U_INDEX=:p1");
        args.push_back(userId);
    } else {
        sql += MainUserWhere + QLatin1Char(' ') + MainUserOrderBy;
    }
    auto q = GlobalSession()->OpenQuery(sql, args);

    const QString crlf = QStringLiteral("\r\n");
    QString text = QStringLiteral("Zwrot grzecznościowy,Imię,Nazwisko,Firma,Envelo ID,Telefon,E-mail,Ulica,"
                                  "Numer budynku,Numer mieszkania,Miasto,Kod pocztowy,Kraj,Grupa") +
                   crlf;
    for (q->First(); !q->Eof(); q->Next()) {
        auto f = [&](const QString& name) { return CsvField(q->FieldByName(name)->AsString()); };
        const QStringList fields{QString(),
                                 f(col::U_IMIE),
                                 f(col::U_NAZWISKO),
                                 QString(),
                                 f(col::U_INDEX),
                                 QString(),
                                 QString(),
                                 f("E_ULICA"),
                                 f("E_NRDOMU"),
                                 f("E_NRLOKALU"),
                                 f("E_MIEJSCOWOSC"),
                                 f("E_KOD"),
                                 QStringLiteral("PL"),
                                 QStringLiteral("Orlix")};
        text += fields.join(QLatin1Char(',')) + crlf;
    }

    const QString fileName = ExportFolder + QStringLiteral("KsiazkaAdresowaEnvelo.csv");
    // The post's service reads the book in code page 1250.
    RequireCp1250Text(fileName, text);
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EInOutError(QStringLiteral("Nie można utworzyć pliku \"%1\": %2")
                              .arg(fileName, file.errorString())
                              .toStdString());
    const QByteArray bytes = StringToCp1250(text);
    if (file.write(bytes) != bytes.size())
        throw EInOutError(
            QStringLiteral("Błąd zapisu pliku \"%1\": %2").arg(fileName, file.errorString()).toStdString());
    file.close();
    op.Message(QStringLiteral("Dane adresowe zapisane w pliku ") + fileName, mtInformation, mbOK);
    return fileName;
}

namespace {

void throwNotSaved(const QString& fileName, const QSaveFile& file)
{
    throw EInOutError(
        QStringLiteral("Nie można zapisać pliku \"%1\": %2").arg(fileName, file.errorString()).toStdString());
}

// Renamed into place whole: a reader never gets half a file. Written in
// pieces, as a month of invoices would otherwise be copied over and over
// while one buffer grows.
void saveLines(const QString& fileName, const QStringList& lines, bool utf8)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) throwNotSaved(fileName, file);
    constexpr qsizetype kPiece = 1 << 20;
    QByteArray bytes;
    bytes.reserve(kPiece + 4096);
    auto flush = [&] {
        if (file.write(bytes) != bytes.size()) throwNotSaved(fileName, file);
        bytes.resize(0); // keeps the reserved room, unlike clear()
    };
    for (const QString& l : lines) {
        bytes += utf8 ? l.toUtf8() : StringToCp1250(l);
        bytes += "\r\n";
        if (bytes.size() >= kPiece) flush();
    }
    flush();
    if (!file.commit()) throwNotSaved(fileName, file);
}

QString lineWhere(const QString& fileName, qsizetype line)
{
    return QStringLiteral("Plik \"%1\", wiersz %2").arg(fileName).arg(line);
}

} // namespace

void SaveCp1250Lines(const QString& fileName, const QStringList& lines)
{
    RequireCp1250Lines(fileName, lines);
    saveLines(fileName, lines, false);
}

bool SaveCp1250OrUtf8Lines(const QString& fileName, const QStringList& lines)
{
    bool utf8 = false;
    for (const QString& l : lines)
        if (Cp1250Misfit(l) >= 0) {
            utf8 = true;
            break;
        }
    saveLines(fileName, lines, utf8);
    return utf8;
}

QByteArray Cp1250OrUtf8(const QString& text)
{
    return Cp1250Misfit(text) >= 0 ? text.toUtf8() : StringToCp1250(text);
}

bool SaveCp1250OrUtf8Text(const QString& fileName, const QString& text)
{
    QSaveFile file(fileName);
    const bool utf8 = Cp1250Misfit(text) >= 0;
    const QByteArray bytes = utf8 ? text.toUtf8() : StringToCp1250(text);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throwNotSaved(fileName, file);
    return utf8;
}

void RequireCp1250Lines(const QString& fileName, const QStringList& lines)
{
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (const qsizetype at = Cp1250Misfit(lines[i]); at >= 0)
            throw EInOutError(Cp1250Refusal(lineWhere(fileName, i + 1), lines[i], at).toStdString());
}

void RequireCp1250Text(const QString& fileName, const QString& text)
{
    if (const qsizetype at = Cp1250Misfit(text); at >= 0)
        throw EInOutError(
            Cp1250Refusal(lineWhere(fileName, text.left(at).count(QLatin1Char('\n')) + 1), text, at)
                .toStdString());
}

void SaveCp1250Text(const QString& fileName, const QString& text)
{
    RequireCp1250Text(fileName, text);
    QSaveFile file(fileName);
    const QByteArray bytes = StringToCp1250(text);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throwNotSaved(fileName, file);
}
