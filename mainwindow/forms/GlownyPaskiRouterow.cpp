/*
 * Builds the strip of router bars in the main window: INTRUX, MikroTik and scripts. Each bar holds
 * a picture button, a round colour lamp, a drop-down menu and a record navigator bound to a
 * dataset of the data module. The constructor wires sending configurations, opening configuration
 * pages, showing logs and building scripts. Each handler goes through the window's RunGuarded when
 * the window is a TFormEx. While a log is fetched, TRouterTimerPause stops the router-state poll
 * timer and restarts it afterwards. ShowBars and ShowScriptsBar set which bars show and hide the
 * whole strip when all three are hidden; MainRouterBars finds the strip through the main form's
 * infrastructure tab.
 */
#include "mainwindow/forms/GlownyPaskiRouterow.h"

#include "core/Columns.h"
#include "core/DataModule.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje.h"
#include "core/Funkcje2.h"
#include "core/KonfiguracjaKlucze.h"
#include "core/MessageBox.h"
#include "core/Operatorzy.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/forms/FormEx.h"
#include "mainwindow/forms/Glowny.h"
#include "mainwindow/forms/GlownyInfraTab.h"
#include "mainwindow/forms/Konfiguracja.h"
#include "mainwindow/forms/MainWindowHooks.h"
#include "network/IntruxWysylka.h"
#include "network/MikrotikKonfig.h"
#include "network/MikrotikLogi.h"
#include "payments/forms/PokazLog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QSaveFile>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <stdexcept>

namespace {

// The colour each lamp gets at construction, before any poll paints it.
const QColor kSilver(192, 192, 192);
// What the INTRUX state poll paints while the router applies a configuration.
const QColor kApplying(255, 255, 0);

// These accessors return null when the data module is absent, so every caller must tolerate null.
TQuery* IntruxRouters()
{
    return Data ? Data->QIntruxRouter.get() : nullptr;
}
TQuery* MikrotikRouters()
{
    return Data ? Data->QMTRouter.get() : nullptr;
}
TQuery* Scripts()
{
    return Data ? Data->QSkrypty.get() : nullptr;
}

QString Field(TQuery* q, const QString& name)
{
    // A null, closed or empty dataset gives an empty string, so tooltips and titles never read a
    // missing row.
    return q && q->Active() && !q->IsEmpty() ? q->FieldByName(name)->AsString() : QString();
}

// Name + "  (" + address + ")", the heading of a router's log.
QString RouterTitle(TQuery* q, const TDbColumn& name, const TDbColumn& address)
{
    // With no current row both parts are empty, and the result is just the two spaces and "()".
    return Field(q, name) + QStringLiteral("  (") + Field(q, address) + QStringLiteral(")");
}

// The router-state poll uses the one FTP client of the window while a log
// is fetched only if its timer runs: held still for the command.
class TRouterTimerPause
{
public:
    // The constructor records whether the timer was running before it stops it, so only a timer
    // that was running gets restarted.
    TRouterTimerPause()
        : m_timer(FormGlowny ? FormGlowny->TimerSprawdzanieStanuRouterow : nullptr),
          m_wasActive(m_timer && m_timer->isActive())
    {
        if (m_timer) m_timer->stop();
    }
    ~TRouterTimerPause() { resume(); }
    void resume()
    {
        if (m_timer && m_wasActive) m_timer->start();
        // Clearing the flag makes a second call, such as the destructor after an explicit resume,
        // start nothing.
        m_wasActive = false;
    }
    // Copying is deleted so two objects cannot both restart the same timer.
    TRouterTimerPause(const TRouterTimerPause&) = delete;
    TRouterTimerPause& operator=(const TRouterTimerPause&) = delete;

private:
    QTimer* m_timer;
    bool m_wasActive;
};

void OpenRouters(TQuery* q, const QString& key)
{
    // An open query is refreshed keyed by the given column, and a closed one is opened.
    if (q->Active())
        RefreshQuery(q, key);
    else
        q->Open();
}

} // namespace

// ---------------------------------------------------------------- lamp and navigator

TRouterLamp::TRouterLamp(const QString& name, QWidget* parent) : QLabel(parent)
{
    setObjectName(name);
    // The fixed 14×14 size together with the 7px radius in Show makes the lamp a circle.
    setFixedSize(14, 14);
    Show(kSilver, QString());
}

// The colour is kept in m_color as well as in the style sheet. An empty hint keeps the previous
// tooltip instead of clearing it.
void TRouterLamp::Show(const QColor& color, const QString& hint)
{
    m_color = color;
    setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid gray; border-radius: 7px;")
                      .arg(color.name()));
    if (!hint.isEmpty()) setToolTip(hint);
}

