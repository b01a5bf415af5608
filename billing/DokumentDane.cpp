#include "billing/DokumentDane.h"

#include "billing/DokumentSzkic.h"
#include "billing/Numeracja.h"
#include "billing/Przeliczenia.h"
#include "billing/Salda.h"
#include "core/Columns.h"
#include "core/DedicatedSession.h"
#include "core/DocumentKinds.h"
#include "core/Query.h"
#include "core/Session.h"

#include <QDateTime>

TDokumentDane::TDokumentDane(const QString& prefix, char kind, const QString& linePrefix,
                             const QString& linesSql, const QStringList& zeroWhenEmpty)
    : m_header(std::make_unique<TQuery>()), m_lines(std::make_unique<TQuery>()),
      m_user(std::make_unique<TQuery>()), m_prefix(prefix), m_kind(kind)
{
    m_header->RequestLive = true;
    m_header->BeforePost = [prefix](TQuery& q) {
        q.FieldByName(doccol::OPERATORID.With(prefix))->SetAsInteger(OperatorId);
        q.FieldByName(doccol::DATAMODYFIKACJI.With(prefix))->SetAsDateTime(QDateTime::currentDateTime());
    };
    m_lines->RequestLive = true;
    m_lines->SetSQL(linesSql);
    m_lines->BeforePost = [linePrefix, zeroWhenEmpty](TQuery& q) {
        for (const QString& name : zeroWhenEmpty)
            if (q.FieldByName(name)->AsString().isEmpty()) q.FieldByName(name)->SetAsInteger(0);
        q.FieldByName(doclinecol::OPERATORID.With(linePrefix))->SetAsInteger(OperatorId);
        q.FieldByName(doclinecol::DATAMODYFIKACJI.With(linePrefix))
            ->SetAsDateTime(QDateTime::currentDateTime());
    };
}

TDokumentDane::~TDokumentDane() = default;

TField* TDokumentDane::head(TDocColumn name) const
{
    return m_header->FieldByName(col(name));
}

TField* TDokumentDane::head(TInvoiceColumn name) const
{
    return m_header->FieldByName(col(name));
}

void TDokumentDane::Hide()
{
    if (m_header->Active() && !m_header->IsEmpty()) {
        if (m_header->State() != dsBrowse) m_header->Cancel();
        // A draft changed no shared row: its opener recomputes at "Zapisz",
        // and the copy would hide the buyer's other documents from the sums.
        if (!DocumentDraftOpen()) RecalcUserSaldoAndCache(head(doccol::INDEXUSER)->AsInteger());
    }
    m_reservation.reset();
    m_lines->Close();
    m_header->Close();
    m_user->Close();
}

TField* TDokumentDane::Field(const QString& name) const
{
    return m_header->FieldByName(name);
}

int TDokumentDane::CurrentIndex() const
{
    return m_header->Active() && !m_header->IsEmpty() ? head(doccol::INDEX)->AsInteger() : 0;
}

bool TDokumentDane::NumberTextTaken() const
{
    return NumberTextInUse(m_kind, head(doccol::NUMERTXT)->AsString(), CurrentIndex());
}

QString TDokumentDane::HeadText(TDocColumn name) const
{
    return head(name)->AsString();
}

QString TDokumentDane::HeadText(TInvoiceColumn name) const
{
    return head(name)->AsString();
}

Amount4 TDokumentDane::HeadMoney(TDocColumn name) const
{
    return head(name)->AsCurrency();
}

QString TDokumentDane::BuyerNameText() const
{
    return (HeadText(doccol::NAZWISKO) + QLatin1Char(' ') + HeadText(doccol::IMIE)).trimmed();
}

QDate TDokumentDane::IssueDate() const
{
    return head(doccol::DATAWYSTAWIENIA)->AsDate();
}

QDate TDokumentDane::DueDate() const
{
    return head(doccol::DATAPLATNOSCI)->AsDate();
}

int TDokumentDane::TermDays() const
{
    const QDate issue = IssueDate();
    const QDate due = DueDate();
    return issue.isValid() && due.isValid() ? int(issue.daysTo(due)) : 0;
}

QString TDokumentDane::TermText() const
{
    return QString::number(TermDays()) + QStringLiteral(" dni");
}

Amount4 TDokumentDane::Gross() const
{
    return head(doccol::SUMABRUTTO)->AsCurrency();
}

Amount4 TDokumentDane::Paid() const
{
    return head(doccol::KWOTAWPLACONA)->AsCurrency();
}

Amount4 TDokumentDane::LeftToPay() const
{
    return head(doccol::KWOTADOZAPLATY)->AsCurrency();
}

QString TDokumentDane::BuyerStreetText() const
{
    QString t = head(doccol::ADR_ULICA)->AsString() + QLatin1Char(' ') + head(doccol::ADR_NRDOMU)->AsString();
    const QString flat = head(doccol::ADR_NRLOKALU)->AsString();
    if (!flat.isEmpty()) t += QLatin1Char('/') + flat;
    return t;
}

