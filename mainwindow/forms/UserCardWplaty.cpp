/*
 * Builds and runs the subscriber card's money tabs: payments, the invoice template and bulk
 * payments. The constructor creates the caption-bar buttons and menus and gives each grid a row
 * style, and every action passes through the card's RunGuarded. Commands read the current row from
 * the data module's QOplaty, QUserFvPozycje or QPm, return early when there is none, and re-read
 * the affected queries afterwards; the template and bulk-payment commands also recalculate the
 * subscriber's balance. The payment list shares one menu across three buttons, and m_listMode, set
 * by the button just pressed, decides whether the chosen list is printed, saved as PDF or mailed.
 */
#include "mainwindow/forms/UserCardWplaty.h"

#include "billing/KasaVendra.h"
#include "billing/OplatyDane.h"
#include "billing/Rozliczenia.h"
#include "billing/Salda.h"
#include "billing/forms/ListyDruk.h"
#include "billing/forms/OplatyDodaj.h"
#include "billing/forms/UserDokumentyPanel.h"
#include "billing/forms/UserFvDodajPozycje.h"
#include "core/ActivityLog.h"
#include "core/Columns.h"
#include "core/DataModule.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/DrukarkaOperatora.h"
#include "core/Funkcje.h"
#include "core/Funkcje2.h"
#include "core/MessageBox.h"
#include "core/Operatorzy.h"
#include "core/Query.h"
#include "core/VatRates.h"
#include "core/forms/SpeedButtonEx.h"
#include "core/forms/ThemedPanel.h"
#include "mainwindow/UserRules.h"
#include "mainwindow/forms/User.h"
#include "output/ReportForm.h"
#include "payments/KsiegowaniePm.h"
#include "payments/forms/ImportPlatnosciMasowych.h"
#include "printouts/DrukKP.h"
#include "printouts/DrukListaOplatUsera.h"

#include <QDate>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTableView>

namespace {

// Key columns of the payment, bulk-payment and template queries, used for their refreshes.
const QString kO = col::O_INDEX;
const QString kPm = col::PM_INDEX;
const QString kUfv = col::UFV_INDEX;

// Yes/no confirmation; any answer other than Yes counts as no.
bool yes(const QString& question)
{
    return TMD::MessageDlg(question, mtConfirmation, mbYes | mbNo) == mrYes;
}

// Set and after today, or before today: a template date that makes the item idle.
bool dateAfterToday(const QVariant& v)
{
    // A date of year 1 or earlier counts as unset, so an empty date never makes an item idle;
    // example: a start date of tomorrow returns true.
    const QDate d = v.toDate();
    return d.isValid() && d.year() > 1 && d > QDate::currentDate();
}
bool dateBeforeToday(const QVariant& v)
{
    const QDate d = v.toDate();
    return d.isValid() && d.year() > 1 && d < QDate::currentDate();
}

// Whether a bulk-payment row carries a posting date.
bool pmPosted(const QVariant& v)
{
    // Posted means a valid date whose year is after 1; a null or unset date counts as not posted.
    const QDate d = v.toDate();
    return d.isValid() && d.year() > 1;
}

// Calls its callback on a left-button release over the watched object.
class TClickFilter : public QObject
{
public:
    TClickFilter(QObject* parent, std::function<void()> onClick)
        : QObject(parent), m_onClick(std::move(onClick))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton)
            m_onClick();
        // The base filter returns false, so the event still reaches the watched object.
        return QObject::eventFilter(watched, e);
    }

private:
    std::function<void()> m_onClick;
};

} // namespace

TUserCardWplaty::TUserCardWplaty(TFormUser* card) : QObject(card), m_card(card)
{
    setObjectName(QStringLiteral("UserCardWplaty"));
    buildPayments();
    buildBulkPayments();
    styleGrids();
}

