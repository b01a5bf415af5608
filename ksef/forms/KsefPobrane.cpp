/*
 * Runs the list window of invoices received from KSeF for one company, the one chosen in
 * ComboPodmiot. The constructor sets up the columns, widths, buttons and popup menu, and the
 * callbacks that TListWindow calls for the totals line, row colours and cell text. filters() adds
 * the WHERE conditions each time the statement is built. Pobierz, PaczkaXml and Drukuj show their
 * waits on LabelKsef through a progress scope that lasts the whole call; the fetches reread the
 * list only when they report success. Edytuj and Usun act on CurrentKey() and reread afterwards.
 */
#include "ksef/forms/KsefPobrane.h"

#include "core/Columns.h"
#include "core/Funkcje2.h"
#include "core/MessageBox.h"
#include "core/Operatorzy.h"
#include "core/Podmioty.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/forms/DateTimePicker.h"
#include "ksef/KsefOperacje.h"
#include "ksef/KsefPobraneDane.h"
#include "ksef/forms/Ksef.h"
#include "ksef/forms/KsefPobraneEdycja.h"
#include "platform/ProgramyZewnetrzne.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <iterator>

// Empty unless something assigns it; Pobierz and PaczkaXml then use the current time.
std::function<QDateTime()> TFormKsefPobrane::Now;

namespace {

// True only when the query has the column and the row's text reads as the integer 1; a missing
// column, empty text or any other number gives false.
bool flagSet(const TQuery& q, int row, const TDbColumn& field)
{
    const TField* f = q.FindField(field);
    return f && q.CellText(row, f->Index()).toInt() == 1;
}

} // namespace

// Describes the list for TListWindow: the view vFvKsefPobrane keyed by FV_INDEX, the columns the
// search looks in, FV_User to break ties in sorts, and the document number column with the key
// columns listed in NumberKeys.
TListConfig KsefPobraneConfig()
{
    TListConfig c;
    c.View = QStringLiteral("vFvKsefPobrane");
    c.KeyField = col::FV_INDEX;
    c.SearchColumns = {col::FV_IMIE, col::FV_NAZWISKO,  col::FV_NRKSEF,     col::FV_NUMERTXT,
                       col::FV_NIP,  col::FV_SUMANETTO, col::FV_SUMABRUTTO, QStringLiteral("FV_User")};
    c.TieBreak = QStringLiteral("FV_User");
    c.NumberField = col::FV_NUMERTXT;
    c.NumberKeys = {QStringLiteral("FV_Year"), QStringLiteral("FV_Month"), col::FV_NUMER};
    return c;
}

// One hooks object for the whole program, built on the first call; printList stays empty until
// something assigns it, and DrukujListe checks for that.
TKsefPobraneHooks& KsefPobraneHooks()
{
    static TKsefPobraneHooks hooks;
    return hooks;
}

// Created on the first call and kept for the program's life; no parent is given, so no other
// window deletes it.
TFormKsefPobrane* FormKsefPobrane()
{
    static TFormKsefPobrane* form = nullptr;
    if (!form) form = new TFormKsefPobrane();
    return form;
}

