#include "billing/forms/Wezwanie.h"

#include "core/Columns.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/DrukarkaOperatora.h"
#include "core/FormatyLiczb.h"
#include "core/MessageBox.h"
#include "core/ProgramHooks.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/TextVariables.h"
#include "core/forms/OkCancelRow.h"
#include "printouts/DrukWezwanieDoZaplaty.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kWezwanieTemplateKey = QStringLiteral("TFormWezwanieComboBox1");
const QString kWezwanieKind = QStringLiteral("W");

bool wezwanieTemplateExists(const QString& name)
{
    return !GlobalSession()->IsQueryEmpty(
        QStringLiteral("select 1 from Szablony where SZ_RODZAJ=:p1 and SZ_NAZWA=:p2"), {kWezwanieKind, name});
}

} // namespace

void FillPaymentCallTemp(int userIndex, const QString& templateName)
{
    TDedicatedSession* s = GlobalSession();
    s->ExecQuery(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS Temp"));
    s->ExecQuery(QStringLiteral("CREATE TEMPORARY TABLE IF NOT EXISTS `Temp` (`T_TRESC` LONGTEXT, `T_TYTUL` "
                                "VARCHAR(60)) ENGINE = InnoDB COLLATE utf8_polish_ci"));
    s->ExecQuery(QStringLiteral("TRUNCATE Temp"));
    auto q = s->OpenQuery(QStringLiteral("select SZ_TRESC, SZ_TEMAT from Szablony where SZ_NAZWA=:p1 and "
                                         "SZ_RODZAJ=:p2"),
                          {templateName, kWezwanieKind});
    const QString body = q->IsEmpty() ? QString() : q->FieldByName(col::SZ_TRESC)->AsString();
    const QString title = q->IsEmpty() ? QString() : q->FieldByName(col::SZ_TEMAT)->AsString();
    s->ExecQuery(QStringLiteral("insert into Temp set T_TRESC=:p1, T_TYTUL=:p2"),
                 {ExpandTextVariablesRtf(QStringLiteral("User"), userIndex, body), title});
}

void PrintPaymentCall(int userIndex, const QString& templateName, const QString& printerName, bool pdf)
{
    FillPaymentCallTemp(userIndex, templateName);
    struct TDropTemp
    {
        ~TDropTemp()
        {
            try {
                GlobalSession()->ExecQuery(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS Temp"));
            } catch (...) {
            }
        }
    } drop;
    TFormDrukWezwanieDoZaplaty* form = FormDrukWezwanieDoZaplaty();
    form->QUserdb()->SetSQL(QStringLiteral("select * from vUserdb where U_INDEX=") +
                            QString::number(userIndex));
    form->PrinterName = printerName;
    if (pdf)
        form->PrintDirect();
    else
        form->PrintPreview();
}

TFormWezwanie* FormWezwanie()
{
    static TFormWezwanie* form = nullptr;
    if (!form) form = new TFormWezwanie();
    return form;
}

void ShowWezwanie(int userIndex)
{
    TFormWezwanie* form = FormWezwanie();
    form->UserIndex = userIndex;
    form->exec();
}

TFormWezwanie::TFormWezwanie(QWidget* parent) : TFormEx(parent)
{
    setObjectName(QStringLiteral("FormWezwanie"));
    setWindowTitle(QStringLiteral("Wezwanie do zapłaty"));
    buildUi();
}

void TFormWezwanie::buildUi()
{
    auto* layout = new QVBoxLayout(this);
    auto* g = new QGridLayout;
    LabelNazwa = new QLabel(this);
    LabelNazwa->setObjectName(QStringLiteral("LabelNazwa"));
    QFont bold = LabelNazwa->font();
    bold.setBold(true);
    LabelNazwa->setFont(bold);
    LabelSaldo = new QLabel(this);
    LabelSaldo->setObjectName(QStringLiteral("LabelSaldo"));
    LabelSaldoZalegle = new QLabel(this);
    LabelSaldoZalegle->setObjectName(QStringLiteral("LabelSaldoZalegle"));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->installEventFilter(this);
    SpeedButtonEx12 = new QToolButton(this);
    SpeedButtonEx12->setObjectName(QStringLiteral("SpeedButtonEx12"));
    SpeedButtonEx12->setText(QStringLiteral("+"));
    g->addWidget(LabelNazwa, 0, 0, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("Saldo"), this), 1, 0);
    g->addWidget(LabelSaldo, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("Saldo zaległe"), this), 2, 0);
    g->addWidget(LabelSaldoZalegle, 2, 1);
    g->addWidget(new QLabel(QStringLiteral("Szablon"), this), 3, 0);
    g->addWidget(ComboBox1, 3, 1);
    g->addWidget(SpeedButtonEx12, 3, 2);
    g->setColumnStretch(1, 1);
    layout->addLayout(g);
    layout->addStretch();

    const TOkCancelRow closing =
        AddOkCancelRow(this, layout, QStringLiteral("Drukuj"), [this] { OkBtnClick(); });
    OkBtn = closing.ok;
    CancelBtn = closing.cancel;
    connect(SpeedButtonEx12, &QToolButton::clicked, this,
            [this] { RunGuarded([this] { SpeedButtonEx12Click(); }); });
    setMinimumWidth(420);
}

