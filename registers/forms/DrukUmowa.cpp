/*
 * Builds the contract, annex, handover-protocol and information-sheet printouts and routes them to
 * paper, PDF, mail or the portal store. BuildReport reopens the contract query, whose subscriber
 * query follows it as master, and copies the fields into a Doc. It then sets band heights from
 * PrintVariant and the kind, reloads the two bodies, and emits a page header, the document band,
 * the bodies as rich-text bands and the signature band. Every route shares one lazily created
 * form, and PrintUmowa resets its printer, copies, variant and SQL before each print. A contract
 * holding a stored printout of the earlier installation gets a message instead of a print.
 * SendUmowaDocument prints a PDF, waits for the file, then mails it or stores it as a blob and
 * flags the row.
 */
#include "registers/forms/DrukUmowa.h"

#include "core/Columns.h"
#include "core/DbIni.h"
#include "core/DrukarkaOperatora.h"
#include "core/Funkcje2.h"
#include "core/MagazynBlob.h"
#include "core/MessageBox.h"
#include "core/Operatorzy.h"
#include "core/Podmioty.h"
#include "core/Query.h"
#include "core/Session.h"
#include "output/Email.h"
#include "output/ReportForm.h"
#include "platform/Rtf.h"
#include "platform/forms/PdfPrinter.h"
#include "printouts/PrintCode93Image.h"
#include "registers/UmowyDane.h"

#include <QFile>
#include <QPainter>
#include <QTextDocument>

namespace {
// Shown whenever UM_INDEXSZABLON is 0, by both the stored-printout route and the sending route.
const QString kNoTemplate = QStringLiteral("Umowa nie ma przypisanego szablonu");
// Only the first body is cut to this many characters before RTF reading; the second is read whole.
constexpr int kFirstBodyLimit = 80000;
// Together with the 16 kept at the right, this keeps the bar code from starting left of 106.4 from
// the band's left edge, however many modules it has.
constexpr double kBarcodeMinX = 106.4;
// Width of one Code 93 module, so a code of 80 modules is 24 wide when the band leaves room.
constexpr double kModuleMm = 0.3;

QFont umowaFont(double points, bool bold = false)
{
    return ReportFont(points, bold);
}

// A column the query lacks yields an empty string instead of a failed lookup. This matters for the
// subscriber columns when no subscriber row exists.
QString umowaText(const TQuery* q, const QString& name)
{
    const TField* f = q->FindField(name);
    return f ? f->AsString() : QString();
}

} // namespace

// Values gathered once per build for the band painters. Heights are layout pixels converted by
// LayoutPx, and a height of 0 leaves that band out.
struct TFormDrukUmowa::Doc
{
    int kind = 0;
    QString numer, tytul, aneksOpis, opis;
    QString zawarcia, start, koniec;
    bool hasEnd = false;
    QString buyer, correspondence, customerNumber, pesel, dowod;
    TSellerHeader seller;
    QImage logo;
    bool barcodes = true;
    int headerPx = 77, documentPx = 468, signaturePx = 146;
};

TFormDrukUmowa::TFormDrukUmowa(QObject* parent) : TReportForm(parent)
{
    // Index 0 is a placeholder; PrintUmowa replaces the SQL and binds the real index before
    // printing.
    m_qumowy = std::make_unique<TQuery>();
    m_qumowy->SetSQL(QStringLiteral("select Umowy.* , Szablony.* from Umowy left join Szablony on "
                                    "SZ_INDEX=UM_INDEXSZABLON where UM_INDEX=0"));
    m_quser = std::make_unique<TQuery>();
    // SetMasterSource makes :UM_INDEXUSER follow the contract query's current row, so the
    // subscriber is read for whichever contract is open.
    m_quser->SetSQL(QStringLiteral("select * from vUserdb where U_INDEX=:UM_INDEXUSER"));
    m_quser->SetMasterSource(m_qumowy.get());
    // Both bodies exist from construction, so Body() never hands back null.
    m_body1 = std::make_shared<QTextDocument>();
    m_body2 = std::make_shared<QTextDocument>();
}

TFormDrukUmowa::~TFormDrukUmowa() = default;

