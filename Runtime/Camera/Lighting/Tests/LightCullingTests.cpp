#include "Runtime/Camera/Lighting/Tests/LightingTestSupport.h"