TFormKsefPobrane::TFormKsefPobrane(QWidget* parent)
    : TListWindow(QStringLiteral("Faktury KSeF Pobrane"), KsefPobraneConfig(), parent)
{
    setObjectName(QStringLiteral("FormKsefPobrane"));
    // The captions pair with their fields in grid order, and the widths below follow the same
    // order position by position, so adding or moving a column here needs the same change there.
    for (const auto& [field, caption] :
         std::initializer_list<std::pair<QString, const char*>>{{col::FV_DATAWYSTAWIENIA, "Data wyst."},
                                                                {col::FV_INDEX, "ID"},
                                                                {col::FV_NRKSEF, "Numer KSeF"},
                                                                {col::FV_NUMERTXT, "Nr dok. dostawcy"},
                                                                {"FV_User", "Dostawca"},
                                                                {col::FV_SUMANETTO, "Kwota netto"},
                                                                {col::FV_SUMABRUTTO, "Kwota brutto"},
                                                                {col::FV_KSEF_ZAPLACONA, "Zapł."},
                                                                {col::FV_KSEF_KOSZTOWA, "Koszt"},
                                                                {col::FV_KSEF_ZAKSIEGOWANA, "Księg."},
                                                                {col::FV_UWAGI, "Uwagi"}})
        AddColumn(field, QString::fromUtf8(caption));
    // Eleven widths for the eleven columns above; std::size keeps the loop inside the array even
    // if the two lists drift apart.
    const int widths[] = {90, 60, 330, 130, 200, 90, 90, 45, 45, 45, 160};
    for (int c = 0; c < int(std::size(widths)); ++c)
        DBGrid1->setColumnWidth(c, widths[c]);
    resize(1340, 600);

    ComboPodmiot = new QComboBox(this);
    ComboPodmiot->setEditable(false);
    ComboPodmiot->setMinimumWidth(90);
    FilterLayout->addWidget(ComboPodmiot);
    CheckArchiwalne = AddFilterCheck(QStringLiteral("Pokaż też archiwalne"));
    // Changing the company restarts TimerSzukaj at 300 ms instead of acting at once, so several
    // quick changes of selection end in a single timeout.
    connect(ComboPodmiot, &QComboBox::currentIndexChanged, this, [this] { TimerSzukaj->start(300); });
    // The statement calls filters() each time it builds its conditions, so the company, dates and
    // archive box are read at that moment and not here.
    Statement().Filters = [this](TListCondition& c) { filters(c); };

    OnEdit = [this] { Edytuj(); };
    PobierzBtn = AddButton(
        QStringLiteral("Pobierz"), [this] { Pobierz(); }, false);
    PaczkaBtn = AddButton(
        QStringLiteral("Paczka xml"), [this] { PaczkaXml(); }, false);
    AddButton(QStringLiteral("Drukuj"), [this] { Drukuj(); });
    AddButton(QStringLiteral("Edytuj"), [this] { Edytuj(); });
    AddButton(QStringLiteral("Usuń"), [this] { Usun(); });
    DrukujListeBtn = AddButton(
        QStringLiteral("Drukuj listę"), [this] { DrukujListe(); }, false);
    LabelKsef = new QLabel(this);
    LabelKsef->setObjectName(QStringLiteral("LabelKsef"));
    ButtonLayout->addSpacing(12);
    ButtonLayout->addWidget(LabelKsef);
    buildPopup();

    // Counts every row of the query and sums its net and gross columns, each sum passed through
    // FormatListAmount.
    TotalsText = [](const TQuery& q) {
        return QStringLiteral("Pozycji %1 ; Suma netto %2 Suma brutto %3")
            .arg(q.RecordCount())
            .arg(FormatListAmount(SumListColumn(q, col::FV_SUMANETTO)),
                 FormatListAmount(SumListColumn(q, col::FV_SUMABRUTTO)));
    };
    // A marked row wins over an archived one: with both flags set the row is red, an archived-only
    // row is light grey, and any other row gets an empty QColor.
    RowTextColor = [](const TQuery& q, int row) {
        if (flagSet(q, row, col::FV_KSEF_ZAZNACZONA)) return QColor(Qt::red);
        if (flagSet(q, row, col::FV_KSEF_ARCHIWALNA)) return QColor(0xC0, 0xC0, 0xC0);
        return QColor();
    };
    // The flags read as ticks, "Koszt" as a mark only when set.
    CellData = [](const TQuery& q, int row, int fieldIndex, int role) -> QVariant {
        // Only display text is replaced, and only for the three flag columns; every other role,
        // column or negative index returns an empty QVariant.
        if (role != Qt::DisplayRole || fieldIndex < 0) return {};
        const QString name = q.Fields(fieldIndex)->FieldName;
        if (name == col::FV_KSEF_ZAPLACONA || name == col::FV_KSEF_ZAKSIEGOWANA)
            return q.CellText(row, fieldIndex).toInt() == 1 ? QStringLiteral("✔") : QString();
        if (name == col::FV_KSEF_KOSZTOWA)
            return q.CellText(row, fieldIndex).toInt() == 1 ? QStringLiteral("◆") : QString();
        return {};
    };
    SetDefaultDates(false);
    SortByFirstColumnDescending();
}

void TFormKsefPobrane::buildPopup()
{
    PopupMenu1 = new QMenu(this);
    const std::pair<const char*, TDbColumn> copies[] = {{"Kopiuj numer dokumentu dostawcy", col::FV_NUMERTXT},
                                                        {"Kopiuj numer KSeF faktury", col::FV_NRKSEF},
                                                        {"Kopiuj kwotę brutto faktury", col::FV_SUMABRUTTO}};
    for (const auto& [caption, field] : copies) {
        // The field is copied into a QString captured by value, so each action keeps its own name
        // after the local array goes out of scope.
        const QString name = field;
        connect(PopupMenu1->addAction(QString::fromUtf8(caption)), &QAction::triggered, this,
                [this, name] { RunOnRow([this, name] { CopyTextToClipboard(FieldText(name)); }); });
    }
    PopupMenu1->addSeparator();
    connect(PopupMenu1->addAction(QStringLiteral("Pobierz paczkę")), &QAction::triggered, this,
            [this] { RunGuarded([this] { PaczkaXml(); }); });
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    // The click point is in the grid viewport's coordinates, so it is mapped to global coordinates
    // before the menu opens there.
    connect(DBGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu1->popup(DBGrid1->viewport()->mapToGlobal(p)); });
}

// The company picked in ComboPodmiot; the filters, both fetches and the company's own NIP all
// follow this value.
int TFormKsefPobrane::CompanyId() const
{
    return ChosenPodmiot(ComboPodmiot);
}

