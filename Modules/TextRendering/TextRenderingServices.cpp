/*
 * Defines the text services record declared in the header, through one macro.
 */
#include "Modules/TextRendering/TextRenderingServices.h"

#include "Runtime/Utilities/ServiceRecord.h"

VELTO_DEFINE_SERVICE_RECORD(TextRenderingServices)
