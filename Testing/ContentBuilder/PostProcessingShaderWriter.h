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
    // The uber shader's keyword groups.
    const std::vector<std::vector<std::string>>& UberKeywordGroups();
}