void TUserCardWplaty::buildPayments()
{
    TCardGrid* payments = m_card->Pages.GridOplaty;
    QHBoxLayout* bar = CaptionBarOf(payments);
    // The first QLabel under the caption bar's widget is taken as the payment label; its tooltip
    // holds the total that PaymentsTabShown fills in, and a left click shows that text in a
    // message.
    LabelWplaty = bar->parentWidget()->findChild<QLabel*>();
    // The filter is parented to the label, so it is destroyed together with it.
    LabelWplaty->installEventFilter(new TClickFilter(LabelWplaty, [this] {
        m_card->RunGuarded([this] { TMD::MessageDlg(LabelWplaty->toolTip(), mtInformation, mbOK); });
    }));
    SpeedButtonEx14 = CaptionBarButton(bar, "SpeedButtonEx14", QStringLiteral("Dodaj"));
    SpeedButtonEx11 = CaptionBarButton(bar, "SpeedButtonEx11", QStringLiteral("Edytuj"));
    SpeedButtonEx13 = CaptionBarButton(bar, "SpeedButtonEx13", QStringLiteral("Usuń"));
    SpeedButtonEx30 = CaptionBarButton(bar, "SpeedButtonEx30", QStringLiteral("Drukuj"));
    SpeedButtonEx22 = CaptionBarButton(bar, "SpeedButtonEx22", QStringLiteral("Drukuj PDF"));
    SpeedButtonEx23 = CaptionBarButton(bar, "SpeedButtonEx23", QStringLiteral("Email"),
                                       QStringLiteral("Wyślij wpłatę (KP) na email"));
    SpeedButtonEx31 =
        CaptionBarButton(bar, "SpeedButtonEx31", QStringLiteral("Lista"), QStringLiteral("Drukuj listę"));
    SpeedButtonEx32 =
        CaptionBarButton(bar, "SpeedButtonEx32", QStringLiteral("Lista PDF"), QStringLiteral("Drukuj PDF"));
    SpeedButtonEx36 = CaptionBarButton(bar, "SpeedButtonEx36", QStringLiteral("Lista email"),
                                       QStringLiteral("Wyślij liste wpłat (KP) na email"));
    SpeedButtonEx37 = CaptionBarButton(bar, "SpeedButtonEx37", QStringLiteral("Książeczka opłat"));
    SpeedButtonEx46 = CaptionBarButton(bar, "SpeedButtonEx46", QStringLiteral("Księguj ponownie"),
                                       QStringLiteral("Ponowne ksiegowanie wpłaty"));

    const auto on = [this](TSpeedButtonEx* b, std::function<void()> action) {
        connect(b, &QToolButton::clicked, this, [this, action] { m_card->RunGuarded(action); });
    };
    on(SpeedButtonEx14, [this] { AddPayment(); });
    on(SpeedButtonEx11, [this] { EditPayment(); });
    on(SpeedButtonEx13, [this] { DeletePayment(); });
    on(SpeedButtonEx30, [this] { PrintReceipt(false); });
    on(SpeedButtonEx22, [this] { PrintReceipt(true); });
    on(SpeedButtonEx23, [this] { EmailReceipt(); });
    connect(payments, &QTableView::doubleClicked, this,
            [this] { m_card->RunGuarded([this] { currentPayment() == 0 ? AddPayment() : EditPayment(); }); });

    // The payment list: all payments, this year's or last year's, in the mode of the button.
    PopupMenuListaWplat = new QMenu(m_card);
    PopupMenuListaWplat->setObjectName(QStringLiteral("PopupMenuListaWplat"));
    // The init-capture evaluates choice++ as each action is created, so Wszystkie, Aktyalny rok
    // and Poprzedni rok get 0, 1 and 2, the value PaymentListYearWhere later receives.
    int choice = 0;
    for (const char* c : {"Wszystkie", "Aktyalny rok", "Poprzedni rok"})
        connect(PopupMenuListaWplat->addAction(QString::fromUtf8(c)), &QAction::triggered, this,
                [this, year = choice++] {
                    m_card->RunGuarded([this, year] {
                        // Each list needs rights level 3, checked when a year is chosen.
                        if (!RightDenied(3)) PrintPaymentList(year);
                    });
                });
    const auto listMenu = [this, on](TSpeedButtonEx* b, int mode) {
        on(b, [this, b, mode] {
            // Mode 3 (email) is checked before the menu opens: rights level 3, a current payment
            // and a non-blank email on the card's row; a failure leaves the menu closed and
            // m_listMode unchanged.
            if (mode == 3) {
                if (RightDenied(3)) return;
                if (currentPayment() == 0) return;
                if (m_card->QUserdb->FieldByName(col::U_EMAIL)->AsString().trimmed().isEmpty()) {
                    TMD::MessageDlg(QStringLiteral("Brak adresu email w kartotece użytkownika"), mtError,
                                    mbOK);
                    return;
                }
            }
            // The shared menu's actions read m_listMode when triggered, so it must be set before
            // the popup; the menu is also re-attached to the pressed button each time.
            m_listMode = mode;
            PopupMenuListaWplat->setProperty("tag", mode);
            SetPopupMenu(b, PopupMenuListaWplat);
            PopupMenuBelow(b);
        });
    };
    listMenu(SpeedButtonEx31, 1);
    listMenu(SpeedButtonEx32, 2);
    listMenu(SpeedButtonEx36, 3);
    on(SpeedButtonEx37, [this] {
        if (RightDenied(3)) return;
        // The payment booklet goes through the billing hook for the card's subscriber, after the
        // rights level 3 check.
        CallForUserOrSay(BillingHooks().paymentBooklet, m_card->UserIndex,
                         QStringLiteral("Książeczka opłat"));
    });

    PopupMenuKsiegowanie = new QMenu(m_card);
    PopupMenuKsiegowanie->setObjectName(QStringLiteral("PopupMenuKsiegowanie"));
    connect(PopupMenuKsiegowanie->addAction(QStringLiteral("Zaksięguj ponownie bieżącą")),
            &QAction::triggered, this, [this] { m_card->RunGuarded([this] { ResettleCurrent(); }); });
    connect(PopupMenuKsiegowanie->addAction(QStringLiteral("Zaksieguj ponownie wszystkie")),
            &QAction::triggered, this, [this] { m_card->RunGuarded([this] { ResettleAll(); }); });
    SetPopupMenu(SpeedButtonEx46, PopupMenuKsiegowanie);
    on(SpeedButtonEx46, [this] { PopupMenuBelow(SpeedButtonEx46); });

    TCardGrid* tmpl = m_card->Pages.GridSzablon;
    QHBoxLayout* tbar = CaptionBarOf(tmpl);
    SpeedButtonEx20 = CaptionBarButton(tbar, "SpeedButtonEx20", QStringLiteral("Dodaj"));
    SpeedButtonEx17 = CaptionBarButton(tbar, "SpeedButtonEx17", QStringLiteral("Edytuj"));
    SpeedButtonEx19 = CaptionBarButton(tbar, "SpeedButtonEx19", QStringLiteral("Usuń"));
    on(SpeedButtonEx20, [this] { AddTemplateItem(); });
    on(SpeedButtonEx17, [this] { EditTemplateItem(); });
    on(SpeedButtonEx19, [this] { DeleteTemplateItem(); });
    connect(tmpl, &QTableView::doubleClicked, this, [this] {
        m_card->RunGuarded([this] {
            // A double click edits the current template item when QUserFvPozycje has rows and adds
            // one otherwise.
            TQuery* q = Data ? Data->QUserFvPozycje.get() : nullptr;
            q && q->Active() && !q->IsEmpty() ? EditTemplateItem() : AddTemplateItem();
        });
    });
}

