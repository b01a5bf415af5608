/*
 * Keeps the invoice editor's header, lines and buyer in step with the database. Show prepares the
 * header row and copies the buyer's current data into it on every opening. A new header gets VAT
 * group labels, issue date, issuer, a reserved number, payment form and due date, is posted, and
 * is reopened for editing. Each operator change goes through editHeader, and Recalc recomputes
 * sums and re-reads the header. Save stamps the issuer and recalculates, offers gap and duplicate
 * renumbering for a new invoice, and refuses a negative gross sum. BuyerCopyColumns and
 * CopyBuyerColumns take a prefix, so other document kinds can use the same buyer map.
 */
#include "billing/FvWystawDane.h"

#include "billing/DokumentSzkic.h"
#include "billing/Numeracja.h"
#include "billing/Przeliczenia.h"
#include "billing/Salda.h"
#include "core/Columns.h"
#include "core/DataModule.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/DocumentKinds.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/VatRates.h"

#include <QDateTime>

namespace {

// Indexed by VAT group: Show writes VatRateTexts().value(g) into column g, so this order pairs
// each label column with one rate text.
const TDbColumn kGroupLabelColumns[VatGroupCount] = {col::FV_OPISVAT_A, col::FV_OPISVAT_B,
                                                     col::FV_OPISVAT_C, col::FV_OPISVAT_D,
                                                     col::FV_OPISVAT_G, col::FV_OPISVAT_NP};

TField* fvField(TQuery& q, const TDbColumn& name)
{
    return q.FieldByName(name);
}

} // namespace

QString CurrentOperatorName()
{
    // concat_ws puts the " " passed as p1 between first and last name and skips a null part.
    return GlobalSession()->GetQueryValueAsString(
        QStringLiteral("select concat_ws(:p1, OP_IMIE, OP_NAZWISKO) from Operator where OP_INDEX=:p2"),
        {QStringLiteral(" "), OperatorId});
}

QList<QPair<QString, QString>> BuyerCopyColumns(bool withTaxAndCorrespondence)
{
    // Turns a typed column constant into its plain name. The caller adds the prefix to this name,
    // not the lambda.
    const auto pair = [](auto to, const QString& from) {
        return QPair<QString, QString>(to.View().toString(), from);
    };
    // The street comes from the view column vU_ADR_UlicaPelny, named by string, and not from a U_
    // column.
    QList<QPair<QString, QString>> out{
        pair(doccol::ADR_ULICA, QStringLiteral("vU_ADR_UlicaPelny")),
        pair(doccol::ADR_MIEJSCOWOSC, col::U_ADR_POCZTA),
        pair(doccol::ADR_KOD, col::U_ADR_KOD),
        pair(doccol::ADR_NRDOMU, col::U_ADR_NRDOMU),
        pair(doccol::ADR_NRLOKALU, col::U_ADR_NRLOKALU),
        pair(doccol::IMIE, col::U_IMIE),
        pair(doccol::NAZWISKO, col::U_NAZWISKO),
    };
    // Both KOR_MIEJSCOWOSC and KOR_POCZTA read U_KOR_POCZTA.
    if (withTaxAndCorrespondence)
        out << pair(invcol::NIP, col::U_NIP) << pair(invcol::NIP2, col::U_NIP2)
            << pair(invcol::KOR_ULICA, QStringLiteral("vU_KOR_UlicaPelny"))
            << pair(invcol::KOR_MIEJSCOWOSC, col::U_KOR_POCZTA) << pair(invcol::KOR_KOD, col::U_KOR_KOD)
            << pair(invcol::KOR_NRDOMU, col::U_KOR_NRDOMU) << pair(invcol::KOR_NRLOKALU, col::U_KOR_NRLOKALU)
            << pair(invcol::KOR_NAZWA, col::U_KOR_NAZWA)
            << pair(invcol::CZYADRESDOKORESP, col::U_CZYADRESDOKORESP)
            << pair(invcol::KOR_POCZTA, col::U_KOR_POCZTA) << pair(invcol::KOR_JST, col::U_KOR_JST)
            << pair(invcol::KOR_ROLA, col::U_KOR_ROLA) << pair(invcol::KOR_IDWEW, col::U_KOR_IDWEW);
    return out;
}

