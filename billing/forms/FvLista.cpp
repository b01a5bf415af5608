#include "billing/forms/FvLista.h"

#include "billing/FvKorektaDane.h"
#include "billing/ListyAkcje.h"
#include "billing/ListyDokumentow.h"
#include "billing/Salda.h"
#include "billing/forms/BillingHooks.h"
#include "billing/forms/FvKorektaWystaw.h"
#include "billing/forms/KsefMenuDokumentu.h"
#include "billing/forms/ListyDruk.h"
#include "billing/forms/ListyOkna.h"
#include "core/Columns.h"
#include "core/DocumentKinds.h"
#include "core/Funkcje.h"
#include "core/Funkcje2.h"
#include "core/MessageBox.h"
#include "core/Operatorzy.h"
#include "core/Query.h"
#include "core/forms/DateTimePicker.h"
#include "ksef/KsefOperacje.h"

#include <QCheckBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTableView>
#include <QTimer>

TListConfig FvListaConfig()
{
    return DocumentListConfig(DocumentKind('F'), {doccol::IMIE, doccol::NAZWISKO, "User", doccol::NUMERTXT,
                                                  invcol::NIP, doccol::FORMAPLATNOSCI, ksefcol::NRKSEF,
                                                  ksefcol::STATUS, doccol::ADR_MIEJSCOWOSC});
}

TFormFvLista* FormFvLista()
{
    static TFormFvLista* form = nullptr;
    if (!form) form = new TFormFvLista();
    return form;
}

TFormFvLista::TFormFvLista(QWidget* parent)
    : TListWindow(QStringLiteral("Faktury - lista"), FvListaConfig(), parent)
{
    setObjectName(QStringLiteral("FormFvLista"));
    for (const TGridColumn& c : DocumentListColumns(DocumentKind('F')))
        AddColumn(c.Field, c.Title);

    CheckBoxPoTerminie = AddFilterCheck(QStringLiteral("Tylko po terminie"));
    CheckBoxGlowna = AddFilterCheck(QStringLiteral("Filtrowanie wg tableli głównej"));
    CheckBoxGotowkowe = AddFilterCheck(QStringLiteral("gotówkowe"));
    CheckBoxOffline = AddFilterCheck(QStringLiteral("OFFLINE"));
    Statement().Filters = [this](TListCondition& c) { filters(c); };

    // The duplicate controls set how the invoice prints, not what is listed: on
    // the second row, so the filter row fits a laptop's screen.
    auto* dup = new QHBoxLayout();
    CheckBoxDuplikat = new QCheckBox(QStringLiteral("Duplikat"), this);
    DataDuplikatu = new TDateTimePicker(this);
    DataDuplikatu->SetDate(QDate::currentDate());
    dup->addWidget(CheckBoxDuplikat);
    dup->addWidget(DataDuplikatu);
    FilterLayout2->addLayout(dup);

    OnEdit = [this] { Edytuj(); };
    AddButton(QStringLiteral("Edytuj"), [this] { Edytuj(); });
    AddButton(QStringLiteral("Usuń"), [this] { Usun(); });
    AddButton(QStringLiteral("Rozlicz"), [this] { Rozlicz(); });
    AddButton(QStringLiteral("Drukuj"), [this] { Drukuj(false); });
    AddToolButton(QStringLiteral("PDF"), QStringLiteral("Drukuj PDF"), [this] { Drukuj(true); });
    AddToolButton(QStringLiteral("@"), QStringLiteral("Wyślij na email"), [this] { WyslijEmail(); });
    AddButton(QStringLiteral("Korekta"), [this] { Korekta(false); });
    AddButton(QStringLiteral("Korekta na \"0\""), [this] { Korekta(true); });
    AddButton(QStringLiteral("Pokaż kartę"), [this] { PokazKarte(); });
    AddMenuButton(QStringLiteral("KSeF"), QStringLiteral("KSeF Opcje wysyłki dokumentu"),
                  BuildKsefDocumentMenu(this, KsefRowTarget(
                                                  'F', [this](const QString& f) { return FieldText(f); },
                                                  [this] { Reread(); })));
    auto* options = new QMenu(this);
    connect(options->addAction(QStringLiteral("Eksport faktur w formacie MKRP")), &QAction::triggered, this,
            [this] { RunGuarded([this] { EksportMkrp(); }); });
    connect(options->addAction(QStringLiteral("Koryguj wszystkie na \"0\"")), &QAction::triggered, this,
            [this] { RunGuarded([this] { KorygujWszystkieNaZero(IsCtrlPressed()); }); });
    AddMenuButton(QStringLiteral("..."), QStringLiteral("Opcje dodatkowe"), options);

    AddKsefNumberCopyMenu(DBGrid1, [this] { return FieldText(col::FV_KSEF_NRKSEF); });

    TotalsText = DocumentListTotals(DocumentKind('F'));
    RowTextColor = DocumentListOverdueColor(DocumentKind('F'));
    RowBackground = [](const TQuery& q, int row) {
        const TField* f = q.FindField(col::FV_INDEXKOREKTA);
        return f && q.Cell(row, f->Index()).toInt() > 0 ? BlendColors(Qt::blue, Qt::white, 1, 2) : QColor();
    };

    SetDefaultDates(false);
    SortByFirstColumnDescending();
}

