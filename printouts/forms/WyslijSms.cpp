/*
 * Runs the modal window that sends one SMS, or one text to a list of subscribers. ShowSmsWindow
 * copies a request into the single shared TFormWyslijSms and runs it with exec(). showEvent then
 * reads the signature and Polish-letters settings, the gateway balance and the numbers, and
 * rebuilds the insert menu for the recipient kind. hideEvent frees that menu and clears UserIndex
 * and BulkMode. SendClick first asks SmsSendingReady, then either sends to the chosen number or
 * hands over to sendBulk, which confirms the count and lets SendBulkSms walk the list.
 */
#include "printouts/forms/WyslijSms.h"

#include "core/Columns.h"
#include "core/DataModule.h"
#include "core/DbIni.h"
#include "core/Funkcje.h"
#include "core/MessageBox.h"
#include "core/OperatorCallbacks.h"
#include "core/Query.h"
#include "core/forms/SpeedButtonEx.h"
#include "core/forms/ZmienneTekstowe.h"
#include "output/Email.h"
#include "printouts/SmsDane.h"
#include "printouts/WyslijEmailDane.h"
#include "printouts/forms/WiadomoscUi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

namespace {
// Line separator placed between the values the insert actions add, so each value starts on its own
// line.
const QString kSmsWindowCrLf = QStringLiteral("\r\n");
} // namespace

TFormWyslijSms::TFormWyslijSms(QWidget* parent) : TFormEx(parent)
{
    setObjectName(QStringLiteral("FormWyslijSms"));
    setWindowTitle(QStringLiteral("Wyślij SMS"));
    buildUi();
}

void TFormWyslijSms::buildUi()
{
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    ComboBox1->setMinimumWidth(260);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    top->addWidget(ComboBox1);
    top->addWidget(Label1, 1);
    layout->addLayout(top);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    // A right-click raises customContextMenuRequested instead of the standard edit menu; the
    // handler below pops up InsertMenu at that point.
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(Memo1, 1);

    auto* info = new QHBoxLayout;
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label3 = new QLabel(this);
    Label3->setObjectName(QStringLiteral("Label3"));
    info->addWidget(Label2);
    info->addStretch();
    info->addWidget(Label3);
    layout->addLayout(info);

    // The pause, gauge and button rows come from AddMessageWindowRows, which also receives the
    // address of InsertMenu; the widgets it returns are kept in the form's fields.
    const TMessageWindowRows rows = AddMessageWindowRows(
        this, layout, QStringLiteral("Zrób przerwę pomiędzy wysyłką (sek)"), &InsertMenu);
    CheckBox2 = rows.pause;
    SpinEdit1 = rows.seconds;
    Gauge1 = rows.gauge;
    SpeedButtonEx18 = rows.insert;
    SpeedButtonEx16 = rows.send;
    OkBtn = rows.close;

    // Every edit recounts the length indicator, including the edit made when ShowSmsWindow sets
    // the starting text.
    connect(Memo1, &QPlainTextEdit::textChanged, this, [this] { updateLength(); });
    connect(Memo1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // InsertMenu is null between a hide and the next show, so a right-click then does nothing.
        if (InsertMenu) InsertMenu->popup(Memo1->mapToGlobal(at));
    });
    connect(SpeedButtonEx16, &QToolButton::clicked, this, [this] { SendClick(); });
    resize(560, 380);
}

// Created on first use without a parent and kept for the whole run. Every call returns the same
// window, so fields left from the previous use stay until they are overwritten.
TFormWyslijSms* FormWyslijSms()
{
    static TFormWyslijSms* form = nullptr;
    if (!form) form = new TFormWyslijSms();
    return form;
}

