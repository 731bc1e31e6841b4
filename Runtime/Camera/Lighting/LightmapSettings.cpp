#include "Runtime/Camera/Lighting/SceneLightProbes.h"

// Until the lightmap settings exist the scene has no light probes.
LightProbes* GetSceneLightProbes() { return nullptr; }
