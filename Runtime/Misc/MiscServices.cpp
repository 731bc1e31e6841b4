/*
 * Leaves the service record's definition to the shared macro.
 */
#include "Runtime/Misc/MiscServices.h"
#include "Runtime/Utilities/ServiceRecord.h"

VELTO_DEFINE_SERVICE_RECORD(MiscServices)