QString TDokumentDane::BuyerAddressText() const
{
    return BuyerStreetText() + QStringLiteral("  ") + head(doccol::ADR_KOD)->AsString() + QLatin1Char(' ') +
           head(doccol::ADR_MIEJSCOWOSC)->AsString();
}

void TDokumentDane::EditLine()
{
    if (!m_lines->IsEmpty()) m_lines->Edit();
}

void TDokumentDane::CancelLine()
{
    if (m_lines->State() != dsBrowse) m_lines->Cancel();
}

void TDokumentDane::editHeader(const std::function<void(TQuery&)>& change)
{
    TQuery& h = *m_header;
    if (h.IsEmpty()) return;
    if (h.State() == dsBrowse) h.Edit();
    try {
        change(h);
        h.Post();
    } catch (...) {
        if (h.State() != dsBrowse) h.Cancel();
        throw;
    }
}

void TDokumentDane::rememberStoredNumber()
{
    m_stored = {};
    if (m_header->IsEmpty()) return;
    m_stored.number = head(doccol::NUMER)->AsInteger();
    m_stored.text = head(doccol::NUMERTXT)->AsString();
    m_stored.date = IssueDate();
}

bool TDokumentDane::restoreStoredNumber(const QDate& date)
{
    // A new correction's placeholder is no number; a number another document
    // took while this one was in another period is not taken back.
    if (IsNew || m_stored.number <= 0 || m_stored.text.isEmpty() || m_stored.text == QLatin1String("kkk") ||
        !SameNumberingPeriod(m_stored.date, date) || NumberTextInUse(m_kind, m_stored.text, CurrentIndex()))
        return false;
    head(doccol::NUMER)->SetAsInteger(m_stored.number);
    head(doccol::NUMERTXT)->SetAsString(m_stored.text);
    return true;
}

void TDokumentDane::refreshHeader()
{
    RefreshQuery(m_header.get(), col(doccol::INDEX));
}

void TDokumentDane::setPaidInEdit(Amount4 paid)
{
    const Amount4 gross = Gross();
    const Amount4 settled = head(doccol::KWOTAROZLICZONA)->AsCurrency();
    paid = ClampPaidAmount(m_kind, paid, gross);
    head(doccol::KWOTAWPLACONA)->SetAsCurrency(paid);
    head(doccol::KWOTADOZAPLATY)->SetAsCurrency(gross - paid);
    head(doccol::KWOTADOROZLICZENIA)->SetAsCurrency(gross - paid - settled);
}

void TDokumentDane::openLines()
{
    m_lines->Close();
    m_lines->BindArgs({CurrentIndex()});
    m_lines->Open();
}

// ---- the invoice and the payment demand

namespace {

QString linesSelect(const TDocumentKind& k)
{
    return QStringLiteral("select * from %1 where %2=:%3 order by %4")
        .arg(QLatin1String(k.LinesTable), QLatin1String(k.LinesKey), k.Col(doccol::INDEX),
             k.LineCol(doclinecol::NAZWAUSLUGI));
}

} // namespace

TDokumentZPozycjami::TDokumentZPozycjami(const TDocumentKind& kind)
    : TDokumentDane(QLatin1String(kind.Prefix), kind.Letter, QLatin1String(kind.LinesPrefix),
                    linesSelect(kind), {kind.LineCol(doclinecol::RABAT), kind.LineCol(doclinecol::ILOSC)}),
      m_docKind(kind)
{
}

TField* TDokumentZPozycjami::line(TDocLineColumn name) const
{
    return m_lines->FieldByName(m_docKind.LineCol(name));
}

void TDokumentZPozycjami::openUser(int userIndex)
{
    m_user->Close();
    m_user->SetSQL(QStringLiteral("select * from vUserdb \r\n where U_INDEX=:p1 \r\n"));
    m_user->BindArgs({userIndex});
    m_user->Open();
}

void TDokumentZPozycjami::SelectUser(int userIndex)
{
    m_lines->Close();
    m_header->Close();
    m_header->SetSQL(QStringLiteral("select * from %1 \r\n where %2=:p1 \r\n")
                         .arg(QLatin1String(m_docKind.Table), col(doccol::INDEXUSER)));
    m_header->BindArgs({userIndex});
    m_header->Open();
    openUser(userIndex);
}

void TDokumentZPozycjami::SelectDocument(int index)
{
    m_lines->Close();
    m_header->Close();
    m_header->SetSQL(QStringLiteral("select * from %1 \r\n where %2=:p1 \r\n")
                         .arg(QLatin1String(m_docKind.Table), col(doccol::INDEX)));
    m_header->BindArgs({index});
    m_header->Open();
    rememberStoredNumber();
    openUser(m_header->IsEmpty() ? 0 : head(doccol::INDEXUSER)->AsInteger());
}

void TDokumentZPozycjami::InsertHeader()
{
    m_header->Insert();
    head(doccol::INDEXUSER)->SetAsInteger(m_user->FieldByName(col::U_INDEX)->AsInteger());
    head(doccol::PODMIOT)->SetAsInteger(m_user->FieldByName(col::U_PODMIOT)->AsInteger());
}

