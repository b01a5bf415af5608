/*
 * Prints invoices, corrections and demands; the kind letter ('F' by default, 'K', 'P') picks
 * column prefixes, captions and layout. The master query lists the documents, and the line and
 * subscriber queries follow its current row through SetMasterSource. openRun opens them and
 * obtains the run settings: either a copy of a snapshot handed over by RunOn for a dedicated
 * session, or a fresh read of the configuration. BuildReport first refuses any batch that has a
 * VAT-exempt line without an exemption basis. It then fills an Invoice from each document and
 * emits a head band that forces a new page, one band per line, a totals band and a transfer or
 * memo band chosen by print variant. AfterPreview closes the queries and clears the duplicate
 * flag.
 */
#include "printouts/DrukFv.h"

#include "core/Columns.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/DocumentKinds.h"
#include "core/KwotaSlownie.h"
#include "core/Podmioty.h"
#include "core/Query.h"
#include "core/Session.h"
#include "printouts/DrukFvStan.h"
#include "printouts/DrukFvUklad.h"
#include "printouts/DrukPrzelew.h"
#include "printouts/PrintCode93Image.h"

#include <QFile>
#include <QLocale>
#include <QPainter>

using namespace DrukFvUklad;

namespace {

// A missing column yields an empty value instead of an error, so one reader serves kinds whose
// views lack some columns.
QString str(const TQuery* q, const QString& name)
{
    const TField* f = q->FindField(name);
    return f ? f->AsString() : QString();
}
QString str(const TQuery* q, const char* name)
{
    return str(q, QString::fromLatin1(name));
}

Amount4 money(const TQuery* q, const QString& name)
{
    const TField* f = q->FindField(name);
    return f ? f->AsCurrency() : Amount4{};
}

int integer(const TQuery* q, const QString& name)
{
    const TField* f = q->FindField(name);
    return f ? f->AsInteger() : 0;
}

QDate date(const TQuery* q, const QString& name)
{
    const TField* f = q->FindField(name);
    return f ? f->AsDate() : QDate();
}

// Reads a string from configuration section 0, returning def when the key is absent.
QString ini0(const char* key, const QString& def = QString())
{
    return ReadIniString(0, QString::fromLatin1(key), def);
}

} // namespace

TFormDrukFv::TFormDrukFv(QObject* parent) : TFormDrukFv('F', parent) {}

TFormDrukFv::TFormDrukFv(char kind, QObject* parent)
    : TReportForm(parent), m_kind(kind), m_prefix(QString::fromLatin1(DocumentKind(kind).Prefix)),
      m_itemPrefix(QString::fromLatin1(DocumentKind(kind).LinesPrefix)), m_qfv(std::make_unique<TQuery>()),
      m_qpoz(std::make_unique<TQuery>()), m_quser(std::make_unique<TQuery>())
{
    // The duplicate date defaults to today in ISO form; it appears only when Duplikat is set on an
    // 'F' document.
    DuplikatDate = QDate::currentDate().toString(Qt::ISODate);
    const TDocumentKind& k = DocumentKind(kind);
    // As written, the master selects no rows.
    m_qfv->SetSQL(QStringLiteral("select * from %1 where 1=0").arg(QLatin1String(k.ListView)));
    // The parameter is named after the master's index column, so the lines bind to the current
    // document and come sorted by service name.
    m_qpoz->SetSQL(
        QStringLiteral("select * from %1 where %2=:%3 order by %4NAZWAUSLUGI")
            .arg(QLatin1String(k.LinesTable), QLatin1String(k.LinesKey), k.Col(doccol::INDEX), m_itemPrefix));
    m_qpoz->SetMasterSource(m_qfv.get());
    // The subscriber is found by the current document's INDEXUSER column, through the same master
    // link.
    m_quser->SetSQL(QStringLiteral("select * from vUserdb where U_INDEX=:%1INDEXUSER").arg(m_prefix));
    m_quser->SetMasterSource(m_qfv.get());
}

QString TFormDrukFv::col(TDocColumn column) const
{
    return column.With(m_prefix);
}

// Unchecked, as a demand reads its missing invoice columns as empty.
QString TFormDrukFv::col(TInvoiceColumn column) const
{
    return column.With(m_prefix);
}

// Plain prefix concatenation, with no check that the column exists; str() then reads a missing
// column as empty.
QString TFormDrukFv::col(const char* name) const
{
    return m_prefix + QLatin1String(name);
}

// Item columns take the line prefix; itemValues appends "_PO" to reach a correction's
// after-values.
QString TFormDrukFv::itemCol(const char* name) const
{
    return m_itemPrefix + QLatin1String(name);
}

TFormDrukFv::~TFormDrukFv() = default;

TFormDrukFv* FormDrukFv()
{
    // One form for the whole process, created on first use and never deleted.
    static TFormDrukFv* form = new TFormDrukFv();
    return form;
}

