/*
 * Four fixed arrays define the built-in slots, a name's position being its index.
 * InitBuiltinShaderParamNames merges them with the alias tables into one sorted list per kind, and
 * the Find functions search those lists, so an alias yields the same index as the main name. Going
 * back from index to name reads the fixed arrays directly, so it works before Init too and reports
 * the main name. Array sizes belong to slots and come from the alias tables. The shader level and
 * array-name functions at the end use none of this state.
 */
#include "Runtime/Shaders/BuiltinShaderParamNames.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
    // Names are unique within a kind but not across kinds: velto_MatrixV is 2 here and 1 in
    // kMatrixNames, so an index means nothing without its kind.
    const char* const kInstanceMatrixNames[kBuiltinInstanceMatrixCount] = {
        "velto_ObjectToWorld", "velto_WorldToObject", "velto_MatrixV", "velto_MatrixInvV", "glstate_matrix_projection", "velto_MatrixVP",
    };

    // The header's enum and kVectorAliases rely on these positions: kShaderVecTime is 74 because
    // _Time is the 75th name. A name inserted in the middle shifts all later indices, and both
    // must follow. A list shorter than kBuiltinVectorCount would still compile and end in null
    // pointers, which the strcmp of the sort cannot take.
    const char* const kVectorNames[kBuiltinVectorCount] = {
        "velto_LightColor0", "velto_LightColor1", "velto_LightColor2", "velto_LightColor3",
        "velto_LightColor4", "velto_LightColor5", "velto_LightColor6", "velto_LightColor7",
        "velto_LightPosition0", "velto_LightPosition1", "velto_LightPosition2", "velto_LightPosition3",
        "velto_LightPosition4", "velto_LightPosition5", "velto_LightPosition6", "velto_LightPosition7",
        "velto_SpotDirection0", "velto_SpotDirection1", "velto_SpotDirection2", "velto_SpotDirection3",
        "velto_SpotDirection4", "velto_SpotDirection5", "velto_SpotDirection6", "velto_SpotDirection7",
        "velto_LightAtten0", "velto_LightAtten1", "velto_LightAtten2", "velto_LightAtten3",
        "velto_LightAtten4", "velto_LightAtten5", "velto_LightAtten6", "velto_LightAtten7",
        "velto_VertexLightParams", "glstate_lightmodel_ambient", "_WorldSpaceLightPos0", "_LightColor0",
        "_WorldSpaceCameraPos", "velto_WorldTransformParams", "_ProjectionParams", "_ScreenParams",
        "_ZBufferParams", "velto_OrthoParams", "_LightPositionRange", "_LightProjectionParams",
        "velto_Ambient", "velto_LightmapFade", "velto_OcclusionMaskSelector", "velto_ProbesOcclusion",
        "_ShadowOffsets0", "_ShadowOffsets1", "_ShadowOffsets2", "_ShadowOffsets3",
        "_LightShadowData", "velto_LightShadowBias", "_LightSplitsNear", "_LightSplitsFar",
        "velto_ShadowSplitSpheres0", "velto_ShadowSplitSpheres1", "velto_ShadowSplitSpheres2", "velto_ShadowSplitSpheres3",
        "velto_ShadowSplitSqRadii", "velto_ShadowCascadeScales", "velto_ShadowFadeCenterAndType", "velto_ShadowColor",
        "velto_LODFade", "velto_LightmapST", "velto_DynamicLightmapST", "velto_SHAr",
        "velto_SHAg", "velto_SHAb", "velto_SHBr", "velto_SHBg",
        "velto_SHBb", "velto_SHC", "_Time", "_LastTime",
        "_SinTime", "_CosTime", "_PiTime", "velto_DeltaTime",
        "velto_4LightPosX0", "velto_4LightPosY0", "velto_4LightPosZ0", "velto_4LightAtten0",
        "velto_FogStart", "velto_FogEnd", "velto_FogDensity", "velto_FogColor",
        "velto_FogParams", "velto_CameraWorldClipPlanes0", "velto_CameraWorldClipPlanes1", "velto_CameraWorldClipPlanes2",
        "velto_CameraWorldClipPlanes3", "velto_CameraWorldClipPlanes4", "velto_CameraWorldClipPlanes5", "velto_AmbientSky",
        "velto_AmbientEquator", "velto_AmbientGround", "velto_IndirectSpecColor", "velto_SpecCube0_HDR",
        "velto_SpecCube0_BoxMax", "velto_SpecCube0_BoxMin", "velto_SpecCube0_ProbePosition", "velto_SpecCube1_HDR",
        "velto_SpecCube1_BoxMax", "velto_SpecCube1_BoxMin", "velto_SpecCube1_ProbePosition", "velto_BillboardNormal",
        "velto_BillboardTangent", "velto_BillboardCameraParams", "velto_ProbeVolumeMin", "velto_ProbeVolumeSizeInv",
        "velto_ProbeVolumeParams", "velto_StereoEyeIndex", "velto_LightIndicesOffsetAndCount", "velto_4LightIndices0",
        "velto_4LightIndices1", "velto_ReflectionProbeIndicesOffsetAndCount", "velto_MotionVectorsParams", "velto_HalfStereoSeparation",
    };

    // velto_WorldToShadow0 to 3 must stay adjacent at 6 to 9, since the array name
    // velto_WorldToShadow covers four slots from 6.
    const char* const kMatrixNames[kBuiltinMatrixCount] = {
        "glstate_matrix_projection", "velto_MatrixV", "velto_MatrixInvV", "velto_MatrixVP",
        "velto_WorldToCamera", "velto_CameraToWorld", "velto_WorldToShadow0", "velto_WorldToShadow1",
        "velto_WorldToShadow2", "velto_WorldToShadow3", "velto_LightmapMatrix", "velto_Projector",
        "velto_ProjectorDistance", "velto_ProjectorClip", "velto_GUIClipTextureMatrix", "velto_WorldToLight",
        "velto_CameraProjection", "velto_CameraInvProjection", "velto_ProbeVolumeWorldToObject", "velto_MatrixPreviousM",
        "velto_MatrixPreviousMI",
    };

    // This kind has no alias table, so both spellings are entries of their own: gray is 3 and grey
    // is 4.
    const char* const kTextureNames[kBuiltinTextureCount] = {
        "white", "black", "red", "gray", "grey", "grayscaleRamp", "greyscaleRamp", "bump",
        "blackCube", "lightmap", "velto_Lightmap", "velto_LightmapInd", "velto_ShadowMask", "velto_DynamicLightmap",
        "velto_DynamicDirectionality", "velto_DynamicNormal", "_DitherMaskLOD", "_DitherMaskLOD2D", "velto_RandomRotation16",
        "velto_NHxRoughness", "velto_SpecCube0", "velto_SpecCube1", "velto_ProbeVolumeSH",
    };

    // The index must lie inside the kind's name array, because BuildBuiltinKind uses it as it
    // stands to write the array size.
    struct BuiltinNameAlias
    {
        const char* name;
        int index;
        // Above 0, the name stands for that many consecutive slots from index on:
        // velto_LightPosition with 8 and 8 covers 8 to 15.
        int arraySize;  // 0 for a plain alias
    };

    const BuiltinNameAlias kInstanceMatrixAliases[] = {
        {"_Object2World", 0, 0}, {"_World2Object", 1, 0},
    };

    // Light names are the start of the group plus the light number: glstate_light2_attenuation is
    // 24 + 2 = 26. Only lights 0 to 3 have a glstate name, although each group has eight slots.
    const BuiltinNameAlias kVectorAliases[] = {
        {"glstate_light0_diffuse", 0, 0}, {"glstate_light1_diffuse", 1, 0}, {"glstate_light2_diffuse", 2, 0}, {"glstate_light3_diffuse", 3, 0},
        {"glstate_light0_position", 8, 0}, {"glstate_light1_position", 9, 0}, {"glstate_light2_position", 10, 0}, {"glstate_light3_position", 11, 0},
        {"glstate_light0_attenuation", 24, 0}, {"glstate_light1_attenuation", 25, 0}, {"glstate_light2_attenuation", 26, 0}, {"glstate_light3_attenuation", 27, 0},
        {"glstate_light0_spotDirection", 16, 0}, {"glstate_light1_spotDirection", 17, 0}, {"glstate_light2_spotDirection", 18, 0}, {"glstate_light3_spotDirection", 19, 0},
        {"velto_LightColor", 0, 8}, {"velto_LightPosition", 8, 8}, {"velto_SpotDirection", 16, 8}, {"velto_LightAtten", 24, 8},
        {"_ShadowOffsets", 48, 4}, {"velto_ShadowSplitSpheres", 56, 4}, {"velto_CameraWorldClipPlanes", 89, 6},
    };

    // The size of 4 is given once, on velto_WorldToShadow, but is stored for slot 6, so
    // _World2Shadow, which leads to the same slot, has it too.
    const BuiltinNameAlias kMatrixAliases[] = {
        {"_World2Shadow", 6, 0}, {"_World2Shadow0", 6, 0}, {"_World2Shadow1", 7, 0}, {"_World2Shadow2", 8, 0}, {"_World2Shadow3", 9, 0},
        {"velto_World2Shadow", 6, 0}, {"velto_World2Shadow0", 6, 0}, {"velto_World2Shadow1", 7, 0}, {"velto_World2Shadow2", 8, 0},
        {"velto_World2Shadow3", 9, 0}, {"_WorldToCamera", 4, 0}, {"_CameraToWorld", 5, 0}, {"_GUIClipTextureMatrix", 14, 0},
        {"_LightMatrix0", 15, 0}, {"_Projector", 11, 0}, {"_ProjectorDistance", 12, 0}, {"_ProjectorClip", 13, 0},
        {"velto_WorldToShadow", 6, 4},
    };

    struct BuiltinNameEntry
    {
        const char* name;
        int index;
    };

    struct BuiltinNameKind
    {
        // Main names and aliases together. The entries point at string literals, so no text is
        // owned or freed here.
        std::vector<BuiltinNameEntry> sorted;
        std::vector<uint16_t> arraySizes;  // vectors and matrices only
    };

    struct BuiltinNameTables
    {
        BuiltinNameKind instanceMatrices;
        BuiltinNameKind vectors;
        BuiltinNameKind matrices;
        BuiltinNameKind textures;
    };

    // Null means not built; the look-ups and Init test this pointer instead of a separate flag.
    BuiltinNameTables* s_BuiltinNames = nullptr;

    // Each entry carries its index because sorting destroys the original positions.
    void BuildBuiltinKind(BuiltinNameKind& kind, const char* const* names, int count, const BuiltinNameAlias* aliases, int aliasCount, bool hasArraySizes)
    {
        kind.sorted.reserve(count + aliasCount);
        for (int i = 0; i < count; ++i)
            kind.sorted.push_back({names[i], i});
        // Must precede the alias loop, which writes into this array by slot.
        if (hasArraySizes)
            kind.arraySizes.assign(count, 1);
        for (int i = 0; i < aliasCount; ++i)
        {
            kind.sorted.push_back({aliases[i].name, aliases[i].index});
            // Only the first slot of an array gets the size: for velto_ShadowSplitSpheres slot 56
            // becomes 4, while 57 to 59 keep 1.
            if (aliases[i].arraySize > 0 && hasArraySizes)
                kind.arraySizes[aliases[i].index] = (uint16_t)aliases[i].arraySize;
        }
        // FindBuiltinName bisects with the same strcmp order; any other order would make it miss
        // names. A name must not occur twice in a kind with different indices, since either entry
        // could then be the one found.
        std::sort(kind.sorted.begin(), kind.sorted.end(),
                  [](const BuiltinNameEntry& a, const BuiltinNameEntry& b) { return std::strcmp(a.name, b.name) < 0; });
    }

    // One search serves all four kinds, the member pointer choosing the list. A miss leaves
    // outIndex untouched, so callers must test the result.
    bool FindBuiltinName(const BuiltinNameKind BuiltinNameTables::*member, const char* name, int* outIndex)
    {
        if (s_BuiltinNames == nullptr || name == nullptr)
            return false;
        const std::vector<BuiltinNameEntry>& sorted = (s_BuiltinNames->*member).sorted;
        size_t low = 0, high = sorted.size();
        // The range excludes high. Each miss also drops middle, so the range shrinks every time
        // and an empty list ends at once; the 23 textures need at most 5 comparisons.
        while (low < high)
        {
            size_t middle = (low + high) / 2;
            int order = std::strcmp(sorted[middle].name, name);
            if (order == 0)
            {
                if (outIndex != nullptr)
                    *outIndex = sorted[middle].index;
                return true;
            }
            if (order < 0)
                low = middle + 1;
            else
                high = middle;
        }
        return false;
    }

    // The answer depends on the slot, not on the name used to find it: slot 8 gives 8 for
    // velto_LightPosition0 as well as for velto_LightPosition, and slot 9 gives 1.
    int BuiltinArraySize(const BuiltinNameKind BuiltinNameTables::*member, int index)
    {
        if (s_BuiltinNames == nullptr)
            return 0;
        const std::vector<uint16_t>& sizes = (s_BuiltinNames->*member).arraySizes;
        if (index < 0 || (size_t)index >= sizes.size())
            return 0;
        return sizes[index];
    }

    // Both bounds are checked: a negative index is as invalid as one past the end.
    const char* BuiltinNameAt(const char* const* names, int count, int index)
    {
        // The same text as kNonInitName in FastPropertyName.cpp, which registers as -1, so the
        // result for a bad index cannot turn into a new property.
        if (index < 0 || index >= count)
            return "<noninit>";
        return names[index];
    }

    // The steps are uneven (45, 46, 50), so the value has to be looked up and cannot be computed
    // from the level index.
    const int kShaderLevels[kShaderLevelCount] = {20, 25, 30, 35, 40, 45, 46, 50};
}

