#include "core/OperatorCallbacks.h"

TOperatorCallbacks MessageBoxCallbacks()
{
    TOperatorCallbacks op;
    op.message = [](const QString& text, unsigned char kind, TMsgDlgButtons buttons) {
        return TMD::MessageDlg(text, kind, buttons);
    };
    return op;
}