void CopyBuyerColumns(const TQuery& user, TQuery& header, const QString& prefix,
                      bool withTaxAndCorrespondence)
{
    // Every pair is copied as text, so the header row must already be in edit or insert state.
    for (const auto& [to, from] : BuyerCopyColumns(withTaxAndCorrespondence))
        header.FieldByName(prefix + to)->SetAsString(user.FieldByName(from)->AsString());
}

TFvWystawDane::TFvWystawDane() : TDokumentZPozycjami(DocumentKind('F')) {}

TFvWystawDane::~TFvWystawDane() = default;

// ---- openers

void TFvWystawDane::EditHeader()
{
    m_header->Edit();
}

// ---- showing

TQuery* TFvWystawDane::paymentForms()
{
    // Prefers the data module's query; without one, a private query is built once and reused on
    // later calls.
    TQuery* q = Data ? Data->QFormyPlatnosci.get() : nullptr;
    if (!q) {
        if (!m_ownForms) {
            m_ownForms = std::make_unique<TQuery>();
            m_ownForms->SetSQL(QStringLiteral("select * from FormyPlatnosci order by FP_NAZWA"));
        }
        q = m_ownForms.get();
    }
    // An open query is refreshed around FP_INDEX, so it picks up forms added since it was opened.
    if (q->Active())
        RefreshQuery(q, col::FP_INDEX);
    else
        q->Open();
    return q;
}

int TFvWystawDane::renumberPodmiot() const
{
    // Read from the subscriber row, not the header, so numbering follows the buyer's company.
    return fvField(*m_user, col::U_PODMIOT)->AsInteger();
}

void TFvWystawDane::Show()
{
    TQuery* forms = paymentForms();
    // State is reset on every Show; FvIndex stays 0 unless a new row is inserted below.
    FvIndex = 0;
    IsNew = false;
    OkPressed = false;
    m_paidTyped = false;
    // Rates of today's date, used both for the group labels here and for new lines.
    SetVatRateTexts(QDate::currentDate());
    TQuery& h = *m_header;
    TQuery& u = *m_user;
    // Insert state means the opener has just inserted an empty header, so this is a new invoice.
    if (h.State() == dsInsert) {
        IsNew = true;
        const QDate today = QDate::currentDate();
        for (int g = 0; g < VatGroupCount; ++g)
            fvField(h, kGroupLabelColumns[g])->SetAsString(VatRateTexts().value(g));
        fvField(h, col::FV_OPISVAT)->SetAsString(VatTotalLabel());
        fvField(h, col::FV_GTU_EE)->SetAsInteger(0);
        fvField(h, col::FV_DATAWYSTAWIENIA)->SetAsDate(today);
        fvField(h, col::FV_WYSTAWIL)->SetAsString(CurrentOperatorName());
        // The number stays reserved until the row that carries it is written.
        m_reservation = std::make_unique<TNumberReservation>('F', today, renumberPodmiot());
        fvField(h, col::FV_NUMER)->SetAsInteger(m_reservation->Number());

        // Only a flag of exactly 1 selects the subscriber's own form; otherwise the ini default
        // applies, "gotówka" when unset.
        const bool ownTerm = fvField(u, col::U_CZYINDYWTERMINPLATNOSCI)->AsInteger() == 1;
        const QString form =
            ownTerm ? fvField(u, col::U_INDYWTERMINPLATNOSCIFORMA)->AsString()
                    : ReadIniString(0, QStringLiteral("FormaPlatnosci"), QStringLiteral("gotówka"));
        forms->Locate(col::FP_NAZWA, form);
        // The stored form is the name read back from the forms query; with no forms nothing is
        // written.
        if (!forms->IsEmpty())
            fvField(h, col::FV_FORMAPLATNOSCI)->SetAsString(fvField(*forms, col::FP_NAZWA)->AsString());
        const TField* ownDays = fvField(u, col::U_INDYWTERMINPLATNOSCI);
        // An empty individual term falls back to the ini value even when the flag is set; for
        // example, a TerminPlatnosci of 14 puts the due date two weeks after today.
        const int days = ownTerm && !ownDays->AsString().isEmpty()
                             ? ownDays->AsInteger()
                             : ReadIniInteger(0, QStringLiteral("TerminPlatnosci"), 0);
        fvField(h, col::FV_DATAPLATNOSCI)->SetAsDate(today.addDays(days));
        rebuildNumberText();
        h.Post();
        m_reservation.reset();
        // FV_INDEX is read only after Post has written the row.
        FvIndex = fvField(h, col::FV_INDEX)->AsInteger();
        // A draft's key is no row of the list yet.
        if (Data && Data->QFv && Data->QFv->Active() && !DocumentDraftOpen()) {
            RefreshQuery(Data->QFv.get(), col::FV_INDEX);
            Data->QFv->Locate(col::FV_INDEX, FvIndex);
        }
        // Reopened so the rest of Show and later operator changes write into the same row.
        h.Edit();
    } else if (h.State() == dsBrowse && !h.IsEmpty()) {
        h.Edit();
    }

    // Every opening: the buyer's current data. A stored number stays as
    // stored: the numbering or its mask may have changed since it was printed.
    if (IsNew || fvField(h, col::FV_NUMERTXT)->AsString().isEmpty()) rebuildNumberText();
    // Overwritten on every opening; empty when the ini has no value.
    fvField(h, col::FV_MIEJSCOWOSC)
        ->SetAsString(ReadIniString(0, QStringLiteral("MiejscowoscFV"), QString()));
    CopyBuyerColumns(u, h, QStringLiteral("FV_"), true);
    // Posted before the lines open, so the lines refer to a written header.
    h.Post();
    openLines();
}

