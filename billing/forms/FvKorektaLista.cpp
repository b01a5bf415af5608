#include "billing/forms/FvKorektaLista.h"

#include "billing/ListyAkcje.h"
#include "billing/ListyDokumentow.h"
#include "billing/Salda.h"
#include "billing/forms/KsefMenuDokumentu.h"
#include "billing/forms/ListyDruk.h"
#include "billing/forms/ListyOkna.h"
#include "core/Columns.h"
#include "core/DocumentKinds.h"
#include "core/Funkcje2.h"
#include "core/Query.h"
#include "core/forms/DateTimePicker.h"
#include "ksef/FakturaKorektaXml.h"
#include "ksef/KsefOperacje.h"
#include "output/ReportForm.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QTableView>
#include <QToolButton>

TListConfig FvKorektaListaConfig()
{
    return DocumentListConfig(DocumentKind('K'),
                              {doccol::IMIE, doccol::NAZWISKO, "User", doccol::NUMERTXT, invcol::NIP,
                               ksefcol::NRKSEF, ksefcol::STATUS, doccol::ADR_MIEJSCOWOSC});
}

TFormFvKorektaLista* FormFvKorektaLista()
{
    static TFormFvKorektaLista* form = nullptr;
    if (!form) form = new TFormFvKorektaLista();
    return form;
}

void SettleCorrection(int fvkIndex, int user)
{
    SettleListedDocumentWindow('K', fvkIndex, QStringLiteral("Rozliczenie korekty ID="),
                               QStringLiteral("Nieudana próba rozliczenia faktury ID="));
    RecalcUserSaldoAndCache(user);
}

void EmailCorrection(int fvkIndex, const QString& number, const QString& address, int user)
{
    if (fvkIndex <= 0) return;
    TEmailJob job;
    job.address = address;
    job.fileName = DocumentPdfFile(QStringLiteral("K_"), number);
    job.makePdf = [fvkIndex] { PrintListedCorrection(fvkIndex, true); };
    job.firstWaitMs = 7000;
    job.secondWaitMs = 0;
    job.subject = QStringLiteral("Korekta ") + number;
    job.userIndex = user;
    EmailListedDocument(job);
}

TFormFvKorektaLista::TFormFvKorektaLista(QWidget* parent)
    : TListWindow(QStringLiteral("Korekty - lista"), FvKorektaListaConfig(), parent)
{
    setObjectName(QStringLiteral("FormFvKorektaLista"));
    for (const TGridColumn& c : DocumentListColumns(DocumentKind('K')))
        AddColumn(c.Field, c.Title);
    CheckBoxPoTerminie = AddFilterCheck(QStringLiteral("Tylko po terminie"));
    CheckBoxOffline = AddFilterCheck(QStringLiteral("OFFLINE"));
    Statement().Filters = [this](TListCondition& c) { filters(c); };

    LabelKorekty = new QLabel(QStringLiteral("Korekty"), this);
    LabelKorekty->setObjectName(QStringLiteral("LabelKorekty"));
    QFont f = LabelKorekty->font();
    f.setBold(true);
    LabelKorekty->setFont(f);
    LabelKorekty->installEventFilter(this);
    ButtonLayout->addWidget(LabelKorekty);
    const QStyle::StandardPixmap icons[] = {QStyle::SP_MediaSkipBackward, QStyle::SP_MediaSeekBackward,
                                            QStyle::SP_MediaSeekForward, QStyle::SP_MediaSkipForward};
    for (int i = 0; i < 4; ++i) {
        Navigator[i] = AddToolButton(QString(), QString(), [this, i] {
            TQuery* q = Query();
            i == 0 ? q->First() : i == 1 ? q->Prior() : i == 2 ? q->Next() : q->Last();
        });
        Navigator[i]->setIcon(style()->standardIcon(icons[i]));
    }
    LabelSuma->installEventFilter(this);

    OnEdit = [this] { Edytuj(); };
    AddButton(QStringLiteral("Edytuj"), [this] { Edytuj(); });
    AddButton(QStringLiteral("Usuń"), [this] { Usun(); });
    AddButton(QStringLiteral("Rozlicz"), [this] { Rozlicz(); });
    AddButton(QStringLiteral("Drukuj"), [this] { PrintListedCorrection(CurrentKey(), false); });
    AddToolButton(QStringLiteral("PDF"), QStringLiteral("Drukuj PDF"), [this] {
        const TPdfNotice notice;
        PrintListedCorrection(CurrentKey(), true);
    });
    AddToolButton(QStringLiteral("@"), QStringLiteral("Wyślij na email"), [this] {
        EmailCorrection(CurrentKey(), FieldText(col::FVK_NUMERTXT), FieldText(col::U_EMAIL),
                        FieldInt(col::FVK_INDEXUSER));
    });
    AddMenuButton(QStringLiteral("KSeF"), QStringLiteral("KSeF Opcje wysyłki dokumentu"),
                  BuildKsefDocumentMenu(this, KsefRowTarget(
                                                  'K', [this](const QString& f) { return FieldText(f); },
                                                  [this] { Reread(); })));
    AddKsefNumberCopyMenu(DBGrid1, [this] { return FieldText(col::FVK_KSEF_NRKSEF); });

    TotalsText = DocumentListTotals(DocumentKind('K'));
    RowTextColor = DocumentListOverdueColor(DocumentKind('K'));
    // Both bounds apply from the start: the list shows three months up to the day it was created.
    SetDefaultDates(true);
    SortByFirstColumnDescending();
}

void TFormFvKorektaLista::filters(TListCondition& c) const
{
    TDocumentListFilter f;
    f.overdue = CheckBoxPoTerminie->isChecked();
    if (DateFrom->Checked()) f.from = DateFrom->Date();
    if (DateTo->Checked()) f.to = DateTo->Date();
    f.offline = CheckBoxOffline->isChecked();
    AddDocumentListFilters(c, DocumentKind('K'), f);
}

void TFormFvKorektaLista::AfterShow()
{
    OpenKsefClientAhead();
}

bool TFormFvKorektaLista::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == LabelSuma && event->type() == QEvent::MouseButtonDblClick) {
        RunGuarded([this] { RozliczPonownieWszystkie(); });
        return true;
    }
    if (watched == LabelKorekty && event->type() == QEvent::MouseButtonRelease) {
        RunOnRow([this] { WriteKsefFvkBuyerXml(CurrentKey()); });
        return true;
    }
    return TListWindow::eventFilter(watched, event);
}

void TFormFvKorektaLista::Edytuj()
{
    EditListedDocumentWindow('K', CurrentKey(), FieldInt(col::FVK_INDEXUSER),
                             QStringLiteral("Edycja korekty"));
    Reread();
}

void TFormFvKorektaLista::Usun()
{
    DeleteListedDocumentWindow('K', CurrentKey(), FieldInt(col::FVK_INDEXUSER),
                               QStringLiteral("Czy usunąć wybrnaną korektę?"),
                               QStringLiteral("Usunięcie korekty ID="));
    Reread();
}

void TFormFvKorektaLista::Rozlicz()
{
    SettleCorrection(CurrentKey(), FieldInt(col::FVK_INDEXUSER));
    Reread();
}

void TFormFvKorektaLista::RozliczPonownieWszystkie()
{
    std::vector<int> keys;
    TQuery* q = Query();
    if (!q->Active()) return;
    const int key = q->FieldByName(col::FVK_INDEX)->Index();
    for (int r = 0; r < q->RecordCount(); ++r)
        keys.push_back(q->Cell(r, key).toInt());
    ResettleCorrections(keys);
    Reread();
}
