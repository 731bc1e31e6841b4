/*
 * Generates the LoadingServices record's code through the shared service-record macro.
 */
#include "Runtime/SceneLoading/LoadingServices.h"
#include "Runtime/Utilities/ServiceRecord.h"

VELTO_DEFINE_SERVICE_RECORD(LoadingServices)
