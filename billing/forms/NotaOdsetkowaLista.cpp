#include "billing/forms/NotaOdsetkowaLista.h"

#include "billing/ListyDokumentow.h"
#include "billing/NotyOdsetkoweDane.h"
#include "billing/forms/ListyDruk.h"
#include "core/Columns.h"
#include "core/DocumentKinds.h"
#include "core/DrukarkaOperatora.h"
#include "core/Funkcje2.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "core/forms/DateTimePicker.h"
#include "output/ReportForm.h"
#include "printouts/DrukNotaOdsetkowa.h"

#include <QCheckBox>

namespace {
const TDocumentKind& kNoteListKind = DocumentKind('N');
} // namespace

TListConfig NotaOdsetkowaListaConfig()
{
    TListConfig c;
    c.View = QLatin1String(kNoteListKind.ListView);
    c.KeyField = col::NO_INDEX;
    c.SearchColumns = {col::U_IMIE,
                       col::U_NAZWISKO,
                       QStringLiteral("vU_NazwiskoImie"),
                       col::NO_NUMERTXT,
                       col::NO_FORMAPLATNOSCI,
                       col::NO_KWOTADOZAPLATY,
                       col::NO_DATAWYSTAWIENIA};
    c.TieBreak = QStringLiteral("vU_NazwiskoImie");
    c.NumberField = col::NO_NUMERTXT;
    c.NumberKeys = {kNoteListKind.ViewCol("Year"), kNoteListKind.ViewCol("Month"), col::NO_NUMER};
    return c;
}

TFormNotaOdsetkowaLista* FormNotaOdsetkowaLista()
{
    static TFormNotaOdsetkowaLista* form = nullptr;
    if (!form) form = new TFormNotaOdsetkowaLista();
    return form;
}

void ShowNotaOdsetkowaLista(int userIndex)
{
    TFormNotaOdsetkowaLista* form = FormNotaOdsetkowaLista();
    form->UserIndex = userIndex;
    form->exec();
}

void EmailNota(int noIndex, const QString& number, const QString& address, int user)
{
    if (noIndex <= 0) return;
    // The PDF printer names the file after the report's title, "NOTA_" + number.
    TEmailJob job;
    job.address = address;
    job.fileName = DocumentPdfFile(QLatin1String(kNoteListKind.PdfStem), number);
    job.makePdf = [noIndex] { PrintNotaDocument(noIndex, OperatorPrinter(true), true); };
    job.subject = QStringLiteral("Nota odsetkowa ") + number;
    job.userIndex = user;
    EmailListedDocument(job);
}

TFormNotaOdsetkowaLista::TFormNotaOdsetkowaLista(QWidget* parent)
    : TListWindow(QStringLiteral("Nota odsetkowa - lista"), NotaOdsetkowaListaConfig(), parent)
{
    setObjectName(QStringLiteral("FormNotaOdsetkowaLista"));
    for (const TGridColumn& c :
         {MakeGridColumn(col::NO_DATAWYSTAWIENIA, "Data wyst."), MakeGridColumn(col::NO_NUMERTXT, "Numer"),
          MakeGridColumn(QStringLiteral("vU_NazwiskoImie"), "Odbiorca"),
          MakeGridColumn(col::NO_KWOTADOZAPLATY, "Kwota brutto"),
          MakeGridColumn(kNoteListKind.ViewCol("DoRozliczenia"), "Do rozliczenia"),
          MakeGridColumn(col::NO_DATAPLATNOSCI, "Data płatności"),
          MakeGridColumn(col::NO_FORMAPLATNOSCI, "Forma płatności"),
          MakeGridColumn(kNoteListKind.ViewCol("PoTerminie"), "Po terminie")})
        AddColumn(c.Field, c.Title);
    CheckBoxPoTerminie = AddFilterCheck(QStringLiteral("Tylko po terminie"));
    CheckBoxGlowna = AddFilterCheck(QStringLiteral("Filtrowanie wg tableli głównej"));
    CheckBoxGotowkowe = AddFilterCheck(QStringLiteral("gotówkowe"));
    Statement().Filters = [this](TListCondition& c) { filters(c); };

    OnEdit = [this] { Drukuj(false); };
    GridTypingSearches = false;
    AddButton(QStringLiteral("Drukuj"), [this] { Drukuj(false); });
    AddToolButton(QStringLiteral("PDF"), QStringLiteral("Drukuj PDF"), [this] { Drukuj(true); });
    AddToolButton(QStringLiteral("@"), QStringLiteral("Wyślij na email"), [this] { WyslijEmail(); });
    AddButton(QStringLiteral("Usuń"), [this] { Usun(); });
    AddButton(QStringLiteral("Rozlicz"), [this] { Rozlicz(); });
    AddButton(QStringLiteral("Wyczyść"), [this] { Wyczysc(); });

    TotalsText = [](const TQuery& q) {
        return DocumentTotalsText(q.RecordCount(), SumListColumn(q, kNoteListKind.ViewCol("DoRozliczenia")),
                                  SumListColumn(q, col::NO_KWOTADOZAPLATY));
    };
    RowTextColor = DocumentListOverdueColor(kNoteListKind);
    SetDefaultDates(true);
    SortByFirstColumnDescending();
}