void TFormDrukFv::AfterPreview()
{
    // The details are closed first, then the master they follow; clearing Duplikat keeps the next
    // print from being marked as a duplicate.
    m_qpoz->Close();
    m_quser->Close();
    m_qfv->Close();
    Duplikat = false;
}

std::shared_ptr<const TFormDrukFv::Run> TFormDrukFv::ReadRunSettings()
{
    // The snapshot is handed out as const and shared, so one read can serve several RunOn calls.
    auto r = std::make_shared<Run>();
    readRunSettings(*r);
    return r;
}

void TFormDrukFv::RunOn(TDedicatedSession* session, std::shared_ptr<const Run> settings)
{
    // All three queries move to the given session, so the detail queries keep following a master
    // on the same connection.
    for (TQuery* q : {m_qfv.get(), m_qpoz.get(), m_quser.get()})
        q->SetSession(session);
    // A non-null snapshot makes openRun skip both the configuration reads and SetCurrentPodmiot.
    m_fixedRun = std::move(settings);
}

void TFormDrukFv::readRunSettings(Run& r)
{
    // Defaults when a key is absent: balances printed, transfer variant 1, no exemption note,
    // dates as days, bar codes on, no portal authorisation line.
    r.hideBalance = ReadIniBool(0, QStringLiteral("NieDrukujSalda"), false);
    r.defaultVariant = ReadIniInteger(0, QStringLiteral("RodzajWydrukuPrzelewu"), 1);
    r.zwolnienie = ReadIniBool(0, QStringLiteral("DrukujZwolnienieVat"), false);
    r.dataJakoMiesiac = ReadIniBool(0, QStringLiteral("DataJakoMiesiac"), false);
    r.barcodes = ReadIniBool(0, QStringLiteral("DrukujKodyKreskowe"), true);
    r.vovePrint = ReadIniBool(0, QStringLiteral("vOVE_DrukujAutoryzacje"), false);
    r.voveNoPassword = ReadIniBool(0, QStringLiteral("vOVE_DrukujAutoryzacjeBezHasla"), false);
    r.seller = ReadSellerHeader(QString());
    r.bankSub = ini0("U_NazwaBankuSubkonta");
    r.bank = ini0("U_NazwaBanku");
    r.konto = ini0("U_NrKonta");
    // The recipient is derived from the seller header read just above, so the seller must be read
    // first.
    const TTransferRecipient recipient = ReadTransferRecipient(r.seller);
    r.recipientName = recipient.name;
    r.recipientAddress = recipient.address;
    r.stubRecipient = recipient.stub;
    r.logo = LoadReportPicture(QStringLiteral("mojelogo.jpg"));
    r.banner = LoadReportPicture(QStringLiteral("mojbaner.jpg"));
}