void TUserCardWplaty::buildBulkPayments()
{
    QHBoxLayout* bar = CaptionBarOf(m_card->Pages.GridPm);
    SpeedButtonEx38 = CaptionBarButton(bar, "SpeedButtonEx38", QStringLiteral("Zaksieguj"));
    SpeedButtonEx42 = CaptionBarButton(bar, "SpeedButtonEx42", QStringLiteral("Zaksięguj wszytkie"));
    SpeedButtonEx43 = CaptionBarButton(bar, "SpeedButtonEx43", QStringLiteral("Odksięguj"));
    SpeedButtonEx39 = CaptionBarButton(bar, "SpeedButtonEx39", QStringLiteral("Usuń"));
    const auto on = [this](TSpeedButtonEx* b, std::function<void()> action) {
        connect(b, &QToolButton::clicked, this, [this, action] { m_card->RunGuarded(action); });
    };
    on(SpeedButtonEx38, [this] { PostPm(); });
    on(SpeedButtonEx42, [this] { PostAllPm(); });
    on(SpeedButtonEx43, [this] { UnpostPm(); });
    on(SpeedButtonEx39, [this] { DeletePm(); });
}

void TUserCardWplaty::BulkPaymentsBound()
{
    // QPm comes from the data module and may be absent; UniqueConnection keeps repeated calls from
    // stacking duplicate connections.
    if (TQuery* q = Data ? Data->QPm.get() : nullptr) {
        connect(q, &TQuery::CurrentChanged, this, &TUserCardWplaty::showPmDetails, Qt::UniqueConnection);
        connect(q, &TQuery::DataReset, this, &TUserCardWplaty::showPmDetails, Qt::UniqueConnection);
    }
    // Called once directly, so the labels match the current row without waiting for a signal.
    showPmDetails();
}