TRowNavigator::TRowNavigator(const QString& name, std::function<TQuery*()> dataset, QWidget* parent)
    : QWidget(parent), m_dataset(std::move(dataset))
{
    setObjectName(name);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    // Button indexes 0 to 3 are first, prior, next and last, and that index is what move receives.
    const char* texts[4] = {"|<", "<", ">", ">|"};
    const char* hints[4] = {"Pierwszy", "Poprzedni", "Następny", "Ostatni"};
    for (int i = 0; i < 4; ++i) {
        auto* b = new QToolButton(this);
        b->setText(QLatin1String(texts[i]));
        b->setToolTip(QString::fromUtf8(hints[i]));
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRaise(true);
        connect(b, &QToolButton::clicked, this, [this, i] {
            if (auto* form = qobject_cast<TFormEx*>(window()))
                form->RunGuarded([this, i] { move(i); });
            else
                move(i);
        });
        row->addWidget(b);
        Buttons[i] = b;
    }
    // The dataset is asked for once here. If it is null now, the buttons never follow its signals
    // and update only after their own presses.
    if (TQuery* q = m_dataset()) {
        connect(q, &TQuery::DataReset, this, &TRowNavigator::UpdateButtons);
        connect(q, &TQuery::CurrentChanged, this, &TRowNavigator::UpdateButtons);
    }
}

void TRowNavigator::move(int button)
{
    TQuery* q = m_dataset();
    if (!q) return;
    // A closed dataset is opened before moving. Any index above 2 moves to the last row.
    if (!q->Active()) q->Open();
    switch (button) {
    case 0:
        q->First();
        break;
    case 1:
        q->Prior();
        break;
    case 2:
        q->Next();
        break;
    default:
        q->Last();
        break;
    }
    UpdateButtons();
}

void TRowNavigator::UpdateButtons()
{
    TQuery* q = m_dataset();
    // Closed, the first press opens it.
    const bool open = q && q->Active();
    const int rec = open ? q->RecNo() : 0;
    const int count = open ? q->RecordCount() : 0;
    // Example: at row 1 of 5, first and prior are off while next and last are on; at row 5 of 5 it
    // is the reverse. A closed dataset enables all four.
    Buttons[0]->setEnabled(!open || rec > 1);
    Buttons[1]->setEnabled(!open || rec > 1);
    Buttons[2]->setEnabled(!open || rec < count);
    Buttons[3]->setEnabled(!open || rec < count);
}

// ---------------------------------------------------------------- bars

TGlownyPaskiRouterow::TGlownyPaskiRouterow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PaskiRouterow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // buildBar fills the member pointers passed by reference. The add order places INTRUX,
    // MikroTik and Skrypty left to right, and the stretch keeps them packed on the left.
    ThemedPanel2 =
        buildBar("ThemedPanel2", QStringLiteral("INTRUX"), Image4, Shape3, "Shape3", SpeedButtonEx17,
                 "SpeedButtonEx17", PopupMenuIntrux, DBNavigator1, "DBNavigator1", IntruxRouters);
    ThemedPanel12 =
        buildBar("ThemedPanel12", QStringLiteral("MikroTik"), Image2, Shape1, "Shape1", SpeedButtonEx18,
                 "SpeedButtonEx18", PopupMenuMikroTik, DBNavigator2, "DBNavigator2", MikrotikRouters);
    ThemedPanel21 =
        buildBar("ThemedPanel21", QStringLiteral("Skrypty"), Image3, Shape5, "Shape5", SpeedButtonEx35,
                 "SpeedButtonEx35", PopupMenuSkrypty, DBNavigator3, "DBNavigator3", Scripts);
    row->addWidget(ThemedPanel2);
    row->addWidget(ThemedPanel12);
    row->addWidget(ThemedPanel21);
    row->addStretch(1);

    // A null handler leaves the action unconnected, as with the scripts "Pokaż logi" item.
    const auto item = [this](QMenu* menu, const char* caption, std::function<void()> act) {
        QAction* a = menu->addAction(QString::fromUtf8(caption));
        if (act) connect(a, &QAction::triggered, this, [this, act] { guarded(act); });
        return a;
    };
    // Each page opens only when RightDenied(2) is false.
    const auto configure = [](int page) {
        return [page] {
            if (!RightDenied(2)) ShowKonfiguracja(page);
        };
    };

    Image4->setToolTip(QStringLiteral("Wyślij konfiguracje"));
    connect(Image4, &QToolButton::clicked, this, [this] { guarded(StartIntruxSend); });
    item(PopupMenuIntrux, "Konfiguruj", configure(kPageIntrux));
    item(PopupMenuIntrux, "Pokaż logi", [this] { IntruxLogClick(); });

    Image2->setToolTip(QStringLiteral("Wyślij konfiguracje"));
    // The picture button sends with false, while the "full configuration" menu item passes true.
    connect(Image2, &QToolButton::clicked, this, [this] { guarded([] { MikrotikSendCommand(false); }); });
    item(PopupMenuMikroTik, "Wyślij pełną konfiguracje", [] { MikrotikSendCommand(true); });
    item(PopupMenuMikroTik, "Konfiguruj", configure(kPageMikrotik));
    item(PopupMenuMikroTik, "Pokaż logi", [this] { MikrotikLogClick(); });
    item(PopupMenuMikroTik, "Poakż wszystkie logi", [this] { MikrotikAllLogsClick(); });

    Image3->setToolTip(QStringLiteral("Buduj skrypty"));
    connect(Image3, &QToolButton::clicked, this, [this] {
        guarded([] {
            // A hook that is not set makes the click do nothing.
            if (const auto& build = MainWindowHooks().buildAllSkrypty) build();
        });
    });
    item(PopupMenuSkrypty, "Konfiguruj", [] {
        if (const auto& open = MainWindowHooks().openSkrypty) open();
    });
    item(PopupMenuSkrypty, "Pokaż logi", nullptr);

    // The button names the current router when the pointer comes over it.
    SpeedButtonEx17->installEventFilter(this);
    SpeedButtonEx18->installEventFilter(this);
    // All bars start hidden with tag 0, so the strip stays hidden until ShowBars turns a bar on.
    ShowBars(false, false, false, 0);
}