void TFormDrukFv::readInvoice(Invoice& inv)
{
    // Reads the master's current row and the subscriber row following it; m_run must already be
    // set by openRun.
    const TQuery* q = m_qfv.get();
    inv.index = integer(q, col(doccol::INDEX));
    inv.user = integer(q, col(doccol::INDEXUSER));
    inv.numer = str(q, col(doccol::NUMERTXT));
    inv.buyer = str(q, DocumentKind(m_kind).ViewCol("User"));
    inv.ulicaNr = FvUlicaNr(str(q, col(doccol::ADR_ULICA)), str(q, col(doccol::ADR_NRDOMU)),
                            str(q, col(doccol::ADR_NRLOKALU)));
    inv.kodMiejscowosc = FvKodMiejscowosc(str(q, col(doccol::ADR_KOD)), str(q, col(doccol::ADR_MIEJSCOWOSC)));
    // A demand's buyer has no tax number.
    inv.nipTxt = m_kind == 'P' ? QString() : FvNipTxt(str(q, col(invcol::NIP)));
    const QString nip2Txt = FvNipTxt(str(q, col(invcol::NIP2)));
    inv.issue = date(q, col(doccol::DATAWYSTAWIENIA));
    inv.due = date(q, col(doccol::DATAPLATNOSCI));
    const QDate sale = date(q, col("DATASPRZEDAZY"));
    // The month-and-year form (standalone month name, e.g. "LLLL yyyy") applies only to 'F' with
    // DataJakoMiesiac and a valid date; otherwise ISO yyyy-MM-dd, or empty when the date is
    // invalid.
    inv.saleDate = m_run->dataJakoMiesiac && sale.isValid() && m_kind == 'F'
                       ? QLocale(QLocale::Polish).toString(sale, QStringLiteral("LLLL yyyy"))
                       : (sale.isValid() ? sale.toString(Qt::ISODate) : QString());
    inv.issueDate = inv.issue.isValid() ? inv.issue.toString(Qt::ISODate) : QString();
    inv.forma = str(q, col(doccol::FORMAPLATNOSCI));
    inv.wystawil = str(q, col(doccol::WYSTAWIL));
    inv.uwagi = m_kind == 'F' ? str(q, col::FV_UWAGI) : QString();
    inv.netto = money(q, col(invcol::SUMANETTO));
    inv.vat = money(q, col(invcol::SUMAVAT));
    inv.brutto = money(q, col(doccol::SUMABRUTTO));
    inv.rabat = money(q, col(doccol::RABATSUMA));
    inv.wplacona = money(q, col(doccol::KWOTAWPLACONA));
    inv.rozliczona = money(q, col(doccol::KWOTAROZLICZONA));
    inv.doRozliczenia = money(q, col(doccol::KWOTADOROZLICZENIA));
    inv.doZaplaty = money(q, col(doccol::KWOTADOZAPLATY));
    // Demands get no VAT summary rows; the last argument tells FvVatRows the document is a
    // correction.
    if (m_kind != 'P') inv.vatRows = FvVatRows(*q, m_prefix, m_kind == 'K');
    if (m_kind != 'P') {
        inv.ksefNr = str(q, DocumentKind(m_kind).KsefCol(ksefcol::NRKSEF));
        inv.linkOffline = str(q, DocumentKind(m_kind).KsefCol(ksefcol::LINKOFFLINE));
        inv.linkCertOffline = str(q, DocumentKind(m_kind).KsefCol(ksefcol::LINKCERTOFFLINE));
    }
    if (m_kind == 'K') {
        const QDate corrected = date(q, col::FVK_DATAKORYGOWANEJ);
        // An invalid corrected-invoice date leaves the text ending in " z dnia ".
        inv.reference = QStringLiteral("do faktury ") + str(q, col::FVK_NUMERTXTKORYGOWANEJ) +
                        QStringLiteral(" z dnia ") +
                        (corrected.isValid() ? corrected.toString(Qt::ISODate) : QString());
        // A correction of an invoice sent to KSeF names it by its KSeF number too, as its FA(3) does.
        const QString correctedKsef =
            m_qfv->Session()
                ->GetQueryValueAsString(
                    QStringLiteral("select FV_KSEF_NRKSEF from FvKsef where FV_KSEF_IDFAKTURY=:p1 "
                                   "order by FV_KSEF_INDEX desc limit 1"),
                    {integer(q, col::FVK_INDEXKORYGOWANEJ)})
                .trimmed();
        // The newest FvKsef row for the corrected invoice wins (highest index); when none has a
        // number, the reference stays without it.
        if (!correctedKsef.isEmpty()) inv.reference += QStringLiteral(", nr KSeF ") + correctedKsef;
        inv.reason = str(q, col::FVK_POWODKOREKTY);
    }
    // Surname first, then first name; the second payer line joins the street and town lines with
    // two spaces.
    inv.payer1 = str(q, col(doccol::NAZWISKO)) + QLatin1Char(' ') + str(q, col(doccol::IMIE));
    inv.payer2 = inv.ulicaNr + QStringLiteral("  ") + inv.kodMiejscowosc;

    // The subscriber as he is now; no row leaves its texts empty and the balance 0.
    const TQuery* u = m_quser.get();
    // A closed subscriber query counts the same as no row, so every subscriber-based field below
    // falls back to empty or zero.
    const bool hasUser = u->Active() && !u->IsEmpty();
    const QString userAdres2 = hasUser ? str(u, "vU_ADR_Adres2") : QString();
    const QString czyKoresp = str(q, col(invcol::CZYADRESDOKORESP)),
                  korAdres = str(q, QStringLiteral("v") + col("KOR_Adres"));
    // Corrections and invoices build the block from the document's own correspondence columns; a
    // demand takes the subscriber's current correspondence address instead.
    if (m_kind == 'K')
        inv.correspondence =
            FvkCorrespondenceBlock(czyKoresp, korAdres, userAdres2, nip2Txt, str(q, col(invcol::KOR_JST)),
                                   str(q, col(invcol::KOR_ROLA)));
    else if (m_kind == 'P')
        inv.correspondence = hasUser ? CorrespondenceAddress(str(u, col::U_CZYADRESDOKORESP),
                                                             str(u, "vU_KOR_Adres"), userAdres2)
                                     : QString();
    else
        inv.correspondence =
            FvCorrespondenceBlock(czyKoresp, korAdres, userAdres2, nip2Txt, str(q, col(invcol::KOR_JST)),
                                  str(q, col(invcol::KOR_ROLA)));
    inv.nrKlienta = hasUser ? CustomerNumberText(integer(u, col::U_NRKLIENTA)) : QString();
    // A correction carries no portal login line.
    inv.portalLine = hasUser && m_kind != 'K' ? PortalLoginLine(m_run->vovePrint, m_run->voveNoPassword,
                                                                integer(u, col::U_CZYPOMINNADRUKIBOK),
                                                                str(u, col::U_LOGIN), str(u, col::U_HASLO))
                                              : QString();
    inv.saldo = hasUser ? money(u, col::U_SALDO) : Amount4{};
    inv.saldoZalegle = hasUser ? money(u, col::U_SALDOZALEGLE) : Amount4{};
    // Without a subscriber the own variant is 0, and FvPrintVariant decides from the run's
    // default.
    const int ownVariant = hasUser ? integer(u, col::U_RODZAJWYDRUKUFV) : 0;
    inv.variant = FvPrintVariant(ownVariant, m_run->defaultVariant);
    if (m_kind == 'K') {
        // A correction asks neither the default variant nor the subscriber's own hide flag.
        inv.hideBalance = m_run->hideBalance;
        // The correction's band height comes from the subscriber's own variant, the run's hide
        // flag, the gross total and the balance.
        inv.transferPx = FvkTransferBandPx(ownVariant, inv.hideBalance, inv.brutto, inv.saldo);
    } else {
        inv.hideBalance = m_run->hideBalance || (hasUser && integer(u, col::U_CZYPOMINACWYDRUKSALDA) == 1);
        // Only variant 1 asks for a transfer band; any other variant leaves 0, and BuildReport
        // then chooses a memo band or none.
        inv.transferPx = inv.variant == 1 ? FvTransferBandPx(inv.hideBalance, inv.doZaplaty, inv.saldo) : 0;
    }
    const QString account = hasUser ? str(u, col::U_NRRACHUNKU1) : QString();
    const bool sub = !account.trimmed().isEmpty();
    // A subscriber with his own account gets that account, and the sub-account bank name when one
    // is configured; with a blank account both fall back to the company's bank and account.
    inv.bankName = (!m_run->bankSub.trimmed().isEmpty() && sub) ? m_run->bankSub : m_run->bank;
    inv.account = sub ? account : m_run->konto;
}

