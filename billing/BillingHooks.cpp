#include "billing/BillingHooks.h"

#include "core/DialogPL.h"

TBillingHooks& BillingHooks()
{
    static TBillingHooks hooks;
    return hooks;
}

void ShowUserCardOrSay(int userIndex)
{
    if (!BillingHooks().showUserCard) return ShowNotAvailable(QStringLiteral("Karta użytkownika"));
    BillingHooks().showUserCard(userIndex);
}
