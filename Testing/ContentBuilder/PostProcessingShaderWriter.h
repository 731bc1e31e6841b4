#pragma once
// The post-processing stack's and the camera image effects' shaders, as OpenGL ES 3 programs: the
// uber shader (one variant per combination of its effects' keyword groups, all from one source with
// #define lines), FXAA (with grain and dithering), bloom's four passes, the grading lookup
// generator, the grain generator, a plain blit, the colour lookup (gamma and linear passes) and the
// palette-reduction shaders for 2 to 128 colours (one source, the count as a #define).
#include <string>
#include <vector>

#include "Testing/ContentBuilder/ShaderAssetWriter.h"

namespace contentbuilder
{
    inline constexpr const char* kPostBlitShaderName = "Hidden/Velto/PostFx/Blit";
    inline constexpr const char* kColorLookupShaderName = "Hidden/Velto/ColorLookup";

    // The stack's shaders (uber, FXAA, bloom, lookup generator, grain generator, blit).
    std::vector<ShaderAssetDescription> MakePostProcessingShaderDescriptions();
    ShaderAssetDescription MakeColorLookupShaderDescription();
    // The palette shader of the colour count (2 to 128).
    ShaderAssetDescription MakeRetroPixelShaderDescription(int colorCount);
    // Every combination of the groups' keywords (an empty entry: none of the group), first group slowest.
    std::vector<std::vector<std::string>> KeywordCombinations(const std::vector<std::vector<std::string>>& groups);
    // The depth-of-field effect's keywords on the uber material.
    inline constexpr const char* kUberDepthOfField = "DEPTH_OF_FIELD";
    inline constexpr const char* kUberDepthOfFieldCoCView = "DEPTH_OF_FIELD_COC_VIEW";
    // The uber shader's keyword groups, every combination a variant.
    const std::vector<std::vector<std::string>>& UberKeywordGroups();
    // The focus-plane view's variants besides those: it stops the frame's later effects, so only the
    // gamma-space keyword can join it (chosen as the best match, each keyword not asked costing more
    // than one asked).
    const std::vector<std::vector<std::string>>& UberCoCViewKeywordSets();
}