namespace {
// All refused numbers go into one message, joined by ", ".
QString exemptRefusalText(const QStringList& numbers)
{
    return QStringLiteral(
               "Dokument %1 ma pozycję zwolnioną z VAT (stawka \"zw\"), a w konfiguracji programu nie "
               "wskazano podstawy zwolnienia: zaznacz \"Drukuj informację o zwolnieniu z VAT na podstawie "
               "art. 113 ust. 1 ustawy o VAT\" albo zmień stawkę pozycji.\r\nDokument nie został "
               "wydrukowany ani wysłany.")
        .arg(numbers.join(QStringLiteral(", ")));
}
} // namespace

QList<TFormDrukFv::TRefusal> TFormDrukFv::exemptWithoutBasis()
{
    QList<TRefusal> refused;
    // With the exemption basis configured, or for demands, nothing is refused.
    if (m_run->zwolnienie || m_kind == 'P') return refused;
    for (m_qfv->First(); !m_qfv->Eof(); m_qfv->Next())
        for (m_qpoz->First(); !m_qpoz->Eof(); m_qpoz->Next())
            if (m_qpoz->FieldByName(itemCol("STAWKAVAT_TXT"))
                    ->AsString()
                    .trimmed()
                    .compare(QLatin1String("zw"), Qt::CaseInsensitive) == 0) {
                // The first "zw" line (trimmed, any letter case) refuses its document and breaks
                // to the next one, so each document appears at most once.
                refused << TRefusal{m_qfv->FieldByName(col(doccol::INDEX))->AsInteger(),
                                    str(m_qfv.get(), col(doccol::NUMERTXT))};
                break;
            }
    // The master is rewound, so the caller's own walk and its field reads start at the first
    // document.
    m_qfv->First();
    return refused;
}

void TFormDrukFv::refuseExemptWithoutBasis()
{
    QStringList numbers;
    for (const TRefusal& r : exemptWithoutBasis())
        numbers << r.Text;
    if (numbers.isEmpty()) return;
    // Thrown from BuildReport before report.Begin, so nothing of the batch is printed.
    throw EDocumentPrintRefused(exemptRefusalText(numbers).toStdString());
}

QList<TFormDrukFv::TRefusal> TFormDrukFv::RefusedDocuments()
{
    // The queries are opened here too, so this can be asked before or instead of printing.
    openRun();
    QList<TRefusal> refused = exemptWithoutBasis();
    for (TRefusal& r : refused)
        r.Text = exemptRefusalText({r.Text});
    return refused;
}

void TFormDrukFv::openRun()
{
    m_qfv->Close();
    // The master is always reopened to fetch current rows; the details are opened only once and
    // then follow it.
    m_qfv->Open();
    // The details follow the master's row from here on.
    if (!m_qpoz->Active()) m_qpoz->Open();
    if (!m_quser->Active()) m_quser->Open();
    if (m_fixedRun) {
        // A copy of the shared snapshot, so the run never writes into settings another run may
        // hold.
        m_run = std::make_unique<Run>(*m_fixedRun);
    } else {
        // The current entity is taken from the first document before the settings are read; an
        // empty batch leaves it as it was.
        if (!m_qfv->IsEmpty()) SetCurrentPodmiot(m_qfv->FieldByName(col(doccol::PODMIOT))->AsInteger());
        m_run = std::make_unique<Run>();
        readRunSettings(*m_run);
    }
}

