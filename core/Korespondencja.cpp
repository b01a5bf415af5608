#include "core/Korespondencja.h"

#include "core/ProgramHooks.h"
#include "core/ProgramPartMissing.h"

void ShowSms(const TSmsRequest& request)
{
    const auto& show = ProgramHooks().showSms;
    if (!show) return ShowProgramPartMissing(QStringLiteral("Wyślij SMS"));
    show(request);
}

void ComposeEmail(const TEmailRequest& request)
{
    const auto& compose = ProgramHooks().composeEmail;
    if (!compose) return ShowProgramPartMissing(QStringLiteral("Wiadomość email"));
    compose(request);
}