void ShowSmsWindow(const TSmsRequest& r)
{
    // Every request field is written before exec() because the window is reused; showEvent,
    // triggered by exec(), reads them.
    TFormWyslijSms* form = FormWyslijSms();
    form->RecipientKind = r.RecipientKind;
    form->UserIndex = r.UserIndex;
    form->MacIndex = r.MacIndex;
    form->Phone1 = r.Phone1;
    form->Phone2 = r.Phone2;
    form->BulkMode = r.BulkMode;
    form->BulkCountSql = r.BulkCountSql;
    form->BulkListSql = r.BulkListSql;
    form->BulkArgs = r.BulkArgs;
    form->Memo1->setPlainText(r.Text);
    form->exec();
    // Cleared again after the modal loop, as hideEvent also does, so a later non-bulk caller never
    // inherits bulk mode.
    form->BulkMode = false;
}

void TFormWyslijSms::showEvent(QShowEvent* e)
{
    TFormEx::showEvent(e);
    // The settings are read before the final updateLength, so the first count already uses the
    // current signature and SMSBezPL. The menu is rebuilt on every show because its items depend
    // on RecipientKind.
    RunGuarded([this] {
        SignatureText = ReadIniString(0, QStringLiteral("SMSPodpis"), QString());
        buildInsertMenu();
        ComboBox1->setVisible(!BulkMode);
        Label1->clear();
        Label1->setStyleSheet(QString());
        const TSmsBalance balance = QuerySmsGatewayBalance();
        Label3->setText(SmsBalanceText(balance));
        // The balance label turns red only when the gateway query returned an error.
        Label3->setStyleSheet(balance.error.isEmpty() ? QString() : QStringLiteral("color: red"));
        WithoutPolish = ReadIniBool(0, QStringLiteral("SMSBezPL"), true);
        ComboBox1->clear();
        // For a subscriber the combo offers both stored phones. PickMobilePhone chooses the one
        // shown, and an empty choice marks the number as wrong in red.
        if (RecipientKind == QLatin1String("U")) {
            ComboBox1->addItems({Phone1, Phone2});
            const QString number = PickMobilePhone(Phone1, Phone2);
            ComboBox1->setCurrentText(number);
            if (!number.isEmpty()) {
                Label1->setText(QStringLiteral("Nr telefonu GSM: ") + number);
            } else {
                Label1->setStyleSheet(QStringLiteral("color: red"));
                Label1->setText(QStringLiteral("Błędny numer telefonu GSM"));
            }
            Memo1->setFocus();
        } else {
            // For any other kind the combo lists active operators that have a phone, each entry
            // being phone, surname and first name joined by spaces. The first entry is selected,
            // or none when the list is empty.
            ComboBox1->addItems(GlobalSession()->GetQueryValuesAsList(
                QStringLiteral("select concat_ws(:p1, OP_TELEFON, OP_NAZWISKO, OP_IMIE) from Operator where "
                               "length(OP_TELEFON)>0 and OP_AKTYWNY=:p2"),
                {QStringLiteral(" "), QStringLiteral("A")}, true, true));
            ComboBox1->setCurrentIndex(ComboBox1->count() > 0 ? 0 : -1);
        }
        // In bulk mode the number combo is hidden and its state label is overwritten, which also
        // undoes any red style set above.
        if (BulkMode) {
            Label1->setStyleSheet(QString());
            Label1->setText(QStringLiteral("Użytkownicy widoczni w tabeli"));
        }
        updateLength();
    });
}

void TFormWyslijSms::hideEvent(QHideEvent* e)
{
    // The menu is deleted here and rebuilt on the next show. Clearing UserIndex and BulkMode stops
    // a later use of the shared window from addressing the previous subscriber or list.
    delete InsertMenu;
    InsertMenu = nullptr;
    UserIndex = 0;
    BulkMode = false;
    TFormEx::hideEvent(e);
}

