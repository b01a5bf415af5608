#pragma once
// What the payment windows call in units of later work; set by
// InstallProgramHooks and by tests. While a hook is unset the operator is
// told the function is not available yet.
#include <QString>
#include <functional>

struct TPaymentsHooks
{
    // The SMS window on a subscriber's phone, from the bank import's row.
    std::function<void(int userIndex, const QString& phone)> sendSms;
};

TPaymentsHooks& PaymentsHooks();
