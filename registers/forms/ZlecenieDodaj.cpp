#include "registers/forms/ZlecenieDodaj.h"

#include "core/ActivityLog.h"
#include "core/Columns.h"
#include "core/DataModule.h"
#include "core/DbError.h"
#include "core/DbIni.h"
#include "core/DrukarkaOperatora.h"
#include "core/Funkcje.h"
#include "core/Funkcje2.h"
#include "core/MessageBox.h"
#include "core/Operatorzy.h"
#include "core/ProgramHooks.h"
#include "core/Query.h"
#include "core/RunLocks.h"
#include "core/Session.h"
#include "core/WholeNumberText.h"
#include "core/forms/DateTimePicker.h"
#include "output/Email.h"
#include "output/ReportForm.h"
#include "registers/ZleceniaDane.h"
#include "registers/forms/RegistersHooks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

TFormZlecenieDodaj::TFormZlecenieDodaj(QWidget* parent) : TFormEx(parent)
{
    setObjectName(QStringLiteral("FormZlecenieDodaj"));
    QZlecenia = std::make_unique<TQuery>();
    QZlecenia->SetSQL(QStringLiteral("select * from ZleceniaSerwisowe where 1=2"));
    QZlecenia->RequestLive = true;
    QUserdb = std::make_unique<TQuery>();
    QUserdb->SetSQL(QStringLiteral("select * from vUserdb where U_INDEX=:ZS_INDEXUSER"));
    QOperator = std::make_unique<TQuery>();
    QOperator->SetSQL(QStringLiteral(
        "select OP_INDEX, if(concat_ws(' ', OP_NAZWISKO,  OP_IMIE)<>'', concat_ws(' ', OP_NAZWISKO,  "
        "OP_IMIE), "
        "OP_LOGIN) as OP_Nazwa from Operator where OP_AKTYWNY='A' order by OP_NAZWISKO, OP_IMIE, OP_LOGIN"));
    buildUi();
}

TFormZlecenieDodaj::~TFormZlecenieDodaj() = default;

