#include "network/NetworkHooks.h"

TNetworkHooks& NetworkHooks()
{
    static TNetworkHooks hooks;
    return hooks;
}

QDateTime NetworkNow()
{
    const auto& now = NetworkHooks().now;
    return now ? now() : QDateTime::currentDateTime();
}