void InitBuiltinShaderParamNames()
{
    if (s_BuiltinNames != nullptr)
        return;
    // Filled through a local pointer and stored in s_BuiltinNames last, because a non-null pointer
    // is what marks the tables as complete.
    BuiltinNameTables* tables = new BuiltinNameTables();
    BuildBuiltinKind(tables->instanceMatrices, kInstanceMatrixNames, kBuiltinInstanceMatrixCount, kInstanceMatrixAliases,
                     (int)(sizeof(kInstanceMatrixAliases) / sizeof(kInstanceMatrixAliases[0])), false);
    BuildBuiltinKind(tables->vectors, kVectorNames, kBuiltinVectorCount, kVectorAliases,
                     (int)(sizeof(kVectorAliases) / sizeof(kVectorAliases[0])), true);
    BuildBuiltinKind(tables->matrices, kMatrixNames, kBuiltinMatrixCount, kMatrixAliases,
                     (int)(sizeof(kMatrixAliases) / sizeof(kMatrixAliases[0])), true);
    BuildBuiltinKind(tables->textures, kTextureNames, kBuiltinTextureCount, nullptr, 0, false);
    s_BuiltinNames = tables;
}

// May run without a prior Init, since deleting null does nothing. Resetting the pointer lets a
// later Init build the tables again.
void CleanupBuiltinShaderParamNames()
{
    delete s_BuiltinNames;
    s_BuiltinNames = nullptr;
}

