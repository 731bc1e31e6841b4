#include "Runtime/Graphics/LineRenderer/Tests/LineRenderersTestSupport.h"
