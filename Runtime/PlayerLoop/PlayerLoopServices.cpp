#include "Runtime/PlayerLoop/PlayerLoopServices.h"
#include "Runtime/Utilities/ServiceRecord.h"

VELTO_DEFINE_SERVICE_RECORD(PlayerLoopServices)