std::shared_ptr<TReportDocument> TFormDrukFv::BuildReport()
{
    openRun();
    refuseExemptWithoutBasis();

    TReport report;
    const TDocumentKind& kind = DocumentKind(m_kind);
    const QString letter = QString(QLatin1Char(m_kind));
    // The title depends on how many documents there are, and for a batch of one on its number.
    report.Title = DocumentReportTitle(m_qfv->RecordCount(), QString::fromLatin1(kind.PdfStem),
                                       m_qfv->IsEmpty() ? QString() : str(m_qfv.get(), col(doccol::NUMERTXT)),
                                       QString::fromLatin1(kind.BatchTitle));
    report.MarginsMm = QMarginsF(15, 10, 15, 10);
    m_page = 0;
    m_row = 0;

    Invoice inv;
    // m_page counts pages since the last reset in a document's head band, so page numbers restart
    // with each document.
    report.OnStartPage = [this](int) { ++m_page; };
    // Heights in layout pixels: the first page's header is 53 for a correction, 35 for a demand
    // and 50 otherwise; later pages use 100 to make room for repeated headings.
    const int firstHeaderPx = m_kind == 'K' ? 53 : m_kind == 'P' ? 35 : 50;
    report.PageHeader.beforePrint = [&] {
        report.PageHeader.height = LayoutPx(m_page == 1 ? firstHeaderPx : 100);
    };
    report.PageHeader.print = [&](TBandCanvas& c) {
        // A report with no document read and no rows prints no header at all.
        if (inv.index == 0 && m_qfv->IsEmpty()) return false;
        pageHeader(c, inv, m_page);
        return true;
    };
    report.Begin();

    for (m_qfv->First(); !m_qfv->Eof(); m_qfv->Next()) {
        // inv is reassigned for each document; every band lambda captures it by reference, so each
        // band prints the document being walked.
        inv = Invoice();
        readInvoice(inv);
        // The QR bitmaps are named PrivateFolder + kind letter + index, e.g. index 42 of kind 'F'
        // gives "F42.bmp" or "F42_certoff.bmp"; only the first one needed is checked.
        if (!inv.ksefNr.isEmpty() || !inv.linkCertOffline.isEmpty()) {
            // The bitmaps are made here when the caller has not made them yet.
            const QString base = PrivateFolder + letter + QString::number(inv.index);
            const bool have = !inv.ksefNr.isEmpty() ? QFile::exists(base + QStringLiteral(".bmp"))
                                                    : QFile::exists(base + QStringLiteral("_certoff.bmp"));
            if (!have) MakeFvQrCodes(inv.index, inv.ksefNr, inv.linkOffline, inv.linkCertOffline, letter);
        }

        TReportBand head;
        head.height = kInvoiceBandMm;
        // Each document starts on a fresh page, where its head band also resets the page and row
        // counters.
        head.forceNewPage = true;
        head.beforePrint = [this] {
            m_page = 0;
            m_row = 0;
        };
        head.print = [&](TBandCanvas& c) {
            invoiceBand(c, inv);
            return true;
        };
        report.PrintBand(head);

        for (m_qpoz->First(); !m_qpoz->Eof(); m_qpoz->Next()) {
            ++m_row;
            // The row number is copied into the lambda because m_row has moved on by the time a
            // later row's band prints.
            const int row = m_row;
            // A correction always shows its discount columns.
            const bool discount = m_kind == 'K' || !inv.rabat.isZero();
            report.PrintBand(m_kind == 'K' ? kCorrectionRowMm : kItemRowMm, true,
                             [&, row, discount](TBandCanvas& c) {
                                 // The band grows to the height itemRow returns, so a wrapping
                                 // service name is never cut off.
                                 c.extendTo(itemRow(c, row, discount));
                                 return true;
                             });
        }

        report.PrintBand(m_kind == 'K' ? kCorrectionTotalsBandMm : kTotalsBandMm, false, [&](TBandCanvas& c) {
            totalsBand(c, inv);
            return true;
        });

        // The child bands by print variant.
        // The child bands by print variant; a correction has the transfer form or nothing.
        if (inv.transferPx > 0) {
            const double h = LayoutPx(inv.transferPx);
            report.PrintBand(h, false, [&, h](TBandCanvas& c) {
                transferBand(c, inv, h);
                return true;
            });
        } else if (m_kind == 'K') {
        } else if (inv.variant == 3) {
            // The unpaid-documents text is fetched on the master's session before the band is
            // queued.
            const QString memo = UnpaidDocumentsMemoText(inv.user, m_qfv->Session());
            report.PrintBand(LayoutPx(57), true, [&](TBandCanvas& c) {
                memoBand(c, inv, 3, memo);
                return true;
            });
        } else if (inv.variant == 1 || inv.variant == 2) {
            report.PrintBand(LayoutPx(57), false, [&](TBandCanvas& c) {
                memoBand(c, inv, 2, QString());
                return true;
            });
        }
    }
    // Every captured local, inv included, is still alive here, as End runs inside this function.
    return report.End();
}

