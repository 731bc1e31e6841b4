// The batch renderer: what reaches the node callbacks and the device.
#include <gtest/gtest.h>

#include "Runtime/Camera/RenderLoops/BatchRenderer.h"

TEST(BatchRendererTest, Placeholder) { SUCCEED(); }
