#include "network/forms/MacLista.h"

#include "core/Columns.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje2.h"
#include "core/Korespondencja.h"
#include "core/MessageBox.h"
#include "core/Operatorzy.h"
#include "core/Query.h"
#include "core/forms/DateTimePicker.h"
#include "network/GlownyInfraQuery.h"
#include "network/MacListaDane.h"
#include "network/forms/DeviceLinks.h"
#include "network/forms/MacListaPrzenies.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

TMacListaHooks& MacListaHooks()
{
    static TMacListaHooks hooks;
    return hooks;
}

TFormMacLista::TFormMacLista(QWidget* parent)
    : TListWindow(QStringLiteral("Lista urządzeń"), MacListaConfig(), parent)
{
    setObjectName(QStringLiteral("FormMacLista"));
    for (const auto& [field, caption] :
         {std::pair<QString, const char*>{col::M_IP, "IP"},
          std::pair<QString, const char*>{col::M_MAC, "MAC"},
          std::pair<QString, const char*>{"M_User", "Użytkownik"},
          std::pair<QString, const char*>{col::INF_NAZWA, "Podłączony do"},
          std::pair<QString, const char*>{col::M_PORTPODLACZENIADOINFRA, "Port"},
          std::pair<QString, const char*>{col::TU_NAZWA, "Typ"},
          std::pair<QString, const char*>{col::RU_NAZWA, "Rodzaj"},
          std::pair<QString, const char*>{col::M_DATAPODLACZENIA, "Data podł."},
          std::pair<QString, const char*>{col::TL_NAZWA, "Typ łacza"},
          std::pair<QString, const char*>{col::M_PUBIP, "Pub IP"}})
        AddColumn(field, QString::fromUtf8(caption));
    // The connection dates have no period menu here.
    LabelOkres->hide();
    CheckBoxIntrux = AddFilterCheck(QStringLiteral("Dodane do Intruxa"));
    CheckBoxMikrotik = AddFilterCheck(QStringLiteral("Dodane do MikroTika"));
    CheckBoxSkrypty = AddFilterCheck(QStringLiteral("Dodane do skryptów"));
    CheckBoxNieaktywne = AddFilterCheck(QStringLiteral("Nieaktywne"));
    CheckBoxPodlaczone = AddFilterCheck(QStringLiteral("Podłączone do"), FilterLayout2);
    ComboBoxInfra = new QComboBox(this);
    ComboBoxInfra->setObjectName(QStringLiteral("ComboBoxInfra"));
    ComboBoxInfra->setEditable(false);
    ComboBoxInfra->setMinimumWidth(220);
    FilterLayout2->addWidget(ComboBoxInfra);
    ClearInfraBtn = new QToolButton(this);
    ClearInfraBtn->setObjectName(QStringLiteral("ClearInfraBtn"));
    ClearInfraBtn->setText(QStringLiteral("X"));
    ClearInfraBtn->setToolTip(QStringLiteral("Wyczyść"));
    FilterLayout2->addWidget(ClearInfraBtn);
    CheckBoxGlowna = AddFilterCheck(QStringLiteral("Filtrowanie wg tableli głównej"), FilterLayout2);
    CheckBoxInfra = AddFilterCheck(QStringLiteral("Filtrowanie wg tableli infrastruktury"), FilterLayout2);
    Statement().Filters = [this](TListCondition& c) { filters(c); };

    const auto nameChosen = [this](const QString& name) {
        RunGuarded([this, name] {
            SetDeviceName(name);
            if (CheckBoxPodlaczone->isChecked()) Reread();
        });
    };
    connect(ComboBoxInfra, &QComboBox::activated, this,
            [this, nameChosen](int index) { nameChosen(ComboBoxInfra->itemText(index)); });
    connect(ClearInfraBtn, &QToolButton::clicked, this, [nameChosen] { nameChosen(QString()); });

    OnEdit = [this] { Edytuj(); };
    EdytujBtn = AddButton(QStringLiteral("Edytuj"), [this] { Edytuj(); });
    PolaczBtn = AddButton(QStringLiteral("Połącz"), [this] { Polacz(); });
    KartaBtn = AddButton(QStringLiteral("Karta użytkownika"), [this] { KartaUzytkownika(); });
    SmsBtn = AddButton(
        QStringLiteral("Wiadomość SMS do właścicieli urządzeń"), [this] { WyslijSms(); }, false);
    EmailBtn = AddButton(
        QStringLiteral("Wiadomość email do właścicieli urządzeń"), [this] { WyslijEmail(); }, false);
    PrzeniesBtn = AddButton(
        QStringLiteral("Przenieś"), [this] { Przenies(); }, false);

    TotalsText = [this](const TQuery& q) {
        VisibleDevicesWhere = VisibleDevicesWhereOf(q);
        return MacListaLabelText(q);
    };
    RowTextColor = [](const TQuery& q, int row) {
        return MacRowTextColor(MacRowStateAt(q, row), QDate::currentDate());
    };
    CellData = [this](const TQuery& q, int row, int fieldIndex, int role) -> QVariant {
        if (role != Qt::FontRole) return {};
        const TField* user = q.FindField(QStringLiteral("M_User"));
        if (!user || user->Index() != fieldIndex || MacRowStateAt(q, row).UserActive) return {};
        QFont font = DBGrid1->font();
        font.setStrikeOut(true);
        return font;
    };

    SetDefaultDates(false);
    DateFrom->SetChecked(false);
    // A fresh list is sorted by the IP address, ascending.
    TitleClick(0);
}

