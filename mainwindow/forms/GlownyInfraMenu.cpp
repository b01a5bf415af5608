// The device grid's context menu and its button panel: the monitoring and
// console jumps, marking, copying, the nodes window and the tree.
#include "core/Columns.h"
#include "mainwindow/forms/GlownyInfraTab.h"

#include "core/DataModule.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje2.h"
#include "core/MessageBox.h"
#include "core/Operatorzy.h"
#include "core/Query.h"
#include "mainwindow/forms/Definicje.h"
#include "mainwindow/forms/Glowny.h"
#include "mainwindow/forms/GlownyDrzewo.h"
#include "mainwindow/forms/MainWindowHooks.h"
#include "network/InfraKopia.h"
#include "network/forms/DeviceLinks.h"
#include "network/forms/Wezly.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

namespace {

QString Field(const TDbColumn& name)
{
    // Every caller reaches this only after CurrentDevice returned non-zero, so Data and an active,
    // non-empty QInfra are there.
    return Data->QInfra->FieldByName(name)->AsString();
}

// The main menu's command of the same caption (the device editor's commands live there).
void MenuCommand(const char* caption)
{
    // The action path is "B&aza infrastruktury/" plus the caption. Nothing runs when the window or
    // the action is missing.
    if (!FormGlowny) return;
    if (QAction* a =
            FormGlowny->MenuAction(QStringLiteral("B&aza infrastruktury/") + QString::fromUtf8(caption)))
        a->trigger();
}

} // namespace

int TGlownyInfraTab::CurrentDevice() const
{
    TQuery* q = Data ? Data->QInfra.get() : nullptr;
    // Returns 0 when there is no data module, or the query is inactive or has no rows; the device
    // commands treat 0 as "no device".
    if (!q || !q->Active() || q->IsEmpty()) return 0;
    return q->FieldByName(col::INF_INDEX)->AsInteger();
}

