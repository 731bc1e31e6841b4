/*
 * Expands the shared service-record macro for ImageServices, whose accessor functions the header
 * declares.
 */
#include "Runtime/Graphics/Image/ImageServices.h"

#include "Runtime/Utilities/ServiceRecord.h"

VELTO_DEFINE_SERVICE_RECORD(ImageServices)
