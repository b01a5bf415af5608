#include "billing/FvKorektaDane.h"

#include "billing/FvWystawDane.h"
#include "billing/Numeracja.h"
#include "billing/Przeliczenia.h"
#include "billing/Salda.h"
#include "core/Columns.h"
#include "core/DbError.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/DocumentKinds.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/VatRates.h"

#include <QDateTime>

namespace {

TField* fvkField(const TQuery& q, const TDbColumn& name)
{
    return q.FieldByName(name);
}

const QString kBuyerDataReason = QStringLiteral("Korekta danych nabywcy");

} // namespace

const QStringList& CorrectionReasonTexts()
{
    static const QStringList reasons{kBuyerDataReason,
                                     QStringLiteral("Niewykonanie usługi"),
                                     QStringLiteral("Omyłkowo naliczone należności"),
                                     QStringLiteral("Pomyłka w nazwie towaru"),
                                     QStringLiteral("Pomyłka w wartości sprzedaży"),
                                     QStringLiteral("Zmiana rabatu"),
                                     QStringLiteral("Zwrot towaru")};
    return reasons;
}

QStringList CorrectionRateTexts()
{
    return VatRateTexts();
}

QString CheckCorrectionLineInput(const TLineInput& after)
{
    // Zero quantity and zero price pass: that is how a line is corrected away.
    if (after.name.trimmed().isEmpty()) return QStringLiteral("Proszę uzupełnić pole z nazwą pozycji");
    TLineNumbers n;
    const QString unread = ReadLineNumbers(after, n);
    if (!unread.isEmpty()) return unread;
    if (n.quantity < Amount4{}) return QStringLiteral("Ilość nie może mieć wartości ujemnej");
    if (n.price < Amount4{}) return QStringLiteral("Cena nie może mieć wartości ujemnej");
    if (n.discount < Amount4{} || n.discount >= Amount4::fromInt(100))
        return QStringLiteral("Nieprawidłowa wartość rabatu");
    return QString();
}

namespace {

// Buyer columns a correction takes from what it corrects; an invoice names
// them FV_x where a correction has FVK_x.
const TInvoiceColumn kBuyerColumns[] = {
    invcol::INDEXUSER, invcol::IMIE,       invcol::NAZWISKO,     invcol::ADR_ULICA, invcol::ADR_MIEJSCOWOSC,
    invcol::ADR_KOD,   invcol::ADR_NRDOMU, invcol::ADR_NRLOKALU, invcol::NIP,       invcol::NIP2,
    invcol::PODMIOT};
const TInvoiceColumn kCorrespondenceColumns[] = {
    invcol::KOR_NAZWA, invcol::CZYADRESDOKORESP, invcol::KOR_POCZTA, invcol::KOR_NRLOKALU,
    invcol::KOR_ULICA, invcol::KOR_MIEJSCOWOSC,  invcol::KOR_KOD,    invcol::KOR_NRDOMU};
// Line columns: FVP_x of an invoice line, FVKP_x_PO after a correction.
const TInvoiceLineColumn kLineColumns[] = {
    invlinecol::NAZWAUSLUGI,  invlinecol::ILOSC,      invlinecol::JEDNMIARY,    invlinecol::SYMBOL,
    invlinecol::CENANETTO,    invlinecol::CENABRUTTO, invlinecol::WARTOSCNETTO, invlinecol::WARTOSCBRUTTO,
    invlinecol::KWOTAVAT,     invlinecol::STAWKAVAT,  invlinecol::RABAT,        invlinecol::RABATKWOTA,
    invlinecol::STAWKAVAT_TXT};
// What a correction to zero sets to 0 after; the rest stays as before.
bool zeroedAfter(TInvoiceLineColumn column)
{
    for (const TInvoiceLineColumn zeroed :
         {invlinecol::ILOSC, invlinecol::WARTOSCNETTO, invlinecol::WARTOSCBRUTTO, invlinecol::KWOTAVAT,
          invlinecol::RABATKWOTA})
        if (zeroed.View() == column.View()) return true;
    return false;
}

// What a new correction starts from: the invoice, or, once it was corrected,
// the invoice as its latest correction left it (lines, rates, buyer), so a
// further correction never takes back again what an earlier one did.
struct TCorrectionSource
{
    int latest = 0; // FVK_INDEX of the latest correction; 0: the invoice itself