void TGlownyInfraTab::buildInfraCommands(QHBoxLayout* row)
{
    // A device command acts on the current device and does nothing without one.
    const auto onDevice = [this](std::function<void(int)> act) {
        return [this, act] {
            guarded([this, act] {
                // The device is read when the command is clicked, not when the menu is built, so
                // the command follows the grid's current row.
                if (const int d = CurrentDevice()) act(d);
            });
        };
    };
    const auto item = [this](const char* caption, std::function<void()> act, QAction* before = nullptr) {
        auto* a = new QAction(QString::fromUtf8(caption), PopupMenu2);
        // A null before appends at the end. This is why Kopiuj and the search item come after
        // PokazStatusOlt, while the others go before it.
        PopupMenu2->insertAction(before, a);
        if (act) connect(a, &QAction::triggered, this, act);
        return a;
    };
    // The same closures serve both the menu items and the buttons below.
    const auto smokePing = onDevice([](int d) { OpenSmokePingTarget(kDeviceKindInfra, d); });
    const auto cacti = onDevice([](int d) { OpenCactiGraph(d); });
    const auto macList = onDevice([](int d) { OpenDeviceListOn(d); });
    item(
        "Węzły i punkty elastyczności",
        [this] {
            guarded([] {
                // The nodes window opens only when RightDenied(2) returns false.
                if (!RightDenied(2)) ShowWezly();
            });
        },
        PokazStatusOlt);
    item("Wykres SmokePing", smokePing, PokazStatusOlt);
    item("Wykresy Cacti", cacti, PokazStatusOlt);
    item(
        "Statystyki Intruxa", [this] { guarded([this] { ShowIntruxStatistics(); }); }, PokazStatusOlt);
    ZlokalizujNaDrzewie = item(
        "Zlokalizuj na Drzewie infrastruktury", [this] { guarded([this] { LocateOnTree(); }); },
        PokazStatusOlt);
    item("Lista podłączonych urządzeń użytkowników", macList, PokazStatusOlt);
    item(
        "Zaznacz", [this] { guarded([this] { MarkDevice(true); }); }, PokazStatusOlt);
    item(
        "Odznacz", [this] { guarded([this] { MarkDevice(false); }); }, PokazStatusOlt);
    Kopiuj = item("Kopiuj", [this] { guarded([this] { CopyDevice(); }); });
    item("Szukaj infrastruktury", [this] { Edit2->setFocus(); });

    const auto button = [this, row](const char* name, const QString& caption, std::function<void()> act) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(caption);
        b->setToolTip(caption);
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QToolButton::clicked, this, act);
        row->addWidget(b);
        return b;
    };
    // Dodaj and Usuń run the main menu's commands with the same captions.
    SpeedButtonEx12 = button("SpeedButtonEx12", QStringLiteral("Dodaj"), [] { MenuCommand("Dodaj"); });
    SpeedButtonEx10 = button("SpeedButtonEx10", QStringLiteral("Usuń"), [] { MenuCommand("Usuń"); });
    SpeedButtonEx36 = button("SpeedButtonEx36", QStringLiteral("Połącz"),
                             onDevice([](int d) { OpenDeviceConsole(kDeviceKindInfra, d); }));
    SpeedButtonEx45 = button("SpeedButtonEx45", QStringLiteral("Putty"),
                             onDevice([](int) { RunPutty(Field(col::INF_IP)); }));
    SpeedButtonEx44 = button("SpeedButtonEx44", QStringLiteral("SmokePing"), smokePing);
    SpeedButtonEx49 = button("SpeedButtonEx49", QStringLiteral("Cacti"), cacti);
    SpeedButtonEx47 = button("SpeedButtonEx47", QStringLiteral("Urządzenia"), macList);
    SpeedButtonEx47->setToolTip(QStringLiteral("Lista podłączonych urządzeń użytkowników"));
    SpeedButtonEx13 = button("SpeedButtonEx13", QStringLiteral("Opcje"), [this] {
        // The setting is read each time the menu opens, so a changed GponAktywujOpcje applies at
        // the next opening.
        PokazStatusOlt->setEnabled(ReadIniBool(0, QStringLiteral("GponAktywujOpcje"), false));
        PopupMenuBelow(SpeedButtonEx13);
    });
    SetPopupMenu(SpeedButtonEx13, PopupMenu2);

    // The group list adds groups in the dictionaries; "Dodaj węzeł" has nothing bound.
    auto* addGroup = new QAction(QStringLiteral("Dodaj grupę"), GrupyInfraListView);
    connect(addGroup, &QAction::triggered, this, [this] { guarded([] { ShowDefinicje(0); }); });
    GrupyInfraListView->addAction(addGroup);
    WezlyListView->addAction(new QAction(QStringLiteral("Dodaj węzeł"), WezlyListView));
}

void TGlownyInfraTab::CopyDevice()
{
    const int d = CurrentDevice();
    if (!d) return;
    // The grid is refreshed only when CopyInfraDevice reports a copy.
    if (CopyInfraDevice(GlobalSession(), d)) RefreshInfra();
}

void TGlownyInfraTab::MarkDevice(bool marked)
{
    const int d = CurrentDevice();
    // Nothing happens without a current device or when RightDenied(4) returns true.
    if (!d || RightDenied(4)) return;
    GlobalSession()->ExecQuery(
        QStringLiteral("update Infrastruktura set INF_CZYZAZNACZONE=:p1 where INF_INDEX=:p2"),
        {marked ? 1 : 0, d});
    RefreshInfra();
}

void TGlownyInfraTab::ShowIntruxStatistics()
{
    if (!CurrentDevice()) return;
    // The Intrux flag is true only for a value whose number is 1; text that is not a number
    // converts to 0 and gives false.
    OpenIntruxStatistics(Field(col::INF_CZYDODACDOINTRUXA).toInt() == 1, Field(col::INF_INDEXINTRUX).toInt(),
                         Field(col::INF_IP));
}

void TGlownyInfraTab::LocateOnTree()
{
    const int d = CurrentDevice();
    // The tree tab is reached through FormGlowny->TabDrzewo; nothing happens when that widget is
    // not a TGlownyDrzewoTab.
    if (auto* tree = FormGlowny ? qobject_cast<TGlownyDrzewoTab*>(FormGlowny->TabDrzewo) : nullptr)
        tree->Locate(d);
}
