#include "core/OperatorCallbacks.h"
#include "core/MessageBox.h"

TOperatorCallbacks MessageBoxCallbacks()
{
    TOperatorCallbacks op;
    op.message = [](const QString& text, unsigned char kind, TMsgDlgButtons buttons) {
        return TMD::MessageDlg(text, kind, buttons);
    };
    return op;
}
