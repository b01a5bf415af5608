#include "platform/PlatformContext.h"

#include <QDebug>

TPlatformContext& PlatformContext()
{
    static TPlatformContext context;
    return context;
}

void TPlatformContext::Warning(const QString& text) const
{
    if (warning)
        warning(text);
    else
        qWarning().noquote() << text;
}
