#include "billing/forms/PzLista.h"

#include "billing/ListyDokumentow.h"
#include "billing/Salda.h"
#include "billing/forms/ListyDruk.h"
#include "billing/forms/ListyOkna.h"
#include "core/Columns.h"
#include "core/DocumentKinds.h"
#include "core/Funkcje2.h"
#include "core/Query.h"
#include "core/forms/DateTimePicker.h"
#include "output/ReportForm.h"

#include <QCheckBox>

TListConfig PzListaConfig()
{
    return DocumentListConfig(DocumentKind('P'), {doccol::IMIE, doccol::NAZWISKO, "User", doccol::NUMERTXT,
                                                  doccol::FORMAPLATNOSCI, doccol::ADR_MIEJSCOWOSC});
}

TFormPzLista* FormPzLista()
{
    static TFormPzLista* form = nullptr;
    if (!form) form = new TFormPzLista();
    return form;
}

void EditDemandFromList(int pzIndex, int user)
{
    EditListedDocumentWindow('P', pzIndex, user, QStringLiteral("Edycja polecenia zapłaty"));
}

void EmailDemand(int pzIndex, const QString& number, const QString& address, int user, int firstWaitMs,
                 int secondWaitMs)
{
    if (pzIndex <= 0) return;
    TEmailJob job;
    job.address = address;
    job.fileName = DocumentPdfFile(QStringLiteral("P_"), number);
    job.makePdf = [pzIndex] { PrintListedDemand(pzIndex, true); };
    job.firstWaitMs = firstWaitMs;
    job.secondWaitMs = secondWaitMs;
    job.subject = QStringLiteral("Polecenie zapłaty ") + number;
    job.userIndex = user;
    EmailListedDocument(job);
}

void SettleDemand(int pzIndex, int user)
{
    SettleListedDocumentWindow('P', pzIndex, QStringLiteral("Rozliczenie polecenia zapłaty ID="),
                               QStringLiteral("Nieudana próba rozliczenia polecenie zapłaty ID="));
    RereadSharedPayments();
    RecalcUserSaldoAndCache(user);
}

TFormPzLista::TFormPzLista(QWidget* parent)
    : TListWindow(QStringLiteral("Polecenia zapłaty - lista"), PzListaConfig(), parent)
{
    setObjectName(QStringLiteral("FormPzLista"));
    for (const TGridColumn& c : DocumentListColumns(DocumentKind('P')))
        AddColumn(c.Field, c.Title);
    CheckBoxPoTerminie = AddFilterCheck(QStringLiteral("Tylko po terminie"));
    CheckBoxGlowna = AddFilterCheck(QStringLiteral("Filtrowanie wg tableli głównej"));
    CheckBoxGotowkowe = AddFilterCheck(QStringLiteral("gotówkowe"));
    Statement().Filters = [this](TListCondition& c) { filters(c); };

    OnEdit = [this] { Edytuj(); };
    AddButton(QStringLiteral("Edytuj"), [this] { Edytuj(); });
    AddButton(QStringLiteral("Usuń"), [this] { Usun(); });
    AddButton(QStringLiteral("Rozlicz"), [this] { Rozlicz(); });
    AddButton(QStringLiteral("Drukuj"), [this] { Drukuj(false); });
    AddToolButton(QStringLiteral("PDF"), QStringLiteral("Drukuj PDF"), [this] { Drukuj(true); });
    AddToolButton(QStringLiteral("@"), QStringLiteral("Wyślij na email"), [this] { WyslijEmail(); });

    TotalsText = DocumentListTotals(DocumentKind('P'));
    RowTextColor = DocumentListOverdueColor(DocumentKind('P'));
    SetDefaultDates(false);
    SortByFirstColumnDescending();
}

void TFormPzLista::filters(TListCondition& c) const
{
    TDocumentListFilter f;
    f.overdue = CheckBoxPoTerminie->isChecked();
    if (DateFrom->Checked()) f.from = DateFrom->Date();
    if (DateTo->Checked()) f.to = DateTo->Date();
    if (CheckBoxGlowna->isChecked()) f.mainUsers = MainUserIdList;
    f.cashOnly = CheckBoxGotowkowe->isChecked();
    AddDocumentListFilters(c, DocumentKind('P'), f);
}

void TFormPzLista::Edytuj()
{
    EditDemandFromList(CurrentKey(), FieldInt(col::PZ_INDEXUSER));
    Reread();
    RereadSharedPayments();
}

void TFormPzLista::Usun()
{
    DeleteListedDocumentWindow('P', CurrentKey(), FieldInt(col::PZ_INDEXUSER),
                               QStringLiteral("Czy usunąć wybrnane Polecenie Zapłaty?"),
                               QStringLiteral("Usunięcie PZ ID="));
    Reread();
    RereadSharedPayments();
}

void TFormPzLista::Rozlicz()
{
    SettleDemand(CurrentKey(), FieldInt(col::PZ_INDEXUSER));
    Reread();
}

void TFormPzLista::Drukuj(bool pdf)
{
    const TPdfNotice notice; // a PDF is said where it went
    PrintListedDemand(CurrentKey(), pdf);
}

void TFormPzLista::WyslijEmail()
{
    EmailDemand(CurrentKey(), FieldText(col::PZ_NUMERTXT), FieldText(col::U_EMAIL),
                FieldInt(col::PZ_INDEXUSER), 3000, 5000);
}
