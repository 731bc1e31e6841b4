/*
 * Expands VELTO_DEFINE_SERVICE_RECORD for CoreServices, the record of core-library hooks.
 */
#include "Runtime/Utilities/CoreServices.h"
#include "Runtime/Utilities/ServiceRecord.h"

VELTO_DEFINE_SERVICE_RECORD(CoreServices)