void TUserCardWplaty::showPmDetails()
{
    TQuery* q = Data ? Data->QPm.get() : nullptr;
    // With no row both labels are cleared.
    const bool row = q && q->Active() && !q->IsEmpty();
    const auto text = [&](const TDbColumn& name) {
        return row ? q->FieldByName(name)->AsString() : QString();
    };
    m_card->Pages.PmAdres->setText(text(col::PM_ADRESWPLACAJACEGO));
    m_card->Pages.PmTytul->setText(text(col::PM_TYTUL));
}

void TUserCardWplaty::styleGrids()
{
    m_card->Pages.GridOplaty->SetRowStyle([](const TQuery& q, int row, int role) -> QVariant {
        // Negative amounts are drawn blue; every other cell keeps the default.
        if (role == Qt::ForegroundRole && RowCell(q, row, col::O_KWOTA).toDouble() < 0)
            return QColor(Qt::blue);
        return {};
    });
    m_card->Pages.GridSzablon->SetRowStyle([](const TQuery& q, int row, int role) -> QVariant {
        const bool active = RowCell(q, row, col::UFV_CZYAKTYWNA).toInt() != 0;
        if (role == Qt::ForegroundRole) {
            // The item is greyed when its start is in the future, its end in the past or it is
            // inactive; example: an active item that ended yesterday is grey.
            if (dateAfterToday(RowCell(q, row, col::UFV_DATASTART)) ||
                dateBeforeToday(RowCell(q, row, col::UFV_DATAEND)) || !active)
                return QColor(Qt::lightGray);
            return {};
        }
        // A one-off item gets an orange background, blended further towards white when inactive;
        // other rows keep the default background.
        if (RowCell(q, row, col::UFV_CZYJEDNORAZOWA).toInt() == 1) {
            const QColor orange(0xFF, 0x80, 0x40);
            return active ? BlendColors(orange, Qt::white, 2, 1) : BlendColors(orange, Qt::white, 5, 1);
        }
        return {};
    });
    m_card->Pages.GridPm->SetRowStyle([](const TQuery& q, int row, int role) -> QVariant {
        // Posted bulk-payment rows are greyed.
        if (role == Qt::ForegroundRole && pmPosted(RowCell(q, row, col::PM_DATAKSIEGOWANIA)))
            return QColor(Qt::gray);
        return {};
    });
}

// ---------------------------------------------------------------- helpers

int TUserCardWplaty::currentPayment() const
{
    // 0 for no data module, a closed query or no row; a non-zero result means QOplaty is open with
    // a current row.
    TQuery* q = Data ? Data->QOplaty.get() : nullptr;
    if (!q || !q->Active() || q->IsEmpty()) return 0;
    return q->FieldByName(kO)->AsInteger();
}

int TUserCardWplaty::currentPm() const
{
    TQuery* q = Data ? Data->QPm.get() : nullptr;
    if (!q || !q->Active() || q->IsEmpty()) return 0;
    return q->FieldByName(kPm)->AsInteger();
}