void TFormWyslijSms::buildInsertMenu()
{
    // Deleting the old menu first keeps a single menu however often the window is shown; deleting
    // null does nothing.
    delete InsertMenu;
    InsertMenu = new QMenu(this);
    InsertMenu->setObjectName(QStringLiteral("InsertMenu"));
    // Each action runs inside RunGuarded, the same guard that showEvent and bulk sending use.
    const auto item = [this](const QString& caption, std::function<void()> action) {
        connect(InsertMenu->addAction(caption), &QAction::triggered, this,
                [this, action] { RunGuarded(action); });
    };
    // Kinds S and M get the address items. Only M gets the device items, and every other kind gets
    // the S templates instead.
    const bool technician = RecipientKind == QLatin1String("S") || RecipientKind == QLatin1String("M");
    item(QStringLiteral("Wstaw zmienną tekstową"), [this] { insertVariable(); });
    if (technician) {
        item(QStringLiteral("Wstaw adres użytkownika"), [this] { insertUserAddress(false); });
        item(QStringLiteral("Wstaw adres instalacji"), [this] { insertUserAddress(true); });
    }
    if (RecipientKind == QLatin1String("M")) {
        item(QStringLiteral("Wstaw adres IP i MAC"), [this] {
            // The lambda captures this, so MacIndex is read when the item is clicked, not when the
            // menu is built.
            insertFromMac(QStringLiteral("select concat(M_IP, :p1, M_MAC, :p2) from Mac where M_INDEX=:p3"),
                          {QStringLiteral("   "), kSmsWindowCrLf, MacIndex});
        });
        item(QStringLiteral("Wstaw login i hasło"), [this] {
            insertFromMac(
                QStringLiteral("select concat(:p1, M_LOGIN, :p2, M_HASLO, :p3) from Mac where M_INDEX=:p4"),
                {QStringLiteral("login: "), kSmsWindowCrLf + QStringLiteral("haslo: "), kSmsWindowCrLf,
                 MacIndex});
        });
        item(QStringLiteral("Wstaw Publiczne IP"), [this] {
            insertFromMac(QStringLiteral("select concat(:p1, M_PUBIP, :p2) from Mac where M_INDEX=:p3"),
                          {QStringLiteral("PubIP: "), kSmsWindowCrLf, MacIndex});
        });
    } else {
        InsertMenu->addSeparator();
        // Only the template's index is copied into the action; its text is fetched from Szablony
        // when the item is chosen.
        for (const TTemplateItem& t : MessageTemplates(QStringLiteral("S"))) {
            const int index = t.index;
            item(t.name, [this, index] {
                append(GlobalSession()->GetQueryValueAsString(
                    QStringLiteral("select SZ_TRESC from Szablony where SZ_INDEX=:p1"), {index}));
            });
        }
    }
}

void TFormWyslijSms::updateLength()
{
    // The count covers the text together with the signature, under the Polish-letters setting;
    // both values are read on show.
    Label2->setText(SmsLengthIndicator(Memo1->toPlainText(), SignatureText, WithoutPolish));
}

void TFormWyslijSms::append(const QString& text)
{
    // Text always goes to the end, not to the cursor, and the cursor is moved there after the
    // whole text is replaced.
    Memo1->setPlainText(Memo1->toPlainText() + text);
    Memo1->moveCursor(QTextCursor::End);
}

void TFormWyslijSms::insertVariable()
{
    QString token;
    // Nothing is added when the picker is cancelled.
    if (TFormZmienneTekstowe::Pick(QStringLiteral("User"), &token)) append(token);
}

