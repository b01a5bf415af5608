#include "core/OperatorCallbacks.h"

TOperatorCallbacks MessageBoxCallbacks()
{
    return {[](const QString& text, unsigned char kind, TMsgDlgButtons buttons) {
        return TMD::MessageDlg(text, kind, buttons);
    }};
}
