#include "billing/forms/PzUser.h"

#include "billing/forms/ListyDruk.h"
#include "billing/forms/ListyOkna.h"
#include "billing/forms/PzLista.h"
#include "billing/forms/PzWystaw.h"
#include "billing/forms/UserDokumentyPanel.h"
#include "core/Columns.h"
#include "core/DataModule.h"
#include "core/DocumentKinds.h"
#include "core/MessageBox.h"
#include "core/Operatorzy.h"
#include "core/Query.h"
#include "core/Session.h"
#include "output/ReportForm.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

TFormPzUser* FormPzUser()
{
    static TFormPzUser* form = nullptr;
    if (!form) form = new TFormPzUser();
    return form;
}

void ShowPzUser(int userIndex)
{
    FormPzUser()->UserIndex = userIndex;
    FormPzUser()->exec();
}

TFormPzUser::TFormPzUser(QWidget* parent) : TFormEx(parent)
{
    setObjectName(QStringLiteral("FormPzUser"));
    setWindowTitle(QStringLiteral("Polecenia zapłaty użytkownika"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 6);
    root->addLayout(BuildUserStatusRow(this, &StatusLabel, [this] { Polecenia->Reread(); }));

    Polecenia =
        std::make_unique<TUserDokumentyPanel>(this, this, QStringLiteral("Polecenia zapłaty"),
                                              std::vector<std::pair<QString, const char*>>{
                                                  {col::PZ_DATAWYSTAWIENIA, "Data wyst."},
                                                  {col::PZ_NUMERTXT, "Numer"},
                                                  {col::PZ_SUMABRUTTO, "Kwota brutto"},
                                                  {col::PZ_KWOTADOROZLICZENIA, "Do rozliczenia"},
                                                  {col::PZ_DATAPLATNOSCI, "Data płatności"},
                                                  {col::PZ_FORMAPLATNOSCI, "Forma płatności"},
                                                  {DocumentKind('P').ViewCol("PoTerminie"), "Po terminie"}});
    TUserDokumentyPanel& p = *Polecenia;
    p.SetKind(DocumentKind('P'), QStringLiteral("Suma wystawionych PZ: "));
    p.OnAdd = [this] { Dodaj(); };
    p.OnEdit = [this] { Edytuj(); };
    p.AddButton(
        QStringLiteral("Dodaj"), [this] { Dodaj(); }, false);
    p.AddButton(QStringLiteral("Edytuj"), [this] { Edytuj(); });
    p.AddButton(QStringLiteral("Usuń"), [this] { Usun(); });
    p.AddButton(QStringLiteral("Rozlicz"), [this] {
        SettleDemand(Polecenia->Key(), UserIndex);
        Polecenia->Reread();
    });
    p.AddButton(QStringLiteral("Drukuj"), [this] { PrintListedDemand(Polecenia->Key(), false); });
    p.AddToolButton(QStringLiteral("PDF"), QStringLiteral("Drukuj PDF"), [this] {
        const TPdfNotice notice;
        PrintListedDemand(Polecenia->Key(), true);
    });
    p.AddToolButton(QStringLiteral("@"), QStringLiteral("Wyślij na email"), [this] {
        EmailDemand(Polecenia->Key(), Polecenia->Text(col::PZ_NUMERTXT),
                    GlobalSession()->GetQueryValueAsString(
                        QStringLiteral("select U_EMAIL from Userdb where U_INDEX=:p1"), {UserIndex}),
                    Polecenia->Int(col::PZ_INDEXUSER), 5000, 8000);
    });
    p.Title->installEventFilter(this);
    root->addWidget(p.Widget, 1);

    root->addLayout(BuildUserOkRow(this, &OkBtn));
    resize(900, 500);
}

TFormPzUser::~TFormPzUser() = default;

void TFormPzUser::showEvent(QShowEvent* e)
{
    TFormEx::showEvent(e);
    SetDropShadow(true);
    RunGuarded([this] {
        if (UserIndex == 0 && Data && Data->QUserdb && Data->QUserdb->Active() && !Data->QUserdb->IsEmpty())
            UserIndex = Data->QUserdb->FieldByName(col::U_INDEX)->AsInteger();
        Polecenia->OpenFor(UserIndex);
        StatusLabel->setText(UserStatusText(UserIndex));
    });
}

void TFormPzUser::hideEvent(QHideEvent* e)
{
    UserIndex = 0;
    TFormEx::hideEvent(e);
}

bool TFormPzUser::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Polecenia->Title && event->type() == QEvent::MouseButtonRelease) {
        RunGuarded([this] { TMD::MessageDlg(Polecenia->TotalText(), mtInformation, mbOK); });
        return true;
    }
    return TFormEx::eventFilter(watched, event);
}

void TFormPzUser::Dodaj()
{
    IssueNewPz(UserIndex);
    Polecenia->RereadToLastInsert();
    RereadSharedPayments();
}

void TFormPzUser::Edytuj()
{
    EditDemandFromList(Polecenia->Key(), UserIndex);
    Polecenia->Reread();
    RereadSharedPayments();
}

void TFormPzUser::Usun()
{
    if (RightDenied(2)) return;
    DeleteListedDocumentWindow('P', Polecenia->Key(), UserIndex,
                               QStringLiteral("Czy usunąć wybrnane polecenie zapłaty?"),
                               QStringLiteral("Usunięcie polecenia zapłaty ID="));
    RereadSharedPayments();
    Polecenia->Reread();
}