void TFormDrukUmowa::LoadContractTexts()
{
    // Fresh empty documents first, so an absent contract or an empty read leaves no text from the
    // previous document.
    m_body1 = std::make_shared<QTextDocument>();
    m_body2 = std::make_shared<QTextDocument>();
    if (!m_qumowy->Active() || m_qumowy->IsEmpty()) return;
    auto q =
        GlobalSession()->OpenQuery(QStringLiteral("select UM_TRESC, UM_TRESC2 from Umowy where UM_INDEX=:p1"),
                                   {m_qumowy->FieldByName(col::UM_INDEX)->AsInteger()});
    if (q->IsEmpty()) return;
    const QString t1 = q->FieldByName(col::UM_TRESC)->AsString();
    const QString t2 = q->FieldByName(col::UM_TRESC2)->AsString();
    // The first body alone decides the format, and the second is read the same way.
    if (LooksLikeRtf(t1)) {
        ReadRtf(t1.left(kFirstBodyLimit), m_body1.get());
        ReadRtf(t2, m_body2.get());
    } else {
        m_body1->setPlainText(t1);
        m_body2->setPlainText(t2);
    }
}

std::shared_ptr<TReportDocument> TFormDrukUmowa::BuildReport()
{
    // Close then Open reruns the query with whatever SQL and arguments the caller set last.
    m_qumowy->Close();
    m_qumowy->Open();
    if (!m_quser->Active()) m_quser->Open();
    Doc d;
    if (!m_qumowy->IsEmpty()) {
        const TQuery* u = m_quser.get();
        // The current podmiot is taken from the subscriber only when a subscriber row exists.
        if (!m_quser->IsEmpty()) SetCurrentPodmiot(m_quser->FieldByName(col::U_PODMIOT)->AsInteger());
        d.kind = m_qumowy->FieldByName(col::UM_CZYANEKS)->AsInteger();
        d.numer = umowaText(m_qumowy.get(), col::UM_NUMERTXT);
        d.tytul = umowaText(m_qumowy.get(), col::UM_TYTUL);
        d.aneksOpis = umowaText(m_qumowy.get(), col::UM_ANEKSOPIS);
        d.opis = umowaText(m_qumowy.get(), col::UM_OPIS);
        d.zawarcia = umowaText(m_qumowy.get(), col::UM_DATAZAWARCIA);
        d.start = umowaText(m_qumowy.get(), col::UM_DATASTART);
        d.koniec = umowaText(m_qumowy.get(), col::UM_DATAKONIEC);
        // A missing or invalid end date makes the document band print the indefinite-term caption
        // instead of an end date.
        d.hasEnd = m_qumowy->FieldByName(col::UM_DATAKONIEC)->AsDate().isValid();
        const QString klient = umowaText(m_qumowy.get(), col::UM_KLIENTTXT);
        const QString odbiorca = umowaText(m_qumowy.get(), col::UM_ODBIORCATXT);
        // Text typed on the contract wins over the subscriber's address; the same holds for the
        // correspondence address below.
        d.buyer = !klient.isEmpty() ? klient : umowaText(u, "vU_ADR_Adres2");
        d.correspondence = !odbiorca.isEmpty() ? odbiorca
                                               : CorrespondenceAddress(umowaText(u, col::U_CZYADRESDOKORESP),
                                                                       umowaText(u, "vU_KOR_Adres"),
                                                                       umowaText(u, "vU_ADR_Adres2"));
        // The customer number is formatted only when there is a subscriber row, and stays empty
        // otherwise.
        if (!m_quser->IsEmpty())
            d.customerNumber = CustomerNumberText(u->FieldByName(col::U_NRKLIENTA)->AsInteger());
        d.pesel = umowaText(u, col::U_PESEL);
        d.dowod = umowaText(u, col::U_NRDOWODU);
        d.seller = ReadSellerHeader(umowaText(u, col::U_NRRACHUNKU1));
    }
    d.logo = LoadReportPicture(QStringLiteral("mojelogo.jpg"));
    d.barcodes = ReadIniBool(0, QStringLiteral("DrukujKodyKreskowe"), true);
    // Variant 1 drops the document band, 2 drops it and the signatures, 3 drops all three, and 4
    // drops only the signatures. Any other value keeps all three and sizes the document band at
    // 394 for a protocol or 468 otherwise.
    switch (PrintVariant) {
    case 1:
        d.documentPx = 0;
        break;
    case 2:
        d.documentPx = d.signaturePx = 0;
        break;
    case 3:
        d.headerPx = d.documentPx = d.signaturePx = 0;
        break;
    case 4:
        d.signaturePx = 0;
        break;
    default:
        d.documentPx = d.kind == ukPzo ? 394 : 468;
        break;
    }
    // An information sheet is its text alone.
    if (d.kind == ukInformacja) d.headerPx = d.documentPx = d.signaturePx = 0;
    LoadContractTexts();

    TReport report;
    report.Title = UmowaDocumentName(d.kind, d.numer);
    int page = 0;
    // Counted at each page start and read by the header painter by reference, so each page shows
    // "Strona" with its own number.
    report.OnStartPage = [&page](int) { ++page; };
    if (d.headerPx > 0) {
        report.PageHeader.height = LayoutPx(d.headerPx);
        // The lambdas capture d and page by reference; both outlive them because the report ends
        // within this function.
        report.PageHeader.print = [&](TBandCanvas& c) {
            pageHeader(c, d, page);
            return true;
        };
    }
    // The header is set up before Begin so it applies from the first page.
    report.Begin();
    if (d.documentPx > 0) {
        TReportBand band;
        band.height = LayoutPx(d.documentPx);
        band.print = [&](TBandCanvas& c) {
            documentBand(c, d);
            return true;
        };
        report.PrintBand(band);
    }
    // Each non-empty body flows through as many bands and pages as its text needs; an empty body
    // prints nothing.
    for (const std::shared_ptr<QTextDocument>& body : {m_body1, m_body2})
        if (!body->isEmpty())
            PrintRichDocumentBands(report, body, ReportFont(QStringLiteral("DejaVu Sans"), 9));
    if (d.signaturePx > 0)
        report.PrintBand(LayoutPx(d.signaturePx), false, [&](TBandCanvas& c) {
            signatureBand(c, d);
            return true;
        });
    return report.End();
}