void TFormZlecenieDodaj::buildUi()
{
    auto* layout = new QVBoxLayout(this);
    LabelUzytkownik = new QLabel(this);
    LabelUzytkownik->setTextFormat(Qt::PlainText);
    QFont bold = LabelUzytkownik->font();
    bold.setBold(true);
    LabelUzytkownik->setFont(bold);
    layout->addWidget(LabelUzytkownik);

    auto* g = new QGridLayout;
    int row = 0;
    g->addWidget(new QLabel(QStringLiteral("Numer zlecenia"), this), row, 0);
    auto* num = new QHBoxLayout;
    EditNumer = new QLineEdit(this);
    EditNumer->setMaximumWidth(90);
    EditNumer->installEventFilter(this);
    num->addWidget(EditNumer);
    LabelNumerTxt = new QLabel(this);
    LabelNumerTxt->setFont(bold);
    num->addWidget(LabelNumerTxt, 1);
    g->addLayout(num, row++, 1);
    g->addWidget(new QLabel(QStringLiteral("Data rejestracji"), this), row, 0);
    LabelDataRejestracji = new QLabel(this);
    g->addWidget(LabelDataRejestracji, row++, 1);
    g->addWidget(new QLabel(QStringLiteral("Data zakończenia"), this), row, 0);
    DataZakonczenia = new TDateTimePicker(this);
    DataZakonczenia->SetShowCheckbox(true);
    g->addWidget(DataZakonczenia, row++, 1);
    g->addWidget(new QLabel(QStringLiteral("Terminarz"), this), row, 0);
    Terminarz = new TDateTimePicker(this);
    Terminarz->SetShowCheckbox(true);
    g->addWidget(Terminarz, row++, 1);
    g->addWidget(new QLabel(QStringLiteral("Przyjmujący zgłoszenie"), this), row, 0);
    ComboPrzyjal = new QComboBox(this);
    g->addWidget(ComboPrzyjal, row++, 1);
    g->addWidget(new QLabel(QStringLiteral("Serwisant"), this), row, 0);
    ComboWykonal = new QComboBox(this);
    g->addWidget(ComboWykonal, row++, 1);
    g->addWidget(new QLabel(QStringLiteral("Pobrana kwota"), this), row, 0);
    EditKwota = new QLineEdit(this);
    EditKwota->setMaximumWidth(120);
    // Every key stays as typed: the save reads the amount or refuses it.
    g->addWidget(EditKwota, row++, 1);
    CheckZaznaczone = new QCheckBox(QStringLiteral("Zlecenie zaznaczone"), this);
    g->addWidget(CheckZaznaczone, row++, 1);
    layout->addLayout(g);
    layout->addWidget(new QLabel(QStringLiteral("Zakres zlecenia"), this));
    MemoZakres = new QPlainTextEdit(this);
    layout->addWidget(MemoZakres, 2);
    layout->addWidget(new QLabel(QStringLiteral("Uwagi"), this));
    MemoUwagi = new QPlainTextEdit(this);
    layout->addWidget(MemoUwagi, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BitBtnZapisz = new QPushButton(QStringLiteral("Zapisz"), this);
    BitBtnAnuluj = new QPushButton(QStringLiteral("Anuluj"), this);
    buttons->addWidget(BitBtnZapisz);
    buttons->addWidget(BitBtnAnuluj);
    layout->addLayout(buttons);

    m_binder.Text(EditNumer, col::ZS_NUMER);
    m_binder.Memo(MemoZakres, col::ZS_ZAKRES);
    m_binder.Memo(MemoUwagi, col::ZS_UWAGI);
    m_binder.Key(ComboPrzyjal, col::ZS_PRZYJAL);
    m_binder.Key(ComboWykonal, col::ZS_WYKONAL);
    m_binder.Text(EditKwota, col::ZS_KWOTAPOBRANA);
    m_binder.Check(CheckZaznaczone, col::ZS_ZAZNACZONE);

    connect(BitBtnZapisz, &QPushButton::clicked, this, [this] {
        m_saveRequested = true;
        accept();
    });
    connect(BitBtnAnuluj, &QPushButton::clicked, this, &QDialog::reject);
    connect(EditNumer, &QLineEdit::textChanged, this,
            [this] { RunGuarded([this] { rebuildNumberText(); }); });
    resize(560, 600);
}

QString TFormZlecenieDodaj::NumberText() const
{
    return LabelNumerTxt->text();
}

void TFormZlecenieDodaj::showEvent(QShowEvent* e)
{
    TFormEx::showEvent(e);
    RunGuarded([this] { prepare(); });
}

void TFormZlecenieDodaj::prepare()
{
    m_saveRequested = false;
    TQuery& q = *QZlecenia;
    QOperator->Close();
    QOperator->Open();
    for (QComboBox* c : {ComboPrzyjal, ComboWykonal}) {
        c->clear();
        c->addItem(QString(), 0);
        for (QOperator->First(); !QOperator->Eof(); QOperator->Next())
            c->addItem(QOperator->FieldByName(QStringLiteral("OP_Nazwa"))->AsString(),
                       QOperator->FieldByName(col::OP_INDEX)->AsInteger());
    }
    QUserdb->Close();
    QUserdb->SetSQL(QStringLiteral("select * from vUserdb where U_INDEX=:p1"));
    QUserdb->BindArgs({q.FieldByName(col::ZS_INDEXUSER)->AsInteger()});
    QUserdb->Open();
    LabelUzytkownik->setText(
        QUserdb->IsEmpty() ? QString() : QUserdb->FieldByName(QStringLiteral("vU_NazwiskoImie"))->AsString());
    MemoZakres->setFocus();
    const QDate today = QDate::currentDate();
    for (auto [picker, field] :
         {std::pair{DataZakonczenia, col::ZS_DATAZAKONCZENIA}, std::pair{Terminarz, col::ZS_TERMINARZDATA}}) {
        const QDate d = q.FieldByName(field)->AsDate();
        picker->SetDate(d.isValid() ? d : today);
        picker->SetChecked(d.isValid());
    }
    LabelDataRejestracji->setText(q.FieldByName(col::ZS_DATAREJESTRACJI)->AsString());
    if (q.State() == dsBrowse) q.Edit();
    // Set before the load: the field's own change while loading is no edit.
    m_storedNumber = q.FieldByName(col::ZS_NUMER)->AsString();
    m_binder.Load(q);
    m_storedNumber = EditNumer->text();
    rebuildNumberText();
}

void TFormZlecenieDodaj::rebuildNumberText()
{
    TQuery& q = *QZlecenia;
    if (q.State() != dsEdit && q.State() != dsInsert) return;
    const QDate registered = q.FieldByName(col::ZS_DATAREJESTRACJI)->AsDate();
    if (!registered.isValid()) return;
    // The row is written before the editor opens, a new order's too: its
    // stored number stays as stored, whatever the numbering or its mask
    // became since, until the operator types another.
    const QString stored = q.FieldByName(col::ZS_NUMERTXT)->AsString();
    const bool rebuild = stored.isEmpty() || EditNumer->text() != m_storedNumber;
    const QString text = rebuild
                             ? ZlecenieNumberText(DocumentNumberSpelling(EditNumer->text()), registered,
                                                  ReadIniBool(0, QStringLiteral("NumeracjaMiesieczna"), true))
                             : stored;
    if (rebuild) q.FieldByName(col::ZS_NUMERTXT)->SetAsString(text);
    LabelNumerTxt->setText(text);
    const bool taken = ZlecenieNumberTaken(text, q.FieldByName(col::ZS_INDEX)->AsInteger());
    LabelNumerTxt->setStyleSheet(taken ? QStringLiteral("color: red") : QStringLiteral("color: black"));
}

bool TFormZlecenieDodaj::eventFilter(QObject* watched, QEvent* e)
{
    // Every key typed stays ("2O21" is no number 221). No number is 1; a
    // text that is no number stays for "Zapisz" to refuse by name.
    if (watched == EditNumer && e->type() == QEvent::FocusOut && NoDocumentNumber(EditNumer->text()))
        EditNumer->setText(QStringLiteral("1"));
    return TFormEx::eventFilter(watched, e);
}

void TFormZlecenieDodaj::done(int result)
{
    if (result == QDialog::Accepted && m_saveRequested) {
        Amount4 amount;
        TZlecenieRefusal r =
            CheckZlecenie(EditNumer->text(), MemoZakres->toPlainText(), ComboPrzyjal->currentData().toInt(),
                          ComboWykonal->currentData().toInt(), DataZakonczenia->Checked());
        if (!r.Refused()) r = ReadZlecenieKwota(EditKwota->text(), amount);
        if (r.Refused()) {
            m_saveRequested = false;
            TMD::MessageDlg(r.Message, mtWarning, mbOK);
            if (QWidget* w = r.Field ? m_binder.Control(*r.Field) : nullptr) w->setFocus();
            return;
        }
        // Every number the row takes reads, so the order is written as typed.
        if (const QString refused = m_binder.Refusal(*QZlecenia); !refused.isEmpty()) {
            m_saveRequested = false;
            TMD::MessageDlg(refused, mtWarning, mbOK);
            if (QWidget* w = m_binder.RefusedControl()) w->setFocus();
            return;
        }
    }
    TFormEx::done(result);
}

QString TFormZlecenieDodaj::StoreToRow()
{
    TQuery& q = *QZlecenia;
    if (q.State() != dsEdit && q.State() != dsInsert) return QString();
    // The amount as "Zapisz" read it: the row's reader is the same (an emptied field is 0,00).
    if (const QString refused = m_binder.Store(q); !refused.isEmpty()) return refused;
    q.FieldByName(col::ZS_DATAZAKONCZENIA)
        ->SetAsDate(DataZakonczenia->Checked() ? DataZakonczenia->Date() : QDate());
    q.FieldByName(col::ZS_TERMINARZDATA)->SetAsDate(Terminarz->Checked() ? Terminarz->Date() : QDate());
    QOperator->Close();
    QUserdb->Close();
    return QString();
}

TFormZlecenieDodaj* FormZlecenieDodaj()
{
    static TFormZlecenieDodaj* form = nullptr;
    if (!form) form = new TFormZlecenieDodaj();
    return form;
}

namespace {

QString zlecenieCustomerNumber(int userIndex)
{
    return GlobalSession()->GetQueryValueAsString(
        QStringLiteral("select U_NRKLIENTA from vUserdb where U_INDEX=:p1"), {userIndex});
}

void refreshCounter()
{
    if (ProgramHooks().updateButtonCounters) ProgramHooks().updateButtonCounters();
}

// Opens the order (a new one stays unwritten until "Zapisz") and runs the
// editor with no transaction or lock held while it waits for the operator;
// "Zapisz" settles the number and writes the row in one short transaction.
// Returns the saved ZS_INDEX, 0 when nothing was saved.
int runZlecenieEditor(int userIndex, int zsIndex)
{
    TFormZlecenieDodaj* f = FormZlecenieDodaj();
    TQuery& q = *f->QZlecenia;
    const auto closeQuery = qScopeGuard([&q] {
        if (q.State() == dsEdit || q.State() == dsInsert) q.Cancel();
        q.Close();
    });
    const bool newOrder = zsIndex == 0;
    try {
        q.SetSQL(QStringLiteral("select * from ZleceniaSerwisowe \r\n where ZS_INDEX=:p1\r\n"));
        q.BindArgs({zsIndex});
        q.Open();
        if (newOrder) {
            q.Insert();
            FillNewZlecenie(q, userIndex, QDate::currentDate());
            StampZlecenie(q);
        } else {
            if (q.IsEmpty()) return 0;
            q.Edit();
        }
        f->setWindowTitle(QStringLiteral("Dodawanie nowego zlecenia"));
        for (;;) {
            const int result = f->exec();
            const QString refused = f->StoreToRow();
            if (result != QDialog::Accepted) {
                q.Cancel();
                return 0;
            }
            if (!refused.isEmpty()) {
                TMD::MessageDlg(refused, mtError, mbOK);
                continue;
            }
            TSettledNumber number;
            try {
                TTransactionGuard guard(GlobalSession());
                // Held to the commit and let go before anything is said: a
                // message on screen must not hold up another workstation's save.
                const TNumberingLock numbering(GlobalSession(), QString::fromLatin1(ZlecenieNumberingLock));
                // The subscriber may have been deleted elsewhere while the editor
                // waited (he had no order then); his row is held until the commit.
                if (newOrder &&
                    GlobalSession()->IsQueryEmpty(
                        QStringLiteral("select (1) from Userdb where U_INDEX=:p1 lock in share mode"),
                        {userIndex}))
                    throw EDatabaseError(QStringLiteral("Użytkownik został usunięty na innym stanowisku."));
                number = SettleZlecenieNumber(q, ReadIniBool(0, QStringLiteral("NumeracjaMiesieczna"), true),
                                              newOrder);
                StampZlecenie(q);
                q.Post();
                guard.commit();
            } catch (const ENumberingBusy& e) {
                // Nothing was posted: the order stays open with what was typed.
                TMD::MessageDlg(e.Message(), mtWarning, mbOK);
                continue;
            }
            if (newOrder) zsIndex = q.FieldByName(col::ZS_INDEX)->AsInteger();
            if (number.Replaced()) TMD::MessageDlg(NumberReplacedMessage(number), mtInformation, mbOK);
            return zsIndex;
        }
    } catch (const EDatabaseError& e) {
        // Nothing of the save stays: its transaction was rolled back.
        TMD::MessageDlg(QStringLiteral("Nie udało się zapisać zlecenia.\r\n") + e.Message(), mtError, mbOK);
        return 0;
    }
}

} // namespace

bool AddZlecenie(int userIndex)
{
    if (userIndex == 0) return false;
    const int id = runZlecenieEditor(userIndex, 0);
    if (id == 0) {
        LogEvent(QStringLiteral("Anulowane dodanie zlecenia dla użytkownika nr ") +
                 zlecenieCustomerNumber(userIndex));
        refreshCounter();
        return false;
    }
    TDedicatedSession* s = GlobalSession();
    if (Data && Data->QZlecenia && Data->QZlecenia->Active()) {
        Data->QZlecenia->Close();
        Data->QZlecenia->Open();
        Data->QZlecenia->Locate(col::ZS_INDEX, TArg(id));
    }
    const QString number = s->GetQueryValueAsString(
        QStringLiteral("select ZS_NUMERTXT from ZleceniaSerwisowe where ZS_INDEX=:p1"), {id});
    // The order is saved whatever the messages do.
    if (ReadIniBool(0, QStringLiteral("SMSOtwarcieZlecenia"), false)) {
        auto u =
            s->OpenQuery(QStringLiteral("select U_TEL1, U_TEL2 from Userdb where U_INDEX=:p1"), {userIndex});
        const QString phone = u->IsEmpty() ? QString()
                                           : PickMobilePhone(u->FieldByName(col::U_TEL1)->AsString(),
                                                             u->FieldByName(col::U_TEL2)->AsString());
        SendSmsOrSay(
            phone, ZlecenieSmsHeader() + QStringLiteral("Otwarcie nowego zlecenia serwisowego nr ") + number,
            userIndex);
    }
    if (ReadIniBool(0, QStringLiteral("SMSOtwarcieZleceniaSerwisant"), true))
        SendSmsOrSay(s->GetQueryValueAsString(
                         QStringLiteral("select OP_TELEFON from vZleceniaLista where ZS_INDEX=:p1"), {id}),
                     MakeZlecenieText(id), 0);
    LogEvent(QStringLiteral("Dodanie zlecenia ID:%1 dla użytkownika nr ").arg(id) +
             zlecenieCustomerNumber(userIndex));
    refreshCounter();
    return true;
}

bool EditZlecenie(int zsIndex)
{
    if (zsIndex == 0) return false;
    const int user = GlobalSession()->GetQueryValueAsInteger(
        QStringLiteral("select ZS_INDEXUSER from ZleceniaSerwisowe where ZS_INDEX=:p1"), {zsIndex});
    const int id = runZlecenieEditor(user, zsIndex);
    refreshCounter();
    if (id == 0) {
        LogEvent(QStringLiteral("Anulowana edycja zlecenia dla użytkownika nr ") +
                 zlecenieCustomerNumber(user));
        return false;
    }
    if (Data && Data->QZlecenia && Data->QZlecenia->Active())
        RefreshQuery(Data->QZlecenia.get(), col::ZS_INDEX);
    LogEvent(QStringLiteral("Edycja zlecenia ID=%1 dla użytkownika nr ").arg(id) +
             zlecenieCustomerNumber(user));
    return true;
}

bool DeleteZlecenie(int zsIndex)
{
    if (zsIndex == 0 || RightDenied(2)) return false;
    if (TMD::MessageDlg(QStringLiteral("Czy usunąć wybrnane zlecenie usługi?"), mtConfirmation,
                        mbYes | mbNo) != mrYes)
        return false;
    TDedicatedSession* s = GlobalSession();
    const int user = s->GetQueryValueAsInteger(
        QStringLiteral("select ZS_INDEXUSER from ZleceniaSerwisowe where ZS_INDEX=:p1"), {zsIndex});
    LogEvent(QStringLiteral("Usunięcie zlecenia dla użytkownika nr ") + zlecenieCustomerNumber(user));
    s->ExecQuery(QStringLiteral("delete from ZleceniaSerwisowe where ZS_INDEX=:p1"), {zsIndex});
    refreshCounter();
    return true;
}

void PrintZlecenie(int zsIndex, bool pdf)
{
    if (zsIndex == 0) return;
    const TPdfNotice notice; // a PDF is said where it went
    PrintZlecenieCardOrSay(zsIndex, OperatorPrinter(pdf), pdf);
}

void SendZlecenieToTechnician(int zsIndex)
{
    if (zsIndex == 0) return;
    TDedicatedSession* s = GlobalSession();
    auto q = s->OpenQuery(
        QStringLiteral(
            "select ZS_WYKONAL, ZS_NUMERTXT, ZS_INDEXUSER from ZleceniaSerwisowe where ZS_INDEX=:p1"),
        {zsIndex});
    if (q->IsEmpty()) return;
    const int technician = q->FieldByName(col::ZS_WYKONAL)->AsInteger();
    if (technician <= 0) {
        TMD::MessageDlg(QStringLiteral("Nie przypisano serwisanta wykonującego zlecenie"), mtError, mbOK);
        return;
    }
    const QString email = s->GetQueryValueAsString(
        QStringLiteral("select OP_EMAIL from Operator where OP_INDEX=:p1"), {technician});
    if (email.trimmed().isEmpty()) {
        TMD::MessageDlg(QStringLiteral("Brak adresu email serwisanta"), mtError, mbOK);
        return;
    }
    const QString number = q->FieldByName(col::ZS_NUMERTXT)->AsString();
    const QString file = ZleceniePdfFile(number);
    if (QFile::exists(file)) QFile::remove(file);
    if (!PrintZlecenieCardOrSay(zsIndex, OperatorPrinter(true), true)) return;
    if (!WaitForFileDefault(file)) {
        TMD::MessageDlg(QStringLiteral("Nie udało się odnaleźć załącznika:\r\n") + file, mtError, mbOK);
        return;
    }
    const QString dash = QStringLiteral("-");
    const int r =
        SendEmail(email, file, QStringLiteral("ZLECENIE ") + number, dash, dash, dash, dash, dash, dash, dash,
                  0, dash, q->FieldByName(col::ZS_INDEXUSER)->AsInteger(), MessageBoxCallbacks());
    TellMailOutcome(r, QStringLiteral("Wiadomość została wysłana"),
                    QStringLiteral("Nie udało się wysłać wiadomości"), MessageBoxCallbacks());
}
