/*
 * Defines, through the shared service macro, the record behind the AnimationServices accessors.
 */
#include "Runtime/Animation/AnimationServices.h"
#include "Runtime/Utilities/ServiceRecord.h"

VELTO_DEFINE_SERVICE_RECORD(AnimationServices)
