#include "Runtime/Math/MathServices.h"

namespace
{
    constinit MathServices s_MathServices{};
}

const MathServices& GetMathServices() { return s_MathServices; }
void InstallMathServices(const MathServices& services) { s_MathServices = services; }
void ResetMathServices() { s_MathServices = MathServices(); }
