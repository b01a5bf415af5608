#pragma once
// What the payment windows call in other units; set by InstallProgramHooks
// and by tests. An unset hook does nothing.
#include <QString>
#include <functional>

struct TPaymentsHooks
{
    // The SMS window on a subscriber's phone, from the bank import's row.
    std::function<void(int userIndex, const QString& phone)> sendSms;
};

TPaymentsHooks& PaymentsHooks();