// ---------------------------------------------------------------- bands

void TFormDrukFv::columnHeadings(TBandCanvas& c, double y, bool withDiscount)
{
    const QFont& f = FontHeading();
    c.hline(0, c.width(), y, 0.3);
    // Two heading lines: the first 0.7 mm below the rule, the second one heading line lower; an
    // empty second text draws nothing.
    const double y1 = y + 0.7, y2 = y + 0.7 + kHeadingLineMm;
    auto two = [&](const TColumn& col, const QString& a, const QString& b) {
        c.text(col.rect(y1, kHeadingLineMm), a, f, col.align | Qt::AlignTop);
        if (!b.isEmpty()) c.text(col.rect(y2, kHeadingLineMm), b, f, col.align | Qt::AlignTop);
    };
    two(kColLp, QStringLiteral("Lp"), QString());
    two(kColNazwa, QStringLiteral("Nazwa towaru/usługi"), QString());
    two(kColJm, QStringLiteral("j.m."), QStringLiteral("Symbol"));
    two(kColIlosc, QStringLiteral("Ilość"), QString());
    // A demand is gross only.
    if (m_kind == 'P') {
        two(kColCena, QStringLiteral("Cena brutto"), QString());
    } else {
        two(kColCena, QStringLiteral("Cena netto"), QStringLiteral("Cena brutto"));
        two(kColVat, QStringLiteral("Staw.VAT"), QStringLiteral("Kw.VAT"));
    }
    if (withDiscount) two(kColRabat, QStringLiteral("Rabat%"), QStringLiteral("Kw.rabatu"));
    if (m_kind == 'P')
        two(kColWartosc, QStringLiteral("Wart.brutto"), QString());
    else
        two(kColWartosc, QStringLiteral("Wart.netto"), QStringLiteral("Wart.brutto"));
}

void TFormDrukFv::pageHeader(TBandCanvas& c, const Invoice& inv, int page)
{
    const double w = c.width();
    const QString title = QString::fromUtf8(DocumentKind(m_kind).PrintTitle);
    // label returns the drawn width, so the number starts right after the title.
    const double lw = c.label(0, 0, title, FontTitle());
    c.label(lw, 0, inv.numer, FontTitle());
    if (m_run->barcodes) {
        // A demand's number goes into its bar code without blanks.
        const QString numer = m_kind == 'P' ? QString(inv.numer).remove(QLatin1Char(' ')) : inv.numer;
        c.picture(QRectF(kBarcodeX, 0.4, kBarcodeW, kBarcodeH), QSize(kBarcodePxW, kBarcodePxH),
                  [numer](QPainter& p) { DrawCode93Barcode(p, 0, 0, numer, 23, false, true); });
    }
    // The page number is right-aligned in the last 25 mm of the band.
    c.text(QRectF(w - 25, 0, 25, 2.6), QStringLiteral("Strona ") + QString::number(page), FontPage(),
           Qt::AlignRight | Qt::AlignTop);
    if (m_kind == 'K')
        c.text(QRectF(0, 4.9, w, 3.6), inv.reference, Font(8, true), Qt::AlignLeft | Qt::AlignTop);
    else if (!inv.uwagi.isEmpty())
        c.text(QRectF(0, 4.9, w, 3.6), inv.uwagi, Font(8), Qt::AlignLeft | Qt::AlignTop);
    // Later pages repeat the column headings; the discount headings always print here.
    if (page > 1) columnHeadings(c, LayoutPx(100) - kHeadingsMm, true);
}

