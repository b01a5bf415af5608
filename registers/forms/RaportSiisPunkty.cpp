// The address-point list page of the report window: the source and filter
// above the grid, the count, the title-click sort, details and delete.
#include "core/Columns.h"
#include "core/Funkcje.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "core/forms/QueryModel.h"
#include "registers/PunktyAdresoweLista.h"
#include "registers/forms/RaportSiis.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

// The grid's model: the sorted column's title carries its mark, red on a tinted ground.
class TPunktyModel : public TQueryModel
{
public:
    using TQueryModel::TQueryModel;
    // Only horizontal sections inside the column list are decorated; anything else goes to the
    // base model. The caption gets the sort mark PaListSort returns for that field, and a column
    // with a mark also gets red text on a blended ground.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || section < 0 || section >= int(Columns().size()))
            return TQueryModel::headerData(section, orientation, role);
        const QString field = Columns()[size_t(section)].FieldName;
        const QString mark = PaListSort().Mark(field);
        if (role == Qt::DisplayRole) return Columns()[size_t(section)].Caption + mark;
        if (!mark.isEmpty() && role == Qt::ForegroundRole) return QColor(Qt::red);
        if (!mark.isEmpty() && role == Qt::BackgroundRole)
            return BlendColors(QColor(255, 255, 255), QColor(Qt::lightGray), 5, 3);
        return TQueryModel::headerData(section, orientation, role);
    }
    // Announces that every horizontal title changed, so the views repaint the marks after the sort
    // moves to another column.
    void TitlesChanged() { headerDataChanged(Qt::Horizontal, 0, int(Columns().size()) - 1); }
};

QWidget* TFormRaportSIIS::buildPunktyAdresowePage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("TabSheet4"));
    auto* v = new QVBoxLayout(page);
    auto* top = new QHBoxLayout;
    ComboBox2 = new QComboBox(page);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    // The source's index in this list is what PaListStatement, PaDetailsText and DeletePaPoint
    // receive, so the order of the items matters.
    ComboBox2->addItems(PaListSources());
    top->addWidget(ComboBox2);
    Edit1 = new QLineEdit(page);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    // An apostrophe is not taken (it is searched as typed anyway; the office is used to it).
    Edit1->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^']*")), Edit1));
    top->addWidget(Edit1, 1);
    auto button = [page](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, page);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        return b;
    };
    SpeedButtonEx9 = button("SpeedButtonEx9", QStringLiteral("X"));
    // The clear button stays disabled until filterChanged sees filter text.
    SpeedButtonEx9->setEnabled(false);
    SpeedButtonEx10 = button("SpeedButtonEx10", QStringLiteral("Pokaż szczegóły"));
    SpeedButtonEx11 = button("SpeedButtonEx11", QStringLiteral("Usuń"));
    for (QPushButton* b : {SpeedButtonEx9, SpeedButtonEx10, SpeedButtonEx11})
        top->addWidget(b);
    v->addLayout(top);
    DBGrid1 = makeGrid(page, QStringLiteral("DBGrid1"));
    DBGrid1->horizontalHeader()->setSectionsClickable(true);
    // Keys typed in the grid are routed through eventFilter and turned into filter edits.
    DBGrid1->installEventFilter(this);
    v->addWidget(DBGrid1, 1);
    Label5 = new QLabel(page);
    Label5->setObjectName(QStringLiteral("Label5"));
    v->addWidget(Label5);

    // The query is created here, not in the constructor, so m_punkty is null until buildUi reaches
    // this page; hideEvent depends on it existing by then.
    m_punkty = std::make_unique<TQuery>();
    m_punkty->setObjectName(QStringLiteral("QPunktyAdresowe"));
    m_punktyModel = new TPunktyModel(m_punkty.get(), this);
    const std::pair<QString, const char*> columns[] = {{col::PA_IDZASIEGU, "Identyfikator zasięgu"},
                                                       {col::PA_MIEJSCOWOSC, "Miejscowość"},
                                                       {col::PA_ULICA, "Ulica"},
                                                       {col::PA_NR_PORZADKOWY, "Nr"},
                                                       {col::PA_GMINA, "Gmina"},
                                                       {col::PA_MEDIUM, "Medium"},
                                                       {col::PA_TECHNOLOGIA, "Technologia"},
                                                       {col::PA_RODZAJZASIEGU, "Rodzaj"},
                                                       {"PA_PASMO", "Down/Up"},
                                                       {col::PA_UWAGI, "Uwagi"}};
    for (const auto& [field, caption] : columns)
        m_punktyModel->AddColumn(field, QString::fromUtf8(caption));
    // The model has to have its columns before it is bound to the view.
    m_punktyModel->BindToView(DBGrid1);

    TimerSzukaj = new QTimer(this);
    // The single-shot timer debounces input: each keystroke restarts it, so five quick characters
    // bring one refresh 300 ms after the last one.
    TimerSzukaj->setSingleShot(true);
    // OdswiezPunkty returns at once while the list is closed, so filter edits made on another page
    // are applied only when the list page opens.
    connect(TimerSzukaj, &QTimer::timeout, this, [this] { RunGuarded([this] { OdswiezPunkty(); }); });
    connect(Edit1, &QLineEdit::textChanged, this, [this] { filterChanged(300); });
    connect(ComboBox2, &QComboBox::currentIndexChanged, this, [this] { filterChanged(300); });
    connect(SpeedButtonEx9, &QPushButton::clicked, this, [this] {
        // clear() fires textChanged, which starts the timer at 300 ms; the next call restarts it
        // at 10 ms, so the cleared list comes back almost at once.
        Edit1->clear();
        filterChanged(10);
    });
    connect(SpeedButtonEx10, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { SpeedButtonEx10Click(); }); });
    connect(DBGrid1, &QTableView::doubleClicked, this,
            [this] { RunGuarded([this] { SpeedButtonEx10Click(); }); });
    connect(SpeedButtonEx11, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { SpeedButtonEx11Click(); }); });
    connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { RunGuarded([this, column] { DBGrid1TitleClick(column); }); });
    // Each page switch goes through PageControl1Change, which opens the list on its own page and
    // closes it everywhere else.
    connect(PageControl1, &QTabWidget::currentChanged, this,
            [this] { RunGuarded([this] { PageControl1Change(); }); });
    return page;
}