    QString head(TInvoiceColumn column) const { return DocumentKind(latest ? 'K' : 'F').Col(column); }
    QString line(TInvoiceLineColumn column) const
    {
        // The correction's line after it: FVKP_x_PO, no column of the family.
        return latest ? DocumentKind('K').LineCol(column) + QStringLiteral("_PO")
                      : DocumentKind('F').LineCol(column);
    }
    QString headTable() const { return latest ? QStringLiteral("Fvk") : QStringLiteral("Fv"); }
    QString headKey() const { return latest ? col::FVK_INDEX : col::FV_INDEX; }
    int key(int fvIndex) const { return latest ? latest : fvIndex; }
};

} // namespace

int CreateCorrectionFromFv(int fvIndex, bool zeroAfter)
{
    TDedicatedSession* s = GlobalSession();
    try {
        // A savepoint: a failed step leaves nothing half-written in the caller's transaction.
        TTransactionGuard guard(s);
        const QDate today = QDate::currentDate();
        const int podmiot = PodmiotOfFv(fvIndex);
        TCorrectionSource src;
        src.latest =
            s->OpenQuery(
                 QStringLiteral("select coalesce(max(FVK_INDEX),0) from Fvk where FVK_INDEXKORYGOWANEJ=:p1"),
                 {fvIndex})
                ->Fields(0)
                ->AsInteger();
        TNumberReservation number('K', today, podmiot);
        SetVatRateTexts(today);
        QStringList target, from;
        for (const TInvoiceColumn c : kBuyerColumns) {
            target << DocumentKind('K').Col(c);
            from << src.head(c);
        }
        // The corrected document is always the invoice, also in a chain.
        from << (src.latest
                     ? QStringLiteral("FVK_INDEXKORYGOWANEJ, FVK_NUMERTXTKORYGOWANEJ, FVK_DATAKORYGOWANEJ")
                     : QStringLiteral("FV_INDEX, FV_NUMERTXT, FV_DATAWYSTAWIENIA"));
        TArgs args;
        for (int g = 0; g < VatGroupCount; ++g)
            args.push_back(VatRateTexts().value(g));
        args.insert(args.end(),
                    {VatTotalLabel(), ReadIniString(0, QStringLiteral("MiejscowoscFV"), QString()),
                     CurrentOperatorName(), OperatorId, src.key(fvIndex)});
        const TExecResult inserted = s->ExecQuery(
            QStringLiteral(
                "insert into Fvk (%1, FVK_INDEXKORYGOWANEJ, FVK_NUMERTXTKORYGOWANEJ, "
                "FVK_DATAKORYGOWANEJ, FVK_OPISVAT_A, FVK_OPISVAT_B, FVK_OPISVAT_C, FVK_OPISVAT_D, "
                "FVK_OPISVAT_G, FVK_OPISVAT_NP, FVK_OPISVAT, FVK_DATAWYSTAWIENIA, FVK_MIEJSCOWOSC, "
                "FVK_WYSTAWIL, FVK_OPERATORID, FVK_KWOTAWPLACONA, FVK_KWOTAROZLICZONA, FVK_NUMERTXT) "
                "select %2, :p1, :p2, :p3, :p4, :p5, :p6, :p7, CURDATE(), :p8, :p9, :p10, 0, 0, 'kkk' "
                "from %3 where %4=:p11")
                .arg(target.join(QStringLiteral(", ")), from.join(QStringLiteral(", ")), src.headTable(),
                     src.headKey()),
            args);
        const int k = int(inserted.InsertId);
        if (inserted.RowsAffected != 1 || k <= 0) return 0;
        // The subscriber's term read first, not joined into the update: a
        // joined row stays share-locked to the commit, and the editor keeps the
        // transaction open while the operator types.
        int days = ReadIniInteger(0, QStringLiteral("TerminPlatnosci"), 0);
        QString form = ReadIniString(0, QStringLiteral("FormaPlatnosci"), QStringLiteral("gotówka"));
        auto term =
            s->OpenQuery(QStringLiteral("select U_CZYINDYWTERMINPLATNOSCI, U_INDYWTERMINPLATNOSCI, "
                                        "U_INDYWTERMINPLATNOSCIFORMA from Userdb where U_INDEX=(select "
                                        "FVK_INDEXUSER from Fvk where FVK_INDEX=:p1)"),
                         {k});
        if (!term->IsEmpty() && term->Fields(0)->AsInteger() == 1) {
            days = term->Fields(1)->AsInteger();
            form = term->Fields(2)->AsString();
        }
        s->ExecQuery(
            QStringLiteral("update Fvk set FVK_DATAPLATNOSCI=date_add(FVK_DATAWYSTAWIENIA, interval :p1 "
                           "day), FVK_FORMAPLATNOSCI=:p2, FVK_NUMER=:p3, FVK_POWODKOREKTY=:p4 where "
                           "FVK_INDEX=:p5"),
            {days, form, number.Number(),
             zeroAfter ? QStringLiteral("Omyłkowo naliczone należności")
                       : QStringLiteral("Pomyłka w wartości sprzedaży"),
             k});
        // Read, then written: a joined source row would stay share-locked to the commit.
        QStringList sources, targets;
        for (const TInvoiceColumn c : kCorrespondenceColumns) {
            sources << src.head(c);
            targets << DocumentKind('K').Col(c) + QStringLiteral("=:p%1").arg(targets.size() + 1);
        }
        auto correspondence =
            s->OpenQuery(QStringLiteral("select %1 from %2 where %3=:p1")
                             .arg(sources.join(QStringLiteral(", ")), src.headTable(), src.headKey()),
                         {src.key(fvIndex)});
        if (!correspondence->IsEmpty()) {
            TArgs values;
            for (int i = 0; i < sources.size(); ++i)
                values.push_back(correspondence->Fields(i)->AsString());
            values.push_back(k);
            s->ExecQuery(QStringLiteral("update Fvk set %1, FVK_DATAMODYFIKACJI=Now() where FVK_INDEX=:pk")
                             .arg(targets.join(QStringLiteral(", "))),
                         values);
        }
        // The number text stays the placeholder until the editor shows the correction.
        QStringList before, after, values, afterValues;
        for (const TInvoiceLineColumn c : kLineColumns) {
            const QString name = DocumentKind('K').LineCol(c);
            before << name;
            after << name + QStringLiteral("_PO");
            values << src.line(c);
            afterValues << (zeroAfter && zeroedAfter(c) ? QStringLiteral("0") : src.line(c));
        }
        const QString lines = src.latest
                                  ? QStringLiteral("FVKP_INDEXPOZYCJIKORYGOWANEJ from FvkPozycje where "
                                                   "FVKP_INDEXFAKTURA=:p3 order by FVKP_INDEX")
                                  : QStringLiteral("FVP_INDEX from FvPozycje where FVP_INDEXFAKTURA=:p3 "
                                                   "order by FVP_INDEX");
        s->ExecQuery(
            QStringLiteral("insert into FvkPozycje (FVKP_INDEXFAKTURA, %1, %2, FVKP_OPERATORID, "
                           "FVKP_DATAMODYFIKACJI, FVKP_INDEXPOZYCJIKORYGOWANEJ) select :p1, %3, %4, :p2, "
                           "Now(), %5")
                .arg(before.join(QStringLiteral(", ")), after.join(QStringLiteral(", ")),
                     values.join(QStringLiteral(", ")), afterValues.join(QStringLiteral(", ")), lines),
            {k, OperatorId, src.key(fvIndex)});
        guard.commit();
        return k;
    } catch (const EDatabaseError&) {
        return 0;
    }
}