void TFormFvLista::filters(TListCondition& c) const
{
    TDocumentListFilter f;
    f.overdue = CheckBoxPoTerminie->isChecked();
    if (DateFrom->Checked()) f.from = DateFrom->Date();
    if (DateTo->Checked()) f.to = DateTo->Date();
    if (CheckBoxGlowna->isChecked()) f.mainUsers = MainUserIdList;
    f.cashOnly = CheckBoxGotowkowe->isChecked();
    f.offline = CheckBoxOffline->isChecked();
    AddDocumentListFilters(c, DocumentKind('F'), f);
}

QString TFormFvLista::IdWhere() const
{
    return ListIdWhere(*Query(), col::FV_INDEX);
}

void TFormFvLista::AfterShow()
{
    CheckBoxDuplikat->setChecked(false);
    DataDuplikatu->DateEdit()->setMaximumDateTime(QDateTime::currentDateTime());
    OpenKsefClientAhead();
}

void TFormFvLista::Edytuj()
{
    EditListedDocumentWindow('F', CurrentKey(), FieldInt(col::FV_INDEXUSER),
                             QStringLiteral("Edycja faktury"));
    Reread();
    RereadSharedPayments();
}

void TFormFvLista::Usun()
{
    DeleteListedDocumentWindow('F', CurrentKey(), FieldInt(col::FV_INDEXUSER),
                               QStringLiteral("Czy usunąć wybrnaną fakture?"),
                               QStringLiteral("Usunięcie faktury ID="));
    Reread();
    RereadSharedPayments();
}

void TFormFvLista::Rozlicz()
{
    const int user = FieldInt(col::FV_INDEXUSER);
    SettleListedDocumentWindow('F', CurrentKey(), QStringLiteral("Rozliczenie faktury ID="),
                               QStringLiteral("Nieudana próba rozliczenia faktury ID="));
    Reread();
    RereadSharedPayments();
    RecalcUserSaldoAndCache(user);
}

void TFormFvLista::Drukuj(bool pdf)
{
    const int key = CurrentKey();
    const QString date = DataDuplikatu->Date().toString(Qt::ISODate);
    if (!pdf) return PrintListedInvoice(key, false, CheckBoxDuplikat->isChecked(), date);
    SaveListedDocumentPdf(DocumentPdfFile(QStringLiteral("F_"), FieldText(col::FV_NUMERTXT)),
                          [&] { PrintListedInvoice(key, true, CheckBoxDuplikat->isChecked(), date); });
}

void TFormFvLista::WyslijEmail()
{
    const int key = CurrentKey();
    if (key <= 0) return;
    TEmailJob job;
    job.address = FieldText(col::U_EMAIL);
    job.fileName = DocumentPdfFile(QStringLiteral("F_"), FieldText(col::FV_NUMERTXT));
    job.makePdf = [this, key] { PrintListedInvoice(key, true, CheckBoxDuplikat->isChecked(), QString()); };
    job.subject = QStringLiteral("Faktura ") + FieldText(col::FV_NUMERTXT);
    job.userIndex = FieldInt(col::FV_INDEXUSER);
    EmailListedDocument(job);
}

void TFormFvLista::Korekta(bool zero)
{
    StartFvCorrection(CurrentKey(), zero);
    Reread();
}

void TFormFvLista::PokazKarte()
{
    const int user = FieldInt(col::FV_INDEXUSER);
    ShowUserCardOrSay(user);
    Reread();
}

void TFormFvLista::EksportMkrp()
{
    Reread();
    if (!BillingHooks().exportMkrp)
        return ShowProgramPartMissing(QStringLiteral("Eksport faktur w formacie MKRP"));
    BillingHooks().exportMkrp(QStringLiteral("FS"), IdWhere());
}

void TFormFvLista::KorygujWszystkieNaZero(bool ctrlHeld)
{
    if (!ctrlHeld || RightDenied(3)) return;
    Reread();
    std::vector<int> keys;
    auto rows = OpenCurrentStatement();
    for (; !rows->Eof(); rows->Next())
        keys.push_back(rows->FieldByName(col::FV_INDEX)->AsInteger());
    // Every invoice of the selection gets a correction to zero: the operator confirms the count.
    if (TMD::MessageDlg(
            QStringLiteral("Czy skorygować na \"0\" wszystkie wybrane faktury (%1)?").arg(keys.size()),
            mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    ZeroCorrectInvoices(keys, [](int n, int user) {
        TFormFvKorektaWystaw* form = FormFvKorektaWystaw();
        form->Dane().SelectCorrection(n, user);
        form->setWindowTitle(QStringLiteral("Wystawianie nowej korekty"));
        form->Dane().EditHeader();
        form->AutoConfirm->start();
        return form->exec() == QDialog::Accepted;
    });
    Reread();
}