// ---- changes of the header

void TFvWystawDane::SetNotes(const QString& notes)
{
    // Notes longer than 255 characters are cut, not refused.
    editHeader([&](TQuery& h) { fvField(h, col::FV_UWAGI)->SetAsString(notes.left(255)); });
}

void TFvWystawDane::SetProcedureFlag(const QString& column, bool on)
{
    static const QStringList flags{col::FV_GTU_EE, col::FV_GTU_SW, col::FV_GTU_TP, col::FV_GTU_MPP,
                                   col::FV_GTU_FP};
    // Any other column name is ignored without a message.
    if (!flags.contains(column)) return;
    editHeader([&](TQuery& h) { h.FieldByName(column)->SetAsInteger(on ? 1 : 0); });
}

void TFvWystawDane::Recalc()
{
    const int index = CurrentIndex();
    // A paid amount the operator typed is his, not the new-invoice rule's.
    PrzeliczPolaFv(index, IsNew && !m_paidTyped);
    refreshHeader();
    // Sums that fell below a paid amount set earlier take it down with them.
    if (ClampPaidAmount('F', Paid(), Gross()) != Paid()) editHeader([&](TQuery&) { setPaidInEdit(Paid()); });
}

// ---- lines

void TFvWystawDane::AppendLine()
{
    TDokumentZPozycjami::AppendLine();
    TQuery& l = *m_lines;
    fvField(l, col::FVP_STAWKAVAT_TXT)->SetAsString(VatRateTexts().value(0));
    fvField(l, col::FVP_GTU)->SetAsInteger(0);
}

void TFvWystawDane::recalcLine(int lineIndex)
{
    PrzeliczFVP(lineIndex);
}