void TDokumentZPozycjami::rebuildNumberText()
{
    head(doccol::NUMERTXT)
        ->SetAsString(DocumentNumberText(m_docKind.Letter, head(doccol::NUMER)->AsString(),
                                         head(doccol::PODMIOT)->AsInteger(), IssueDate()));
}

void TDokumentDane::SetNumberText(const QString& digits)
{
    editHeader([&](TQuery&) {
        head(doccol::NUMER)->SetAsInteger(digits.toInt());
        // The text takes the field as typed (an empty field leaves the number out).
        head(doccol::NUMERTXT)
            ->SetAsString(
                DocumentNumberText(m_kind, digits, head(doccol::PODMIOT)->AsInteger(), IssueDate()));
    });
}

void TDokumentDane::NumberFieldLeft()
{
    if (head(doccol::NUMER)->AsInteger() > 0) return;
    editHeader([&](TQuery&) {
        head(doccol::NUMER)->SetAsInteger(1);
        head(doccol::NUMERTXT)
            ->SetAsString(DocumentNumberText(m_kind, head(doccol::NUMER)->AsString(),
                                             head(doccol::PODMIOT)->AsInteger(), IssueDate()));
    });
}

void TDokumentZPozycjami::SetIssueDate(const QDate& date)
{
    const QDate old = IssueDate();
    if (!date.isValid() || date == old) return;
    std::unique_ptr<TNumberReservation> reservation;
    editHeader([&](TQuery&) {
        head(doccol::DATAWYSTAWIENIA)->SetAsDate(date);
        // Back in its stored period a document takes its stored number again:
        // a new one would leave its own as a gap in the register.
        if (!SameNumberingPeriod(date, old) && !restoreStoredNumber(date)) {
            reservation =
                std::make_unique<TNumberReservation>(m_docKind.NumberingLetter, date, renumberPodmiot());
            head(doccol::NUMER)->SetAsInteger(reservation->Number());
            rebuildNumberText();
        }
        // Within its period the number stays as stored, whatever the
        // numbering or its mask became since it was printed.
        dueDateChanged(DueDate());
    });
}

void TDokumentZPozycjami::SetTermDays(int days)
{
    editHeader([&](TQuery&) { dueDateChanged(IssueDate().addDays(days)); });
}

void TDokumentZPozycjami::SetDueDate(const QDate& date)
{
    if (!date.isValid()) return;
    editHeader([&](TQuery&) { dueDateChanged(date); });
}

void TDokumentZPozycjami::SetPaymentForm(const QString& name)
{
    TQuery* forms = paymentForms();
    editHeader([&](TQuery&) {
        head(doccol::FORMAPLATNOSCI)->SetAsString(name);
        QDate due = DueDate();
        if (forms->Locate(col::FP_NAZWA, name) && !forms->FieldByName(col::FP_ILOSCDNI)->IsNull())
            due = IssueDate().addDays(forms->FieldByName(col::FP_ILOSCDNI)->AsInteger());
        dueDateChanged(due);
    });
}

void TDokumentZPozycjami::dueDateChanged(const QDate& due)
{
    const bool cash = IsCashPaymentForm(head(doccol::FORMAPLATNOSCI)->AsString());
    head(doccol::DATAPLATNOSCI)->SetAsDate(due);
    setPaidInEdit(IssueDate() == due && cash ? Gross() : Amount4{});
    m_paidTyped = false;
}

void TDokumentZPozycjami::SetPaidAmount(Amount4 paid)
{
    editHeader([&](TQuery&) { setPaidInEdit(paid); });
    m_paidTyped = true;
}

void TDokumentZPozycjami::AppendLine()
{
    m_lines->Append();
    m_lines->FieldByName(QLatin1String(m_docKind.LinesKey))->SetAsInteger(CurrentIndex());
    line(doclinecol::ILOSC)->SetAsInteger(1);
    line(doclinecol::JEDNMIARY)->SetAsString(QStringLiteral("szt."));
    line(doclinecol::RABAT)->SetAsInteger(0);
}

void TDokumentZPozycjami::PostLine()
{
    TQuery& l = *m_lines;
    if (l.State() == dsBrowse) return;
    l.Post();
    const QString key = m_docKind.LineCol(doclinecol::INDEX);
    const int lineIndex = l.FieldByName(key)->AsInteger();
    recalcLine(lineIndex);
    Recalc();
    // The cash rule takes the sum that includes this line.
    if (IssueDate() == DueDate() && IsCashPaymentForm(head(doccol::FORMAPLATNOSCI)->AsString()))
        editHeader([&](TQuery&) { setPaidInEdit(Gross()); });
    RefreshQuery(m_lines.get(), key);
    l.Locate(key, lineIndex);
}

void TDokumentZPozycjami::DeleteLine(bool remove)
{
    if (m_lines->IsEmpty()) return;
    const QString key = m_docKind.LineCol(doclinecol::INDEX);
    if (remove)
        GlobalSession()->ExecQuery(
            QStringLiteral("delete from %1 where %2=:p1").arg(QLatin1String(m_docKind.LinesTable), key),
            {m_lines->FieldByName(key)->AsInteger()});
    RefreshQuery(m_lines.get(), key);
    Recalc();
}