bool FindBuiltinInstanceMatrixParam(const char* name, int* outIndex) { return FindBuiltinName(&BuiltinNameTables::instanceMatrices, name, outIndex); }
bool FindBuiltinVectorParam(const char* name, int* outIndex) { return FindBuiltinName(&BuiltinNameTables::vectors, name, outIndex); }
bool FindBuiltinMatrixParam(const char* name, int* outIndex) { return FindBuiltinName(&BuiltinNameTables::matrices, name, outIndex); }
bool FindBuiltinTextureParam(const char* name, int* outIndex) { return FindBuiltinName(&BuiltinNameTables::textures, name, outIndex); }

int GetBuiltinVectorParamArraySize(int index) { return BuiltinArraySize(&BuiltinNameTables::vectors, index); }
int GetBuiltinMatrixParamArraySize(int index) { return BuiltinArraySize(&BuiltinNameTables::matrices, index); }

const char* GetBuiltinVectorParamName(int index) { return BuiltinNameAt(kVectorNames, kBuiltinVectorCount, index); }
const char* GetBuiltinMatrixParamName(int index) { return BuiltinNameAt(kMatrixNames, kBuiltinMatrixCount, index); }
const char* GetBuiltinTextureParamName(int index) { return BuiltinNameAt(kTextureNames, kBuiltinTextureCount, index); }

