/*
 * Defines the AssetsServices record through the shared service-record macro.
 */
#include "Runtime/Misc/Assets/AssetsServices.h"
#include "Runtime/Utilities/ServiceRecord.h"

VELTO_DEFINE_SERVICE_RECORD(AssetsServices)
