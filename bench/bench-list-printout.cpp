// The full subscriber list with devices ("Drukuj listę wraz z urządzeniami")
// printed to PDF on a generated ISP:
//   bench-list-printout [--subscribers N] [--database NAME] [--regenerate] [--rounds R]
//                       [--socket PATH] [--user U] [--password P]
// Default: 2,000 subscribers, generated on the first run and reused. Times the
// report form (statements, bands, pages, PDF) against the same rows read by
// bare SELECTs through Connector/C and drawn as the same text lines by a bare
// QPainter on a QPdfWriter, side by side in one run (median of the rounds).
// Prints subscribers, pages, report_ms, bare_ms and ratio.
#include "bench/common/BenchSupport.h"
#include "bench/common/Generator.h"
#include "core/DbError.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje2.h"
#include "core/Session.h"
#include "mainwindow/DrukListaUzytkownikowPelna.h"
#include "output/ReportEngine.h"
#include "platform/PlatformContext.h"
#include "platform/forms/PdfPrinter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <cstdio>
#include <mysql.h>

namespace {

using TRows = std::vector<std::vector<QString>>;

// The rows as texts; the columns' positions by name into columns when asked.
TRows bareSelect(MYSQL* m, const QByteArray& sql, QHash<QString, int>* columns = nullptr)
{
    if (mysql_real_query(m, sql.constData(), (unsigned long)sql.size()) != 0)
        throw EDatabaseError(QString::fromUtf8(mysql_error(m)));
    MYSQL_RES* res = mysql_store_result(m);
    TRows rows;
    if (!res) return rows;
    const unsigned n = mysql_num_fields(res);
    if (columns) {
        MYSQL_FIELD* fields = mysql_fetch_fields(res);
        for (unsigned i = 0; i < n; ++i)
            columns->insert(QString::fromUtf8(fields[i].name), int(i));
    }
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
        const unsigned long* len = mysql_fetch_lengths(res);
        std::vector<QString> r(n);
        for (unsigned i = 0; i < n; ++i)
            r[i] = row[i] ? QString::fromUtf8(row[i], qsizetype(len[i])) : QString();
        rows.push_back(std::move(r));
    }
    mysql_free_result(res);
    return rows;
}