QString TUserCardWplaty::customerNumber() const
{
    return OplataCustomerNumber(m_card->UserIndex);
}

void TUserCardWplaty::refreshPayments()
{
    if (Data) RefreshQuery(Data->QOplaty.get(), kO);
}

void TUserCardWplaty::refreshPm()
{
    // Re-reads both QPm and QOplaty; DeletePayment uses it as well as the bulk-payment commands.
    if (Data) {
        RefreshQuery(Data->QPm.get(), kPm);
        RefreshQuery(Data->QOplaty.get(), kO);
    }
}

void TUserCardWplaty::PaymentsTabShown()
{
    // The sum of all the subscriber's O_KWOTA goes into the label's tooltip, which a click on the
    // label shows; it is refreshed after each add, edit and delete.
    LabelWplaty->setToolTip(UserTotalText(
        QStringLiteral("Suma Opłat: "),
        QStringLiteral("select sum(O_KWOTA) from Oplaty where O_INDEXUSER=:p1"), m_card->UserIndex));
}

// ---------------------------------------------------------------- payments

void TUserCardWplaty::AddPayment()
{
    // Adding needs a subscriber on the card; afterwards the whole card is re-read, not only the
    // payments grid.
    if (m_card->UserIndex == 0) return;
    AddOplata(m_card->UserIndex);
    m_card->RefreshAll();
    PaymentsTabShown();
}

void TUserCardWplaty::EditPayment()
{
    const int o = currentPayment();
    if (o == 0) return;
    EditOplata(o);
    refreshPayments();
    PaymentsTabShown();
}

void TUserCardWplaty::DeletePayment()
{
    const int o = currentPayment();
    if (o == 0) return;
    DeleteOplata(o);
    // A deletion re-reads bulk payments as well as payments.
    refreshPm();
    PaymentsTabShown();
}

void TUserCardWplaty::PrintReceipt(bool pdf)
{
    // Constructed before the row check, so it also exists when the method returns early.
    const TPdfNotice notice; // a PDF is said where it went
    const int o = currentPayment();
    if (o == 0) return;
    PrintKpDocument(o, OperatorPrinter(pdf), pdf);
}

void TUserCardWplaty::PrintPaymentList(int yearChoice)
{
    // The year choice 0, 1 or 2 becomes a WHERE part built against the current year.
    const QString where = PaymentListYearWhere(yearChoice, QDate::currentDate().year());
    // The subscriber is taken from the card's own row, not from UserIndex.
    const int user = m_card->QUserdb->FieldByName(col::U_INDEX)->AsInteger();
    if (m_listMode != 3) {
        const TPdfNotice notice;
        // Modes 1 and 2 print; mode 2 picks the operator's PDF printer and PDF output.
        return PrintUserPaymentList(user, where, OperatorPrinter(m_listMode == 2), m_listMode == 2);
    }
    const QString number = m_card->QUserdb->FieldByName(col::U_NRKLIENTA)->AsString();
    TPrintoutMail mail;
    mail.UserIndex = user;
    mail.Email = m_card->QUserdb->FieldByName(col::U_EMAIL)->AsString().trimmed();
    // A client number 123 gives the attachment OPLATY_123.pdf and the subject OPLATY 123.
    mail.FileName = QStringLiteral("OPLATY_") + number + QStringLiteral(".pdf");
    mail.Subject = QStringLiteral("OPLATY ") + number;
    // EmailPrintout receives a callback that prints the list as PDF on the printer it passes in.
    EmailPrintout(mail, MessageBoxCallbacks(), [user, where](const QString& printer) {
        PrintUserPaymentList(user, where, printer, true);
    });
}

