#include "billing/forms/NotaOdsetkowaLista.h"

#include "billing/ListyDokumentow.h"
#include "billing/NotyOdsetkoweDane.h"
#include "billing/forms/ListyDruk.h"
#include "core/DocumentKinds.h"
#include "core/DrukarkaOperatora.h"
#include "core/Funkcje2.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "core/forms/DateTimePicker.h"
#include "printouts/DrukNotaOdsetkowa.h"

#include <QCheckBox>

namespace {
const TDocumentKind& kNoteListKind = DocumentKind('N');
} // namespace

TListConfig NotaOdsetkowaListaConfig()
{
    TListConfig c;
    c.View = QLatin1String(kNoteListKind.ListView);
    c.KeyField = kNoteListKind.Col("INDEX");
    c.SearchColumns = {QStringLiteral("U_IMIE"),
                       QStringLiteral("U_NAZWISKO"),
                       QStringLiteral("vU_NazwiskoImie"),
                       kNoteListKind.Col("NUMERTXT"),
                       kNoteListKind.Col("FORMAPLATNOSCI"),
                       kNoteListKind.Col("KWOTADOZAPLATY"),
                       kNoteListKind.Col("DATAWYSTAWIENIA")};
    c.TieBreak = QStringLiteral("vU_NazwiskoImie");
    c.NumberField = kNoteListKind.Col("NUMERTXT");
    c.NumberKeys = {kNoteListKind.Col("Year"), kNoteListKind.Col("Month"), kNoteListKind.Col("NUMER")};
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
    for (const auto& [field, caption] :
         {std::pair{"NO_DATAWYSTAWIENIA", "Data wyst."}, std::pair{"NO_NUMERTXT", "Numer"},
          std::pair{"vU_NazwiskoImie", "Odbiorca"}, std::pair{"NO_KWOTADOZAPLATY", "Kwota brutto"},
          std::pair{"NO_DoRozliczenia", "Do rozliczenia"}, std::pair{"NO_DATAPLATNOSCI", "Data płatności"},
          std::pair{"NO_FORMAPLATNOSCI", "Forma płatności"}, std::pair{"NO_PoTerminie", "Po terminie"}})
        AddColumn(QLatin1String(field), QString::fromUtf8(caption));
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
        return DocumentTotalsText(q.RecordCount(), SumListColumn(q, kNoteListKind.Col("DoRozliczenia")),
                                  SumListColumn(q, kNoteListKind.Col("KWOTADOZAPLATY")));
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
    PrintNotaDocument(CurrentKey(), OperatorPrinter(pdf), pdf);
}

void TFormNotaOdsetkowaLista::WyslijEmail()
{
    EmailNota(CurrentKey(), FieldText(kNoteListKind.Col("NUMERTXT")), FieldText(QStringLiteral("U_EMAIL")),
              FieldInt(kNoteListKind.Col("INDEXUSER")));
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