void TFormWezwanie::fillTemplates(const QString& chosen)
{
    ComboBox1->clear();
    ComboBox1->addItems(GlobalSession()->GetQueryValuesAsList(
        QStringLiteral("select SZ_NAZWA from Szablony where SZ_RODZAJ=:p1 order by SZ_NAZWA"),
        {kWezwanieKind}));
    // A template renamed or deleted meanwhile is no choice any more.
    ComboBox1->setCurrentIndex(
        !chosen.isEmpty() && wezwanieTemplateExists(chosen) ? ComboBox1->findText(chosen) : -1);
}

void TFormWezwanie::showEvent(QShowEvent* e)
{
    TFormEx::showEvent(e);
    RunGuarded([this] {
        fillTemplates(ReadIniString(OperatorId, kWezwanieTemplateKey, QString()));
        // The subscriber named by the caller, read as the window opens.
        auto q = GlobalSession()->OpenQuery(
            QStringLiteral("select vU_NazwiskoImie, U_SALDO, U_SALDOZALEGLE from vUserdb where U_INDEX=:p1"),
            {UserIndex});
        const bool found = !q->IsEmpty();
        LabelNazwa->setText(found ? q->FieldByName(QStringLiteral("vU_NazwiskoImie"))->AsString()
                                  : QString());
        const Amount4 saldo = found ? q->FieldByName(col::U_SALDO)->AsCurrency() : Amount4{};
        const Amount4 zalegle = found ? q->FieldByName(col::U_SALDOZALEGLE)->AsCurrency() : Amount4{};
        LabelSaldo->setText(FormatMoney(saldo) + QStringLiteral(" zł"));
        LabelSaldoZalegle->setText(FormatMoney(zalegle) + QStringLiteral(" zł"));
        QFont f = LabelSaldoZalegle->font();
        f.setBold(zalegle.raw > 0);
        LabelSaldoZalegle->setFont(f);
    });
}

bool TFormWezwanie::eventFilter(QObject* watched, QEvent* e)
{
    // The template is chosen from the list, never typed.
    if (watched == ComboBox1 && e->type() == QEvent::KeyPress) return true;
    return TFormEx::eventFilter(watched, e);
}

void TFormWezwanie::SpeedButtonEx12Click()
{
    if (!ProgramHooks().showDefinicje) return ShowProgramPartMissing(QStringLiteral("Definicje"));
    ProgramHooks().showDefinicje(3);
    fillTemplates(ComboBox1->currentText());
}

void TFormWezwanie::OkBtnClick()
{
    bool printed = false;
    RunGuarded([this, &printed] {
        const QString name = ComboBox1->currentText();
        if (name.isEmpty()) {
            TMD::MessageDlg(QStringLiteral("Nie wybrano szablonu"), mtInformation, mbOK);
            return;
        }
        PrintPaymentCall(UserIndex, name, OperatorPrinter(false), false);
        WriteIniString(OperatorId, kWezwanieTemplateKey, name);
        printed = true;
    });
    if (printed) accept();
}
