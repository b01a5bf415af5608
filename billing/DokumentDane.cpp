#include "billing/DokumentDane.h"

#include "billing/Numeracja.h"
#include "billing/Przeliczenia.h"
#include "billing/Salda.h"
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
        q.FieldByName(prefix + QStringLiteral("OPERATORID"))->SetAsInteger(OperatorId);
        q.FieldByName(prefix + QStringLiteral("DATAMODYFIKACJI"))
            ->SetAsDateTime(QDateTime::currentDateTime());
    };
    m_lines->RequestLive = true;
    m_lines->SetSQL(linesSql);
    m_lines->BeforePost = [linePrefix, zeroWhenEmpty](TQuery& q) {
        for (const QString& name : zeroWhenEmpty)
            if (q.FieldByName(name)->AsString().isEmpty()) q.FieldByName(name)->SetAsInteger(0);
        q.FieldByName(linePrefix + QStringLiteral("OPERATORID"))->SetAsInteger(OperatorId);
        q.FieldByName(linePrefix + QStringLiteral("DATAMODYFIKACJI"))
            ->SetAsDateTime(QDateTime::currentDateTime());
    };
}

TDokumentDane::~TDokumentDane() = default;

TField* TDokumentDane::head(const char* name) const
{
    return m_header->FieldByName(col(name));
}

void TDokumentDane::Hide()
{
    if (m_header->Active() && !m_header->IsEmpty()) {
        if (m_header->State() != dsBrowse) m_header->Cancel();
        RecalcUserSaldoAndCache(head("INDEXUSER")->AsInteger());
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
    return m_header->Active() && !m_header->IsEmpty() ? head("INDEX")->AsInteger() : 0;
}

bool TDokumentDane::NumberTextTaken() const
{
    return NumberTextInUse(m_kind, head("NUMERTXT")->AsString(), CurrentIndex());
}

QString TDokumentDane::HeadText(const char* name) const
{
    return head(name)->AsString();
}

Amount4 TDokumentDane::HeadMoney(const char* name) const
{
    return head(name)->AsCurrency();
}

QString TDokumentDane::BuyerNameText() const
{
    return (HeadText("NAZWISKO") + QLatin1Char(' ') + HeadText("IMIE")).trimmed();
}

QDate TDokumentDane::IssueDate() const
{
    return head("DATAWYSTAWIENIA")->AsDate();
}

QDate TDokumentDane::DueDate() const
{
    return head("DATAPLATNOSCI")->AsDate();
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
    return head("SUMABRUTTO")->AsCurrency();
}

Amount4 TDokumentDane::Paid() const
{
    return head("KWOTAWPLACONA")->AsCurrency();
}

Amount4 TDokumentDane::LeftToPay() const
{
    return head("KWOTADOZAPLATY")->AsCurrency();
}

QString TDokumentDane::BuyerStreetText() const
{
    QString t = head("ADR_ULICA")->AsString() + QLatin1Char(' ') + head("ADR_NRDOMU")->AsString();
    const QString flat = head("ADR_NRLOKALU")->AsString();
    if (!flat.isEmpty()) t += QLatin1Char('/') + flat;
    return t;
}

QString TDokumentDane::BuyerAddressText() const
{
    return BuyerStreetText() + QStringLiteral("  ") + head("ADR_KOD")->AsString() + QLatin1Char(' ') +
           head("ADR_MIEJSCOWOSC")->AsString();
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

void TDokumentDane::refreshHeader()
{
    RefreshQuery(m_header.get(), col("INDEX"));
}

void TDokumentDane::setPaidInEdit(Amount4 paid)
{
    const Amount4 gross = Gross();
    const Amount4 settled = head("KWOTAROZLICZONA")->AsCurrency();
    paid = ClampPaidAmount(m_kind, paid, gross, settled);
    head("KWOTAWPLACONA")->SetAsCurrency(paid);
    head("KWOTADOZAPLATY")->SetAsCurrency(gross - paid);
    head("KWOTADOROZLICZENIA")->SetAsCurrency(gross - paid - settled);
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
        .arg(QLatin1String(k.LinesTable), QLatin1String(k.LinesKey), k.Col("INDEX"),
             k.LineCol("NAZWAUSLUGI"));
}

} // namespace

TDokumentZPozycjami::TDokumentZPozycjami(const TDocumentKind& kind)
    : TDokumentDane(QLatin1String(kind.Prefix), kind.Letter, QLatin1String(kind.LinesPrefix),
                    linesSelect(kind), {kind.LineCol("RABAT"), kind.LineCol("ILOSC")}),
      m_docKind(kind)
{
}

TField* TDokumentZPozycjami::line(const char* name) const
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
                         .arg(QLatin1String(m_docKind.Table), col("INDEXUSER")));
    m_header->BindArgs({userIndex});
    m_header->Open();
    openUser(userIndex);
}