void TUserCardWplaty::EmailReceipt()
{
    const int o = currentPayment();
    // Any non-positive key stops here.
    if (o <= 0) return;
    TQuery* q = Data->QOplaty.get();
    const QString number = q->FieldByName(col::O_NUMERTXT)->AsString();
    TPrintoutMail mail;
    // The recipient subscriber comes from the payment row, the address from the card's row.
    mail.UserIndex = q->FieldByName(col::O_INDEXUSER)->AsInteger();
    mail.Email = m_card->QUserdb->FieldByName(col::U_EMAIL)->AsString().trimmed();
    // Slashes in the receipt number become underscores so it can serve as a file name: 7/A gives
    // KP_7_A.pdf.
    mail.FileName = QStringLiteral("KP_") + QString(number).replace(QLatin1Char('/'), QLatin1Char('_')) +
                    QStringLiteral(".pdf");
    mail.Subject = QStringLiteral("KP ") + number;
    EmailPrintout(mail, MessageBoxCallbacks(),
                  [o](const QString& printer) { PrintKpDocument(o, printer, true); });
}

void TUserCardWplaty::ResettleCurrent()
{
    // Needs rights level 2, a current payment and a Yes.
    if (RightDenied(2)) return;
    const int o = currentPayment();
    if (o == 0) return;
    if (!yes(QStringLiteral("Czy wykonać wycofanie i ponowne ksiegowanie opłaty?"))) return;
    // A refusal is rolled back and logged by the operation itself.
    ResettleOplata(o, m_card->UserIndex);
    refreshPayments();
}

void TUserCardWplaty::ResettleAll()
{
    if (RightDenied(2)) return;
    // A current payment is required even though every payment of the subscriber is resettled.
    if (currentPayment() == 0) return;
    const int user = m_card->UserIndex;
    // Stops silently when the subscriber has no payments at all.
    if (GlobalSession()->IsQueryEmpty(QStringLiteral("select (1) from Oplaty where O_INDEXUSER=:p1"), {user}))
        return;
    if (!yes(QStringLiteral("Czy wykonać wycofanie i ponowne ksiegowanie wszystkich opłat? (może to potrwać "
                            "kilkanaście sekund)")))
        return;
    // The balance is recalculated before and after the resettle, and the result message is shown
    // in between.
    RecalcUserSaldo(user);
    if (ResettleUserOplaty(user))
        TMD::MessageDlg(QStringLiteral("Operacja księgowania zakończona"), mtInformation, mbOK);
    else
        TMD::MessageDlg(QStringLiteral("Błąd podczas operacji księgowania"), mtError, mbOK);
    RecalcUserSaldo(user);
    refreshPayments();
}

// ---------------------------------------------------------------- invoice template

void TUserCardWplaty::RecalcTemplateItem()
{
    // Works on the current template row only; a closed or empty query does nothing.
    TQuery* q = Data ? Data->QUserFvPozycje.get() : nullptr;
    if (!q || !q->Active() || q->IsEmpty()) return;
    const auto amount = [q](const TDbColumn& name) { return q->FieldByName(name)->AsCurrency(); };
    // A line of a rate the program does not know keeps its amounts: the
    // invoicing run names it and its editor asks for a rate.
    const TVatRateText rate = ReadVatRateText(q->FieldByName(col::UFV_STAWKAVAT_TXT)->AsString());
    if (!rate.Ok()) return;
    // The rate text becomes a factor, and GrossLineAmounts derives the net price, gross and net
    // value, VAT and discount amount from the gross price, quantity, discount and that factor.
    const Amount4 factor = VatRateFactor(rate.Text);
    const TGrossLineAmounts a =
        GrossLineAmounts(amount(col::UFV_CENABRUTTO), amount(col::UFV_ILOSC), amount(col::UFV_RABAT), factor);
    // The derived values are written straight to UserFvPozycje by key, then the query is re-read
    // so the grid shows them.
    GlobalSession()->ExecQuery(
        QStringLiteral(
            "update UserFvPozycje set UFV_STAWKAVAT=:p1, UFV_CENANETTO=:p2, UFV_WARTOSCBRUTTO=:p3, "
            "UFV_WARTOSCNETTO=:p4, UFV_KWOTAVAT=:p5, UFV_RABATKWOTA=:p6 where UFV_INDEX=:p7"),
        {factor.toSqlText(), a.NetPrice.toSqlText(), a.GrossValue.toSqlText(), a.NetValue.toSqlText(),
         a.VatAmount.toSqlText(), a.DiscountAmount.toSqlText(), q->FieldByName(kUfv)->AsInteger()});
    RefreshQuery(q, kUfv);
}