// ---------------------------------------------------------------- filters and showing

QString TFormMacLista::DeviceName() const
{
    return ComboBoxInfra->currentText();
}

void TFormMacLista::SetDeviceName(const QString& name)
{
    int at = ComboBoxInfra->findText(name, Qt::MatchFixedString);
    if (at < 0) {
        // Before the first showing the names are not read yet.
        ComboBoxInfra->addItem(name);
        at = ComboBoxInfra->count() - 1;
    }
    ComboBoxInfra->setCurrentIndex(at);
}

void TFormMacLista::PresetConnectedTo(int infIndex)
{
    SetDeviceName(InfraNameOf(*GlobalSession(), infIndex));
    CheckBoxPodlaczone->setChecked(true);
}

void TFormMacLista::BeforeShow()
{
    TDedicatedSession* s = GlobalSession();
    QString name = DeviceName();
    {
        const QSignalBlocker block(ComboBoxInfra);
        ComboBoxInfra->clear();
        ComboBoxInfra->addItems(InfraNameList(*s));
    }
    if (name.isEmpty()) name = InfraNameOf(*s, MainGridInfraIndex());
    if (s->IsQueryEmpty(QStringLiteral("select (1) from Infrastruktura where INF_NAZWA=:p1"), {name})) {
        name.clear();
        CheckBoxPodlaczone->setChecked(false);
    }
    SetDeviceName(name);
}

void TFormMacLista::filters(TListCondition& c) const
{
    TMacListaFilter f;
    if (DateFrom->Checked()) f.From = DateFrom->Date();
    if (DateTo->Checked()) f.To = DateTo->Date();
    f.Intrux = CheckBoxIntrux->isChecked();
    f.Mikrotik = CheckBoxMikrotik->isChecked();
    f.Skrypty = CheckBoxSkrypty->isChecked();
    f.Nieaktywne = CheckBoxNieaktywne->isChecked();
    f.Podlaczone = CheckBoxPodlaczone->isChecked();
    f.PodlaczoneName = DeviceName();
    f.MainUsers = CheckBoxGlowna->isChecked();
    f.MainUserIdList = MainUserIdList;
    f.MainInfra = CheckBoxInfra->isChecked();
    f.MainInfraWhere = MainInfraWhere;
    AddMacListaFilters(c, f, *GlobalSession());
}

// ---------------------------------------------------------------- actions

void TFormMacLista::Edytuj()
{
    const auto& edit = MacListaHooks().editDevice;
    if (edit && edit(CurrentKey(), FieldInt(col::M_INDEXUSER))) Reread();
}

void TFormMacLista::Polacz()
{
    OpenDeviceConsole(kDeviceKindMac, CurrentKey());
}

void TFormMacLista::KartaUzytkownika()
{
    if (MacListaHooks().showUserCard) MacListaHooks().showUserCard(FieldInt(col::M_INDEXUSER));
    Reread();
}

void TFormMacLista::WyslijSms()
{
    if (RightDenied(2)) return;
    const TMacOwnersSql sql = MacOwnersSmsSql(VisibleDevicesWhere);
    TSmsRequest r;
    r.RecipientKind = QStringLiteral("U");
    r.BulkMode = true;
    r.BulkCountSql = sql.CountSql;
    r.BulkListSql = sql.ListSql;
    ShowSms(r);
}

void TFormMacLista::WyslijEmail()
{
    if (RightDenied(2)) return;
    const TMacOwnersSql sql = MacOwnersEmailSql(VisibleDevicesWhere);
    TEmailRequest r;
    r.BulkMode = true;
    r.BulkCountSql = sql.CountSql;
    r.BulkListSql = sql.ListSql;
    r.BulkDescription = QStringLiteral("Użytkownicy urządzeń widocznych na liście ze znanym adresem email");
    ComposeEmail(r);
}

TFormMacListaPrzenies* TFormMacLista::MoveWindow()
{
    if (!m_move) m_move = new TFormMacListaPrzenies(this);
    return m_move;
}

void TFormMacLista::Przenies()
{
    if (RightDenied(2)) return;
    TFormMacListaPrzenies* w = MoveWindow();
    w->ListDeviceName = DeviceName();
    if (w->exec() != 1 || w->TargetInfraIndex < 0) return;
    if (TMD::MessageDlg(QStringLiteral("Czy zmienić miejsce podłączenia urządzeń widocznych w tabeli?"),
                        mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    MoveListedDevices(*GlobalSession(), VisibleDevicesWhere, w->TargetInfraIndex);
    Reread();
}

// ---------------------------------------------------------------- opening

TFormMacLista* FormMacLista()
{
    static TFormMacLista* form = nullptr;
    if (!form) form = new TFormMacLista();
    return form;
}

void ShowMacLista(int infIndex)
{
    TFormMacLista* form = FormMacLista();
    if (infIndex > 0) form->PresetConnectedTo(infIndex);
    form->exec();
}