void TFormDrukUmowa::pageHeader(TBandCanvas& c, const Doc& d, int page)
{
    const double w = c.width();
    QString title;
    // Any kind other than contract or annex falls through to the protocol title.
    if (d.kind == ukUmowa)
        title = QStringLiteral("UMOWA nr ") + d.numer;
    else if (d.kind == ukAneks)
        title = QStringLiteral("ANEKS nr ") + d.numer + QLatin1Char(' ') + d.aneksOpis;
    else
        title = QStringLiteral("PROTOKÓŁ ZDAWCZO-ODBIORCZY ") + d.aneksOpis;
    // A protocol carries no bar code; the code stands at the right, the title takes the rest.
    const QString modules = Code93Modules(d.numer);
    double titleWidth = w - 16;
    // With a band 190 wide and 80 modules, bw is min(24, 67.6) = 24, so the code starts at 150 and
    // the title gets 148.
    if (d.kind != ukPzo && d.barcodes && !modules.isEmpty()) {
        const int n = int(modules.size());
        const double bw = std::min(n * kModuleMm, w - kBarcodeMinX - 16);
        const double x = w - 16 - bw;
        titleWidth = x - 2;
        const QString numer = d.numer;
        // Drawn at one pixel per module and 22 high, then fitted into the rectangle.
        c.picture(QRectF(x, 0.3, bw, LayoutPx(22)), QSize(n, 22),
                  [numer](QPainter& p) { DrawCode93Barcode(p, 0, 0, numer, 22, false, true); });
    }
    // memo answers the height the wrapped title took, and the subtitle goes below it, but never
    // above 5.6.
    const double titleHeight = c.memo(0, 0, titleWidth, title, umowaFont(9, true), Qt::AlignLeft, true);
    c.text(QRectF(w - 14, 0, 14, 2.6), QStringLiteral("Strona ") + QString::number(page), umowaFont(6),
           Qt::AlignRight | Qt::AlignTop);
    c.text(QRectF(0, std::max(5.6, titleHeight + 0.4), w, 3.6), d.tytul, umowaFont(8, true),
           Qt::AlignLeft | Qt::AlignTop);
    // The rule sits at the default header height of 77 whichever headerPx is in force.
    c.hline(0, w, LayoutPx(77) - 1.2, 0.3);
}

