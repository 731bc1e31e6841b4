#include "Runtime/GI/Enlighten/GISystemTextures.h"

Texture2D* BuildSystemTexture(int, int, int32_t, const MemLabelId*) { return nullptr; }
