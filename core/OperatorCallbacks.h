#pragma once
// How rules ask and tell the operator. A rules unit takes these from its
// caller and never shows a box itself: the windows pass the message box
// (MessageBoxCallbacks), tests and silent runs pass their own answers.
#include "core/DialogPL.h"

#include <QString>
#include <functional>

struct TOperatorCallbacks
{
    // Shows the text of a kind (mtWarning, mtError, ...) with a button set
    // and returns the button pressed (mrYes, mrOk, ...).
    std::function<int(const QString& text, unsigned char kind, TMsgDlgButtons buttons)> message;

    // Unset, nothing is shown and the answer is mrNone: a question is never
    // taken as a yes.
    int Message(const QString& text, unsigned char kind, TMsgDlgButtons buttons) const
    {
        return message ? message(text, kind, buttons) : int(mrNone);
    }

    // The progress line of the window the operation runs from: a text while a
    // long wait goes on, an empty text when it is over. Unset, nothing is shown.
    std::function<void(const QString& text)> progress;
    void Progress(const QString& text) const
    {
        if (progress) progress(text);
    }
};

// The program's message box (TMD::MessageDlg with its test hook).
TOperatorCallbacks MessageBoxCallbacks();