// The picture is named after the bar with "Image" appended. The arrow button opens its menu below
// itself.
QWidget* TGlownyPaskiRouterow::buildBar(const char* name, const QString& title, QToolButton*& picture,
                                        TRouterLamp*& lamp, const char* lampName, QToolButton*& button,
                                        const char* buttonName, QMenu*& menu, TRowNavigator*& navigator,
                                        const char* navigatorName, TQuery* (*dataset)())
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QLatin1String(name));
    auto* l = new QHBoxLayout(bar);
    l->setContentsMargins(2, 1, 2, 1);
    l->setSpacing(3);
    picture = new QToolButton(bar);
    picture->setObjectName(QLatin1String(name) + QStringLiteral("Image"));
    picture->setText(title);
    picture->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    picture->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    picture->setFocusPolicy(Qt::NoFocus);
    l->addWidget(picture);
    lamp = new TRouterLamp(QLatin1String(lampName), bar);
    l->addWidget(lamp);
    menu = new QMenu(bar);
    button = new QToolButton(bar);
    button->setObjectName(QLatin1String(buttonName));
    button->setArrowType(Qt::DownArrow);
    button->setFocusPolicy(Qt::NoFocus);
    SetPopupMenu(button, menu);
    connect(button, &QToolButton::clicked, this, [button] { PopupMenuBelow(button); });
    l->addWidget(button);
    navigator = new TRowNavigator(QLatin1String(navigatorName), dataset, bar);
    l->addWidget(navigator);
    return bar;
}

void TGlownyPaskiRouterow::guarded(const std::function<void()>& handler)
{
    // Without a TFormEx window the handler runs directly, and its exceptions reach the caller.
    if (auto* form = qobject_cast<TFormEx*>(window()))
        form->RunGuarded(handler);
    else
        handler();
}

void TGlownyPaskiRouterow::ShowBars(bool intrux, bool mikrotik, bool scripts, int mikrotikTag)
{
    ThemedPanel2->setVisible(intrux);
    ThemedPanel12->setVisible(mikrotik);
    m_mikrotikTag = mikrotikTag;
    ShowScriptsBar(scripts);
}

void TGlownyPaskiRouterow::ShowScriptsBar(bool show)
{
    ThemedPanel21->setVisible(show);
    // isHidden reads each bar's own flag. isVisible would read false for every bar while the strip
    // itself is hidden, so the strip could never be shown again.
    setVisible(!ThemedPanel2->isHidden() || !ThemedPanel12->isHidden() || !ThemedPanel21->isHidden());
}

bool TGlownyPaskiRouterow::MikrotikLampPolled() const
{
    // True only while the MikroTik bar is shown and ShowBars was last given tag 0.
    return !ThemedPanel12->isHidden() && m_mikrotikTag == 0;
}

