#include "network/NetworkHooks.h"

TNetworkHooks& NetworkHooks()
{
    static TNetworkHooks hooks;
    return hooks;
}