void TFormDrukFv::invoiceBand(TBandCanvas& c, const Invoice& inv)
{
    const double w = c.width();
    // Seller: the header lines 1..10, empty lines left out.
    c.label(0, 0, QStringLiteral("Sprzedawca"), FontSmallCaption());
    // Slots 6 and 7 of the seller header are replaced by this invoice's bank and account, so a
    // subscriber with his own account shows it there.
    const QString lines[10] = {
        m_run->seller.lines[0], m_run->seller.lines[1], m_run->seller.lines[2], m_run->seller.lines[3],
        m_run->seller.lines[4], m_run->seller.lines[5], inv.bankName,           inv.account,
        m_run->seller.lines[8], m_run->seller.lines[9]};
    double y = kSellerTop;
    for (int i = 0; i < 10; ++i) {
        // Empty lines leave no gap; the following lines move up by one pitch each.
        if (lines[i].trimmed().isEmpty()) continue;
        const QFont f = FitFont(lines[i], 9, i < 2, kSellerWidth);
        c.text(QRectF(0, y, kSellerWidth, kSellerPitch), lines[i], f, Qt::AlignLeft | Qt::AlignVCenter);
        y += kSellerPitch;
    }

    // Centre: duplicate note and logo; a demand has its logo at the right.
    if (Duplikat && m_kind == 'F')
        c.text(kDuplicateArea, QStringLiteral("DUPLIKAT z dnia ") + DuplikatDate,
               FitFont(QStringLiteral("DUPLIKAT z dnia ") + DuplikatDate, 9, true, kDuplicateArea.width()),
               Qt::AlignHCenter | Qt::AlignTop);
    c.image(m_kind == 'P' ? kPzLogoArea : kLogoArea, m_run->logo);

    // Right: dates, then the KSeF codes.
    QRectF dates(kDatesX, 0, w - kDatesX, 3.6);
    if (m_kind != 'P') {
        c.text(dates, QStringLiteral("Data sprzedaży:"), Font(8), Qt::AlignLeft | Qt::AlignTop);
        c.text(dates, inv.saleDate, Font(8, true), Qt::AlignRight | Qt::AlignTop);
        // Without a sale date (a demand) the issue date takes the top line.
        dates.translate(0, 3.7);
    }
    c.text(dates, QStringLiteral("Data wystawienia:"), Font(8), Qt::AlignLeft | Qt::AlignTop);
    c.text(dates, inv.issueDate, Font(8, true), Qt::AlignRight | Qt::AlignTop);
    if (m_kind != 'P') ksefCodes(c, inv);

    // Buyer.
    y = kBuyerTop;
    c.label(0, y, QStringLiteral("Nabywca"), Font(9, true));
    y += kBuyerPitch;
    c.label(0, y, QStringLiteral("Nr klienta: ") + inv.nrKlienta, Font(7));
    y += 3.1;
    // The buyer's name can wrap; the address lines below start after the height the memo returns.
    y += c.memo(0, y, kBuyerWidth, inv.buyer, FitFont(inv.buyer, 9, true, kBuyerWidth * 2 - 4), Qt::AlignLeft,
                true);
    for (const QString& t : {inv.ulicaNr, inv.kodMiejscowosc, inv.nipTxt}) {
        if (t.trimmed().isEmpty()) continue;
        c.text(QRectF(0, y, kBuyerWidth, kBuyerPitch), t, FitFont(t, 9, false, kBuyerWidth),
               Qt::AlignLeft | Qt::AlignVCenter);
        y += kBuyerPitch;
    }

    // Correspondence block.
    c.label(kCorrX, kCorrTop,
            m_kind == 'K' ? QStringLiteral("Adres do korespondencji")
                          : QStringLiteral("Adres do korespondencji/Odbiorca"),
            Font(7));
    QString corr = inv.correspondence;
    // CRLF becomes LF, so the word-wrapped text breaks lines once instead of twice.
    corr.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    c.text(QRectF(kCorrX, kCorrTop + 3.2, kCorrWidth, kCorrHeight), corr, Font(8),
           Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap);

    if (m_kind == 'K') {
        // The reason stands where the invoice has its portal line.
        const double ry = qMax(kReasonTop, y);
        const double rw = c.label(0, ry, QStringLiteral("Powód korekty: "), Font(9));
        c.text(QRectF(rw, ry, w - rw, 3.8), inv.reason, FitFont(inv.reason, 9, true, w - rw),
               Qt::AlignLeft | Qt::AlignTop);
    } else if (!inv.portalLine.isEmpty()) {
        c.text(QRectF(0, qMax(kPortalTop, y), w, 3.8), inv.portalLine, Font(9), Qt::AlignLeft | Qt::AlignTop);
    }

    // The discount headings follow the same rule as the item rows: always on a correction,
    // otherwise only when the invoice has a discount.
    columnHeadings(c, kHeadingsTop, m_kind == 'K' || !inv.rabat.isZero());
}

void TFormDrukFv::ksefCodes(TBandCanvas& c, const Invoice& inv)
{
    const double w = c.width();
    const QString base = PrivateFolder + QLatin1Char(m_kind) + QString::number(inv.index);
    QString label1, label2, file1, file2;
    // A KSeF number gives one code labelled with that number; without one, an offline certificate
    // link gives two codes labelled "CERTYFIKAT" and "OFFLINE"; without either nothing is drawn.
    if (!inv.ksefNr.isEmpty()) {
        label1 = inv.ksefNr;
        file1 = base + QStringLiteral(".bmp");
    } else if (!inv.linkCertOffline.isEmpty()) {
        label1 = QStringLiteral("CERTYFIKAT");
        label2 = QStringLiteral("OFFLINE");
        file1 = base + QStringLiteral("_certoff.bmp");
        file2 = base + QStringLiteral("_off.bmp");
    }
    auto qr = [&](const QString& file, const QString& label, double top, double labelTop) {
        const QRectF r(w - kQrSize, top, kQrSize, kQrSize);
        // A missing bitmap file skips the image, but its label is still printed.
        if (!file.isEmpty() && QFile::exists(file)) c.image(r, QImage(file), true, false);
        if (!label.isEmpty()) {
            // The label is at least as wide as the code, or the text width plus 1 mm, and stays
            // centred against the right edge.
            const double lw = qMax(kQrSize, TextWidthMm(FontQrLabel(), label) + 1);
            c.text(QRectF(w - lw, labelTop, lw, 2), label, FontQrLabel(), Qt::AlignHCenter | Qt::AlignTop);
        }
    };
    qr(file1, label1, kQr1Top, kQr1LabelTop);
    qr(file2, label2, kQr2Top, kQr2LabelTop);
}

