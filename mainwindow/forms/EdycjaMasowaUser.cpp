#include "mainwindow/forms/EdycjaMasowaUser.h"

#include "billing/Salda.h"
#include "core/BandwidthKeyFilter.h"
#include "core/Columns.h"
#include "core/DataModule.h"
#include "core/Funkcje2.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "core/Session.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

TFormEdycjaMasowaUser::TFormEdycjaMasowaUser(QWidget* parent) : TFormEx(parent)
{
    setObjectName(QStringLiteral("FormEdycjaMasowaUser"));
    buildUi();
}

void TFormEdycjaMasowaUser::buildUi()
{
    setWindowTitle(QStringLiteral("Edycja danych użytkowników"));
    auto* layout = new QVBoxLayout(this);
    auto* banner = new QLabel(
        QStringLiteral("Operacje dla użytkowników widocznych aktualnie w tabeli głównej programu"), this);
    QFont bold = banner->font();
    bold.setBold(true);
    banner->setFont(bold);
    layout->addWidget(banner);
    auto* grid = new QGridLayout;
    int row = 0;
    buildBandwidth(grid, row);
    buildOthers(grid, row);
    layout->addLayout(grid);
    layout->addStretch();

    OkBtn = new QPushButton(QStringLiteral("Wykonaj"), this);
    CancelBtn = new QPushButton(QStringLiteral("Anuluj"), this);
    OkBtn->setAutoDefault(false);
    CancelBtn->setAutoDefault(false);
    connect(OkBtn, &QPushButton::clicked, this, [this] { RunGuarded([this] { OkBtnClick(); }); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);
}

void TFormEdycjaMasowaUser::buildBandwidth(QGridLayout* grid, int& row)
{
    auto* filter = new TBandwidthKeyFilter(this);
    const char* const newNames[] = {"Edit1", "Edit2", "Edit7", "Edit8"};
    const char* const oldNames[] = {"Edit3", "Edit4", "Edit5", "Edit6"};
    for (size_t i = 0; i < 4; ++i, ++row) {
        CheckBoxPasmo[i] = new QCheckBox(QString::fromUtf8(BulkBandwidthCaptions[i]), this);
        EditNowe[i] = new QLineEdit(this);
        EditNowe[i]->setObjectName(QLatin1String(newNames[i]));
        CheckBoxJesliJest[i] = new QCheckBox(QStringLiteral("Jeśli jest"), this);
        CheckBoxJesliJest[i]->setChecked(true);
        EditStare[i] = new QLineEdit(this);
        EditStare[i]->setObjectName(QLatin1String(oldNames[i]));
        // The editor's keys: what the field takes is what converts to a number.
        EditNowe[i]->installEventFilter(filter);
        EditStare[i]->installEventFilter(filter);
        grid->addWidget(CheckBoxPasmo[i], row, 0);
        grid->addWidget(EditNowe[i], row, 1);
        grid->addWidget(CheckBoxJesliJest[i], row, 2);
        grid->addWidget(EditStare[i], row, 3);
    }
}

void TFormEdycjaMasowaUser::buildOthers(QGridLayout* grid, int& row)
{
    const auto box = [this](const char* caption, bool checked = false) {
        auto* b = new QCheckBox(QString::fromUtf8(caption), this);
        b->setChecked(checked);
        return b;
    };
    const auto place = [grid, &row](QWidget* a, QWidget* b = nullptr, QWidget* c = nullptr) {
        grid->addWidget(a, row, 0);
        if (b) grid->addWidget(b, row, 1);
        if (c) grid->addWidget(c, row, 2);
        ++row;
    };
    CheckBoxKoresp = box("Dodaj do korespondencji seryjnej");
    CheckBoxTylkoEmail = box("Tylko jeśli jest email", true);
    place(CheckBoxKoresp, CheckBoxTylkoEmail);

    CheckBoxDokument = box("Dokument naliczania należności");
    RadioGroupDokument = new QButtonGroup(this);
    auto* radios = new QWidget(this);
    auto* radioRow = new QHBoxLayout(radios);
    radioRow->setContentsMargins(0, 0, 0, 0);
    int id = 0;
    for (const char* caption : {"brak", "faktura", "PZ"}) {
        auto* r = new QRadioButton(QString::fromUtf8(caption), radios);
        RadioGroupDokument->addButton(r, id++);
        radioRow->addWidget(r);
    }
    RadioGroupDokument->button(0)->setChecked(true);
    place(CheckBoxDokument, radios);

    CheckBoxTermin = box("Wyczyść pole ustawiania indywidualnej formy płatności");
    grid->addWidget(CheckBoxTermin, row++, 0, 1, 4);

    CheckBoxVove = box("Wygeneruj dostęp do vOVE na podstawie numeru klienta");
    CheckBoxJesliBrak = box("Jeśli brak", true);
    place(CheckBoxVove, CheckBoxJesliBrak);

    CheckBoxWydruk = box("Rodzaj wydruku dokumentów użytkownika");
    ComboBoxWydruk = new QComboBox(this);
    ComboBoxWydruk->addItems({QStringLiteral("ustawienia globalne"), QStringLiteral("z drukiem przelewu"),
                              QStringLiteral("bez nadruku"), QStringLiteral("z listą nierozlliczonych")});
    ComboBoxWydruk->setCurrentIndex(-1);
    place(CheckBoxWydruk, ComboBoxWydruk);

    CheckBoxGrupa = box("Przypisz użytkowników do grupy");
    ComboBox4 = new QComboBox(this); // the list alone: nothing typed
    CheckBox20 = box("! ");
    place(CheckBoxGrupa, ComboBox4, CheckBox20);
    CheckBoxTv = box("Zanacz usługę TELEWIZJA");
    CheckBoxTvNie = box("! ");
    place(CheckBoxTv, nullptr, CheckBoxTvNie);
    CheckBoxTelefon = box("Zanacz usługę TELEFON");
    CheckBoxTelefonNie = box("! ");
    place(CheckBoxTelefon, nullptr, CheckBoxTelefonNie);
    for (QCheckBox* b : {CheckBox20, CheckBoxTvNie, CheckBoxTelefonNie})
        connect(b, &QCheckBox::toggled, this, [this] { CheckBox20Click(); });

    CheckBoxSzablon = box("Wstaw do szablonu użytkownika");
    ComboBox1 = new QComboBox(this);
    place(CheckBoxSzablon, ComboBox1);
}

void TFormEdycjaMasowaUser::showEvent(QShowEvent* e)
{
    TFormEx::showEvent(e);
    if (e->spontaneous()) return;
    RunGuarded([this] {
        TDedicatedSession* s = GlobalSession();
        const auto fill = [](QComboBox* c, const QStringList& items) {
            c->clear();
            c->addItems(items);
            c->setCurrentIndex(-1);
        };
        fill(ComboBox4,
             s->GetQueryValuesAsList(QStringLiteral("select GR_NAZWA from Grupy order by GR_NAZWA")));
        fill(ComboBox1, s->GetQueryValuesAsList(
                            QStringLiteral("select USL_NAZWAUSLUGI from Uslugi order by USL_NAZWAUSLUGI")));
    });
}

void TFormEdycjaMasowaUser::CheckBox20Click()
{
    CheckBoxGrupa->setText(CheckBox20->isChecked() ? QStringLiteral("Wypisz użytkowników z grupy")
                                                   : QStringLiteral("Przypisz użytkowników do grupy"));
}

TBulkEditOptions TFormEdycjaMasowaUser::Options() const
{
    TBulkEditOptions o;
    for (size_t i = 0; i < 4; ++i)
        o.bandwidth[i] = {CheckBoxPasmo[i]->isChecked(), EditNowe[i]->text(),
                          CheckBoxJesliJest[i]->isChecked(), EditStare[i]->text()};
    o.mailing = CheckBoxKoresp->isChecked();
    o.mailingOnlyWithEmail = CheckBoxTylkoEmail->isChecked();
    o.invoiceDocument = CheckBoxDokument->isChecked();
    o.invoiceDocumentKind = std::max(0, RadioGroupDokument->checkedId());
    o.clearIndividualTerm = CheckBoxTermin->isChecked();
    o.portalAccess = CheckBoxVove->isChecked();
    o.portalOnlyMissing = CheckBoxJesliBrak->isChecked();
    o.printKind = CheckBoxWydruk->isChecked();
    o.printKindIndex = ComboBoxWydruk->currentIndex();
    o.group = CheckBoxGrupa->isChecked();
    o.groupRemove = CheckBox20->isChecked();
    o.groupName = ComboBox4->currentText();
    o.tv = CheckBoxTv->isChecked();
    o.tvClear = CheckBoxTvNie->isChecked();
    o.phone = CheckBoxTelefon->isChecked();
    o.phoneClear = CheckBoxTelefonNie->isChecked();
    o.templateItem = CheckBoxSzablon->isChecked();
    o.serviceName = ComboBox1->currentText();
    return o;
}

void TFormEdycjaMasowaUser::OkBtnClick()
{
    const TBulkEditOptions o = Options();
    QString refusal = BulkEditRefusal(o);
    if (refusal.isEmpty()) refusal = BulkEditMisfit(GlobalSession(), o);
    if (!refusal.isEmpty()) {
        TMD::MessageDlg(refusal, mtWarning, mbOK);
        return;
    }
    const bool yes =
        TMD::MessageDlg(QStringLiteral("Czy chcesz dokonać zmian w danych użytkowników widocznych "
                                       "obecnie w tabeli głównej programu?"),
                        mtConfirmation, mbYes | mbNo) == mrYes;
    // Before the grid's first open there is no selection: nobody, not everybody.
    const QString where =
        MainUserWhere.trimmed().isEmpty() ? QStringLiteral(" WHERE U_INDEX in (0) ") : MainUserWhere;
    if (yes) RunBulkEdit(GlobalSession(), o, OperatorId, where);
    RecalcSaldoBazy();
    if (Data && Data->QUserdb) RefreshQuery(Data->QUserdb.get(), col::U_INDEX);
    if (yes) accept();
}

TFormEdycjaMasowaUser* FormEdycjaMasowaUser()
{
    static TFormEdycjaMasowaUser* form = nullptr;
    if (!form) form = new TFormEdycjaMasowaUser();
    return form;
}
