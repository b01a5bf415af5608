#include "payments/forms/ImportPlatnosciMasowych.h"

#include "billing/DuplikatyKont.h"
#include "billing/Salda.h"
#include "core/ActivityLog.h"
#include "core/Columns.h"
#include "core/DbError.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje.h"
#include "core/Funkcje2.h"
#include "core/Korespondencja.h"
#include "core/MessageBox.h"
#include "core/OperatorCallbacks.h"
#include "core/Podmioty.h"
#include "core/ProgramHooks.h"
#include "core/Query.h"
#include "core/RunLocks.h"
#include "core/Session.h"
#include "core/forms/GridColumns.h"
#include "core/forms/QueryModel.h"
#include "core/forms/RedrawPace.h"
#include "output/ReportForm.h"
#include "payments/FormatyPm.h"
#include "payments/ImportPm.h"
#include "payments/KsiegowaniePm.h"
#include "payments/NarzedziaPm.h"
#include "payments/forms/PokazLog.h"
#include "payments/forms/ZmienPrzypisaniePM.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kZeroDate = QStringLiteral("0000-00-00");
const QString kPanelKey = QStringLiteral("TFormImportPlatnosciMasowychGripPanel1");
const QString kCancelKeepsWrites = QStringLiteral(
    "Zaksięgowane wpłaty pozostaną zapisane, tak jak zaimportowane wyciągi i inne zmiany wykonane w tym "
    "oknie: „Anuluj” ich nie cofa. Pozycję cofa się przyciskiem „Odksięguj” lub „Usuń”.\r\n"
    "Czy zamknąć okno?");

// A column of the table or an alias of the list's select.
struct TColumn
{
    QString field;
    const char* caption;
};
const TColumn kPmColumns[] = {{col::PM_DATAIMPORTU, "Data importu"},
                              {col::PM_DATABANK, "Data bank"},
                              {col::PM_KWOTA, "Kwota"},
                              {QStringLiteral("PM_NrKlienta"), "Nr klienta"},
                              {QStringLiteral("PM_Uzytkownik"), "Użytkownik"},
                              {col::PM_NUMERRACHUNKU, "Rachunek bankowy"},
                              {col::PM_TYTUL, "Tytuł przelewu"},
                              {col::PM_DATAKSIEGOWANIA, "Data ksieg."}};
// The rows grid's titles as every sorted grid of the program shows them:
// the sorted one carries "+" (ascending) or "-" (descending) and is red.
class TPmRowsModel : public TQueryModel
{
public:
    TPmRowsModel(TQuery* query, const QString& field, const int& state, QObject* parent)
        : TQueryModel(query, parent), m_field(field), m_state(state)
    {
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        const bool sorted = orientation == Qt::Horizontal && m_state != 0 && section >= 0 &&
                            section < int(Columns().size()) &&
                            Columns()[size_t(section)].FieldName.compare(m_field, Qt::CaseInsensitive) == 0;
        if (sorted && role == Qt::DisplayRole)
            return TQueryModel::headerData(section, orientation, role).toString() +
                   (m_state == 1 ? QStringLiteral("+") : QStringLiteral("-"));
        if (sorted && role == Qt::ForegroundRole) return QColor(Qt::red);
        return TQueryModel::headerData(section, orientation, role);
    }
    void TitlesChanged() { emit headerDataChanged(Qt::Horizontal, 0, qMax(0, columnCount() - 1)); }

private:
    const QString& m_field;
    const int& m_state;
};

const TColumn kImportColumns[] = {{col::PMMD5_DATAIMPORTU, "Data importu"},
                                  {col::PMMD5_FORMAT, "Format"},
                                  {col::PMMD5_SCIEZKA, "Ścieżka"},
                                  {col::PMMD5_STATUS, "Status"},
                                  {QStringLiteral("PMMD5_Operator"), "Operator"},
                                  {col::PMMD5_ILOSCODCZYTANYCH, "Odczyt."},
                                  {col::PMMD5_ILOSCZAIMPORTOWANYCH, "Zaimport."}};

QPushButton* button(const char* caption, QWidget* parent)
{
    return new QPushButton(QString::fromUtf8(caption), parent);
}

bool failedStatus(const QString& status)
{
    return !status.isEmpty() && status != QLatin1String("OK");
}

} // namespace

TFormImportPlatnosciMasowych::TFormImportPlatnosciMasowych(QWidget* parent) : TFormEx(parent)
{
    setWindowTitle(QStringLiteral("Import i rozliczanie płatności masowych (PM)"));
    QPm = std::make_unique<TQuery>(GlobalSession());
    QImports = std::make_unique<TQuery>(GlobalSession());
    buildUi();
    resize(1000, 700);
}

TFormImportPlatnosciMasowych::~TFormImportPlatnosciMasowych() = default;

