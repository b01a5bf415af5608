#pragma once
// Driving a modal window from a test: the command that opens it runs, and the
// handler gets the window once it is the active modal one.
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

// Whatever the handler leaves open is closed with result 2, so a test never hangs.
template <class W>
void WhileModal(const std::function<void()>& command, const std::function<void(W*)>& handler)
{
    bool seen = false;
    int tries = 0;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        W* w = qobject_cast<W*>(QApplication::activeModalWidget());
        if (!w) {
            if (++tries > 500) poll.stop();
            return;
        }
        poll.stop();
        seen = true;
        handler(w);
        // Through QDialog: a window may keep its own done() protected.
        if (w->isVisible()) QTimer::singleShot(0, w, [w] { static_cast<QDialog*>(w)->done(2); });
    });
    poll.start();
    command();
    poll.stop();
    EXPECT_TRUE(seen);
}

// A window that opens again after a refused save: its n-th showing runs the
// n-th answer, and a showing past the last answer closes it unanswered, so a
// fault that reopens it for ever cannot hang the test. Returns the showings.
template <class Window>
int AnswerEachShowing(Window window, const std::vector<std::function<void()>>& answers,
                      const std::function<void()>& command)
{
    int shows = 0;
    bool visible = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QDialog* w = window();
        if (w->isVisible() && !visible) {
            if (static_cast<size_t>(shows) < answers.size())
                answers[shows]();
            else
                w->reject();
            ++shows;
        }
        visible = w->isVisible();
    });
    poll.start();
    command();
    poll.stop();
    return shows;
}
