// The video library's layer registration: it serves no layer below; the player links it whole so
// that its module registration is present.
#include "Runtime/Utilities/LayerRegistry.h"

namespace
{
    LayerRegistration s_VideoLayer({"VeltoVideo", nullptr, nullptr, nullptr});
}