void TFormImportPlatnosciMasowych::buildUi()
{
    auto* root = new QVBoxLayout(this);
    auto* status = new QWidget(this);
    auto* sl = new QGridLayout(status);
    sl->setContentsMargins(0, 0, 0, 0);
    LabelMessage = new QLabel(status);
    LabelCounter = new QLabel(status);
    // An import's message names files and counts: it is cut, never widens the window.
    LabelMessage->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    Gauge = new QProgressBar(status);
    Gauge->setMaximumHeight(6);
    Gauge->setTextVisible(false);
    Gauge->hide();
    sl->addWidget(LabelMessage, 0, 0);
    sl->addWidget(LabelCounter, 0, 2, Qt::AlignRight);
    sl->addWidget(Gauge, 1, 0, 1, 3);
    sl->setColumnStretch(0, 1);
    sl->setColumnStretch(1, 1);
    root->addWidget(status);
    root->addWidget(buildToolBar());
    Label3->setParent(status);
    Label3->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    sl->addWidget(Label3, 0, 1);
    root->addWidget(buildFileStrip());

    m_splitter = new QSplitter(Qt::Vertical, this);
    auto* rows = new QWidget(m_splitter);
    auto* rl = new QVBoxLayout(rows);
    rl->setContentsMargins(0, 0, 0, 0);
    GridPm = new QTableView(rows);
    GridPm->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridPm->setSelectionMode(QAbstractItemView::SingleSelection);
    GridPm->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pmModel = new TPmRowsModel(QPm.get(), SortField, SortState, this);
    for (const TColumn& c : kPmColumns)
        m_pmModel->AddColumn(c.field, QString::fromUtf8(c.caption));
    const QIcon inactive = style()->standardIcon(QStyle::SP_MessageBoxWarning);
    m_pmModel->SetFormatter([this, inactive](const TQuery& q, int row, int fieldIndex, int role) -> QVariant {
        if (fieldIndex < 0) return {};
        const int postedCol = q.FindField(col::PM_DATAKSIEGOWANIA)->Index();
        const QString postedText = q.CellText(row, postedCol);
        const bool posted = !postedText.isEmpty() && postedText != kZeroDate;
        const QString field = q.Fields(fieldIndex)->FieldName;
        if (role == Qt::ForegroundRole && posted) return QColor(128, 128, 128);
        if (role == Qt::BackgroundRole && SortState != 0 && field == SortField)
            return BlendColors(Qt::white, palette().color(QPalette::Button), 3, 5);
        if (role == Qt::DisplayRole && field == QLatin1String("PM_NrKlienta") &&
            !q.CellIsNull(row, fieldIndex))
            return CustomerNumberText(q.CellText(row, fieldIndex).toLongLong());
        if (role == Qt::DecorationRole && field == QLatin1String("PM_NrKlienta") &&
            !q.CellIsNull(row, fieldIndex)) {
            const int naAktywnego = q.CellText(row, q.FindField(col::PM_NAAKTYWNEGO)->Index()).toInt();
            const QString aktywny = q.CellText(row, q.FindField(QStringLiteral("PM_UserAktywny"))->Index());
            if ((posted && naAktywnego == 0) || (!posted && aktywny == QLatin1String("0"))) return inactive;
        }
        return {};
    });
    m_pmModel->BindToView(GridPm);
    connect(GridPm->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int c) { RunGuarded([&] { SortBy(c); }); });
    connect(QPm.get(), &TQuery::CurrentChanged, this, [this](int) { updateDetails(); });
    rl->addWidget(GridPm, 1);
    LabelDetails = new QLabel(rows);
    // Payer and title are the bank statement's texts: shown as they are, never as markup.
    LabelDetails->setTextFormat(Qt::PlainText);
    LabelDetails->setWordWrap(true);
    LabelDetails->setAutoFillBackground(true);
    QPalette pal = LabelDetails->palette();
    pal.setColor(QPalette::Window, BlendColors(QColor(192, 192, 192), Qt::white, 5, 1));
    LabelDetails->setPalette(pal);
    rl->addWidget(LabelDetails);
    m_splitter->addWidget(rows);
    m_importPanel = buildImportPanel();
    m_splitter->addWidget(m_importPanel);
    m_splitter->setStretchFactor(0, 1);
    root->addWidget(m_splitter, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    ButtonZapisz = button("Zapisz", this);
    ButtonAnuluj = button("Anuluj", this);
    bottom->addWidget(ButtonZapisz);
    bottom->addWidget(ButtonAnuluj);
    root->addLayout(bottom);
    connect(ButtonZapisz, &QPushButton::clicked, this, [this] { RunGuarded([&] { save(); }); });
    connect(ButtonAnuluj, &QPushButton::clicked, this, &QDialog::reject);
    buildPopup();
}

QWidget* TFormImportPlatnosciMasowych::buildToolBar()
{
    auto* bar = new QWidget(this);
    auto* l = new QHBoxLayout(bar);
    l->setContentsMargins(0, 0, 0, 0);
    auto add = [&](QPushButton*& b, const char* caption, void (TFormImportPlatnosciMasowych::*action)()) {
        b = button(caption, bar);
        l->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, action] { RunGuarded([&] { (this->*action)(); }); });
    };
    add(ButtonImportuj, "Importuj", &TFormImportPlatnosciMasowych::ImportOne);
    add(ButtonImportujWszystkie, "Importuj wszystkie", &TFormImportPlatnosciMasowych::ImportAll);
    l->addSpacing(12);
    add(ButtonZaksieguj, "Zaksieguj", &TFormImportPlatnosciMasowych::PostCurrent);
    add(ButtonZaksiegujWszystkie, "Zaksięguj wszytkie", &TFormImportPlatnosciMasowych::PostAll);
    add(ButtonOdksieguj, "Odksięguj", &TFormImportPlatnosciMasowych::UnpostCurrent);
    add(ButtonUsun, "Usuń", &TFormImportPlatnosciMasowych::DeleteCurrent);
    l->addSpacing(12);
    ButtonWygeneruj = button("Wygeneruj subkonta", bar);
    ButtonWygenerujPuste = button("Wygeneruj jeśli puste", bar);
    l->addWidget(ButtonWygeneruj);
    l->addWidget(ButtonWygenerujPuste);
    connect(ButtonWygeneruj, &QPushButton::clicked, this,
            [this] { RunGuarded([&] { GenerateSubAccountsAction(false); }); });
    connect(ButtonWygenerujPuste, &QPushButton::clicked, this,
            [this] { RunGuarded([&] { GenerateSubAccountsAction(true); }); });
    add(ButtonZamien, "Zamień subkonta", &TFormImportPlatnosciMasowych::SwapSubAccountsAction);
    l->addStretch(1);
    // The tools' results go on the status line (buildUi): at the end of this
    // full bar "Zapisano N numerów subkont" widened the window past a laptop's screen.
    Label3 = new QLabel(bar);
    ButtonOpcje = button("Opcje dodatkowe", bar);
    l->addWidget(ButtonOpcje);
    connect(ButtonOpcje, &QPushButton::clicked, this,
            [this] { PopupMenu->popup(ButtonOpcje->mapToGlobal(QPoint(-22, ButtonOpcje->height()))); });
    add(ButtonOdswiez, "", &TFormImportPlatnosciMasowych::Refresh);
    ButtonOdswiez->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    ButtonOdswiez->setToolTip(QStringLiteral("Refresh"));
    return bar;
}