// ---- the correction being edited

TFvKorektaDane::TFvKorektaDane()
    : TDokumentDane(
          QStringLiteral("FVK_"), 'K', QStringLiteral("FVKP_"),
          QStringLiteral("select * from FvkPozycje where FVKP_INDEXFAKTURA=:FVK_INDEX order by FVKP_INDEX"),
          {col::FVKP_RABAT, col::FVKP_ILOSC, col::FVKP_RABAT_PO, col::FVKP_ILOSC_PO}),
      m_forms(std::make_unique<TQuery>())
{
    m_forms->SetSQL(QStringLiteral("select * from FormyPlatnosci order by FP_NAZWA"));
}

TFvKorektaDane::~TFvKorektaDane() = default;

void TFvKorektaDane::SelectCorrection(int fvkIndex, int userIndex)
{
    m_lines->Close();
    m_header->Close();
    m_header->SetSQL(QStringLiteral("select * from Fvk \r\n where FVK_INDEX=:p1 \r\n"));
    m_header->BindArgs({fvkIndex});
    m_header->Open();
    rememberStoredNumber();
    m_user->Close();
    m_user->SetSQL(QStringLiteral("select * from vUserdb \r\n where U_INDEX=:p1 \r\n"));
    m_user->BindArgs({userIndex});
    m_user->Open();
}

