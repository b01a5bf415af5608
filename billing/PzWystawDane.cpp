#include "billing/PzWystawDane.h"

#include "billing/FvWystawDane.h"
#include "billing/Numeracja.h"
#include "billing/Przeliczenia.h"
#include "billing/Salda.h"
#include "core/Columns.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/DocumentKinds.h"
#include "core/Query.h"
#include "core/Session.h"

#include <QDateTime>

namespace {

TField* pzField(const TQuery& q, const TDbColumn& name)
{
    return q.FieldByName(name);
}

} // namespace

TPzWystawDane::TPzWystawDane() : TDokumentZPozycjami(DocumentKind('P')), m_forms(std::make_unique<TQuery>())
{
    m_forms->SetSQL(QStringLiteral("select * from FormyPlatnosci order by FP_NAZWA"));
}

TPzWystawDane::~TPzWystawDane() = default;

void TPzWystawDane::EditHeader()
{
    if (!m_header->IsEmpty()) m_header->Edit();
}

TQuery* TPzWystawDane::paymentForms()
{
    if (m_forms->Active())
        RefreshQuery(m_forms.get(), col::FP_INDEX);
    else
        m_forms->Open();
    return m_forms.get();
}

void TPzWystawDane::Show()
{
    PzIndex = 0;
    IsNew = false;
    OkPressed = false;
    m_paidTyped = false;
    TQuery& h = *m_header;
    TQuery& u = *m_user;
    if (h.State() == dsInsert) {
        IsNew = true;
        const QDate today = QDate::currentDate();
        pzField(h, col::PZ_DATAWYSTAWIENIA)->SetAsDate(today);
        pzField(h, col::PZ_WYSTAWIL)->SetAsString(CurrentOperatorName());
        m_reservation =
            std::make_unique<TNumberReservation>('P', today, pzField(u, col::U_PODMIOT)->AsInteger());
        pzField(h, col::PZ_NUMER)->SetAsInteger(m_reservation->Number());
        // The subscriber's own form is kept as it is, listed or not.
        const bool ownTerm = pzField(u, col::U_CZYINDYWTERMINPLATNOSCI)->AsInteger() == 1;
        pzField(h, col::PZ_FORMAPLATNOSCI)
            ->SetAsString(
                ownTerm ? pzField(u, col::U_INDYWTERMINPLATNOSCIFORMA)->AsString()
                        : ReadIniString(0, QStringLiteral("FormaPlatnosci"), QStringLiteral("gotówka")));
        const TField* ownDays = pzField(u, col::U_INDYWTERMINPLATNOSCI);
        const int days = ownTerm && !ownDays->AsString().isEmpty()
                             ? ownDays->AsInteger()
                             : ReadIniInteger(0, QStringLiteral("TerminPlatnosci"), 0);
        pzField(h, col::PZ_DATAPLATNOSCI)->SetAsDate(today.addDays(days));
        rebuildNumberText();
        h.Post();
        m_reservation.reset();
        PzIndex = pzField(h, col::PZ_INDEX)->AsInteger();
        h.Edit();
    } else if (h.State() == dsBrowse && !h.IsEmpty()) {
        h.Edit();
    }
    // A stored number stays as stored: the numbering or its mask may have
    // changed since it was printed.
    if (IsNew || pzField(h, col::PZ_NUMERTXT)->AsString().isEmpty()) rebuildNumberText();
    m_openedNumberText = IsNew ? QString() : pzField(h, col::PZ_NUMERTXT)->AsString();
    pzField(h, col::PZ_MIEJSCOWOSC)
        ->SetAsString(ReadIniString(0, QStringLiteral("MiejscowoscFV"), QString()));
    CopyBuyerColumns(u, h, QStringLiteral("PZ_"), false);
    h.Post();
    openLines();
}

void TPzWystawDane::Recalc()
{
    if (m_header->State() != dsBrowse) m_header->Post();
    PrzeliczPolaPz(CurrentIndex(), IsNew && !m_paidTyped);
    RefreshQuery(m_header.get(), col::PZ_INDEX);
}

int TPzWystawDane::renumberPodmiot() const
{
    return pzField(*m_header, col::PZ_PODMIOT)->AsInteger();
}

void TPzWystawDane::recalcLine(int lineIndex)
{
    PrzeliczPZP(lineIndex);
}

void TPzWystawDane::AddFromTemplate()
{
    const int index = CurrentIndex();
    TDedicatedSession* s = GlobalSession();
    // The server takes "is null" as true for the empty date of a NOT NULL
    // column; an item ending on the empty date has ended for a demand.
    s->ExecQuery(
        QStringLiteral(
            "insert into PzPozycje (PZP_INDEXPZ, PZP_NAZWAUSLUGI, PZP_ILOSC, PZP_JEDNMIARY, PZP_SYMBOL, "
            "PZP_RABAT, PZP_CENABRUTTO)  select :p1, UFV_NAZWAUSLUGI, UFV_ILOSC, UFV_JEDNMIARY, "
            "UFV_SYMBOL, UFV_RABAT, UFV_CENABRUTTO from UserFvPozycje  where UFV_INDEXUSER=:p2 and "
            "UFV_CZYAKTYWNA<>0 and (UFV_DATASTART<=CURDATE() or UFV_DATASTART is null) and "
            "(UFV_DATAEND>=CURDATE() or UFV_DATAEND is null) and not (UFV_DATAEND<=>:p3)"),
        {index, pzField(*m_header, col::PZ_INDEXUSER)->AsInteger(), QStringLiteral("0000-00-00")});
    s->ExecQuery(
        QStringLiteral("update PzPozycje set PZP_WARTOSCBRUTTO=PZP_CENABRUTTO * PZP_ILOSC * (1 - "
                       "PZP_RABAT/100), PZP_RABATKWOTA=PZP_CENABRUTTO * PZP_ILOSC * (PZP_RABAT/100) where "
                       "PZP_INDEXPZ = :p1"),
        {index});
    Recalc();
    RefreshQuery(m_lines.get(), col::PZP_INDEX);
}

bool TPzWystawDane::Save()
{
    OkPressed = true;
    if (m_lines->State() != dsBrowse) PostLine();
    editHeader([&](TQuery& h) { pzField(h, col::PZ_WYSTAWIL)->SetAsString(CurrentOperatorName()); });
    Recalc();
    // An old demand keeps the number it was opened with, even one shared
    // with an older demand; a new or renumbered one must be unique.
    const QString numberText = pzField(*m_header, col::PZ_NUMERTXT)->AsString();
    if ((IsNew || numberText != m_openedNumberText) && NumberTextTaken()) {
        if (!AskOperator || !AskOperator(QStringLiteral(
                                "Obecnie w numeracji poleceń zapłaty są zdublowane numery dokumentów. "
                                "Czy zmienić numer polecenia zapłaty na najbliższy wolny?"))) {
            OkPressed = false;
            return false;
        }
        TNumberReservation next('P', IssueDate(), pzField(*m_header, col::PZ_PODMIOT)->AsInteger());
        editHeader([&](TQuery& h) {
            pzField(h, col::PZ_NUMER)->SetAsInteger(next.Number());
            rebuildNumberText();
        });
    }
    if (pzField(*m_header, col::PZ_SUMABRUTTO)->AsCurrency().isZero() && TellOperator)
        TellOperator(
            QStringLiteral("Zatwierdzasz dokument z zerową wartoscią. Proszę pamiętać o jego późniejszej "
                           "edycji."));
    return true;
}
