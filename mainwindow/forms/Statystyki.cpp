#include "mainwindow/forms/Statystyki.h"

#include "core/Columns.h"
#include "core/Funkcje2.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/forms/DateTimePicker.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <vector>

std::function<QString(QWidget*, const QString&)> TFormStatystyki::ChooseBitmapFile;

TFormStatystyki::TFormStatystyki(QWidget* parent) : TFormEx(parent)
{
    setObjectName(QStringLiteral("FormStatystyki"));
    buildUi();
    // FormCreate: a year back to today, both unticked; the pictures go to the export folder.
    const QDate today = QDate::currentDate();
    SetPeriod({today.addDays(-365), false, today, false});
    m_bitmapFolder = ExportFolder;
    m_qStat = std::make_unique<TQuery>(); // on the shared session of the moment
    m_qStat->BeforeOpen = [this](TQuery& q) { QStatBeforeOpen(q); };
}

TFormStatystyki::~TFormStatystyki() = default;

void TFormStatystyki::buildUi()
{
    setWindowTitle(QStringLiteral("Statystyki"));
    resize(1000, 640);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildControls());
    auto* labels = new QHBoxLayout;
    Label1 = new QLabel(this);
    Label2 = new QLabel(this);
    labels->addWidget(Label1);
    labels->addStretch();
    labels->addWidget(Label2);
    layout->addLayout(labels);
    buildChart();
    layout->addWidget(DBChart1, 1);
}

QWidget* TFormStatystyki::buildControls()
{
    auto* panel = new QWidget(this);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    ComboBox1 = new QComboBox(panel);
    ComboBox1->setEditable(false); // no typing
    for (const TStatFigure& f : StatFigures())
        ComboBox1->addItem(QString::fromUtf8(f.caption));
    DateTimePicker1 = new TDateTimePicker(panel);
    DateTimePicker2 = new TDateTimePicker(panel);
    DateTimePicker1->SetShowCheckbox(true);
    DateTimePicker2->SetShowCheckbox(true);
    CheckBox1 = new QCheckBox(QStringLiteral("Skaala od 0"), panel);
    CheckBox2 = new QCheckBox(QStringLiteral("Dane tygodniowe"), panel);
    const auto button = [panel](const char* caption) {
        auto* b = new QPushButton(QString::fromUtf8(caption), panel);
        b->setAutoDefault(false);
        return b;
    };
    SpeedButtonEx1 = button("Aktualny rok");
    SpeedButtonEx3 = button("Poprzedni rok");
    SpeedButtonEx7 = button("Ostatnie 2 lata");
    SpeedButtonEx2 = button("Ostatnie 3 lata");
    // The caption in the office's language; the hint stays as it was.
    SpeedButtonEx4 = button("Odśwież");
    SpeedButtonEx4->setToolTip(QStringLiteral("Refresh"));
    SpeedButtonEx41 = button("Opcje dodatkowe");
    for (QWidget* w : std::initializer_list<QWidget*>{
             ComboBox1, DateTimePicker1, DateTimePicker2, CheckBox1, CheckBox2, SpeedButtonEx1,
             SpeedButtonEx3, SpeedButtonEx7, SpeedButtonEx2, SpeedButtonEx4, SpeedButtonEx41})
        row->addWidget(w);
    row->addStretch();

    const auto change = [this] { RunGuarded([this] { ComboBox1Change(); }); };
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, change);
    connect(CheckBox1, &QCheckBox::toggled, this, change);
    connect(CheckBox2, &QCheckBox::toggled, this, change);
    connect(DateTimePicker1, &TDateTimePicker::Changed, this, change);
    connect(DateTimePicker2, &TDateTimePicker::Changed, this, change);
    const auto guarded = [this](void (TFormStatystyki::*handler)()) {
        return [this, handler] { RunGuarded([this, handler] { (this->*handler)(); }); };
    };
    connect(SpeedButtonEx1, &QPushButton::clicked, this, guarded(&TFormStatystyki::SpeedButtonEx1Click));
    connect(SpeedButtonEx3, &QPushButton::clicked, this, guarded(&TFormStatystyki::SpeedButtonEx3Click));
    connect(SpeedButtonEx7, &QPushButton::clicked, this, guarded(&TFormStatystyki::SpeedButtonEx7Click));
    connect(SpeedButtonEx2, &QPushButton::clicked, this, guarded(&TFormStatystyki::SpeedButtonEx2Click));
    connect(SpeedButtonEx4, &QPushButton::clicked, this, guarded(&TFormStatystyki::SpeedButtonEx4Click));
    connect(SpeedButtonEx41, &QPushButton::clicked, this, guarded(&TFormStatystyki::SpeedButtonEx41Click));

    ExtraMenu = new QMenu(this);
    connect(ExtraMenu->addAction(QStringLiteral("Ilość klientów z usługami")), &QAction::triggered, this,
            guarded(&TFormStatystyki::Iloklientwzusugami1Click));
    connect(ExtraMenu->addAction(QStringLiteral("Saldo bazy na pierwszy dzień okresu")), &QAction::triggered,
            this, guarded(&TFormStatystyki::PokazSaldoBazyNaPierwszyClick));
    SetPopupMenu(SpeedButtonEx41, ExtraMenu);
    return panel;
}