void TFormDrukUmowa::documentBand(TBandCanvas& c, const Doc& d)
{
    const double w = c.width();
    const bool protocol = d.kind == ukPzo;
    c.label(0, 0.5, QStringLiteral("Usługodawca"), umowaFont(7));
    double y = 3.8;
    for (const QString& line : d.seller.lines) {
        if (line.trimmed().isEmpty()) continue;
        // The first two entries of the seller lines print bold, judged by their position in the
        // list and not by the count already printed.
        c.text(QRectF(0, y, 88, 3.4), line,
               umowaFont(8, &line == &d.seller.lines[0] || &line == &d.seller.lines[1]),
               Qt::AlignLeft | Qt::AlignVCenter);
        // y advances only for printed lines, so blank lines leave no gap.
        y += 3.4;
    }
    c.image(QRectF(90, 0.5, 40, 22), d.logo);
    const QString concludedCaption =
        protocol ? QStringLiteral("Data przekazania sprzętu") : QStringLiteral("Data zawarcia");
    c.text(QRectF(w - 48, 0.5, 48, 3.6), concludedCaption, umowaFont(8), Qt::AlignRight | Qt::AlignTop);
    c.text(QRectF(w - 48, 4.2, 48, 3.6), d.zawarcia, umowaFont(8, true), Qt::AlignRight | Qt::AlignTop);

    y = 39;
    c.label(0, y, QStringLiteral("Usługobiorca"), umowaFont(9, true));
    c.label(0, y + 4.2, QStringLiteral("Nr klienta: ") + d.customerNumber, umowaFont(7));
    c.memo(0, y + 7.6, 88, d.buyer, umowaFont(10), Qt::AlignLeft, true, 16.1);
    c.label(95, y, QStringLiteral("Adres do korespondencji"), umowaFont(8));
    c.memo(95, y + 4.2, w - 95, d.correspondence, umowaFont(9), Qt::AlignLeft, true);

    // The rule sits near the bottom of the band, 5.6 up for a protocol's 394 and 16 up for the 468
    // band.
    const double rule = protocol ? LayoutPx(394) - 5.6 : LayoutPx(468) - 16;
    c.hline(0, w, rule, 0.3);
    if (!protocol) {
        c.label(0, rule + 1.2, QStringLiteral("Data początkowa: ") + d.start, umowaFont(8));
        const QString endCaption = d.hasEnd ? QStringLiteral("Data końca umowy: ") + d.koniec
                                            : QStringLiteral("Umowa zawarta na czas nieokreślony");
        c.text(QRectF(w / 2, rule + 1.2, w / 2, 3.6), endCaption, umowaFont(8),
               Qt::AlignRight | Qt::AlignTop);
        c.hline(0, w, rule + 5.6, 0.3);
    }
    // A protocol has no date row, so its description sits just under the single rule. Otherwise it
    // starts 7 below the first rule, past the second one.
    c.text(QRectF(0, rule + (protocol ? 0.8 : 7), w, 4), d.opis, umowaFont(9, true),
           Qt::AlignHCenter | Qt::AlignTop);
}

void TFormDrukUmowa::signatureBand(TBandCanvas& c, const Doc& d)
{
    const double w = c.width();
    // Two 70-wide boxes, one at each edge, for the provider and the subscriber.
    const double bw = 70, top = 3, bh = 14;
    c.box(QRectF(0, top, bw, bh), QColor(), 0.2);
    c.box(QRectF(w - bw, top, bw, bh), QColor(), 0.2);
    c.text(QRectF(0, top + bh + 0.5, bw, 3.4), QStringLiteral("Podpis usługodawcy"), umowaFont(7),
           Qt::AlignHCenter);
    c.text(QRectF(w - bw, top + bh + 0.5, bw, 3.4), QStringLiteral("Podpis usługobiorcy"), umowaFont(7),
           Qt::AlignHCenter);
    // The subscriber's identifiers go under the subscriber's box, on the right.
    const QString ids = QStringLiteral("PESEL: ") + d.pesel + QStringLiteral("   Nr dowodu: ") + d.dowod;
    c.text(QRectF(w - bw, top + bh + 3.9, bw, 3.4), ids, umowaFont(7), Qt::AlignHCenter);
}