void TFormWyslijSms::insertUserAddress(bool installation)
{
    // mainText reads a column from the current row of the main subscriber query. It returns an
    // empty string when there is no data module, the query is closed or the column is missing.
    TQuery* main = Data ? Data->QUserdb.get() : nullptr;
    const auto mainText = [main](const QString& name) {
        const TField* f = main && main->Active() ? main->FindField(name) : nullptr;
        return f ? f->AsString() : QString();
    };
    // The installation address is used only when the main row marks another location with "1".
    // Otherwise, even for the installation item, the code below adds the home address with the
    // name.
    if (installation && mainText(col::U_CZYINNALOKALIZACJA) == QLatin1String("1")) {
        // A set UserIndex takes the subscriber from vUserdb, and zero falls back to the main
        // query's current row. Every value, the last one too, is followed by a line break.
        if (UserIndex != 0)
            append(GlobalSession()->GetQueryValueAsString(
                QStringLiteral(
                    "select concat(vU_LOK_Adres, :p1, U_TEL1, :p2, U_TEL2, :p3) from vUserdb where "
                    "U_INDEX=:p4"),
                {kSmsWindowCrLf, kSmsWindowCrLf, kSmsWindowCrLf, UserIndex}));
        else
            append(mainText("vU_LOK_Adres") + kSmsWindowCrLf + mainText(col::U_TEL1) + kSmsWindowCrLf +
                   mainText(col::U_TEL2) + kSmsWindowCrLf);
        return;
    }
    if (UserIndex != 0)
        append(GlobalSession()->GetQueryValueAsString(
            QStringLiteral(
                "select concat(vU_NazwiskoImie, :p1, vU_ADR_Adres, :p2, U_TEL1, :p3, U_TEL2, :p4) from "
                "vUserdb where U_INDEX=:p5"),
            {kSmsWindowCrLf, kSmsWindowCrLf, kSmsWindowCrLf, kSmsWindowCrLf, UserIndex}));
    else
        append(mainText("vU_NazwiskoImie") + kSmsWindowCrLf + mainText("vU_ADR_Adres") + kSmsWindowCrLf +
               mainText(col::U_TEL1) + kSmsWindowCrLf + mainText(col::U_TEL2) + kSmsWindowCrLf);
}

void TFormWyslijSms::insertFromMac(const QString& sql, const TArgs& args)
{
    append(GlobalSession()->GetQueryValueAsString(sql, args));
}

void TFormWyslijSms::SendClick()
{
    // Refused before anything is asked or sent: no gateway set, or no direct sending.
    if (!SmsSendingReady(ReadSmsSettings(), MessageBoxCallbacks())) return;
    // Bulk sending passes the same readiness check before its confirmation, and the window stays
    // open afterwards.
    if (BulkMode) return RunGuarded([this] { sendBulk(); });
    bool sent = false;
    try {
        // The number sent to is whatever text the combo shows, typed or chosen.
        sent = SendSms(ComboBox1->currentText(), Memo1->toPlainText(), UserIndex, MessageBoxCallbacks());
    } catch (const std::exception&) {
        // Any std::exception from sending gets one fixed message, and the window stays open for
        // another try.
        TMD::MessageDlg(QStringLiteral("Nie można wysłać  wiadomości. Proszę sprawdzić konfiguracje."),
                        mtError, mbOK);
        return;
    }
    if (!sent) {
        // The gateway's reason, when it gave one (an unknown number, an empty account).
        const QString reason = LastMailRefusal();
        TMD::MessageDlg(QStringLiteral("Nie można wysłać wiadomości") +
                            (reason.isEmpty() ? QString() : QStringLiteral("\r\n") + reason),
                        mtError, mbOK);
        return;
    }
    TMD::MessageDlg(QStringLiteral("Wiadomość została wysłana"), mtInformation, mbOK);
    // accept() ends the exec() loop that ShowSmsWindow started.
    accept();
}

void TFormWyslijSms::sendBulk()
{
    // The count only feeds the question and StartBulkGauge; SendBulkSms reads the recipients
    // itself through BulkListSql.
    const int count = GlobalSession()->GetQueryValueAsInteger(BulkCountSql, BulkArgs);
    if (TMD::MessageDlg(
            QStringLiteral("Czy chcesz wysłać wiadomość do użytkowników widocznych w tabeli głównej "
                           "programu? (%1 adresatów)")
                .arg(count),
            mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    // The pause in seconds is passed only when CheckBox2 is ticked; otherwise it is 0.
    const TBulkSmsResult r = SendBulkSms(BulkListSql, BulkArgs, Memo1->toPlainText(),
                                         CheckBox2->isChecked() ? SpinEdit1->value() : 0,
                                         StartBulkGauge(Gauge1, count), MessageBoxCallbacks());
    Gauge1->hide();
    // The summary of sent, failed and refused messages comes first, and a general error from
    // SendBulkSms is shown after it.
    TellBulkSend(r.sent, r.failed, r.refusals, MessageBoxCallbacks());
    if (!r.error.isEmpty()) TMD::MessageDlg(r.error, mtError, mbOK);
}
