/*
 * Leaves the definitions for the MathServices record to the shared macro.
 */
#include "Runtime/Math/MathServices.h"
#include "Runtime/Utilities/ServiceRecord.h"

VELTO_DEFINE_SERVICE_RECORD(MathServices)