void TFvKorektaDane::EditHeader()
{
    if (!m_header->IsEmpty()) m_header->Edit();
}

void TFvKorektaDane::Show()
{
    OkPressed = false;
    if (m_forms->Active())
        RefreshQuery(m_forms.get(), col::FP_INDEX);
    else
        m_forms->Open();
    SetVatRateTexts(QDate::currentDate());
    editHeader([&](TQuery& h) {
        // A stored number stays as stored: the numbering or its mask may
        // have changed since it was printed. A new one has the placeholder
        // the correction's insert writes.
        const QString stored = fvkField(h, col::FVK_NUMERTXT)->AsString();
        if (IsNew || stored.isEmpty() || stored == QLatin1String("kkk")) rebuildNumberText();
        fvkField(h, col::FVK_WYSTAWIL)->SetAsString(CurrentOperatorName());
    });
    openLines();
    Recalc();
}

// ---- header changes

void TFvKorektaDane::rebuildNumberText()
{
    TQuery& h = *m_header;
    fvkField(h, col::FVK_NUMERTXT)
        ->SetAsString(DocumentNumberText('K', fvkField(h, col::FVK_NUMER)->AsInteger(),
                                         fvkField(h, col::FVK_PODMIOT)->AsInteger(),
                                         fvkField(h, col::FVK_DATAWYSTAWIENIA)->AsDate()));
}

void TFvKorektaDane::SetIssueDate(const QDate& date)
{
    const QDate old = IssueDate();
    if (!date.isValid() || date == old) return;
    // The number belongs to its period: a correction moved into another one
    // takes that period's next number, or two corrections dated back into
    // one month would carry the same number text.
    const bool otherPeriod = !SameNumberingPeriod(date, old);
    std::unique_ptr<TNumberReservation> reservation;
    editHeader([&](TQuery& h) {
        fvkField(h, col::FVK_DATAWYSTAWIENIA)->SetAsDate(date);
        // Back in its stored period it takes its stored number again.
        if (otherPeriod && !restoreStoredNumber(date)) {
            reservation =
                std::make_unique<TNumberReservation>('K', date, fvkField(h, col::FVK_PODMIOT)->AsInteger());
            fvkField(h, col::FVK_NUMER)->SetAsInteger(reservation->Number());
            rebuildNumberText();
        }
    });
}

void TFvKorektaDane::SetTermDays(int days)
{
    SetDueDate(IssueDate().addDays(days));
}

void TFvKorektaDane::SetDueDate(const QDate& date)
{
    if (!date.isValid()) return;
    editHeader([&](TQuery& h) { fvkField(h, col::FVK_DATAPLATNOSCI)->SetAsDate(date); });
}

void TFvKorektaDane::SetPaymentForm(const QString& name)
{
    if (m_forms->Active())
        RefreshQuery(m_forms.get(), col::FP_INDEX);
    else
        m_forms->Open();
    editHeader([&](TQuery& h) {
        fvkField(h, col::FVK_FORMAPLATNOSCI)->SetAsString(name);
        QDate due = DueDate();
        if (m_forms->Locate(col::FP_NAZWA, name) && !fvkField(*m_forms, col::FP_ILOSCDNI)->IsNull())
            due = IssueDate().addDays(fvkField(*m_forms, col::FP_ILOSCDNI)->AsInteger());
        fvkField(h, col::FVK_DATAPLATNOSCI)->SetAsDate(due);
        setPaidInEdit(IssueDate() != due ? Amount4{} : fvkField(h, col::FVK_SUMABRUTTO)->AsCurrency());
    });
}

void TFvKorektaDane::SetPaidAmount(Amount4 paid)
{
    editHeader([&](TQuery&) { setPaidInEdit(paid); });
}

void TFvKorektaDane::SetReason(const QString& reason)
{
    editHeader([&](TQuery& h) { fvkField(h, col::FVK_POWODKOREKTY)->SetAsString(reason); });
}