bool TGlownyPaskiRouterow::eventFilter(QObject* watched, QEvent* e)
{
    // The tooltip is set on both Enter and ToolTip so it names the router current at hover time.
    // The event still goes on to default handling so the tooltip appears.
    if (e->type() == QEvent::Enter || e->type() == QEvent::ToolTip) {
        if (watched == SpeedButtonEx17)
            SpeedButtonEx17->setToolTip(Field(IntruxRouters(), col::INTRUX_NAZWA));
        if (watched == SpeedButtonEx18)
            SpeedButtonEx18->setToolTip(Field(MikrotikRouters(), col::MIKROTIK_NAZWA));
    }
    return QWidget::eventFilter(watched, e);
}

// ---------------------------------------------------------------- logs

void TGlownyPaskiRouterow::IntruxLogClick()
{
    // The pause lasts until the method returns, including while the message box is open.
    TRouterTimerPause pause;
    TQuery* q = IntruxRouters();
    QString log;
    // While the lamp shows the applying colour, no log is fetched and a waiting message is shown
    // instead.
    if (Shape3->Color() == kApplying)
        log = QStringLiteral("Trwa aplikowanie konfiguracji. Proszę spróbować za chwilę.");
    else
        GetIntruxLog(log);
    TMD::MessageDlg(RouterTitle(q, col::INTRUX_NAZWA, col::INTRUX_IP) + kCrLf + kCrLf + log, mtInformation,
                    mbOK);
}

void TGlownyPaskiRouterow::MikrotikLogClick()
{
    TRouterTimerPause pause;
    QString log;
    GetMikrotikLog(log);
    TMD::MessageDlg(RouterTitle(MikrotikRouters(), col::MIKROTIK_NAZWA, col::MIKROTIK_IP) + kCrLf + kCrLf +
                        log,
                    mtInformation, mbOK);
}

void TGlownyPaskiRouterow::MikrotikAllLogsClick()
{
    const QString file = PrivateFolder + QStringLiteral("logiMTall.txt");
    {
        // The inner scope ends the pause before the viewer window opens, so polling runs while the
        // logs are read.
        TRouterTimerPause pause;
        // No keeps the logs collected last time: the window shows that file.
        if (TMD::MessageDlg(
                QStringLiteral("Czy chcesz zebrać logi z wszystkich aktywnych urządzeń MikroTik?"),
                mtConfirmation, mbYes | mbNo) == mrYes) {
            TQuery* q = MikrotikRouters();
            QString text;
            if (q) {
                OpenRouters(q, col::MIKROTIK_INDEX);
                // The current row is saved before the loop and restored after it only when it is
                // positive.
                const int current = q->RecNo();
                for (q->First(); !q->Eof(); q->Next()) {
                    // Only routers whose CZYAKTYWNY is 1 are read. GetMikrotikLog is called while
                    // the cursor rests on each of them in turn.
                    if (q->FieldByName(col::MIKROTIK_CZYAKTYWNY)->AsInteger() != 1) continue;
                    QString log;
                    GetMikrotikLog(log);
                    text += QStringLiteral("###########   ") +
                            RouterTitle(q, col::MIKROTIK_NAZWA, col::MIKROTIK_IP) +
                            QStringLiteral("  ###########") + kCrLf + log + kCrLf + kCrLf + kCrLf;
                }
                // The navigator's router stays the current one.
                if (current > 0) q->SetRecNo(current);
            }
            // The timer restarts before the file is written, so a write that throws leaves polling
            // running.
            pause.resume();
            QSaveFile out(file);
            // QSaveFile replaces the file only on commit, so a failure keeps the previous logs.
            // The runtime_error carries the path and the error text out of the handler.
            if (!out.open(QIODevice::WriteOnly) || out.write(Cp1250OrUtf8(text)) < 0 || !out.commit())
                throw std::runtime_error((QStringLiteral("Nie można zapisać pliku ") + file +
                                          QStringLiteral(": ") + out.errorString())
                                             .toStdString());
        }
    }
    // The viewer opens whichever answer was given, and "MT" is its mode.
    TFormPokazLog log(FormGlowny);
    log.Mode = QStringLiteral("MT");
    log.exec();
}

TGlownyPaskiRouterow* MainRouterBars()
{
    // The result is null when there is no main form or when its infrastructure tab is not a
    // TGlownyInfraTab.
    auto* infra = FormGlowny ? qobject_cast<TGlownyInfraTab*>(FormGlowny->TabInfrastruktura) : nullptr;
    return infra ? infra->Paski : nullptr;
}