void TFormRaportSIIS::filterChanged(int delayMs)
{
    // The clear button follows the filter text on every call, whether it came from typing, the
    // grid or the source combo.
    SpeedButtonEx9->setEnabled(!Edit1->text().isEmpty());
    TimerSzukaj->start(delayMs);
}

void TFormRaportSIIS::openPunkty()
{
    // The statement is built from the source index, the filter text and the current sort; the row
    // query and the count query share one set of arguments.
    const TPaListStatement st = PaListStatement(ComboBox2->currentIndex(), Edit1->text(), PaListSort());
    m_punkty->Close();
    m_punkty->SetSQL(st.Sql);
    m_punkty->BindArgs(st.Args);
    m_punkty->Open();
    // The count costs a second query, so it is run only while the list page is the current one.
    if (PageControl1->currentWidget() == TabSheet4)
        Label5->setText(PaCountText(GlobalSession()->GetQueryValueAsInteger(st.CountSql, st.Args)));
}

int TFormRaportSIIS::currentPunkt() const
{
    return m_punkty->Active() && !m_punkty->IsEmpty() ? m_punkty->FieldByName(col::PA_INDEX)->AsInteger() : 0;
}

void TFormRaportSIIS::OdswiezPunkty()
{
    // A closed list stays closed: only PageControl1Change and DBGrid1TitleClick open it.
    if (!m_punkty->Active()) return;
    const int key = currentPunkt();
    openPunkty();
    // The old key is looked up again after the reopen; if the row is gone, for example after a
    // delete, the result of Locate is ignored.
    if (key) m_punkty->Locate(col::PA_INDEX, TArg(key));
}

void TFormRaportSIIS::PageControl1Change()
{
    if (PageControl1->currentWidget() != TabSheet4) {
        // The grid shows nothing while its page is hidden.
        m_punkty->Close();
        Label5->clear();
        return;
    }
    // The list is opened first, so DBGrid1TitleClick below takes its refresh branch; entering the
    // page therefore runs the query twice.
    openPunkty();
    // Every entry into the page moves the first column's sort one step.
    DBGrid1TitleClick(0);
    DBGrid1->setFocus();
}

void TFormRaportSIIS::DBGrid1TitleClick(int column)
{
    // A column outside the model's list is ignored.
    if (column < 0 || column >= int(m_punktyModel->Columns().size())) return;
    // The sort is changed by field name, so PaListSort decides what a repeated click on the same
    // title does.
    PaListSort().TitleClick(m_punktyModel->Columns()[size_t(column)].FieldName);
    // The titles are repainted before the query runs, so the mark moves even if the reopen fails.
    m_punktyModel->TitlesChanged();
    if (!m_punkty->Active())
        openPunkty();
    else
        OdswiezPunkty();
}

void TFormRaportSIIS::SpeedButtonEx10Click()
{
    const int key = currentPunkt();
    // Nothing happens without a current row.
    if (!key) return;
    TMD::MessageDlg(PaDetailsText(ComboBox2->currentIndex(), key), mtInformation, mbOK);
}

void TFormRaportSIIS::SpeedButtonEx11Click()
{
    const int key = currentPunkt();
    if (!key) return;
    // Only an explicit No cancels.
    if (TMD::MessageDlg(QStringLiteral("Czy chcesz usunąć wskazany punkt adresowy?"), mtConfirmation,
                        mbYes | mbNo) == mrNo)
        return;
    // The point is deleted in the table of the currently chosen source.
    DeletePaPoint(ComboBox2->currentIndex(), key);
    OdswiezPunkty();
}

bool TFormRaportSIIS::eventFilter(QObject* watched, QEvent* e)
{
    // Typing in the grid edits the filter; Enter opens the coverage points.
    if (watched == DBGrid1 && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Backspace and Escape clear the whole filter, not just one character; the clear fires
        // textChanged and with it the debounced refresh.
        if (k->key() == Qt::Key_Backspace || k->key() == Qt::Key_Escape) {
            Edit1->clear();
            return true;
        }
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            // Enter opens the coverage-point editor, which refreshes both lists when it is done.
            RunGuarded([this] { SpeedButtonEx8Click(); });
            return true;
        }
        const QString text = k->text();
        // Keys that produce no printable text, such as arrows or Page Down, fall through to normal
        // grid handling, so navigation still works.
        if (!text.isEmpty() && text.at(0).isPrint()) {
            // setText bypasses the validator, so the apostrophe is dropped here; typing a, ', b on
            // the grid gives the filter "ab".
            if (text != QLatin1String("'")) Edit1->setText(Edit1->text() + text);
            return true;
        }
    }
    return TFormEx::eventFilter(watched, e);
}