QWidget* TFormImportPlatnosciMasowych::buildFileStrip()
{
    auto* strip = new QWidget(this);
    auto* g = new QGridLayout(strip);
    g->setContentsMargins(0, 0, 0, 0);
    EditSciezka = new QLineEdit(strip);
    ButtonWybierz = button("...", strip);
    ComboFormat = new QComboBox(strip);
    ComboFormat->setEditable(false);
    ComboFormat->setMaxVisibleItems(20);
    ComboFormat->addItems(PmFormatNames());
    ComboFormat->setCurrentText(QStringLiteral("BZWBK"));
    CheckNiezaksiegowane = new QCheckBox(QStringLiteral("Pokaż tylko niezaksięgowane"), strip);
    CheckNiezaksiegowane->setChecked(true);
    CheckObcyPrefix = new QCheckBox(QStringLiteral("Przy imporcie usuń rekordy z obcym prefixem"), strip);
    g->addWidget(EditSciezka, 0, 0);
    g->addWidget(ButtonWybierz, 0, 1);
    g->addWidget(ComboFormat, 0, 2);
    g->addWidget(CheckNiezaksiegowane, 0, 3);
    g->addWidget(CheckObcyPrefix, 1, 0, 1, 4);
    g->setColumnStretch(0, 1);
    connect(EditSciezka, &QLineEdit::textChanged, this, [this] { updateImportEnabled(); });
    connect(ButtonWybierz, &QPushButton::clicked, this, [this] {
        RunGuarded([&] {
            const QString start =
                QFileInfo(ReadIniString(OperatorId, QStringLiteral("PMSciezka"), QString())).path();
            const QString f = QFileDialog::getOpenFileName(
                this, QString(), start,
                QStringLiteral("Wszystkie (*.*);;Pliki TXT (*.txt);;Pliki CSV (*.csv)"));
            if (!f.isEmpty()) EditSciezka->setText(QDir::toNativeSeparators(f));
        });
    });
    auto reread = [this] {
        RunGuarded([&] {
            if (m_shown) openRows();
        });
    };
    connect(CheckNiezaksiegowane, &QCheckBox::toggled, this, reread);
    connect(CheckObcyPrefix, &QCheckBox::toggled, this, reread);
    return strip;
}

QWidget* TFormImportPlatnosciMasowych::buildImportPanel()
{
    auto* panel = new QWidget(this);
    auto* l = new QVBoxLayout(panel);
    l->setContentsMargins(0, 0, 0, 0);
    auto* head = new QHBoxLayout;
    LabelImports = new QLabel(QStringLiteral("Lista importów plików z banku"), panel);
    LabelImports->installEventFilter(this);
    ButtonUsunImport = button("Usuń", panel);
    ButtonPokazLog = button("Pokaz log", panel);
    CheckNieudane = new QCheckBox(QStringLiteral("Pokaż tylko nieudane importy"), panel);
    head->addWidget(LabelImports);
    head->addWidget(ButtonUsunImport);
    head->addWidget(ButtonPokazLog);
    head->addWidget(CheckNieudane);
    head->addStretch(1);
    l->addLayout(head);
    GridImports = new QTableView(panel);
    GridImports->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridImports->setSelectionMode(QAbstractItemView::SingleSelection);
    GridImports->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_importModel = new TQueryModel(QImports.get(), this);
    for (const TColumn& c : kImportColumns)
        m_importModel->AddColumn(c.field, QString::fromUtf8(c.caption));
    m_importModel->SetFormatter([this](const TQuery& q, int row, int, int role) -> QVariant {
        if (role != Qt::BackgroundRole) return {};
        const TField* st = q.FindField(col::PMMD5_STATUS);
        if (!st || !failedStatus(q.CellText(row, st->Index()))) return {};
        if (GridImports->hasFocus() && GridImports->currentIndex().row() == row) return {};
        return BlendColors(Qt::red, Qt::white, 5, 1);
    });
    m_importModel->BindToView(GridImports);
    l->addWidget(GridImports, 1);
    connect(ButtonUsunImport, &QPushButton::clicked, this,
            [this] { RunGuarded([&] { DeleteImportAction(); }); });
    connect(ButtonPokazLog, &QPushButton::clicked, this, [this] { RunGuarded([&] { ShowLogAction(); }); });
    connect(GridImports, &QTableView::doubleClicked, this, [this] { RunGuarded([&] { ShowLogAction(); }); });
    connect(CheckNieudane, &QCheckBox::toggled, this, [this] {
        RunGuarded([&] {
            if (m_shown) openImports();
        });
    });
    return panel;
}

