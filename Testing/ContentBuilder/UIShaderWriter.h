#pragma once
// The canvas module's built-in shaders, "UI/Default" and "UI/DefaultETC1", written into the default
// resources and named in the shader name table of every bundle. Colour = (texture("_MainTex", uv) +
// "_TextureSampleAdd") x vertex colour (the ETC1 one takes alpha from the red channel of
// "_AlphaTex"); with the keyword "VELTO_UI_CLIP_RECT" alpha is 0 outside "_ClipRect" (canvas space:
// min x, min y, max x, max y); with "VELTO_UI_ALPHA_CLIP" fragments of alpha below 0.001 are
// discarded. Transparent queue, source alpha over one minus source alpha, no depth writes, no
// culling, depth test from the global float "velto_GUIZTestMode"; the stencil state and the colour
// write mask come from the material's floats "_StencilRef", "_StencilOperation", "_StencilCompare",
// "_StencilReadBits", "_StencilWriteBits" and "_ChannelWriteMask" (defaults: 0, keep, always, 255,
// 255, all channels), and "_UIAlphaClip" (0) goes with the alpha-clip keyword.
#include <cstdint>

namespace contentbuilder
{
    struct ShaderAssetDescription;

    inline constexpr const char* kUIDefaultShaderName = "UI/Default";
    inline constexpr const char* kUIDefaultETC1ShaderName = "UI/DefaultETC1";
    // Their places in "velto default resources".
    inline constexpr int64_t kUIDefaultShaderLocalID = 10770;
    inline constexpr int64_t kUIDefaultETC1ShaderLocalID = 10771;

    ShaderAssetDescription MakeUIDefaultShaderDescription(bool etc1);
}
