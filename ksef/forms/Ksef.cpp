/*
 * Runs the KSeF window: sending a ZIP package, fetching an invoice by its KSeF number, and
 * browsing the log of these operations read from vKsef. QKsef is the shared query. Its BeforeOpen
 * hook rebuilds the statement with the current sort, TQueryModel shows it in DBGrid1, and the
 * query's row signals refill the read-only panel under the grid. Each action runs a KSeF operation
 * and then calls Refresh with the log index it produced, which reopens the query and selects that
 * row. The window is created once on demand, and showEvent and hideEvent restore and save the
 * panel height and the current log row for each operator.
 */
#include "ksef/forms/Ksef.h"

#include "core/ActivityLog.h"
#include "core/Columns.h"
#include "core/DbIni.h"
#include "core/Funkcje2.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/forms/QueryModel.h"
#include "ksef/KsefOperacje.h"
#include "ksef/KsefWsad.h"
#include "ksef/forms/KsefPobrane.h"
#include "platform/ProgramyZewnetrzne.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

// When set, WybierzPlik calls this with the starting folder instead of opening a file dialog, and
// uses its return value as the chosen path.
std::function<QString(const QString& folder)> TFormKsef::ChooseFileHook;

namespace {

// The log view's columns: its own fields and the operator's name it joins.
struct TLogColumn
{
    QString Field;
    const char* Title;
};
// The array order is the grid's column order. TitleClick maps a clicked column number to an entry
// here, and the widths in buildUi address columns 0, 2 and 4 by position.
const TLogColumn kColumns[] = {{col::KSEF_DATAMODYFIKACJI, "Data modyfikacji"},
                               {col::KSEF_IDENTYFIKATOR, "Identyfikator"},
                               {col::KSEF_PLIK, "Plik"},
                               {col::KSEF_ILOSC, "Ilość dok."},
                               {col::KSEF_NRREFSESJI, "Nr referencyjny sesji"},
                               {"OP_ImieNazwisko", "Operator"},
                               {col::KSEF_STATUS, "Status"}};

// Ini key under which the height of the raw-data pane is stored for each operator.
QString gripKey()
{
    return QStringLiteral("TFormKsefGripPanel1");
}

void openPage(const QString& page)
{
    // An empty page opens nothing.
    if (!page.isEmpty()) ShellOpenFile(page);
}

} // namespace

TFormKsef* FormKsef()
{
    // The form is created on the first call and the same pointer is returned afterwards; nothing
    // here deletes it.
    static TFormKsef* form = nullptr;
    if (!form) form = new TFormKsef();
    return form;
}

TFormKsef::TFormKsef(QWidget* parent) : TFormEx(parent)
{
    setObjectName(QStringLiteral("FormKsef"));
    setWindowTitle(QStringLiteral("KSeF - Wysyłka wsadowa i pobieranie dokumentów"));
    // Only the sort field is preset; BeforeOpen adds no order by until SortDirection becomes
    // nonzero.
    SortField = kColumns[0].Field;
    QKsef = new TQuery(GlobalSession(), this);
    // The statement is rebuilt before every opening: the sort is the only variable part.
    QKsef->BeforeOpen = [this](TQuery& q) {
        QString sql = QStringLiteral("select * from vKsef  WHERE (1=1) ");
        // SortDirection 0 means no ordering, 1 means ascending, and any other nonzero value means
        // descending.
        if (SortDirection != 0)
            sql += QStringLiteral(" order by ") + SortField +
                   (SortDirection == 1 ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
        q.SetSQL(sql);
    };
    buildUi();
}

TFormKsef::~TFormKsef() = default;

void TFormKsef::buildUi()
{
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(buildSendGroup(), 3);
    top->addWidget(buildFetchGroup(), 2);
    layout->addLayout(top);
    layout->addWidget(buildToolbar());

    Splitter = new QSplitter(Qt::Vertical, this);
    DBGrid1 = new QTableView(Splitter);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->verticalHeader()->setVisible(false);
    m_model = new TQueryModel(QKsef, this);
    for (const auto& c : kColumns)
        m_model->AddColumn(c.Field, QString::fromUtf8(c.Title));
    m_model->BindToView(DBGrid1);
    // Column 0 (modification date) gets 140 and column 4 (session reference) gets 260; column 2
    // (file) is set to 230 below.
    for (int i : {0, 4})
        DBGrid1->setColumnWidth(i, i == 0 ? 140 : 260);
    DBGrid1->setColumnWidth(2, 230);
    DBGrid1->horizontalHeader()->setSectionsClickable(true);
    connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { RunGuarded([this, column] { TitleClick(column); }); });
    // Both a row change and a full reset refill the panel, so after Refresh reopens and locates a
    // row the panel shows that row.
    connect(QKsef, &TQuery::CurrentChanged, this, [this](int) { showCurrentRow(); });
    connect(QKsef, &TQuery::DataReset, this, [this] { showCurrentRow(); });
    Splitter->addWidget(DBGrid1);
    Splitter->addWidget(buildRawPanel());
    Splitter->setStretchFactor(0, 1);
    layout->addWidget(Splitter, 1);
    resize(1100, 700);
}

