#include "Runtime/Transform/TransformServices.h"

namespace
{
    constinit TransformServices s_TransformServices{};
}

const TransformServices& GetTransformServices() { return s_TransformServices; }
void InstallTransformServices(const TransformServices& services) { s_TransformServices = services; }
void ResetTransformServices() { s_TransformServices = TransformServices(); }
