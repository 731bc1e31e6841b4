#include "Runtime/Objects/Core/ObjectServices.h"
#include "Runtime/Utilities/ServiceRecord.h"

VELTO_DEFINE_SERVICE_RECORD(ObjectServices)
