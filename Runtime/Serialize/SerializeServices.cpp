/*
 * Defines the SerializeServices record through the macro shared by service records.
 */
#include "Runtime/Serialize/SerializeServices.h"
#include "Runtime/Utilities/ServiceRecord.h"

VELTO_DEFINE_SERVICE_RECORD(SerializeServices)