void TUserCardWplaty::AddTemplateItem()
{
    editTemplateItem(true);
}

void TUserCardWplaty::EditTemplateItem()
{
    TQuery* q = Data ? Data->QUserFvPozycje.get() : nullptr;
    if (!q || !q->Active() || q->IsEmpty()) return;
    editTemplateItem(false);
}

void TUserCardWplaty::editTemplateItem(bool add)
{
    // Needs the data module and a subscriber on the card.
    if (!Data || m_card->UserIndex == 0) return;
    const int user = m_card->UserIndex;
    TQuery* items = Data->QUserFvPozycje.get();
    TFormUserFvDodajPozycje editor(m_card);
    // The editor gets its own queries: the subscriber's view row and the single template item by
    // key.
    editor.QUser()->SetSQL(QStringLiteral("SELECT vUserdb.* FROM vUserdb where U_INDEX=:p1"));
    editor.QUser()->BindArgs({user});
    editor.QUser()->Open();
    // Adding opens by key 0 and inserts a new row; editing opens the current item and puts it in
    // edit mode.
    const int current = add ? 0 : items->FieldByName(kUfv)->AsInteger();
    editor.QItem()->SetSQL(QStringLiteral("select * from UserFvPozycje where UFV_INDEX=:p1"));
    editor.QItem()->BindArgs({current});
    editor.QItem()->Open();
    if (add)
        editor.QItem()->Insert();
    else
        editor.QItem()->Edit();
    editor.setWindowTitle(add ? QStringLiteral("Dodawanie pozycji szablonu")
                              : QStringLiteral("Edycja pozycji szablonu"));
    // The customer number is read before the dialog, and the log entries use it.
    const QString customer = customerNumber();
    if (editor.exec() == QDialog::Accepted) {
        editor.QItem()->Post();
        // A new item is located as the last insert and an edited one is re-read; either way
        // RecalcTemplateItem then recomputes the amounts of the row that is now current.
        if (add)
            RefreshQueryToLastInsert(items, kUfv);
        else
            RefreshQuery(items, kUfv);
        RecalcTemplateItem();
        if (add)
            LogEvent(QStringLiteral("Dodanie pozycji szablonu dla użytkownika nr %1 o wartości %2")
                         .arg(customer, items->FieldByName(col::UFV_WARTOSCBRUTTO)->AsString()));
        else
            LogEvent(QStringLiteral("Edycja pozycji szablonu dla użytkownika nr %1 o ID=%2")
                         .arg(customer)
                         .arg(current));
    } else {
        editor.QItem()->Cancel();
    }
    // The balance is recalculated whether the dialog was accepted or cancelled, then the editor's
    // queries are closed.
    RecalcUserSaldo(user);
    editor.QItem()->Close();
    editor.QUser()->Close();
}

void TUserCardWplaty::DeleteTemplateItem()
{
    TQuery* q = Data ? Data->QUserFvPozycje.get() : nullptr;
    if (!q || !q->Active() || q->IsEmpty()) return;
    if (!yes(QStringLiteral("Czy usunąć wybrnaną pozycje z szablonu faktury?"))) return;
    // The log entry is written before the delete, while the item's gross value can still be read.
    LogEvent(QStringLiteral("Usunięcie pozycji szablonu dla użytkownika nr %1 o wartości %2")
                 .arg(customerNumber(), q->FieldByName(col::UFV_WARTOSCBRUTTO)->AsString()));
    GlobalSession()->ExecQuery(QStringLiteral("delete from UserFvPozycje where UFV_INDEX=:p1"),
                               {q->FieldByName(kUfv)->AsInteger()});
    RefreshQuery(q, kUfv);
    // After the refresh, RecalcTemplateItem acts on whichever item has become current, if any.
    RecalcTemplateItem();
    RecalcUserSaldo(m_card->UserIndex);
}

// ---------------------------------------------------------------- bulk payments

