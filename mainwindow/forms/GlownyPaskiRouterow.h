#pragma once
// The router bars under the device grid: INTRUX, MikroTik and the template
// scripts. Each has its send picture, a state lamp, a button with its
// drop-down menu and a navigator choosing the router or script row the
// commands act on.
#include <QColor>
#include <QLabel>
#include <QWidget>
#include <functional>

class QMenu;
class QTimer;
class QToolButton;
class TQuery;

// A round state lamp that remembers its colour.
class TRouterLamp : public QLabel
{
    Q_OBJECT
public:
    TRouterLamp(const QString& name, QWidget* parent);
    // An empty hint keeps the last one.
    void Show(const QColor& color, const QString& hint);
    QColor Color() const { return m_color; }

private:
    QColor m_color;
};

// First, prior, next and last row of a shared dataset, opened on first use.
class TRowNavigator : public QWidget
{
    Q_OBJECT
public:
    TRowNavigator(const QString& name, std::function<TQuery*()> dataset, QWidget* parent);
    QToolButton* Buttons[4] = {};
    void UpdateButtons();

private:
    void move(int button);
    std::function<TQuery*()> m_dataset;
};

class TGlownyPaskiRouterow : public QWidget
{
    Q_OBJECT
public:
    explicit TGlownyPaskiRouterow(QWidget* parent = nullptr);

    // The bars of this workstation's display switches; mikrotikTag non-zero
    // (PokazPasekMTStatusPomin) keeps the MikroTik lamp out of the state poll.
    void ShowBars(bool intrux, bool mikrotik, bool scripts, int mikrotikTag);
    void ShowScriptsBar(bool show);
    // The MikroTik lamp takes the state poll: its bar is shown and its tag is 0.
    bool MikrotikLampPolled() const;

    QWidget *ThemedPanel2 = nullptr, *ThemedPanel12 = nullptr, *ThemedPanel21 = nullptr;
    QToolButton *Image4 = nullptr, *Image2 = nullptr, *Image3 = nullptr;
    TRouterLamp *Shape3 = nullptr, *Shape1 = nullptr, *Shape5 = nullptr;
    QToolButton *SpeedButtonEx17 = nullptr, *SpeedButtonEx18 = nullptr, *SpeedButtonEx35 = nullptr;
    QMenu *PopupMenuIntrux = nullptr, *PopupMenuMikroTik = nullptr, *PopupMenuSkrypty = nullptr;
    TRowNavigator *DBNavigator1 = nullptr, *DBNavigator2 = nullptr, *DBNavigator3 = nullptr;

    // "Pokaż logi" of the INTRUX and MikroTik bars, "Poakż wszystkie logi".
    void IntruxLogClick();
    void MikrotikLogClick();
    void MikrotikAllLogsClick();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QWidget* buildBar(const char* name, const QString& title, QToolButton*& picture, TRouterLamp*& lamp,
                      const char* lampName, QToolButton*& button, const char* buttonName, QMenu*& menu,
                      TRowNavigator*& navigator, const char* navigatorName, TQuery* (*dataset)());
    void guarded(const std::function<void()>& handler);
    int m_mikrotikTag = 0;
};

// The bars of the main window's device tab; nullptr without the window.
TGlownyPaskiRouterow* MainRouterBars();
