#include "payments/PaymentsHooks.h"

TPaymentsHooks& PaymentsHooks()
{
    static TPaymentsHooks hooks;
    return hooks;
}