void TFvWystawDane::AddFromTemplate()
{
    const int index = CurrentIndex();
    const QString items = QStringLiteral(
        "from UserFvPozycje where UFV_INDEXUSER=:p2 and UFV_CZYAKTYWNA<>0 and (UFV_DATASTART<="
        "CURDATE() or UFV_DATASTART is null or UFV_DATASTART=:p3) and (UFV_DATAEND>=CURDATE() or "
        "UFV_DATAEND is null or UFV_DATAEND=:p4)");
    // p1 is the invoice's index, written into each copied line. p3 and p4 let a zero date in the
    // template count as an open bound.
    const TArgs args{index, fvField(*m_header, col::FV_INDEXUSER)->AsInteger(), QStringLiteral("0000-00-00"),
                     QStringLiteral("0000-00-00")};
    // An item of a rate the program has not is named and nothing is taken:
    // its line would count in the invoice's value and in no VAT group.
    auto check = GlobalSession()->OpenQuery(
        QStringLiteral("select :p1, UFV_NAZWAUSLUGI, UFV_STAWKAVAT_TXT ") + items, args);
    // A non-empty list of item names stops the copy before anything is inserted.
    const QString unknown =
        ItemsOfUnknownRate(*check, col::UFV_NAZWAUSLUGI.Text(), col::UFV_STAWKAVAT_TXT.Text());
    if (!unknown.isEmpty()) {
        tell(QStringLiteral("Nie dodano pozycji z szablonu. Pozycje szablonu abonenta mają stawkę VAT, "
                            "której program nie zna: %1. Popraw stawkę w szablonie.")
                 .arg(unknown),
             true);
        return;
    }
    // The insert reuses the checked where clause and arguments, so it copies exactly the items
    // that passed the check.
    GlobalSession()->ExecQuery(
        QStringLiteral(
            "insert into FvPozycje (FVP_INDEXFAKTURA, FVP_NAZWAUSLUGI, FVP_ILOSC, FVP_JEDNMIARY, FVP_SYMBOL, "
            "FVP_STAWKAVAT_TXT, FVP_RABAT, FVP_CENABRUTTO)  select :p1, UFV_NAZWAUSLUGI, UFV_ILOSC, "
            "UFV_JEDNMIARY, UFV_SYMBOL, UFV_STAWKAVAT_TXT, UFV_RABAT, UFV_CENABRUTTO ") +
            items,
        args);
    // Line values first, then document sums, then the lines are re-read so the grid shows the new
    // rows.
    PrzeliczFVPDokumentu(index);
    Recalc();
    RefreshQuery(m_lines.get(), col::FVP_INDEX);
}

// ---- saving

bool TFvWystawDane::ask(const QString& question) const
{
    // With no callback set, every question is answered no.
    return AskOperator && AskOperator(question);
}

void TFvWystawDane::tell(const QString& text, bool error) const
{
    if (TellOperator) TellOperator(text, error);
}

bool TFvWystawDane::Save()
{
    OkPressed = true;
    // A line still in edit is posted first, so Recalc counts it.
    if (m_lines->State() != dsBrowse) PostLine();
    editHeader([&](TQuery& h) { fvField(h, col::FV_WYSTAWIL)->SetAsString(CurrentOperatorName()); });
    Recalc();

    if (IsNew) {
        // The checks look at the invoice's own company, whichever company is current.
        const int podmiot = fvField(*m_header, col::FV_PODMIOT)->AsInteger();
        const int own = fvField(*m_header, col::FV_NUMER)->AsInteger();
        // A draft is no row of the table yet: the hole at its own number is itself.
        const int gap = FindTodayNumberGap('F', podmiot);
        // A gap of 0 means none. A gap at the invoice's own number or the one after is not
        // offered; for example, with own 7, gaps 7 and 8 are skipped and 5 is offered, only for an
        // invoice dated today.
        if (gap != 0 && gap != own && gap != own + 1 && IssueDate() == QDate::currentDate() &&
            ask(QStringLiteral("Obecnie w numeracji dzisiejszych faktur jest luka. Czy zmienić "
                               "numer faktury na %1 aby ją wypełnić?")
                    .arg(gap)))
            editHeader([&](TQuery& h) {
                fvField(h, col::FV_NUMER)->SetAsInteger(gap);
                rebuildNumberText();
            });
        // Counts duplicates of the number text as it stands, after any gap change above.
        if (DuplicateNumberCount('F', fvField(*m_header, col::FV_NUMERTXT)->AsString(), podmiot) > 0 &&
            ask(QStringLiteral("Obecnie w numeracji faktur są zdublowane numery dokumentów. Czy "
                               "zmienić numer faktury na najbliższy wolny?"))) {
            // The reservation lasts only until the end of this block, after editHeader has written
            // its number.
            TNumberReservation next('F', IssueDate(), renumberPodmiot());
            editHeader([&](TQuery& h) {
                fvField(h, col::FV_NUMER)->SetAsInteger(next.Number());
                rebuildNumberText();
            });
        }
    }

    const Amount4 gross = Gross();
    // A zero sum only warns; Save still returns true.
    if (gross.isZero())
        tell(QStringLiteral("Zatwierdzasz dokument z zerową wartoscią. Proszę pamiętać o jego "
                            "późniejszej edycji."),
             false);
    if (OkPressed && gross < Amount4{}) {
        // An error is shown, OkPressed is cleared, and Save returns false, so the window stays
        // open.
        tell(QStringLiteral("Suma wartości pozycji faktury nie może być mniejsza od zera"), true);
        OkPressed = false;
        return false;
    }
    return true;
}