// The same rows as the report reads, drawn line by line: the subscriber's
// two lines and one line per device, a header line on each page.
double bareMs(MYSQL* m, const QString& usersSql, const QString& file)
{
    QElapsedTimer t;
    t.start();
    QHash<QString, int> col;
    const TRows users = bareSelect(m, usersSql.toUtf8(), &col);
    QStringList ids;
    for (const auto& u : users)
        ids << u[size_t(col.value(QStringLiteral("U_INDEX")))];
    QHash<QString, std::vector<size_t>> byUser;
    const TRows devices = ids.isEmpty() ? TRows() : bareSelect(m, UserListDevicesSql(ids).toUtf8());
    for (size_t i = 0; i < devices.size(); ++i)
        byUser[devices[i][0]].push_back(i);

    QPdfWriter pdf(file);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setResolution(600);
    QPainter p(&pdf);
    QFont font(ReportFontFamily);
    font.setPointSizeF(7);
    p.setFont(font);
    const double line = 600.0 * 4.0 / 25.4; // 4 mm
    const double bottom = pdf.height() - line;
    double y = line;
    int page = 1;
    const auto put = [&](const QString& text) {
        if (y > bottom) {
            pdf.newPage();
            ++page;
            y = line;
            p.drawText(QPointF(0, y), QStringLiteral("LISTA UŻYTKOWNIKÓW   Strona ") + QString::number(page));
            y += line;
        }
        p.drawText(QPointF(0, y), text);
        y += line;
    };
    const auto f = [&](const std::vector<QString>& u, const char* name) {
        return u[size_t(col.value(QLatin1String(name)))];
    };
    put(QStringLiteral("LISTA UŻYTKOWNIKÓW   Strona 1"));
    for (const auto& u : users) {
        put(f(u, "U_NRKLIENTA") + QLatin1Char(' ') + f(u, "vU_NazwiskoImie") + QLatin1Char(' ') +
            f(u, "vU_LOK_Adres2") + QLatin1Char(' ') + f(u, "U_TEL1") + QLatin1Char(' ') + f(u, "U_LOGIN"));
        put(f(u, "vU_ADR_Adres") + QStringLiteral(" Saldo: ") + f(u, "U_SALDO") +
            QStringLiteral(" Zaległe: ") + f(u, "U_SALDOZALEGLE") + QLatin1Char(' ') + f(u, "U_TEL2") +
            QLatin1Char(' ') + f(u, "U_HASLO"));
        int n = 0;
        for (size_t i : byUser.value(f(u, "U_INDEX"))) {
            const auto& d = devices[i];
            put(QString::number(++n) + QStringLiteral(") ") + d[1] + QLatin1Char(' ') + d[2] +
                QLatin1Char(' ') + d[3] + QLatin1Char(' ') + d[4] + QLatin1Char(' ') + d[5] +
                QLatin1Char(' ') + d[6]);
        }
    }
    put(QStringLiteral("KONIEC"));
    p.end();
    return MsSince(t);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TBenchDatabaseOptions gen;
    int rounds = 3;
    TBenchServer server;
    std::vector<TBenchOption> table = {BenchNumber("--rounds", rounds, "printouts timed, the median taken")};
    gen.AddOptions(table);
    server.AddOptions(table);
    if (!ParseBenchArgs(app.arguments(), table, [&] { return gen.Valid() && rounds >= 1; })) return 2;

    TConnectionParams params = server.Params(false);
    params.database = gen.Name("listprint");
    QTemporaryDir out;
    try {
        BenchEnsureDatabase(params, gen.Regenerate);
        TBenchDatabase db(params);
        if (!db.Open()) return 1;
        TDedicatedSession* s = db.Session();
        OperatorId = 1;
        OperatorRightsLevel = 0;
        const bool ready =
            !BenchDatabaseEmpty(s) &&
            s->GetQueryValueAsInteger(QStringLiteral("select count(*) from Userdb")) == gen.Subscribers;
        if (!ready) {
            db.MakeEmpty();
            s = db.Session();
            BenchCreateSchema(ProgramFolder());
            TGeneratorOptions options;
            options.subscribers = gen.Subscribers;
            const TGeneratorResult r = GenerateIsp(s, options);
            std::printf("database %s made: %lld subscribers, %lld devices in %.1f s\n",
                        qPrintable(params.database), r.subscribers, r.devices, r.seconds);
        }
        std::printf("database: %s\n", qPrintable(params.database));

        // Every subscriber is shown, in the grid's default order.
        const QStringList ids =
            s->GetQueryValuesAsList(QStringLiteral("select U_INDEX from Userdb order by U_NAZWISKO, U_IMIE"));
        MainUserIdList = QStringLiteral(" in (") + ids.join(QLatin1Char(',')) + QStringLiteral(",0) ");
        MainUserOrderBy = QStringLiteral(" order by vU_NazwiskoImie");
        const TUserListCommand& command = UserListCommands()[1];
        const QString usersSql = UserListSql(command, MainUserIdList, MainUserOrderBy);
        ExportFolder = out.path() + QLatin1Char('/');
        PrivateFolder = ExportFolder;
        // The PDF printer writes where the program's context says, here the bench's own folder.
        PlatformContext().exportFolder = [] { return ExportFolder; };
        PlatformContext().privateFolder = [] { return PrivateFolder; };

        MYSQL* bare = mysql_init(nullptr);
        mysql_options(bare, MYSQL_SET_CHARSET_NAME, "utf8mb3");
        const QByteArray user = params.user.toUtf8(), pass = params.password.toUtf8(),
                         name = params.database.toUtf8(), sock = params.socket.toUtf8();
        if (!mysql_real_connect(bare, nullptr, user.constData(), pass.constData(), name.constData(), 0,
                                sock.isEmpty() ? nullptr : sock.constData(), 0))
            throw EDatabaseError(QString::fromUtf8(mysql_error(bare)));
        mysql_query(bare, "SET sql_mode = ''");

        TFormDrukListaUzytkownikowPelna* form = FormDrukListaUzytkownikowPelna();
        std::vector<double> ours, raw;
        int pages = 0;
        for (int round = 0; round < rounds; ++round) {
            form->WithDevices = command.withDevices;
            form->QRLabel1 = QString::fromUtf8(command.label);
            form->QUserdbSql = usersSql;
            form->PrinterName = ProgramPdfPrinterName;
            QElapsedTimer t;
            t.start();
            form->PrintDirect();
            ours.push_back(MsSince(t));
            pages = form->LastDocument->pageCount();
            form->LastDocument.reset();
            raw.push_back(bareMs(bare, usersSql, ExportFolder + QStringLiteral("bare.pdf")));
        }
        mysql_close(bare);
        const double a = MedianOf(ours), b = MedianOf(raw);
        std::printf("subscribers: %d\n", form->SubscriberCount);
        std::printf("pages: %d\n", pages);
        std::printf("report_ms: %.1f\n", a);
        std::printf("bare_ms: %.1f\n", b);
        std::printf("ratio: %.2f\n", b > 0 ? a / b : 0.0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    return 0;
}