QWidget* TFormKsef::buildSendGroup()
{
    auto* box = new QGroupBox(QStringLiteral("Wysyłka wsadowa - wyślij paczkę ZIP"), this);
    auto* l = new QHBoxLayout(box);
    PlikBtn = new QToolButton(box);
    PlikBtn->setText(QStringLiteral("..."));
    PlikBtn->setToolTip(QStringLiteral("Wskaż plik"));
    l->addWidget(PlikBtn);
    l->addWidget(new QLabel(QStringLiteral("Plik ZIP"), box));
    EditPlik = new QLineEdit(box);
    EditPlik->setMinimumWidth(260);
    l->addWidget(EditPlik, 1);
    WyslijBtn = new QPushButton(QStringLiteral("Wyślij do KSeF"), box);
    l->addWidget(WyslijBtn);
    connect(PlikBtn, &QToolButton::clicked, this, [this] { RunGuarded([this] { WybierzPlik(); }); });
    connect(WyslijBtn, &QPushButton::clicked, this, [this] { RunGuarded([this] { Wyslij(); }); });
    return box;
}

QWidget* TFormKsef::buildFetchGroup()
{
    auto* box = new QGroupBox(QStringLiteral("Pobierz fakturę z KSeF"), this);
    auto* l = new QHBoxLayout(box);
    l->addWidget(new QLabel(QStringLiteral("Nr KSeF"), box));
    EditNrKsef = new QLineEdit(box);
    EditNrKsef->setMinimumWidth(260);
    l->addWidget(EditNrKsef, 1);
    PobierzBtn = new QPushButton(QStringLiteral("Pobierz z KSeF"), box);
    l->addWidget(PobierzBtn);
    connect(PobierzBtn, &QPushButton::clicked, this, [this] { RunGuarded([this] { Pobierz(); }); });
    return box;
}

QWidget* TFormKsef::buildToolbar()
{
    auto* bar = new QWidget(this);
    auto* l = new QHBoxLayout(bar);
    l->setContentsMargins(0, 0, 0, 0);
    WizualizujBtn = new QPushButton(QStringLiteral("Wizualizuj dokument"), bar);
    StatusBtn = new QPushButton(QStringLiteral("Odczytaj status wysyłki wsadowej"), bar);
    PobraneBtn = new QPushButton(QStringLiteral("Pobrane z KSeF"), bar);
    OdswiezBtn = new QToolButton(bar);
    OdswiezBtn->setText(QStringLiteral("Odśwież"));
    for (QWidget* w : std::initializer_list<QWidget*>{WizualizujBtn, StatusBtn, PobraneBtn, OdswiezBtn})
        l->addWidget(w);
    LabelKsef = new QLabel(bar);
    LabelKsef->setObjectName(QStringLiteral("LabelKsef"));
    l->addWidget(LabelKsef, 1);
    LogoLabel = new QLabel(QStringLiteral("<a href=\"https://ksef.podatki.gov.pl/\"><b>KSeF</b></a>"), bar);
    LogoLabel->setToolTip(QStringLiteral("Aplikacja KSeF"));
    LogoLabel->setOpenExternalLinks(true);
    l->addWidget(LogoLabel);
    connect(WizualizujBtn, &QPushButton::clicked, this, [this] { RunGuarded([this] { Wizualizuj(); }); });
    connect(StatusBtn, &QPushButton::clicked, this, [this] { RunGuarded([this] { OdczytajStatus(); }); });
    connect(PobraneBtn, &QPushButton::clicked, this, [this] {
        RunGuarded([this] {
            FormKsefPobrane()->exec();
            Refresh();
        });
    });
    connect(OdswiezBtn, &QToolButton::clicked, this, [this] { RunGuarded([this] { Refresh(); }); });
    return bar;
}