void TFormNotaOdsetkowaLista::filters(TListCondition& c) const
{
    if (UserIndex != 0) c.Add(QStringLiteral(" and U_INDEX=? "), {UserIndex});
    if (CheckBoxPoTerminie->isChecked())
        c.Add(
            QStringLiteral(" AND ( if((datediff(CURDATE() , NO_DATAPLATNOSCI) > 0) and (NO_KWOTADOZAPLATY > "
                           "NO_KWOTAWPLACONA), datediff(CURDATE() , NO_DATAPLATNOSCI), NULL) ) \r\n"));
    // The other filters as every document list has them.
    TDocumentListFilter f;
    if (DateFrom->Checked()) f.from = DateFrom->Date();
    if (DateTo->Checked()) f.to = DateTo->Date();
    if (CheckBoxGlowna->isChecked()) f.mainUsers = MainUserIdList;
    f.cashOnly = CheckBoxGotowkowe->isChecked();
    AddDocumentListFilters(c, kNoteListKind, f);
}

void TFormNotaOdsetkowaLista::showEvent(QShowEvent* e)
{
    // One subscriber's notes are never narrowed by the main grid.
    CheckBoxGlowna->setVisible(UserIndex == 0);
    if (UserIndex != 0) CheckBoxGlowna->setChecked(false);
    setWindowTitle(UserIndex != 0 ? QStringLiteral("Noty odsetkowe")
                                  : QStringLiteral("Noty odsetkowe - lista"));
    TListWindow::showEvent(e);
}

void TFormNotaOdsetkowaLista::hideEvent(QHideEvent* e)
{
    TListWindow::hideEvent(e);
    UserIndex = 0;
}

std::vector<int> TFormNotaOdsetkowaLista::ListedKeys() const
{
    std::vector<int> keys;
    const TQuery* q = Query();
    const TField* f = q->Active() ? q->FindField(Statement().Config().KeyField) : nullptr;
    if (!f) return keys;
    for (int r = 0; r < q->RecordCount(); ++r)
        keys.push_back(q->Cell(r, f->Index()).toInt());
    return keys;
}

void TFormNotaOdsetkowaLista::Drukuj(bool pdf)
{
    const TPdfNotice notice; // a PDF is said where it went
    PrintNotaDocument(CurrentKey(), OperatorPrinter(pdf), pdf);
}

void TFormNotaOdsetkowaLista::WyslijEmail()
{
    EmailNota(CurrentKey(), FieldText(col::NO_NUMERTXT), FieldText(col::U_EMAIL),
              FieldInt(col::NO_INDEXUSER));
}

void TFormNotaOdsetkowaLista::Usun()
{
    if (TMD::MessageDlg(QStringLiteral("Czy usunąć wybrnaną notę?"), mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    DeleteNota(CurrentKey());
    Reread();
}

void TFormNotaOdsetkowaLista::Rozlicz()
{
    SettleNotaInFull(CurrentKey());
    Reread();
}

void TFormNotaOdsetkowaLista::Wyczysc()
{
    // Only what the list shows, after asking: other subscribers' notes stay.
    const std::vector<int> keys = ListedKeys();
    if (TMD::MessageDlg(QStringLiteral("Czy usunąć wszystkie noty widoczne na liście (%1)?").arg(keys.size()),
                        mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    DeleteNotes(keys);
    Reread();
}
