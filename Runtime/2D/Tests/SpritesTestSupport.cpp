#include "Runtime/2D/Tests/SpritesTestSupport.h"