QWidget* TFormKsef::buildRawPanel()
{
    auto* panel = new QWidget(Splitter);
    auto* form = new QFormLayout(panel);
    form->setContentsMargins(0, 4, 0, 0);
    PanelPlik = new QLineEdit(panel);
    PanelSesja = new QLineEdit(panel);
    PanelDane = new QPlainTextEdit(panel);
    for (QLineEdit* e : {PanelPlik, PanelSesja})
        e->setReadOnly(true);
    PanelDane->setReadOnly(true);
    form->addRow(QStringLiteral("Plik"), PanelPlik);
    form->addRow(QStringLiteral("Nr ref. sesji"), PanelSesja);
    form->addRow(QStringLiteral("Dane RAW"), PanelDane);
    return panel;
}

void TFormKsef::showCurrentRow()
{
    // A closed or empty query clears all three fields rather than reading a missing record.
    const bool row = QKsef->Active() && !QKsef->IsEmpty();
    auto text = [&](const TDbColumn& field) {
        return row ? QKsef->FieldByName(field)->AsString() : QString();
    };
    PanelPlik->setText(text(col::KSEF_PLIK));
    PanelSesja->setText(text(col::KSEF_NRREFSESJI));
    PanelDane->setPlainText(text(col::KSEF_DANE));
}

int TFormKsef::rawPanelHeight() const
{
    const QList<int> sizes = Splitter->sizes();
    // Falls back to 160, the same default as the ini read in showEvent, when the splitter has
    // fewer than two panes.
    return sizes.size() > 1 ? sizes.at(1) : 160;
}

void TFormKsef::showEvent(QShowEvent* e)
{
    TFormEx::showEvent(e);
    RunGuarded([this] {
        EditPlik->clear();
        EditNrKsef->clear();
        LabelKsef->clear();
        const int panel = ReadIniInteger(OperatorId, gripKey(), 160);
        // The grid gets the rest of the height, but never less than 100. For example, a height of
        // 700 with a 160 panel gives sizes {540, 160}.
        Splitter->setSizes({qMax(100, height() - panel), panel});
        StartStopwatch();
        QString text;
        // The text that KsefInitMain returns becomes the status label, and the call is timed
        // between StartStopwatch and LogElapsedTime.
        KsefInitMain(1, text);
        LabelKsef->setText(text);
        LogElapsedTime(QStringLiteral("ZapleczeKsef"));
        // The saved log index is reselected after opening; a stored 0 leaves Refresh on whatever
        // row CurrentIndex gives.
        Refresh(ReadIniInteger(OperatorId, QStringLiteral("KsefRekord"), 0));
    });
}

void TFormKsef::hideEvent(QHideEvent* e)
{
    RunGuarded([this] {
        // Both values are written before Close, because CurrentIndex returns 0 once the query is
        // closed.
        WriteIniInteger(OperatorId, gripKey(), rawPanelHeight());
        WriteIniInteger(OperatorId, QStringLiteral("KsefRekord"), CurrentIndex());
        QKsef->Close();
    });
    TFormEx::hideEvent(e);
}

int TFormKsef::CurrentIndex() const
{
    // 0 means "no row", and the callers treat it as nothing selected.
    if (!QKsef->Active() || QKsef->IsEmpty()) return 0;
    return QKsef->FieldByName(col::KSEF_INDEX)->AsInteger();
}

