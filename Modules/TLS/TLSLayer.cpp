#include "Runtime/Utilities/LayerRegistry.h"

namespace
{
    // The TLS module needs no start-up work and fills no service record: its registration only
    // makes it one of the player's modules.
    LayerRegistration s_TLSLayer({"VeltoTLS", nullptr, nullptr, nullptr});
}