double TFormDrukFv::itemRow(TBandCanvas& c, int row, bool discount)
{
    c.hline(0, c.width(), 0, 0.1);
    if (m_kind != 'K') {
        // The invoice numbers its rows with a dot, the demand without.
        const QString label = QString::number(row) + (m_kind == 'F' ? QStringLiteral(".") : QString());
        // A row is never shorter than kItemRowMm; a longer service name adds its height plus 0.8
        // mm.
        return std::max(kItemRowMm, itemValues(c, 0.6, label, QString(), discount) + 0.8);
    }
    // A correction: the line as it was and as it is after, each under its caption.
    const QFont& cap = Font(8, true);
    const QString label = QString::number(row);
    c.label(kColNazwa.left, 0.5, QStringLiteral("Przed korektą"), cap);
    c.hline(kColNazwa.left, c.width(), 4.2, 0.1);
    // Each block is at least two item lines high (4.6 + 2 × kItemLineMm), so the two-line cells of
    // the before block never reach the "Po korekcie" caption.
    double y = std::max(itemValues(c, 4.6, label, QString(), discount), 4.6 + 2 * kItemLineMm) + 0.6;
    c.hline(kColNazwa.left, c.width(), y, 0.1);
    c.label(kColNazwa.left, y + 0.5, QStringLiteral("Po korekcie"), cap);
    c.hline(kColNazwa.left, c.width(), y + 4.2, 0.1);
    // The "_PO" suffix reads the after-correction columns of the same line.
    y = std::max(itemValues(c, y + 4.6, label, QStringLiteral("_PO"), discount), y + 4.6 + 2 * kItemLineMm);
    return std::max(kCorrectionRowMm, y + 0.8);
}

double TFormDrukFv::itemValues(TBandCanvas& c, double y1, const QString& rowLabel, const QString& suffix,
                               bool discount)
{
    const TQuery* q = m_qpoz.get();
    const QFont& f = FontItem();
    const double y2 = y1 + kItemLineMm;
    // field("ILOSC") gives the line prefix + "ILOSC" + suffix, so one routine prints both the
    // before and the after values.
    auto field = [&](const char* name) { return itemCol(name) + suffix; };
    auto cell = [&](const TColumn& col, double y, const QString& t) {
        c.text(col.rect(y, kItemLineMm), t, f, col.align | Qt::AlignTop);
    };
    cell(kColLp, y1, rowLabel);
    // The service name is the only cell that wraps; its height decides where the row ends.
    const double nameH = c.memo(kColNazwa.left, y1, kColNazwa.width(), str(q, field("NAZWAUSLUGI")), f);
    const QString jm = str(q, field("JEDNMIARY")), symbol = str(q, field("SYMBOL"));
    c.text(kColJm.rect(y1, kItemLineMm), jm, FitFont(jm, 8, false, kColJm.width()),
           Qt::AlignLeft | Qt::AlignTop);
    c.text(kColJm.rect(y2, kItemLineMm), symbol, FitFont(symbol, 8, false, kColJm.width()),
           Qt::AlignLeft | Qt::AlignTop);
    cell(kColIlosc, y1, FormatQuantity(money(q, field("ILOSC"))));
    if (m_kind == 'P') {
        cell(kColCena, y1, FormatMoney(money(q, field("CENABRUTTO"))));
    } else {
        cell(kColCena, y1, FormatMoney(money(q, field("CENANETTO"))));
        cell(kColCena, y2, FormatMoney(money(q, field("CENABRUTTO"))));
        cell(kColVat, y1, str(q, field("STAWKAVAT_TXT")));
        cell(kColVat, y2, FormatMoney(money(q, field("KWOTAVAT"))));
    }
    // Without a discount on the invoice its two columns stay empty.
    if (discount) {
        // Both cells read the line's own columns; the flag only decides whether they are shown.
        cell(kColRabat, y1, FormatPercent(money(q, field("RABAT"))));
        cell(kColRabat, y2, FormatMoney(money(q, field("RABATKWOTA"))));
    }
    if (m_kind == 'P') {
        cell(kColWartosc, y1, FormatMoney(money(q, field("WARTOSCBRUTTO"))));
    } else {
        cell(kColWartosc, y1, FormatMoney(money(q, field("WARTOSCNETTO"))));
        cell(kColWartosc, y2, FormatMoney(money(q, field("WARTOSCBRUTTO"))));
    }
    // Returns the bottom of the values: y1 plus the name's height, since every other cell fits in
    // one or two fixed lines.
    return y1 + nameH;
}