void TFvKorektaDane::SetBuyerDataOnly(bool on)
{
    editHeader([&](TQuery& h) {
        fvkField(h, col::FVK_CZYKORDANYCHNABYWCY)->SetAsInteger(on ? 1 : 0);
        if (on) fvkField(h, col::FVK_POWODKOREKTY)->SetAsString(kBuyerDataReason);
    });
}

void TFvKorektaDane::SetProcedureFlag(const QString& column, bool on)
{
    static const QStringList flags{col::FVK_GTU_EE, col::FVK_GTU_SW, col::FVK_GTU_TP, col::FVK_GTU_MPP,
                                   col::FVK_GTU_FP};
    if (!flags.contains(column)) return;
    editHeader([&](TQuery& h) { h.FieldByName(column)->SetAsInteger(on ? 1 : 0); });
}

// ---- lines

void TFvKorektaDane::PostLine()
{
    TQuery& l = *m_lines;
    if (l.State() == dsBrowse) return;
    l.Post();
    const int line = fvkField(l, col::FVKP_INDEX)->AsInteger();
    RefreshQuery(m_lines.get(), col::FVKP_INDEX);
    l.Locate(col::FVKP_INDEX, line);
    Recalc();
}

void TFvKorektaDane::Recalc()
{
    if (m_lines->Active() && !m_lines->IsEmpty()) {
        const int line = fvkField(*m_lines, col::FVKP_INDEX)->AsInteger();
        PrzeliczFVKP(line);
        RefreshQuery(m_lines.get(), col::FVKP_INDEX);
        m_lines->Locate(col::FVKP_INDEX, line);
    }
    // Pending header edits go first, the sums are written beside them.
    if (m_header->State() != dsBrowse) m_header->Post();
    PrzeliczPolaFvk(CurrentIndex());
    refreshHeader();
}

// ---- saving

void TFvKorektaDane::renumber(int number)
{
    editHeader([&](TQuery& h) {
        fvkField(h, col::FVK_NUMER)->SetAsInteger(number);
        rebuildNumberText();
    });
}

void TFvKorektaDane::copyBuyer()
{
    // The whole buyer block as the invoice editor copies it, so the main
    // address never mixes old and new parts.
    RefreshQuery(m_user.get(), col::U_INDEX);
    if (m_user->IsEmpty()) return;
    editHeader([&](TQuery& h) { CopyBuyerColumns(*m_user, h, QStringLiteral("FVK_"), true); });
}

bool TFvKorektaDane::Save()
{
    OkPressed = true;
    if (m_lines->State() != dsBrowse) PostLine();
    Recalc();
    if (IsNew) {
        const int podmiot = fvkField(*m_header, col::FVK_PODMIOT)->AsInteger();
        const int own = fvkField(*m_header, col::FVK_NUMER)->AsInteger();
        // A draft is no row of the table yet: the hole at its own number is itself.
        const int gap = FindTodayNumberGap('K', podmiot);
        if (gap != 0 && gap != own && gap != own + 1 && IssueDate() == QDate::currentDate() && AskOperator &&
            AskOperator(QStringLiteral("Obecnie w numeracji dzisiejszych korekt jest luka. Czy zmienić numer "
                                       "korekty na %1 aby ją wypełnić?")
                            .arg(gap)))
            renumber(gap);
        const QString numberText = fvkField(*m_header, col::FVK_NUMERTXT)->AsString();
        if (DuplicateNumberCount('K', numberText, podmiot) > 0) {
            // A second correction under a number already taken is never written:
            // "Nie" leaves the editor open to type another one.
            if (!AskOperator ||
                !AskOperator(
                    QStringLiteral("Obecnie w numeracji korekt są zdublowane numery dokumentów: numer "
                                   "%1 ma już inna korekta. Czy zmienić numer korekty na najbliższy "
                                   "wolny? Bez zmiany numeru korekta nie zostanie zapisana.")
                        .arg(numberText))) {
                OkPressed = false;
                return false;
            }
            TNumberReservation next('K', IssueDate(), podmiot);
            renumber(next.Number());
        }
    }
    if (IsNew || fvkField(*m_header, col::FVK_CZYKORDANYCHNABYWCY)->AsInteger() == 1) copyBuyer();
    return true;
}
