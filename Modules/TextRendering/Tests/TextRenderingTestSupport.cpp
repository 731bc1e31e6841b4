#include "Modules/TextRendering/Tests/TextRenderingTestSupport.h"