void TFormStatystyki::buildChart()
{
    Chart = new QChart();
    Chart->legend()->hide();
    Series1 = new QLineSeries(Chart);
    Series1->setPointsVisible(true);
    Chart->addSeries(Series1);
    LeftAxis = new QValueAxis(Chart);
    LeftAxis->setLabelFormat(QStringLiteral("%.0f"));
    BottomAxis = new QCategoryAxis(Chart);
    BottomAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    BottomAxis->setTruncateLabels(false);
    Chart->addAxis(LeftAxis, Qt::AlignLeft);
    Chart->addAxis(BottomAxis, Qt::AlignBottom);
    Series1->attachAxis(LeftAxis);
    Series1->attachAxis(BottomAxis);
    DBChart1 = new QChartView(Chart, this);
    DBChart1->setRenderHint(QPainter::Antialiasing);
    DBChart1->setContextMenuPolicy(Qt::CustomContextMenu);
    ChartMenu = new QMenu(this);
    connect(ChartMenu->addAction(QStringLiteral("Reset")), &QAction::triggered, this,
            [this] { RunGuarded([this] { SpeedButtonEx4Click(); }); });
    connect(ChartMenu->addAction(QStringLiteral("Zapisz jako BMP")), &QAction::triggered, this,
            [this] { RunGuarded([this] { ZapiszjakoBMP1Click(); }); });
    connect(DBChart1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { ChartMenu->popup(DBChart1->mapToGlobal(p)); });
}

// ---------------------------------------------------------------- show and the query

void TFormStatystyki::showEvent(QShowEvent* e)
{
    TFormEx::showEvent(e);
    RunGuarded([this] {
        const QDate today = Now().date();
        DateTimePicker1->DateEdit()->setMaximumDate(today);
        DateTimePicker2->DateEdit()->setMaximumDate(today);
        {
            const QSignalBlocker block(ComboBox1);
            ComboBox1->setCurrentIndex(0);
        }
        m_qStat->Close();
        m_qStat->Open();
        drawChart();
    });
}

void TFormStatystyki::hideEvent(QHideEvent* e)
{
    m_qStat->Close();
    TFormEx::hideEvent(e);
}

TStatRequest TFormStatystyki::Request() const
{
    TStatRequest r;
    r.figure = ComboBox1->currentIndex();
    r.weekly = CheckBox2->isChecked();
    r.fromZero = CheckBox1->isChecked();
    r.period = {DateTimePicker1->Date(), DateTimePicker1->Checked(), DateTimePicker2->Date(),
                DateTimePicker2->Checked()};
    return r;
}

void TFormStatystyki::SetPeriod(const TStatPeriod& p)
{
    for (TDateTimePicker* picker : {DateTimePicker1, DateTimePicker2}) {
        const bool start = picker == DateTimePicker1;
        const QSignalBlocker block(picker);
        picker->SetDate(start ? p.start : p.end);
        picker->SetChecked(start ? p.startTicked : p.endTicked);
    }
}

void TFormStatystyki::QStatBeforeOpen(TQuery& q)
{
    m_summary = ReadStatSummary(GlobalSession(), Request(), Now().date());
    Label1->setText(m_summary.label1);
    Label2->setText(m_summary.label2);
    const TStatFigure& f = StatFigures()[size_t(std::clamp(ComboBox1->currentIndex(), 0, 7))];
    Series1->setColor(f.colour);
    Chart->setTitle(QString::fromUtf8(f.title));
    LeftAxis->setRange(double(m_summary.axis.bottom), double(m_summary.axis.top));
    q.SetSQL(m_summary.sql);
    q.BindArgs(m_summary.statement.args);
}