void TDokumentZPozycjami::SelectDocument(int index)
{
    m_lines->Close();
    m_header->Close();
    m_header->SetSQL(QStringLiteral("select * from %1 \r\n where %2=:p1 \r\n")
                         .arg(QLatin1String(m_docKind.Table), col("INDEX")));
    m_header->BindArgs({index});
    m_header->Open();
    openUser(m_header->IsEmpty() ? 0 : head("INDEXUSER")->AsInteger());
}

void TDokumentZPozycjami::InsertHeader()
{
    m_header->Insert();
    head("INDEXUSER")->SetAsInteger(m_user->FieldByName(QStringLiteral("U_INDEX"))->AsInteger());
    head("PODMIOT")->SetAsInteger(m_user->FieldByName(QStringLiteral("U_PODMIOT"))->AsInteger());
}

void TDokumentZPozycjami::rebuildNumberText()
{
    head("NUMERTXT")
        ->SetAsString(DocumentNumberText(m_docKind.Letter, head("NUMER")->AsString(),
                                         head("PODMIOT")->AsInteger(), IssueDate()));
}

void TDokumentZPozycjami::SetNumberText(const QString& digits)
{
    editHeader([&](TQuery&) {
        head("NUMER")->SetAsInteger(digits.toInt());
        // The text takes the field as typed (an empty field leaves the number out).
        head("NUMERTXT")
            ->SetAsString(
                DocumentNumberText(m_docKind.Letter, digits, head("PODMIOT")->AsInteger(), IssueDate()));
    });
}

void TDokumentZPozycjami::NumberFieldLeft()
{
    if (head("NUMER")->AsInteger() > 0) return;
    editHeader([&](TQuery&) {
        head("NUMER")->SetAsInteger(1);
        rebuildNumberText();
    });
}

void TDokumentZPozycjami::SetIssueDate(const QDate& date)
{
    const QDate old = IssueDate();
    if (!date.isValid() || date == old) return;
    std::unique_ptr<TNumberReservation> reservation;
    editHeader([&](TQuery&) {
        head("DATAWYSTAWIENIA")->SetAsDate(date);
        if (date.month() != old.month() || date.year() != old.year()) {
            reservation =
                std::make_unique<TNumberReservation>(m_docKind.NumberingLetter, date, renumberPodmiot());
            head("NUMER")->SetAsInteger(reservation->Number());
        }
        dueDateChanged(DueDate());
        rebuildNumberText();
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
        head("FORMAPLATNOSCI")->SetAsString(name);
        QDate due = DueDate();
        if (forms->Locate(QStringLiteral("FP_NAZWA"), name) &&
            !forms->FieldByName(QStringLiteral("FP_ILOSCDNI"))->IsNull())
            due = IssueDate().addDays(forms->FieldByName(QStringLiteral("FP_ILOSCDNI"))->AsInteger());
        dueDateChanged(due);
    });
}

void TDokumentZPozycjami::dueDateChanged(const QDate& due)
{
    const bool cash = IsCashPaymentForm(head("FORMAPLATNOSCI")->AsString());
    head("DATAPLATNOSCI")->SetAsDate(due);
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
    line("ILOSC")->SetAsInteger(1);
    line("JEDNMIARY")->SetAsString(QStringLiteral("szt."));
    line("RABAT")->SetAsInteger(0);
}

void TDokumentZPozycjami::PostLine()
{
    TQuery& l = *m_lines;
    if (l.State() == dsBrowse) return;
    l.Post();
    const QString key = m_docKind.LineCol("INDEX");
    const int lineIndex = l.FieldByName(key)->AsInteger();
    recalcLine(lineIndex);
    Recalc();
    // The cash rule takes the sum that includes this line.
    if (IssueDate() == DueDate() && IsCashPaymentForm(head("FORMAPLATNOSCI")->AsString()))
        editHeader([&](TQuery&) { setPaidInEdit(Gross()); });
    RefreshQuery(m_lines.get(), key);
    l.Locate(key, lineIndex);
}

void TDokumentZPozycjami::DeleteLine(bool remove)
{
    if (m_lines->IsEmpty()) return;
    const QString key = m_docKind.LineCol("INDEX");
    if (remove)
        GlobalSession()->ExecQuery(
            QStringLiteral("delete from %1 where %2=:p1").arg(QLatin1String(m_docKind.LinesTable), key),
            {m_lines->FieldByName(key)->AsInteger()});
    RefreshQuery(m_lines.get(), key);
    Recalc();
}