void TFormKsefPobrane::filters(TListCondition& c) const
{
    // Every statement is limited to the chosen company.
    c.Add(QStringLiteral(" AND FV_PODMIOT=? "), {CompanyId()});
    // Earlier fetches stored the company's own sales beside what it received.
    const QString own = KsefCompanyNip(CompanyId());
    // When the company has no NIP this exclusion is left out and no row is filtered by NIP.
    if (!own.isEmpty()) c.Add(QStringLiteral(" AND FV_NIP<>? "), {own});
    if (DateFrom->Checked()) c.AddDateFrom(col::FV_DATAWYSTAWIENIA, DateFrom->Date());
    if (DateTo->Checked()) c.AddDateTo(col::FV_DATAWYSTAWIENIA, DateTo->Date());
    // Archived rows are hidden unless the box is ticked; a ticked box adds no condition, so both
    // kinds show.
    if (!CheckArchiwalne->isChecked()) c.Add(QStringLiteral(" AND ( FV_KSEF_ARCHIWALNA = 0 ) "));
}

void TFormKsefPobrane::showEvent(QShowEvent* e)
{
    // The companies first: the list reads the chosen one.
    FillPodmiotyCombo(ComboPodmiot);
    TListWindow::showEvent(e);
}

void TFormKsefPobrane::AfterShow()
{
    QString text;
    // The text that KsefInitMain fills in is shown after "KSeF: "; the call's return value is not
    // used.
    KsefInitMain(1, text);
    LabelKsef->setText(QStringLiteral("KSeF: ") + text);
}

bool TFormKsefPobrane::eventFilter(QObject* watched, QEvent* event)
{
    // Enter or Return on the grid opens the current invoice's page, as Drukuj does, and is
    // consumed so the grid does not act on the key; every other key and object goes to the base
    // filter.
    if (watched == DBGrid1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            RunOnRow([this] { Drukuj(); });
            return true;
        }
    }
    return TListWindow::eventFilter(watched, event);
}

void TFormKsefPobrane::Pobierz()
{
    // The scope lives until the method returns, so the label shows the waits of the whole fetch;
    // the list is reread only when KsefFetchReceived returns true.
    const TKsefProgressScope progress = KsefProgressOnLabel(LabelKsef);
    if (KsefFetchReceived(CompanyId(), Now ? Now() : QDateTime::currentDateTime(), MessageBoxCallbacks()))
        Reread();
}

void TFormKsefPobrane::PaczkaXml()
{
    // Works like Pobierz, but for the export packages; the progress scope is created before
    // RightDenied(1) is checked, and a denial ends the call with nothing fetched.
    const TKsefProgressScope progress = KsefProgressOnLabel(LabelKsef);
    if (RightDenied(1)) return;
    if (KsefFetchReceivedPackages(CompanyId(), Now ? Now() : QDateTime::currentDateTime(),
                                  MessageBoxCallbacks()))
        Reread();
}

void TFormKsefPobrane::Drukuj()
{
    const TKsefProgressScope progress = KsefProgressOnLabel(LabelKsef);
    QString result;
    // The page is looked up by the current row's company and KSeF number. When a page comes back
    // it opens in the shell and any result text is then a warning; with no page, the result text
    // is only information, and with neither nothing is shown.
    const QString page =
        KsefInvoicePage(FieldText(col::FV_PODMIOT).toInt(), FieldText(col::FV_NRKSEF), result);
    if (!page.isEmpty()) {
        ShellOpenFile(page);
        if (!result.isEmpty()) TMD::MessageDlg(result, mtWarning, mbOK);
    } else if (!result.isEmpty()) {
        TMD::MessageDlg(result, mtInformation, mbOK);
    }
}

void TFormKsefPobrane::Edytuj()
{
    // The dialog is shared, and Index must be set before exec because its showEvent loads the row
    // by that key; the list is reread only on an accept, which Zapisz gives after posting.
    TFormKsefPobraneEdycja* dialog = FormKsefPobraneEdycja();
    dialog->Index = CurrentKey();
    if (dialog->exec() == QDialog::Accepted) Reread();
}

void TFormKsefPobrane::Usun()
{
    // Any answer other than Yes leaves the table untouched.
    if (TMD::MessageDlg(QStringLiteral("Czy usunąć wybrany dokument?"), mtConfirmation, mbYes | mbNo) !=
        mrYes)
        return;
    GlobalSession()->ExecQuery(QStringLiteral("delete from FvKsefPobrane where FV_INDEX=:p1"),
                               {CurrentKey()});
    Reread();
}

QString TFormKsefPobrane::PeriodText() const
{
    // With no from date the period starts at a fixed date, and with no to date it ends today; both
    // print in ISO form, yyyy-MM-dd.
    const QDate from = DateFrom->Checked() ? DateFrom->Date() : QDate(2026, 1, 1);
    const QDate to = DateTo->Checked() ? DateTo->Date() : QDate::currentDate();
    return QStringLiteral("Od daty ") + from.toString(Qt::ISODate) + QStringLiteral(" do daty ") +
           to.toString(Qt::ISODate);
}

void TFormKsefPobrane::DrukujListe()
{
    // Checks the right first, then shows the missing-part notice when no printList hook is
    // installed; otherwise it passes the list's current statement and arguments, with the period
    // line, to the hook.
    if (RightDenied(3)) return;
    if (!KsefPobraneHooks().printList) return ShowProgramPartMissing(QStringLiteral("Drukuj listę"));
    const TListSql& sql = CurrentStatement();
    KsefPobraneHooks().printList(sql.Sql, sql.Args, PeriodText());
}