void TUserCardWplaty::PostPm()
{
    const int pm = currentPm();
    // No selection and already posted rows are skipped.
    if (pm == 0 || PmRowPosted(pm)) return;
    // Posting returns a report; its text is shown as a warning only when non-empty, after the
    // grids are re-read.
    const QString left = PmRowsPostingText(PostPmRows({pm}));
    refreshPm();
    if (!left.isEmpty()) TMD::MessageDlg(left, mtWarning, mbOK);
}

void TUserCardWplaty::PostAllPm()
{
    // A current bulk-payment row is required before anything is asked.
    if (currentPm() == 0) return;
    if (!yes(QStringLiteral("Czy chcesz zaksięgować wszystkie pozycje płatności masowych użytkownika?")))
        return;
    const int user = m_card->UserIndex;
    QString left;
    // The import window posts under the same lock: two workstations must not post one bank line twice.
    RunUnderPmLock([user, &left] {
        TDedicatedSession* s = GlobalSession();
        const QString zero = QStringLiteral("0000-00-00");
        if (s->IsQueryEmpty(
                QStringLiteral("select (1) from PlatnosciMasowe where PM_DATAKSIEGOWANIA = :p1 and "
                               "PM_INDEXUSER= :p2"),
                {zero, user}))
            return;
        // The unposted rows are taken in PM_DATABANK order, so they are posted in the order of
        // their bank dates.
        const QStringList rows = s->GetQueryValuesAsList(
            QStringLiteral(
                "select PM_INDEX from PlatnosciMasowe where PM_INDEXUSER= :p1 and PM_DATAKSIEGOWANIA "
                "= :p2 order by PM_DATABANK"),
            {user, zero}, false, true);
        QList<int> lines;
        for (const QString& pm : rows)
            lines << pm.toInt();
        // Told as the import window tells its run: how many, and why not the rest.
        left = PmRowsPostingText(PostPmRows(lines));
    });
    // The beep, the refresh and the report follow the lock whether or not anything was posted.
    BeepAsync();
    refreshPm();
    if (!left.isEmpty()) TMD::MessageDlg(left, mtWarning, mbOK);
}

void TUserCardWplaty::UnpostPm()
{
    if (RightDenied(2)) return;
    const int pm = currentPm();
    // Only a posted row can be unposted; it also needs rights level 2 and a Yes.
    if (pm == 0 || !PmRowPosted(pm)) return;
    if (!yes(QStringLiteral("Czy odksięgować wybrną pozycję?"))) return;
    const int user = m_card->UserIndex;
    // A failed unpost is only logged; the balance steps below run in both cases.
    if (!UnpostPmRow(pm, TPmUnpostLog::Customer))
        LogEvent(QStringLiteral("Nieudana próba usunięcia pozycji PM ID:%1 dla użytkownika nr %2")
                     .arg(Data->QPm->FieldByName(col::PM_INDEXOPLATA)->AsString(), customerNumber()));
    // Balance, settlement and balance with cache run in this order after each unpost attempt.
    RecalcUserSaldo(user);
    SettleUserOplaty(user);
    RecalcUserSaldoAndCache(user);
    refreshPm();
}

void TUserCardWplaty::DeletePm()
{
    if (RightDenied(2)) return;
    const int pm = currentPm();
    if (pm == 0) return;
    if (!yes(QStringLiteral("Czy usunąć wybrną pozycję?"))) return;
    // The unpost asks on its own; a row it left posted keeps its line, as
    // in the import window: deleting it would leave its payment unexplained.
    UnpostPm();
    // A No to the unpost question also ends here, because the row is still posted.
    if (PmRowPosted(pm)) {
        TMD::MessageDlg(
            QStringLiteral("Dla pozycji już zaksięgowanej ta operacja jest niemożliwa do wykonania"),
            mtWarning, mbOK);
        return;
    }
    // After the delete, payments are re-read, the balance and cache recalculated, and bulk
    // payments re-read last.
    DeletePmRow(pm);
    RefreshQuery(Data->QOplaty.get(), kO);
    RecalcUserSaldoAndCache(m_card->UserIndex);
    RefreshQuery(Data->QPm.get(), kPm);
}
