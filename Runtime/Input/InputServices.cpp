/*
 * Defines the installed InputServices record and its get, install and reset functions.
 */
#include "Runtime/Input/InputServices.h"
#include "Runtime/Utilities/ServiceRecord.h"

VELTO_DEFINE_SERVICE_RECORD(InputServices)
