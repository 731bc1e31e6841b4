/*
 * Applies the service-record macro to the MetalServices table of shell callbacks.
 */
#include "Runtime/GfxDevice/Metal/MetalServices.h"

#include "Runtime/Utilities/ServiceRecord.h"

VELTO_DEFINE_SERVICE_RECORD(MetalServices)
