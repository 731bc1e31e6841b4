#pragma once
// What the realtime GI draws with: the "META" pass the lit shaders carry (the surface's albedo or
// emission laid out in the GI system's atlas), the built-in "Standard" shader the meta pass falls
// back to, and the GI debug views' shaders. Every bundle's default resources hold the built-in ones,
// found by name.
#include "Testing/ContentBuilder/ShaderAssetWriter.h"

namespace contentbuilder
{
    // The "META" pass: each vertex is placed at its second UV set, scaled and offset by
    // "velto_LightmapST" when "velto_MetaVertexControl".x is set, else by "velto_DynamicLightmapST",
    // through the projection the meta pass loads (0 to 1 across the atlas). With
    // "velto_MetaFragmentControl".x it writes the albedo, "_Color" raised to
    // "velto_OneOverOutputBoost" and clamped to "velto_MaxOutputValue", alpha 1; with its y the
    // emission "_EmissionColor", alpha 1.
    ShaderPassDescription MakeGIMetaPass();
    // "_Color" (white) and "_EmissionColor" (black), the albedo and emission the lit shaders and
    // their meta pass read.
    ShaderPropertyDescription GIMetaColorProperty();
    ShaderPropertyDescription GIMetaEmissionProperty();

    // The built-in "Standard": the programs of "Sample/ShadowLit", its meta pass included.
    ShaderAssetDescription MakeStandardShaderDescription();
    // "Hidden/GIDebug/TextureUV": "_MainTex" over the unit quad, its coordinates scaled by
    // "velto_LightmapST" ("_StaticUV1" 1) or "velto_DynamicLightmapST"; "_Decode_HDR".x below 0 shows
    // the texel as it is, else x × a^y × rgb; "_ConvertToLinearSpace" 1 brings linear values to the
    // gamma display.
    ShaderAssetDescription MakeGIDebugTextureUVShaderDescription();
    // "Unlit/Color": the mesh in "_Color".
    ShaderAssetDescription MakeGIUnlitColorShaderDescription();
    // "Hidden/GIDebug/UV1sAsPositions": the mesh's second UV set as positions (scaled as the meta
    // pass's by "velto_LightmapST" with "_StaticUV1" 1, else "velto_DynamicLightmapST") in "_Color".
    ShaderAssetDescription MakeGIDebugUVsAsPositionsShaderDescription();

    // Their local ids in the default resources.
    inline constexpr int64_t kStandardShaderLocalID = 10780;
    inline constexpr int64_t kGIDebugTextureUVShaderLocalID = 10781;
    inline constexpr int64_t kGIUnlitColorShaderLocalID = 10782;
    inline constexpr int64_t kGIDebugUVsAsPositionsShaderLocalID = 10783;
}
