#include "tests/support/LaptopScreen.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStringList>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

const QSize kLaptopScreen(1366, 768);
const int kLaptopTitleBar = 32;

namespace {

// Windows whose pages scroll sideways by design, by their class.
const char* const kScrollSideways[] = {
    "", // none; an entry names a class, e.g. "TFormDefinicje"
};

QRect screenRect()
{
    return QRect(QPoint(0, 0), kLaptopScreen - QSize(0, kLaptopTitleBar));
}

// The width a scroll area of the window shows its page in: a page of a tab
// widget takes the size of the shown page, as it will when the operator picks it.
QSize scrollRoom(const QScrollArea* a)
{
    if (const auto* stack = qobject_cast<const QStackedWidget*>(a->parentWidget()))
        return stack->contentsRect().size();
    return a->size();
}

// A page of the window in a scroll area that is wider than the area: the
// operator would scroll sideways to reach its controls.
QStringList scrollsSideways(QWidget* w)
{
    QStringList why;
    for (const char* kind : kScrollSideways)
        if (qstrcmp(w->metaObject()->className(), kind) == 0) return why;
    for (QScrollArea* a : w->findChildren<QScrollArea*>()) {
        QWidget* page = a->widget();
        if (!page || a->window() != w) continue;
        if (!qobject_cast<QStackedWidget*>(a->parentWidget()) && !a->isVisibleTo(w)) continue;
        const QSize need = page->minimumSizeHint().expandedTo(page->minimumSize());
        const QSize room = scrollRoom(a) - QSize(2, 2) * a->frameWidth();
        int width = room.width();
        if (need.height() > room.height()) width -= a->verticalScrollBar()->sizeHint().width();
        if (need.width() <= width) continue;
        const auto* tabs =
            a->parentWidget() ? qobject_cast<QTabWidget*>(a->parentWidget()->parentWidget()) : nullptr;
        why << QStringLiteral("page \"%1\" needs %2 px of %3 in width")
                   .arg(tabs ? tabs->tabText(tabs->indexOf(a)) : a->objectName())
                   .arg(need.width())
                   .arg(width);
    }
    return why;
}

} // namespace

QString LaptopMisfit(QWidget* w, TLaptopWindow kind)
{
    QStringList why;
    const QSize size = w->frameGeometry().size();
    // A maximized window's frame is the whole screen; others leave the desktop's title bar.
    const QRect whole(QPoint(0, 0), kLaptopScreen);
    const QRect screen = w->isMaximized() ? whole : screenRect();
    if (size.width() > screen.width() || size.height() > screen.height())
        why << QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
    // The least size its layout allows, whatever it shows at now: a dialog
    // must fit under the title bar maximized or not (maximized, it is laid
    // out over the whole screen and hides what a restored one could not
    // show); only the maximized main window has the whole screen.
    const QRect room = kind == TLaptopWindow::Main && w->isMaximized() ? whole : screenRect();
    const QSize least = w->minimumSizeHint().expandedTo(w->minimumSize());
    if (least.width() > room.width() || least.height() > room.height())
        why << QStringLiteral("needs at least %1x%2").arg(least.width()).arg(least.height());
    for (QPushButton* b : w->findChildren<QPushButton*>()) {
        if (b->window() != w || !b->isVisibleTo(w)) continue;
        const QString text = QString(b->text()).remove(QLatin1Char('&')).trimmed();
        static const QStringList closing = {QStringLiteral("Zapisz"), QStringLiteral("Anuluj"),
                                            QStringLiteral("OK"), QStringLiteral("Zamknij")};
        if (!b->isDefault() && !closing.contains(text)) continue;
        const QRect r(b->mapTo(w, QPoint(0, 0)), b->size());
        if (!screen.contains(r) || b->visibleRegion().isEmpty())
            why << QStringLiteral("\"%1\" off the screen").arg(text);
    }
    why << scrollsSideways(w);
    return why.join(QStringLiteral(", "));
}

QString OffLaptopScreen(QWidget* window, QWidget* widget)
{
    const QRect r(widget->mapTo(window, QPoint(0, 0)), widget->size());
    if (!widget->isVisibleTo(window)) return QStringLiteral("hidden");
    if (!screenRect().contains(r)) return QStringLiteral("at %1,%2 off the screen").arg(r.x()).arg(r.y());
    if (widget->visibleRegion().isEmpty()) return QStringLiteral("scrolled out of sight");
    return QString();
}

bool OnLaptopScreen()
{
    return QGuiApplication::primaryScreen() && QGuiApplication::primaryScreen()->size() == kLaptopScreen;
}

void RunOnLaptopScreen(const char* test, int timeoutMs)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile config(dir.filePath(QStringLiteral("screen.json")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": 1366, "height": 768,
                    "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    config.close();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"),
               QStringLiteral("offscreen:configfile=") + config.fileName());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=") + QString::fromLatin1(test)});
    ASSERT_TRUE(child.waitForFinished(timeoutMs)) << test << " did not finish on the laptop's screen";
    const QByteArray out = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}