void TFormStatystyki::ComboBox1Change()
{
    if (m_qStat->Active())
        RefreshQuery(m_qStat.get(), col::ST_INDEX);
    else
        m_qStat->Open();
    drawChart();
}

void TFormStatystyki::drawChart()
{
    for (const QString& l : BottomAxis->categoriesLabels())
        BottomAxis->remove(l);
    TQuery& q = *m_qStat;
    const int date = q.FieldByName(col::ST_DATAMODYFIKACJI)->Index();
    const int value = q.FieldByName(col::ST_WARTOSC)->Index();
    const int label = q.FieldByName(QStringLiteral("ST_LABEL"))->Index();
    struct TPoint
    {
        qint64 x;
        double y;
        QString label;
    };
    std::vector<TPoint> rows;
    for (int row = 0; row < q.RecordCount(); ++row) {
        const QDate d = QDate::fromString(q.CellText(row, date), Qt::ISODate);
        rows.push_back({QDateTime(d, QTime(0, 0)).toMSecsSinceEpoch(),
                        q.CellText(row, value).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(),
                        q.CellText(row, label)});
    }
    // The line runs by date whatever order the rows come in, and the range
    // spans the first and the last date.
    std::stable_sort(rows.begin(), rows.end(), [](const TPoint& a, const TPoint& b) { return a.x < b.x; });
    QList<QPointF> points;
    for (const TPoint& p : rows) {
        points.append(QPointF(double(p.x), p.y));
        // A label twice (two figures' rows) keeps its first place.
        if (!BottomAxis->categoriesLabels().contains(p.label)) BottomAxis->append(p.label, double(p.x));
    }
    Series1->replace(points);
    const qint64 first = rows.empty() ? 0 : rows.front().x, last = rows.empty() ? 0 : rows.back().x;
    BottomAxis->setStartValue(double(first));
    BottomAxis->setRange(double(first), double(last > first ? last : first + 1));
}

// ---------------------------------------------------------------- buttons

void TFormStatystyki::SpeedButtonEx1Click()
{
    SetPeriod(StatCurrentYear(Request().period, Now()));
    ComboBox1Change();
}

void TFormStatystyki::SpeedButtonEx3Click()
{
    SetPeriod(StatPreviousYear(Now()));
    ComboBox1Change();
}

void TFormStatystyki::SpeedButtonEx7Click()
{
    SetPeriod(StatLastDays(730.5, Now()));
    ComboBox1Change();
}

void TFormStatystyki::SpeedButtonEx2Click()
{
    SetPeriod(StatLastDays(1095.75, Now()));
    ComboBox1Change();
}

void TFormStatystyki::SpeedButtonEx4Click()
{
    SetPeriod(StatReset(Request().period, Now()));
    ComboBox1Change();
}

void TFormStatystyki::ZapiszjakoBMP1Click()
{
    QString file;
    if (ChooseBitmapFile) {
        file = ChooseBitmapFile(this, m_bitmapFolder);
    } else {
        // The default extension is added before the overwrite question, so the question is about the real
        // file.
        QFileDialog dialog(this, QString(), m_bitmapFolder, QStringLiteral("Bitmaps (*.bmp)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("bmp"));
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            file = dialog.selectedFiles().constFirst();
    }
    if (file.isEmpty()) return;
    if (!DBChart1->grab().save(file, "BMP"))
        TMD::MessageDlg(QStringLiteral("Nie udało się zapisać pliku ") + file, mtError, mbOK);
}

void TFormStatystyki::SpeedButtonEx41Click()
{
    PopupMenuBelow(SpeedButtonEx41);
}

void TFormStatystyki::Iloklientwzusugami1Click()
{
    TMD::MessageDlg(CustomersWithServicesText(GlobalSession()), mtInformation, mbOK);
}

void TFormStatystyki::PokazSaldoBazyNaPierwszyClick()
{
    TMD::MessageDlg(BalanceSnapshotText(GlobalSession(), DateTimePicker1->Date()), mtInformation, mbOK);
}

// ---------------------------------------------------------------- the command

TFormStatystyki* FormStatystyki()
{
    static TFormStatystyki* form = nullptr;
    if (!form) form = new TFormStatystyki();
    return form;
}

void ShowStatystyki()
{
    RebuildStatTables(GlobalSession());
    FormStatystyki()->exec();
}
