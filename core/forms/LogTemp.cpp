/*
 * Shows up to 500 of the newest LogTemp rows by LT_INDEX in a read-only grid. On each showing the
 * creation statement runs first and the query then opens, and hiding closes it again. The refresh
 * button re-reads keeping the row by LT_INDEX, and the test button zips a test file from
 * ArchiveFolder on a worker thread while the window keeps processing events.
 */
#include "core/forms/LogTemp.h"

#include "core/ActivityLog.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje2.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/forms/QueryModel.h"
#include "platform/ArchiverZip.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <atomic>
#include <thread>

// The shared instance pointer, which the destructor resets only if it still points at this window.
TFormLogTemp* FormLogTemp = nullptr;

TFormLogTemp::TFormLogTemp(QWidget* parent) : TFormEx(parent)
{
    setWindowTitle(QStringLiteral("LogTemp ") + ProgramVersion);
    QLogTemp = new TQuery(nullptr, this);
    QLogTemp->SetSQL(QStringLiteral("select * from LogTemp order by LT_INDEX desc LIMIT 500"));
    buildUi();
}

TFormLogTemp::~TFormLogTemp()
{
    if (FormLogTemp == this) FormLogTemp = nullptr;
}

void TFormLogTemp::buildUi()
{
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    Label1 = new QLabel(HostId, this);
    bar->addWidget(Label1, 1);
    ButtonTest = new QPushButton(QStringLiteral("test.txt"), this);
    bar->addWidget(ButtonTest);
    ButtonOdswiez = new QPushButton(QStringLiteral("Odśwież"), this);
    bar->addWidget(ButtonOdswiez);
    layout->addLayout(bar);

    DBGrid1 = new QTableView(this);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->verticalHeader()->setVisible(false);
    Model = new TQueryModel(QLogTemp, this);
    for (const char* f : {"LT_INDEX", "LT_NAZWA", "LT_WARTOSC", "LT_DATAMODYFIKACJI"})
        Model->AddColumn(QLatin1String(f), QLatin1String(f));
    Model->BindToView(DBGrid1);
    layout->addWidget(DBGrid1, 1);

    connect(ButtonOdswiez, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { RefreshQuery(QLogTemp, QStringLiteral("LT_INDEX")); }); });
    connect(ButtonTest, &QPushButton::clicked, this, [this] { RunGuarded([this] { RunArchiverTest(); }); });
    resize(700, 480);
}

bool TFormLogTemp::RunArchiverTest()
{
    // The worker captures these locals by reference, so the join below must happen before this
    // frame returns.
    std::atomic<bool> done{false};
    bool written = false;
    const QString source = ArchiveFolder + QStringLiteral("test.txt");
    const QString target = ArchiveFolder;
    std::thread worker([&] {
        written = ZipFileIntoFolder(source, target);
        done.store(true);
    });
    // Pumping messages every 250 ms keeps the window responsive while the zip runs. The atomic
    // store and load make written visible here once done reads true.
    while (!done.load())
        WaitProcessingMessages(250);
    worker.join();
    return written;
}

void TFormLogTemp::showEvent(QShowEvent* e)
{
    TFormEx::showEvent(e);
    Label1->setText(HostId);
    RunGuarded([this] {
        // The table belongs to the connection and appears with its first row;
        // the window must open before that too.
        GlobalSession()->ExecQuery(LogTempCreateSql);
        // Opened only when not already active.
        if (!QLogTemp->Active()) QLogTemp->Open();
    });
}

void TFormLogTemp::hideEvent(QHideEvent* e)
{
    QLogTemp->Close();
    TFormEx::hideEvent(e);
}