TFormDrukUmowa* FormDrukUmowa()
{
    // Created on first use and kept for the whole run, so settings from one print stay on the form
    // until the next caller sets them.
    static TFormDrukUmowa* form = new TFormDrukUmowa();
    return form;
}

// ---------------------------------------------------------------- routes

namespace {

QString printerSetting(int mode)
{
    // Mode 2 selects the PDF printer's setting; any other mode selects the paper printer's.
    return OperatorPrinter(mode == 2);
}

// A stored report file of the earlier installation cannot be drawn by this
// program's report engine.
bool sayStoredPrintout()
{
    TMD::MessageDlg(
        QStringLiteral("Ta umowa ma zapisany wydruk z poprzedniej wersji programu, którego nie można "
                       "odtworzyć. Zapisz umowę z zaznaczonym polem \"Po zakończeniu edycji uaktualnij "
                       "zapisaną w bazie treść dokumentu\": zapisany wydruk zostanie usunięty, a umowa "
                       "będzie drukowana z szablonu."),
        mtInformation, mbOK);
    // Answering false tells printByRoute callers that nothing was printed.
    return false;
}

bool printStored(int umIndex)
{
    // Index 0 or a denied right 4 ends silently. A negative index means the opening-balance entry,
    // which has no document.
    if (umIndex == 0 || RightDenied(4)) return false;
    if (umIndex < 0) {
        TMD::MessageDlg(UmowaBilansOtwarciaMessage, mtInformation, mbOK);
        return false;
    }
    // With a template assigned, only the stored-printout message remains, so every path here
    // answers false.
    if (GlobalSession()->GetQueryValueAsInteger(
            QStringLiteral("select UM_INDEXSZABLON from Umowy where UM_INDEX=:p1"), {umIndex}) == 0) {
        TMD::MessageDlg(kNoTemplate, mtInformation, mbOK);
        return false;
    }
    return sayStoredPrintout();
}

// True when the document was printed by its route.
bool printByRoute(int umIndex, int mode)
{
    // true comes only from the template route through PrintUmowa.
    if (HasStoredUmowaPrintout(umIndex)) return printStored(umIndex);
    PrintUmowa(umIndex, mode);
    return true;
}

} // namespace

void PrintUmowa(int umIndex, int mode)
{
    if (umIndex == 0 || RightDenied(4)) return;
    TDedicatedSession* s = GlobalSession();
    TFormDrukUmowa* form = FormDrukUmowa();
    form->PrinterName = printerSetting(mode);
    // Paper: one copy for each party to the contract.
    form->Copies = mode == 2 ? 1 : 2;
    form->PrintVariant = ReadIniInteger(0, QStringLiteral("WariantWydrukuUmowy"), 0);
    // The SQL and argument set here are what BuildReport's Close and Open run.
    form->QUmowy()->SetSQL(QStringLiteral("select Umowy.* , Szablony.* from Umowy left join Szablony on "
                                          "SZ_INDEX=UM_INDEXSZABLON where UM_INDEX=:p1"));
    form->QUmowy()->BindArgs({umIndex});
    if (mode == 2) {
        form->PrintDirect();
    } else {
        form->PrintPreview();
    }
    // Set once the print or preview call returns, with no test of its outcome.
    s->ExecQuery(QStringLiteral("update Umowy set UM_CZYWYDRUKOWANA=1 where UM_INDEX=:p1"), {umIndex});
}

void PrintStoredUmowa(int umIndex, int /*mode*/)
{
    // The mode is not used, since nothing is printed.
    printStored(umIndex);
}

void PrintUmowaDocument(int umIndex, int mode)
{
    // Index 0 is ignored here; the right check is left to the routes.
    if (umIndex == 0) return;
    printByRoute(umIndex, mode);
}

void PrintUmowaPdfCommand(int umIndex)
{
    if (umIndex == 0) return;
    // An empty PDF printer setting stops the command before any printing.
    if (printerSetting(2).isEmpty()) {
        TMD::MessageDlg(NoPdfPrinterMessage, mtInformation, mbOK);
        return;
    }
    const TPdfNotice notice; // the PDF is said where it went
    printByRoute(umIndex, 2);
}

