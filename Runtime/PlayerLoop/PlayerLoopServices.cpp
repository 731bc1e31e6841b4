#include "Runtime/PlayerLoop/PlayerLoopServices.h"
#include "Runtime/Utilities/ServiceRecord.h"

VELTO_DEFINE_SERVICE_RECORD(PlayerLoopServices)

void ChainPlayerLoopService(PlayerLoopServices& services, void (*runner)(PlayerLoopService), void (*&next)(PlayerLoopService))
{
    if (services.runService == runner)
        return;
    next = services.runService;
    services.runService = runner;
}
