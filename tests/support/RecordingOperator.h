#pragma once
// An operator for the rules units' callbacks: answers every question with
// Answer, OK to everything else, and keeps what was shown.
#include "core/MessageBox.h"
#include "core/OperatorCallbacks.h"

#include <QList>
#include <QStringList>

struct TRecordingOperator
{
    struct Shown
    {
        QString text;
        unsigned char kind;
    };
    int answer = mrYes;
    QList<Shown> shown;

    TOperatorCallbacks op()
    {
        TOperatorCallbacks c;
        c.message = [this](const QString& text, unsigned char kind, TMsgDlgButtons) {
            shown.push_back({text, kind});
            return kind == mtConfirmation ? answer : int(mrOk);
        };
        return c;
    }
    QStringList texts() const
    {
        QStringList t;
        for (const Shown& s : shown)
            t << s.text;
        return t;
    }
};