void TFormKsef::Refresh(int ksefIndex)
{
    // With no index given, the current row's index is kept across the close and reopen, so a
    // refresh does not lose the position.
    const int keep = ksefIndex ? ksefIndex : CurrentIndex();
    QKsef->Close();
    QKsef->Open();
    if (keep) QKsef->Locate(col::KSEF_INDEX, keep);
    // The grid's own selection follows, so a late sync of the view cannot move the log back to its first row.
    if (QKsef->RecNo() > 0) DBGrid1->selectRow(QKsef->RecNo() - 1);
}

void TFormKsef::TitleClick(int column)
{
    if (column < 0 || column >= int(std::size(kColumns))) return;
    const QString name = kColumns[column].Field;
    // Clicking the same column cycles ascending → descending → unsorted → ascending; a different
    // column always starts ascending.
    if (name == SortField)
        SortDirection = SortDirection == 1 ? 2 : SortDirection == 2 ? 0 : 1;
    else {
        SortField = name;
        SortDirection = 1;
    }
    Refresh();
}

void TFormKsef::WybierzPlik()
{
    const QString stored = ReadIniString(OperatorId, QStringLiteral("KsefSciezka"), QString());
    // The folder of the last sent file is preferred; ExportFolder is used only when nothing is
    // stored.
    const QString folder = stored.isEmpty() ? ExportFolder : QFileInfo(stored).path();
    const QString path =
        ChooseFileHook ? ChooseFileHook(folder)
                       : QFileDialog::getOpenFileName(this, QString(), folder,
                                                      QStringLiteral("Wszystkie (*.*);;Pliki ZIP (*.zip)"));
    if (!path.isEmpty()) EditPlik->setText(QDir::toNativeSeparators(path));
}

// Gives the progress scope a getter and a setter over the label's text, so KSeF operations report
// progress in the status label.
TKsefProgressScope KsefProgressOnLabel(QLabel* label)
{
    return TKsefProgressScope([label] { return label->text(); },
                              [label](const QString& text) { label->setText(text); });
}

void TFormKsef::Wyslij()
{
    const TKsefProgressScope progress = KsefProgressOnLabel(LabelKsef);
    const QString path = EditPlik->text().trimmed();
    // The path is stored before the send, whatever its outcome, so the next WybierzPlik starts in
    // that file's folder.
    if (!path.isEmpty()) WriteIniString(OperatorId, QStringLiteral("KsefSciezka"), path);
    // The package and the reading of its statuses go on one sign-in.
    const TKsefSignInRun run(
        [](const QString& refused) { MessageBoxCallbacks().Message(refused, mtWarning, mbOK); });
    const TKsefSendOutcome out = KsefSendPackageFile(path, MessageBoxCallbacks());
    // A zero LogIndex means no log row was written, so there is nothing to refresh or check.
    if (!out.LogIndex) return;
    Refresh(out.LogIndex);
    if (!out.CheckStatus) return;
    // Waits for the configured BeforeStatusMs before the first status read of the new sessions.
    WaitProcessingMessages(KsefBatchWaits().BeforeStatusMs);
    // Every session of the package, not only the last one's thousands.
    bool read = false;
    // The call comes before || read, so every row is read even after an earlier one succeeded;
    // swapping the operands would short-circuit and skip the remaining rows.
    for (int row : out.LogIndexes)
        read = KsefReadLogRowStatuses(row, MessageBoxCallbacks()) || read;
    if (read) Refresh(out.LogIndex);
}

void TFormKsef::OdczytajStatus()
{
    const TKsefProgressScope progress = KsefProgressOnLabel(LabelKsef);
    const int index = CurrentIndex();
    // Only the selected log row is read, and the grid reloads only when that read reports success.
    if (index && KsefReadLogRowStatuses(index, MessageBoxCallbacks())) Refresh(index);
}

void TFormKsef::Pobierz()
{
    const TKsefProgressScope progress = KsefProgressOnLabel(LabelKsef);
    const int index = KsefFetchInvoiceToLog(EditNrKsef->text(), MessageBoxCallbacks());
    // A nonzero index is the log row written for the fetched invoice, which Refresh then selects.
    if (index) Refresh(index);
}

void TFormKsef::Wizualizuj()
{
    const int index = CurrentIndex();
    // Nothing is opened when no row is selected.
    if (index) openPage(KsefLogRowPage(index));
}
