#include "printouts/PrintoutHooks.h"

TPrintoutHooks& PrintoutHooks()
{
    static TPrintoutHooks hooks;
    return hooks;
}