void TFormImportPlatnosciMasowych::buildPopup()
{
    PopupMenu = new QMenu(this);
    auto add = [this](const char* caption, std::function<void()> f) {
        connect(PopupMenu->addAction(QString::fromUtf8(caption)), &QAction::triggered, this,
                [this, f] { RunGuarded(f); });
    };
    add("Formatuj numery subkont", [this] { FormatSubAccountsAction(); });
    add("Usuń subkonta na kartach użytkowników", [this] { DeleteSubAccountsAction(); });
    PopupMenu->addSeparator();
    add("Koryguj docelowy nr rachunku dla wpłaty", [this] { CorrectCurrentAccount(); });
    add("Usuń powiązanie płatności w użytkownikiem", [this] { UnassignCurrent(); });
    add("Przypisz użytkowników do nieprzypisanych płatności", [this] { AssignUnmatched(); });
    add("Wyślij SMS do wpłacjącego", [this] { SendSmsToPayer(); });
    PopupMenu->addSeparator();
    add("Oznacz jako zaksięgowaną ręcznie", [this] { MarkCurrentByHand(); });
    add("Usuń wszystkie niezaksięgowane pozycje", [this] { DeleteAllUnposted(); });
}

bool TFormImportPlatnosciMasowych::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == LabelImports && e->type() == QEvent::MouseButtonDblClick &&
        (static_cast<QMouseEvent*>(e)->modifiers() & Qt::ControlModifier)) {
        RunGuarded([&] { UnpostByImportDate(); });
        return true;
    }
    return TFormEx::eventFilter(watched, e);
}

// ---------------------------------------------------------------- lifecycle

void TFormImportPlatnosciMasowych::showEvent(QShowEvent* e)
{
    TFormEx::showEvent(e);
    if (!m_shown) RunGuarded([&] { onShow(); });
}

void TFormImportPlatnosciMasowych::hideEvent(QHideEvent* e)
{
    if (m_shown) RunGuarded([&] { onHide(); });
    TFormEx::hideEvent(e);
}

void TFormImportPlatnosciMasowych::onShow()
{
    m_shown = true;
    m_wrote = false;
    StartStopwatch();
    LastPmCustomerNumber = 0;
    TDedicatedSession* s = GlobalSession();
    // The opener's list may still hold a company deleted since it was filled:
    // its settings would all be blank, so the current company stays.
    if (Podmiot > 0 && s->GetQueryValueAsInteger(
                           QStringLiteral("select count(*) from Podmioty where P_INDEX=:p1"), {Podmiot}) > 0)
        SetCurrentPodmiot(Podmiot);
    Gauge->hide();
    LabelMessage->setToolTip(QString());
    LabelMessage->setText(
        QStringLiteral("Ostatni zarejestrowany import plików PM: ") +
        s->GetQueryValueAsString(
            QStringLiteral("select max(PMMD5_DATAIMPORTU) from PmMD5 where PMMD5_STATUS<>:p1"),
            {PmRemovedEntryStatus()}));
    const int panel = ReadIniInteger(OperatorId, kPanelKey, 140);
    m_splitter->setSizes({qMax(100, height() - panel), panel});
    EditSciezka->setText(ReadIniString(OperatorId, QStringLiteral("PMSciezka"), QString()));
    const QString format = ReadIniString(OperatorId, QStringLiteral("PMFormat"), QString());
    if (!format.isEmpty()) ComboFormat->setCurrentText(format);
    CheckObcyPrefix->setChecked(ReadIniBool(OperatorId, QStringLiteral("PMObcyPrefix"), false));
    updateImportEnabled();
    openRows();
    openImports();
    QPm->Locate(col::PM_INDEX, TArg(ReadIniInteger(OperatorId, QStringLiteral("PMRekord"), 0)));
    UpdateUnpostedCounter();
    // Once laid out: the columns from the rows read (titles never clipped).
    QTimer::singleShot(0, this, [this] {
        FitColumnsToContents(GridPm);
        FitColumnsToContents(GridImports);
    });
    LogElapsedTime(QStringLiteral("tPMstart"));
}

void TFormImportPlatnosciMasowych::onHide()
{
    m_shown = false;
    QPm->Close();
    QImports->Close();
    // The postings committed one by one, whichever button closes: documents
    // another workstation committed while one ran meet today's payments now.
    if (m_posted) {
        m_posted = false;
        SettlePostedUsersAfterCommit();
        if (ProgramHooks().startBalanceRecount) ProgramHooks().startBalanceRecount();
    }
    WaitProcessingMessages(100);
    if (LastPmCustomerNumber != 0)
        LogEvent(QStringLiteral("Nr ost. użytkownika procedowanego w PM: %1").arg(LastPmCustomerNumber));
    const QList<int> sizes = m_splitter->sizes();
    if (sizes.size() == 2) WriteIniInteger(OperatorId, kPanelKey, sizes.at(1));
}

void TFormImportPlatnosciMasowych::reject()
{
    if (m_busy) return;
    if (m_wrote && !ask(kCancelKeepsWrites)) return;
    TFormEx::reject();
}

void TFormImportPlatnosciMasowych::save()
{
    if (m_busy) return;
    WriteIniInteger(OperatorId, QStringLiteral("PMRekord"), currentPm());
    WriteIniString(OperatorId, QStringLiteral("PMFormat"), ComboFormat->currentText());
    WriteIniBool(OperatorId, QStringLiteral("PMObcyPrefix"), CheckObcyPrefix->isChecked());
    accept();
}

// ---------------------------------------------------------------- datasets