void SendUmowaDocument(int umIndex, const QString& channel)
{
    if (umIndex == 0 || RightDenied(4)) return;
    if (printerSetting(2).isEmpty()) {
        TMD::MessageDlg(NoPdfPrinterMessage, mtInformation, mbOK);
        return;
    }
    TDedicatedSession* s = GlobalSession();
    // Joined with vUserdb for the subscriber's email and index.
    auto q = s->OpenQuery(
        QStringLiteral("select * from Umowy left join vUserdb on U_INDEX=UM_INDEXUSER where UM_INDEX=:p1"),
        {umIndex});
    // No row, or an index of 0 or below, is answered with the opening-balance message.
    if (q->IsEmpty() || q->FieldByName(col::UM_INDEX)->AsInteger() <= 0) {
        TMD::MessageDlg(UmowaBilansOtwarciaMessage, mtInformation, mbOK);
        return;
    }
    if (q->FieldByName(col::UM_INDEXSZABLON)->AsInteger() == 0) {
        TMD::MessageDlg(kNoTemplate, mtInformation, mbOK);
        return;
    }
    // Trimmed, and required only for the email channel.
    const QString email = q->FieldByName(col::U_EMAIL)->AsString().trimmed();
    const bool byMail = channel == QLatin1String("email");
    if (byMail && email.isEmpty()) {
        TMD::MessageDlg(QStringLiteral("Brak adresu email w kartotece użytkownika"), mtError, mbOK);
        return;
    }
    const int kind = q->FieldByName(col::UM_CZYANEKS)->AsInteger();
    const QString name = UmowaDocumentName(kind, q->FieldByName(col::UM_NUMERTXT)->AsString());
    // Derived from the same title BuildReport gives the report, so the wait below looks for the
    // file this print produces.
    const QString file = PdfFileForTitle(name);
    // An older file of that name is removed first, so the wait cannot be satisfied by a previous
    // output.
    if (QFile::exists(file)) QFile::remove(file);
    // A contract with a stored printout is not printed, and sending stops here.
    if (!printByRoute(umIndex, 2)) return;
    if (!WaitForFileDefault(file)) {
        TMD::MessageDlg(QStringLiteral("Nie udało się odnaleźć załącznika:\r\n") + file, mtError, mbOK);
        return;
    }
    if (byMail) {
        const QString dash = QStringLiteral("-");
        // Dashes fill the mail's unused text fields, and the subscriber's index goes with the
        // file.
        const int r = SendEmail(email, file, name, dash, dash, dash, dash, dash, dash, dash, 0, dash,
                                q->FieldByName(col::UM_INDEXUSER)->AsInteger(), MessageBoxCallbacks());
        TellMailOutcome(r, QStringLiteral("Wiadomość została wysłana"),
                        QStringLiteral("Nie udało się wysłać wiadomości"), MessageBoxCallbacks());
        return;
    }
    const QString fileName = name + QStringLiteral(".pdf");
    // Stored as name.pdf under the portal kind of the document. UM_CZYNAIBOKU becomes 1 on success
    // and 0 on failure, and the success message depends on UM_CZYPODPISANA.
    if (StoreDocumentFileBlob(fileName, file, UmowaPortalKind(kind), umIndex)) {
        s->ExecQuery(QStringLiteral("update Umowy set UM_CZYNAIBOKU=1 where UM_INDEX=:p1"), {umIndex});
        TMD::MessageDlg(
            q->FieldByName(col::UM_CZYPODPISANA)->AsInteger() != 0
                ? QStringLiteral("Dokument wysłany na vIDId5")
                : QStringLiteral("Dokument wysłany na vIDId5 i oczekuje na podpisanie przez abonenta"),
            mtInformation, mbOK);
    } else {
        s->ExecQuery(QStringLiteral("update Umowy set UM_CZYNAIBOKU=0 where UM_INDEX=:p1"), {umIndex});
        TMD::MessageDlg(QStringLiteral("Nie udało się wysłać umowy na vOVE"), mtError, mbOK);
    }
}

void SendUmowaByEmail(int umIndex)
{
    SendUmowaDocument(umIndex, QStringLiteral("email"));
}

void SendUmowaToVove(int umIndex)
{
    SendUmowaDocument(umIndex, QStringLiteral("vove"));
}
