#pragma once
// Render queue tags: a queue name ("Background" 1000, "Geometry" 2000, "AlphaTest" 2450,
// "Transparent" 3000, "Overlay" 4000; any case) optionally followed by a signed offset
// ("Geometry+1" is 2001, "Transparent-100" 2900).
#include <cstdint>

// False (outQueue untouched) when the text names no queue.
[[nodiscard]] bool ParseShaderRenderQueue(const char* text, int32_t& outQueue);
