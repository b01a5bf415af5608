/*
 * Builds the bottom rows shared by the message windows and returns pointers to them, leaving the
 * caller to wire sending and the pause. The rows are a pause check box with a 1 to 60 second spin
 * box, a hidden progress bar, and a row with the insert, send and close buttons. The insert button
 * pops up whatever menu the passed pointer holds at click time. StartBulkGauge later shows that
 * hidden bar for a bulk run and returns the callback that moves it.
 */
#include "printouts/forms/WiadomoscUi.h"

#include "core/forms/SpeedButtonEx.h"

#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

TMessageWindowRows AddMessageWindowRows(QDialog* w, QVBoxLayout* layout, const QString& pauseCaption,
                                        QMenu* const* menu)
{
    TMessageWindowRows r;
    auto* pause = new QHBoxLayout;
    r.pause = new QCheckBox(pauseCaption, w);
    r.pause->setObjectName(QStringLiteral("CheckBox2"));
    r.seconds = new QSpinBox(w);
    r.seconds->setObjectName(QStringLiteral("SpinEdit1"));
    r.seconds->setRange(1, 60);
    r.seconds->setValue(1);
    pause->addWidget(r.pause);
    pause->addWidget(r.seconds);
    pause->addStretch();
    layout->addLayout(pause);

    r.gauge = new QProgressBar(w);
    r.gauge->setObjectName(QStringLiteral("Gauge1"));
    r.gauge->hide();
    layout->addWidget(r.gauge);

    auto* buttons = new QHBoxLayout;
    r.insert = new TSpeedButtonEx(QStringLiteral("Wstaw"), w);
    r.insert->setObjectName(QStringLiteral("SpeedButtonEx18"));
    r.send = new TSpeedButtonEx(QStringLiteral("Wyślij wiadomość"), w);
    r.send->setObjectName(QStringLiteral("SpeedButtonEx16"));
    r.close = new QPushButton(QStringLiteral("Zamknij"), w);
    r.close->setObjectName(QStringLiteral("OkBtn"));
    buttons->addWidget(r.insert);
    buttons->addStretch();
    buttons->addWidget(r.send);
    buttons->addWidget(r.close);
    layout->addLayout(buttons);

    TSpeedButtonEx* insert = r.insert;
    // The menu is read through the pointer at each click, so a menu made or replaced after this
    // call is the one shown; while it is null the click does nothing.
    QObject::connect(insert, &QToolButton::clicked, w, [insert, menu] {
        if (*menu) (*menu)->popup(insert->mapToGlobal(QPoint(0, insert->height())));
    });
    QObject::connect(r.close, &QPushButton::clicked, w, &QDialog::accept);
    return r;
}

std::function<void(int done)> StartBulkGauge(QProgressBar* gauge, int count)
{
    // A count of zero or less still gets the range 0 to 1, so the bar shows empty rather than
    // busy. The callback clamps: with count 5, done 7 shows 5. The bar must outlive the callback,
    // which holds its raw pointer.
    gauge->setRange(0, std::max(count, 1));
    gauge->setValue(0);
    gauge->show();
    return [gauge](int done) { gauge->setValue(std::min(done, gauge->maximum())); };
}
