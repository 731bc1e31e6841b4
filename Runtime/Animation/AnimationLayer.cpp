// The animation clips' layer registration. Nothing below waits for the clips yet: the hooks of the
// animation record wait for the animation runtime, which fills them from its own layer.
#include "Runtime/Utilities/LayerRegistry.h"

namespace
{
    LayerRegistration s_AnimationLayer({"VeltoAnimation", nullptr, nullptr, nullptr});
}