void TFormImportPlatnosciMasowych::openRows()
{
    QString sql = QStringLiteral("select PlatnosciMasowe.*, U_NRKLIENTA as PM_NrKlienta, concat(U_NAZWISKO, "
                                 "' ', U_IMIE) as PM_Uzytkownik, "
                                 "vU_Aktywny as PM_UserAktywny from PlatnosciMasowe left join vUserdb on "
                                 "U_INDEX=PM_INDEXUSER  WHERE (1=1) ");
    if (CheckNiezaksiegowane->isChecked()) sql += QStringLiteral(" and PM_DATAKSIEGOWANIA='0000-00-00' ");
    if (SortState != 0)
        sql += QStringLiteral(" order by ") + SortField +
               (SortState == 1 ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
    const int key = currentPm();
    QPm->Close();
    QPm->SetSQL(sql);
    QPm->Open();
    if (key) QPm->Locate(col::PM_INDEX, TArg(key));
    updateDetails();
    // The rows read now decide the widths: a statement's amounts and names,
    // a subscriber a tool assigned, must not show cut to "1 2...".
    FitColumnsToContents(GridPm);
}

void TFormImportPlatnosciMasowych::openImports()
{
    const int key =
        QImports->Active() && !QImports->IsEmpty() ? QImports->FieldByName(col::PMMD5_INDEX)->AsInteger() : 0;
    QString sql = QStringLiteral(
        "select PMMD5_INDEX, PMMD5_SCIEZKA, PMMD5_STATUS, PMMD5_FORMAT, PMMD5_ILOSCODCZYTANYCH, "
        "PMMD5_ILOSCZAIMPORTOWANYCH, PMMD5_OPERATORID, PMMD5_DATAIMPORTU, OP_LOGIN as PMMD5_Operator from "
        "PmMD5 "
        "left join Operator on OP_INDEX=PMMD5_OPERATORID where PMMD5_STATUS<>:p1 ");
    if (CheckNieudane->isChecked()) sql += QStringLiteral("and PMMD5_STATUS<>'OK' and PMMD5_STATUS<>'' ");
    sql += QStringLiteral("order by PMMD5_DATAIMPORTU desc, PMMD5_INDEX desc");
    QImports->Close();
    QImports->SetSQL(sql);
    QImports->BindArgs({PmRemovedEntryStatus()});
    QImports->Open();
    if (key) QImports->Locate(col::PMMD5_INDEX, TArg(key));
    FitColumnsToContents(GridImports);
}

void TFormImportPlatnosciMasowych::Refresh()
{
    openRows();
    openImports();
    UpdateUnpostedCounter();
}

void TFormImportPlatnosciMasowych::UpdateUnpostedCounter()
{
    LabelCounter->setText(UnpostedCounterText(CountUnpostedPm()));
    LabelCounter->repaint();
}

void TFormImportPlatnosciMasowych::updateImportEnabled()
{
    const QString t = EditSciezka->text();
    ButtonImportuj->setEnabled(!t.isEmpty() && !QFileInfo(t).isDir() && QFileInfo(t).path() != t);
}

void TFormImportPlatnosciMasowych::updateDetails()
{
    if (!QPm->Active() || QPm->IsEmpty()) {
        LabelDetails->clear();
        return;
    }
    LabelDetails->setText(QPm->FieldByName(col::PM_ADRESWPLACAJACEGO)->AsString() + QLatin1Char('\n') +
                          QPm->FieldByName(col::PM_TYTUL)->AsString() + QLatin1Char('\n') +
                          QPm->FieldByName(col::PM_NUMERRACHUNKU)->AsString());
}

int TFormImportPlatnosciMasowych::currentPm() const
{
    if (!QPm->Active() || QPm->IsEmpty()) return 0;
    return QPm->FieldByName(col::PM_INDEX)->AsInteger();
}

bool TFormImportPlatnosciMasowych::currentPosted() const
{
    return currentPm() && QPm->FieldByName(col::PM_DATAKSIEGOWANIA)->AsDate().isValid();
}

bool TFormImportPlatnosciMasowych::ask(const QString& question) const
{
    return TMD::MessageDlg(question, mtConfirmation, mbYes | mbNo) == mrYes;
}

void TFormImportPlatnosciMasowych::SortBy(int column)
{
    const QString field = m_pmModel->Columns().at(size_t(column)).FieldName;
    if (field == QLatin1String("PM_Uzytkownik") || field == QLatin1String("PM_NrKlienta")) return;
    if (field == SortField) {
        SortState = (SortState + 1) % 3;
    } else {
        SortField = field;
        SortState = 1;
    }
    static_cast<TPmRowsModel*>(m_pmModel)->TitlesChanged();
    openRows();
}

// ---------------------------------------------------------------- import

bool TFormImportPlatnosciMasowych::ImportStatementFile(const QString& fileName,
                                                       std::shared_ptr<TPmEarlierFiles> run)
{
    TPmImportRequest rq;
    rq.path = fileName;
    rq.run = std::move(run);
    rq.format = ComboFormat->currentText();
    rq.removeForeignPrefix = CheckObcyPrefix->isChecked();
    rq.onlyFailedImportsShown = CheckNieudane->isChecked();
    // The message line keeps one line: a refusal lists every line it passed
    // over, and a statement of many lines grew the window past the screen.
    // The whole text is in the box, the log and the line's hint.
    rq.showMessage = [this](const QString& t) {
        LabelMessage->setText(t.section(QLatin1Char('\n'), 0, 0).trimmed());
        LabelMessage->setToolTip(t);
    };
    rq.operatorTalk = MessageBoxCallbacks();
    // Even a refused read leaves its register entry and log.
    m_wrote = true;
    const TPmImportResult result = ::ImportStatementFile(rq);
    m_lastDuplicate = result.duplicate;
    m_bookedBefore += result.bookedBefore;
    return result.ok;
}

void TFormImportPlatnosciMasowych::ImportOne()
{
    const QString format = ComboFormat->currentText();
    const QString path = EditSciezka->text();
    if (format.isEmpty()) {
        TMD::MessageDlg(QStringLiteral("Proszę określić format pliku importu"), mtWarning, mbOK);
        return;
    }
    if (CheckDuplicateUserAccounts(MessageBoxCallbacks())) return;
    WriteIniString(OperatorId, QStringLiteral("PMSciezka"), path);
    WriteIniString(OperatorId, QStringLiteral("PMFormat"), format);
    const QString suffix = QFileInfo(path).suffix();
    WriteIniString(OperatorId, QStringLiteral("PMRozszerzenie"),
                   suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
    const QString refusal = PmImportRefusal(path, format);
    if (!refusal.isEmpty()) {
        TMD::MessageDlg(refusal, mtWarning, mbOK);
        return;
    }
    if (!ImportStatementFile(path)) {
        // Read meanwhile on another workstation: told as the check above tells it.
        const QString meanwhile = m_lastDuplicate ? PmImportRefusal(path, format) : QString();
        TMD::MessageDlg(meanwhile.isEmpty() ? QStringLiteral("Błąd podczas importu!") : meanwhile,
                        meanwhile.isEmpty() ? mtError : mtWarning, mbOK);
    }
    Refresh();
    QPm->First();
    QImports->First();
}

void TFormImportPlatnosciMasowych::ImportAll()
{
    const QString format = ComboFormat->currentText();
    if (format.isEmpty()) {
        TMD::MessageDlg(QStringLiteral("Proszę określić format pliku importu"), mtWarning, mbOK);
        return;
    }
    // An empty path would list the program's own working folder.
    if (EditSciezka->text().trimmed().isEmpty()) {
        TMD::MessageDlg(QStringLiteral("Proszę wskazać katalog z plikami importu: pole ścieżki jest puste."),
                        mtWarning, mbOK);
        return;
    }
    if (CheckDuplicateUserAccounts(MessageBoxCallbacks())) return;
    QString folder = EditSciezka->text();
    if (!QFileInfo(folder).isDir()) folder = QFileInfo(folder).path();
    WriteIniString(OperatorId, QStringLiteral("PMSciezka"), folder);
    WriteIniString(OperatorId, QStringLiteral("PMFormat"), format);
    EditSciezka->setText(folder);
    // "*" + the extension; anything longer than three characters (the default
    // ".txt;*.csv" too) examines every file, and the size and register decide.
    const QString mask = QLatin1Char('*') + ReadIniString(OperatorId, QStringLiteral("PMRozszerzenie"),
                                                          QStringLiteral(".txt;*.csv"));
    const QStringList files = QDir(folder).entryList(
        QStringList{mask.size() > 5 ? QStringLiteral("*") : mask}, QDir::Files | QDir::Hidden, QDir::Name);
    GridPm->setUpdatesEnabled(false);
    const QScopedValueRollback<bool> busy(m_busy, true);
    int n = 0;
    m_bookedBefore = 0;
    // The files compare their records with the entries of the day's earlier
    // imports: each entry's text is read once, not again for every file.
    const std::shared_ptr<TPmEarlierFiles> run = PmImportRun();
    try {
        for (const QString& name : files) {
            const QString path = QDir(folder).filePath(name);
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                throw EInOutError(QStringLiteral("Nie można otworzyć pliku %1").arg(path).toStdString());
            const qint64 size = f.size();
            f.close();
            if (size > kPmMaxFileSize) continue;
            ++n;
            ButtonImportujWszystkie->setText(QStringLiteral("Importuj wszystkie (%1)").arg(n));
            // Clicks wait until the run is over: "Anuluj" then takes back every file.
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            if (!PmStatementRegistration(path, format).registered) ImportStatementFile(path, run);
            ButtonImportujWszystkie->repaint();
        }
    } catch (...) {
        GridPm->setUpdatesEnabled(true);
        LabelMessage->setText(QStringLiteral("Przeszukano plików: %1").arg(n));
        Refresh();
        throw;
    }
    GridPm->setUpdatesEnabled(true);
    // Each file's own line is gone by now: the payments left out stay told.
    LabelMessage->setText(
        QStringLiteral("Przeszukano plików: %1").arg(n) +
        (m_bookedBefore > 0
             ? QStringLiteral("   Pominięto płatności zaimportowanych już wcześniej: %1").arg(m_bookedBefore)
             : QString()));
    Refresh();
    QPm->First();
    QImports->First();
    if (n > 10) BeepAsync();
}

// ---------------------------------------------------------------- posting

void TFormImportPlatnosciMasowych::PostCurrent()
{
    if (!currentPm() || currentPosted()) return;
    const int pm = currentPm();
    LastPmCustomerNumber = QPm->FieldByName(QStringLiteral("PM_NrKlienta"))->AsInteger();
    m_posted = true;
    m_wrote = true;
    // Told as the card tells it: a line posted or moved meanwhile on another
    // workstation is named, nothing of it written.
    const QString left = PmRowsPostingText(PostPmRows({pm}));
    Refresh();
    if (!left.isEmpty()) TMD::MessageDlg(left, mtWarning, mbOK);
}

void TFormImportPlatnosciMasowych::PostAll()
{
    if (!currentPm()) return;
    if (!ask(QStringLiteral("Czy chcesz zaksięgować wszystkie pozycje importowanych płatności masowych?")))
        return;
    Gauge->setValue(0);
    Gauge->show();
    const QScopedValueRollback<bool> busy(m_busy, true);
    m_posted = true;
    m_wrote = true;
    int posted = 0;
    std::vector<int> gone;
    TRedrawPace pace;
    try {
        posted = PostAllPm(
            [this, &pace](int left, int total) {
                Gauge->setMaximum(total);
                Gauge->setValue(total - left);
                if (left != 0 && !pace.Due()) return;
                repaint();
                // No clicks meanwhile: a second posting of the rows on their way would pay them twice.
                QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            },
            &gone);
    } catch (...) {
        Gauge->hide();
        Refresh();
        throw;
    }
    Gauge->hide();
    Refresh();
    if (posted > 20) BeepAsync();
    if (!gone.empty()) {
        // Told as "Zaksieguj" tells it for one line, with what the run did.
        QStringList ids;
        for (const int pm : gone)
            ids << QString::number(pm);
        TMD::MessageDlg(QStringLiteral("Zaksięgowano pozycji: %1. Nie zaksięgowano pozycji: %2.\r\n")
                                .arg(posted)
                                .arg(gone.size()) +
                            PmSubscriberGoneText(ids.join(QStringLiteral(", "))),
                        mtWarning, mbOK);
    }
}

void TFormImportPlatnosciMasowych::UnpostCurrent()
{
    if (!currentPosted()) return;
    if (TMD::MessageDlg(QStringLiteral("Czy odksięgować wybrną pozycję?"), mtConfirmation, mbYes | mbNo) ==
        mrNo)
        return;
    m_wrote = true;
    UnpostPmRow(currentPm());
    Refresh();
}

void TFormImportPlatnosciMasowych::DeleteCurrent()
{
    if (!currentPm()) return;
    if (TMD::MessageDlg(QStringLiteral("Czy usunąć wybrną pozycję?"), mtConfirmation, mbYes | mbNo) == mrNo)
        return;
    const int pm = currentPm();
    if (currentPosted()) {
        UnpostCurrent();
        // A posted row keeps its payment: it is not deleted until unposted.
        if (PmRowPosted(pm)) {
            TMD::MessageDlg(
                QStringLiteral("Dla pozycji już zaksięgowanej ta operacja jest niemożliwa do wykonania"),
                mtWarning, mbOK);
            return;
        }
    }
    m_wrote = true;
    // Posted meanwhile on another workstation: its payment keeps its line.
    const bool deleted = DeletePmRow(pm);
    Refresh();
    if (!deleted)
        TMD::MessageDlg(
            QStringLiteral("Dla pozycji już zaksięgowanej ta operacja jest niemożliwa do wykonania"),
            mtWarning, mbOK);
}

void TFormImportPlatnosciMasowych::MarkCurrentByHand()
{
    if (!currentPm() || currentPosted()) return;
    if (!ask(QStringLiteral("Czy oznaczyć wybraną pozycję jako zaksięgowaną ręcznie?"))) return;
    m_wrote = true;
    MarkPmPostedByHand(currentPm());
    Refresh();
}

void TFormImportPlatnosciMasowych::DeleteAllUnposted()
{
    if (TMD::MessageDlg(QStringLiteral("Czy usunąć wszystkie niezaksięgowane pozycje?"), mtConfirmation,
                        mbYes | mbNo) == mrNo)
        return;
    m_wrote = true;
    DeleteUnpostedPm();
    Refresh();
}

void TFormImportPlatnosciMasowych::UnpostByImportDate()
{
    if (!ask(QStringLiteral("Odksiegować?"))) return;
    bool ok = false;
    const QString date =
        QInputDialog::getText(this, QStringLiteral("Data księgowania"), QStringLiteral("Format RRRR-MM-DD"),
                              QLineEdit::Normal, QStringLiteral("2023-11-22"), &ok);
    if (!ok || date.isEmpty()) return;
    m_wrote = true;
    try {
        UnpostPmByImportDate(date);
    } catch (const std::exception&) {
        TMD::MessageDlg(QStringLiteral("Błąd"), mtError, mbOK);
        return;
    }
    Refresh();
    TMD::MessageDlg(QStringLiteral("Odksiegowanie OK"), mtInformation, mbOK);
}

// ---------------------------------------------------------------- row tools

void TFormImportPlatnosciMasowych::CorrectCurrentAccount()
{
    if (!currentPm() || currentPosted()) return;
    TFormZmienPrzypisaniePM dlg(this);
    dlg.Edit->setText(QPm->FieldByName(col::PM_NUMERRACHUNKU)->AsString());
    if (dlg.exec() != QDialog::Accepted) return;
    try {
        CorrectPmAccount(currentPm(), dlg.Edit->text());
    } catch (const EDatabaseError& e) {
        // Posted or deleted on another workstation since the list was read.
        Refresh();
        TMD::MessageDlg(e.Message(), mtWarning, mbOK);
        return;
    }
    Refresh();
}

void TFormImportPlatnosciMasowych::UnassignCurrent()
{
    if (!currentPm()) return;
    if (TMD::MessageDlg(QStringLiteral("Czy usunąć przypisanie użtkownika do wskazanej płatności masowej?"),
                        mtConfirmation, mbYes | mbNo) == mrNo)
        return;
    if (!UnassignPmRow(currentPm())) {
        TMD::MessageDlg(
            QStringLiteral("Dla pozycji już zaksięgowanej ta operacja jest niemożliwa do wykonania"),
            mtWarning, mbOK);
        return;
    }
    openRows();
}

void TFormImportPlatnosciMasowych::AssignUnmatched()
{
    MatchPmRowsToUsers();
    openRows();
}

void TFormImportPlatnosciMasowych::SendSmsToPayer()
{
    if (!currentPm()) return;
    const int user = QPm->FieldByName(col::PM_INDEXUSER)->AsInteger();
    if (!user) return;
    const QString phone = GlobalSession()->GetQueryValueAsString(
        QStringLiteral("select U_TEL1 from Userdb where U_Index=:p1"), {user});
    if (phone.isEmpty()) return;
    TSmsRequest sms;
    sms.UserIndex = user;
    sms.Phone1 = phone;
    ShowSms(sms);
}

// ---------------------------------------------------------------- sub-account tools

void TFormImportPlatnosciMasowych::GenerateSubAccountsAction(bool onlyEmpty)
{
    const QString q =
        onlyEmpty ? QStringLiteral("Czy chcesz wygenerować subkonta dla wszystkich użytkowników aktualnie "
                                   "widocznych w tabeli głównej programu którzy nie mają przypisanego "
                                   "numeru subkonta?")
                  : QStringLiteral("Czy chcesz wygenerować subkonta dla wszystkich użytkowników aktualnie "
                                   "widocznych w tabeli głównej programu?");
    const QString refusal = SubAccountBankNumberRefusal();
    if (!refusal.isEmpty()) {
        TMD::MessageDlg(refusal, mtWarning, mbOK);
        return;
    }
    if (!ask(q)) return;
    Gauge->show();
    const QScopedValueRollback<bool> busy(m_busy, true);
    const int n = GenerateSubAccounts(onlyEmpty, [this](int done, int total) {
        Gauge->setMaximum(total);
        Gauge->setValue(done);
        repaint();
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    Gauge->hide();
    Label3->setText(QStringLiteral("Zapisano %1 numerów subkont").arg(n));
    Refresh();
    BeepAsync();
}

void TFormImportPlatnosciMasowych::FormatSubAccountsAction()
{
    if (!ask(QStringLiteral(
            "Czy chcesz sformatować spacjami subkonta wszystkich użytkowników aktualnie widocznych w "
            "tabeli głównej programu?")))
        return;
    const int n = FormatSubAccounts();
    Label3->setText(QStringLiteral("Sformatowano %1 numerów subkont").arg(n));
    Refresh();
    BeepAsync();
}

void TFormImportPlatnosciMasowych::SwapSubAccountsAction()
{
    if (!ask(QStringLiteral(
            "Czy chcesz zamienić subkonta (podstawowe na dodatkowe) dla wszystkich użytkowników "
            "aktualnie widocznych w tabeli głównej programu?")))
        return;
    const int n = SwapSubAccounts();
    Label3->setText(QStringLiteral("Zamieniono %1 numerów subkont").arg(n));
    Refresh();
    BeepAsync();
}

void TFormImportPlatnosciMasowych::DeleteSubAccountsAction()
{
    if (!ask(QStringLiteral(
            "Czy chcesz usunąć subkonta (podstawowe i dodatkowe) dla wszystkich użytkowników aktualnie "
            "widocznych w tabeli głównej programu?")))
        return;
    const int n = DeleteSubAccounts();
    Label3->setText(QStringLiteral("Usunięto subkonta %1 użytkowników").arg(n));
    Refresh();
    BeepAsync();
}

// ---------------------------------------------------------------- import list

void TFormImportPlatnosciMasowych::DeleteImportAction()
{
    if (!QImports->Active() || QImports->IsEmpty()) return;
    if (TMD::MessageDlg(QStringLiteral("Czy usunąć wybrną pozycję?"), mtConfirmation, mbYes | mbNo) == mrNo)
        return;
    DeletePmImport(QImports->FieldByName(col::PMMD5_INDEX)->AsInteger());
    Refresh();
}

void TFormImportPlatnosciMasowych::ShowLogAction()
{
    TFormPokazLog dlg(this);
    dlg.Mode = QStringLiteral("PM");
    if (QImports->Active() && !QImports->IsEmpty())
        dlg.RegisterIndex = QImports->FieldByName(col::PMMD5_INDEX)->AsInteger();
    dlg.exec();
}

// ---------------------------------------------------------------- opening

TFormImportPlatnosciMasowych* FormImportPlatnosciMasowych()
{
    static QPointer<TFormImportPlatnosciMasowych> form;
    if (!form)
        form = new TFormImportPlatnosciMasowych(ProgramHooks().mainWindow ? ProgramHooks().mainWindow()
                                                                          : nullptr);
    return form;
}

bool RunUnderPmLock(const std::function<void()>& work)
{
    TDedicatedSession* s = GlobalSession();
    const QString lock = PmAutomatLockName();
    const QVariant got = s->OpenQuery(QStringLiteral("select GET_LOCK(:p1, 0)"), {lock})->Fields(0)->Value();
    if (got.isNull() || got.toInt() != 1) {
        TMD::MessageDlg(
            QStringLiteral("Obecnie możliwość rozliczania PM jest zablokowana przez inne stanowisko."),
            mtWarning, mbOK);
        return false;
    }
    struct Release
    {
        TDedicatedSession* s;
        QString name;
        ~Release()
        {
            try {
                s->ExecQuery(QStringLiteral("DO RELEASE_LOCK(:p1)"), {name});
            } catch (...) {
            }
        }
    } release{s, lock};
    work();
    return true;
}

void OpenImportPlatnosciMasowych(int company)
{
    RunUnderPmLock([&company] {
        TFormImportPlatnosciMasowych* form = FormImportPlatnosciMasowych();
        form->Podmiot = company;
        form->exec();
    });
}
