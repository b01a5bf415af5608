#include "billing/forms/BillingHooks.h"

#include "core/MessageBox.h"

TBillingHooks& BillingHooks()
{
    static TBillingHooks hooks;
    return hooks;
}

void ShowUserCardOrSay(int userIndex)
{
    if (!BillingHooks().showUserCard) return ShowProgramPartMissing(QStringLiteral("Karta użytkownika"));
    BillingHooks().showUserCard(userIndex);
}

void CallForUserOrSay(const std::function<void(int)>& hook, int userIndex, const QString& caption)
{
    if (!hook) return ShowProgramPartMissing(caption);
    hook(userIndex);
}