// The level is found in two passes: first by complete sets of flags, then by single flags that
// demand more than the sets gave. Neither pass lowers it. With 0x1001, bit 0 gives level 0 and bit
// 12 then raises it to 4.
int GetShaderLevelFromRequirements(uint32_t f)
{
    auto all = [f](uint32_t mask) { return (f & mask) == mask; };
    // -1 means nothing has matched yet. Bit 0 is part of every set in the first pass, so without
    // it only the second pass can give a level.
    int level = (f & 1u) ? 0 : -1;
    // From here to 0x13DEEB each set contains the one before, so plain assignments in this order
    // leave the highest match.
    if (all(0x21))
        level = 1;
    if (all(0xE3))
        level = 2;
    if (all(0xEEB))
        level = 3;
    if (all(0x1EEB))
        level = 4;
    if (all(0x13DEEB))
        level = 7;
    // This set lacks bit 12, so it can match at level 3. With bit 12 the level is already 4 and
    // this test is skipped; 0x10DEEB reaches 5 through the bit 14 test below.
    if (level <= 3 && all(0x10CEEB))
        level = 5;
    // This is 0x13DEEB without bits 14 and 15, so the larger set matches here too; the guard keeps
    // its 7 from dropping to 6.
    if (level <= 6 && all(0x131EEB))
        level = 6;
    if (level <= 6)
    {
        // Bit 14 alone asks for 5 and bit 17 alone for 6, but the two together need 7, so the pair
        // is tested before the single flags.
        if (all(0x24000))
            return 7;
        if ((f & (1u << 3)) && level < 2)
            level = 2;
        // Either of bits 10 and 11 is enough here, whereas all() wants every bit of its mask.
        if ((f & (3u << 10)) && level < 3)
            level = 3;
        if ((f & (1u << 12)) && level < 4)
            level = 4;
        if ((f & ((1u << 14) | (1u << 20))) && level < 5)
            level = 5;
        if ((f & (1u << 17)) && level < 6)
            level = 6;
        if (f & (1u << 18))
            level = 7;
    }
    // Flags that match nothing, such as 0 or 0x20, end at index 2 (30), which is higher than the
    // index 0 that bit 0 alone gives.
    return level == -1 ? 2 : level;
}

int GetShaderLevelFromIndex(int levelIndex)
{
    // 0 is not in the table, so callers can tell a bad index from a real level.
    if (levelIndex < 0 || levelIndex >= kShaderLevelCount)
        return 0;
    return kShaderLevels[levelIndex];
}

bool IsArrayParameterName(const char* name, int length, int arraySize, bool* outEndsWithZero)
{
    // The minimum of 4 requires a character before the suffix, so "[0]" alone does not count, and
    // keeps the three compared bytes inside the name. The name need not be null-terminated, as
    // only length is used.
    bool endsWithZero = length >= 4 && std::memcmp(name + length - 3, "[0]", 3) == 0;
    if (outEndsWithZero != nullptr)
        *outEndsWithZero = endsWithZero;
    // _ShadowOffsets with size 4 gives true here but false in outEndsWithZero, so the flag, not
    // the result, tells whether there is a suffix.
    return endsWithZero || arraySize > 1;
}
