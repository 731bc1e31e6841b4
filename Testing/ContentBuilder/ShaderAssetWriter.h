#pragma once
// Writes shader assets from a short description: the engine's own stored records filled from it and
// written through their transfer, then the program blob arrays ("platforms" ... "compressedBlob"),
// which the shader's own streamed write leaves empty. Each variant is one blob entry holding both
// stages' text; each platform's entries form one blob, compressed as one LZ4 block.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class Shader;
struct SerializedShader;
class TypeTree;

namespace contentbuilder
{
    typedef std::vector<std::pair<std::string, std::string>> ShaderTagList;

    struct ShaderPropertyDescription
    {
        std::string name;
        std::string description;
        int32_t type = 0;            // 0 colour, 1 vector, 2 float, 3 range, 4 texture
        uint32_t flags = 0;
        float defaultValue[4] = {0, 0, 0, 0};
        std::string defaultTexture;  // texture properties
        int32_t textureDimension = 2;
    };

    struct ShaderParameterDescription
    {
        std::string name;
        int32_t location = 0;
        int32_t components = 4;  // vectors
        int32_t rows = 0;        // matrices: 4; 0 for vectors
        int32_t arraySize = 0;   // elements of an array (Metal programs); 0: not an array
    };

    struct ShaderTextureDescription
    {
        std::string name;
        int32_t slot = 0;
        int32_t dimension = 2;
    };

    // A constant buffer of a Metal stage holding one array of a structure (the per-instance values of
    // an instanced draw): the buffer's name and index, the array's name, its element stride and
    // length, and the structure's members (locations are byte offsets in the structure).
    struct MetalStructBufferDescription
    {
        std::string name;
        int32_t bufferIndex = 0;
        std::string structName;
        int32_t stride = 0;
        int32_t arraySize = 0;
        std::vector<ShaderParameterDescription> members;
    };

    // One stage of a variant in Metal shading language: the source and its entry point, the one
    // constant buffer it reads ("VGlobals" for vertex, "FGlobals" for fragment stages; empty: none)
    // at its buffer index, that buffer's parameters (locations are byte offsets in it) and the
    // textures (each sampled through the sampler of its own slot).
    struct MetalStageDescription
    {
        std::string source;
        std::string entryName = "xlatMtlMain";
        std::string constantBuffer;
        int32_t bufferIndex = 0;
        std::vector<ShaderParameterDescription> parameters;
        std::vector<ShaderTextureDescription> textures;
        // Storage buffers the stage reads or writes: the property name and the buffer index.
        std::vector<std::pair<std::string, int32_t>> buffers;
        // Further constant buffers of one structure array each.
        std::vector<MetalStructBufferDescription> structBuffers;
    };

    struct ShaderVariantDescription
    {
        std::vector<std::string> keywords;
        int32_t tier = 3;
        int32_t requirements = 0;
        std::string programText;                        // both stages
        std::vector<std::pair<int32_t, int32_t>> channels; // (mesh channel, program input)
        std::vector<ShaderParameterDescription> parameters;
        std::vector<ShaderTextureDescription> textures;
        // The Metal programs of the variant (written for the Metal platform; empty source: none).
        MetalStageDescription metalVertex;
        MetalStageDescription metalFragment;
        // The (mesh channel, stage-in attribute) binding of the Metal vertex stage (empty: each
        // channel binds to the attribute of its program input).
        std::vector<std::pair<int32_t, int32_t>> metalChannels;
        bool HasMetal() const { return !metalVertex.source.empty() && !metalFragment.source.empty(); }
    };

    struct ShaderPassDescription
    {
        std::string name;
        ShaderTagList tags;
        float zWrite = 1.0f;
        float zTest = 4.0f;
        float culling = 2.0f;
        float srcBlend = 1.0f;
        float destBlend = 0.0f;
        float colorMask = 15.0f;
        // Writes the stencil reference (always passing, replacing the stored value).
        bool writeStencil = false;
        // State values read from a named float property at draw time instead of the constants above
        // (empty: the constant).
        std::string zTestProperty;
        std::string zWriteProperty;
        std::string cullingProperty;
        // Stencil and colour-mask state read from named float properties (empty: the constants):
        // the reference, the operation on pass, the comparison, the read and write masks, and the
        // colour write mask of the first target.
        std::string stencilRefProperty;
        std::string stencilOperationProperty;
        std::string stencilCompareProperty;
        std::string stencilReadMaskProperty;
        std::string stencilWriteMaskProperty;
        std::string colorMaskProperty;
        // The blend factors of the first target read from named float properties (empty: the
        // constants above).
        std::string srcBlendProperty;
        std::string destBlendProperty;
        // The stencil comparison on both faces where no property names it (0: the stored default,
        // no stencil test), for passes that test against a reference from properties.
        float stencilCompare = 0.0f;
        // The pass has variants for instanced drawing ("INSTANCING_ON": per-instance arrays in
        // "VeltoInstancing" uniform blocks) and for procedural instancing ("PROCEDURAL_INSTANCING_ON":
        // per-instance records the renderer hands over in a buffer); materials and renderers draw it
        // instanced only when the pass says so.
        bool instancingVariant = false;
        bool proceduralInstancingVariant = false;
        std::vector<ShaderVariantDescription> variants;
    };

    struct ShaderSubShaderDescription
    {
        ShaderTagList tags;
        int32_t lod = 0;
        std::vector<ShaderPassDescription> passes;
    };

    // A pass blending source alpha over one minus source alpha, without depth writes or culling.
    inline ShaderPassDescription AlphaBlendedPass()
    {
        ShaderPassDescription pass;
        pass.zWrite = 0.0f;
        pass.culling = 0.0f;
        pass.srcBlend = 5.0f;   // source alpha
        pass.destBlend = 10.0f; // one minus source alpha
        return pass;
    }

    // A subshader of the one pass in the transparent queue.
    inline ShaderSubShaderDescription TransparentSubShader(ShaderPassDescription pass)
    {
        ShaderSubShaderDescription subShader;
        subShader.tags = {{"RenderType", "Transparent"}, {"QUEUE", "Transparent"}};
        subShader.passes.push_back(std::move(pass));
        return subShader;
    }

    struct ShaderAssetDescription
    {
        std::string name;
        std::string fallback;
        std::vector<ShaderPropertyDescription> properties;
        std::vector<ShaderSubShaderDescription> subShaders;
        std::vector<uint32_t> platforms = {9};  // shader compiler platforms the blob holds
    };

    // The five blob arrays of a stored shader.
    struct ShaderBlobArrays
    {
        std::vector<uint32_t> platforms, offsets, compressedLengths, decompressedLengths;
        std::vector<uint8_t> compressedBlob;
    };

    // The shader compiler platform of Metal (renderer 16) and the program types of its stages.
    inline constexpr uint32_t kMetalShaderPlatform = 14;
    inline constexpr uint32_t kMetalVertexProgramType = 23;
    inline constexpr uint32_t kMetalFragmentProgramType = 24;

    // The program type and format date of the entries written.
    inline constexpr uint32_t kShaderBlobEntryVersion = 201802150;
    inline constexpr uint32_t kShaderBlobProgramType = 4;

    // The parsed form: properties, subshaders with tags and LOD, passes with state, tags and names,
    // and per variant a vertex and a fragment sub-program sharing the variant's blob index.
    void FillSerializedShader(const ShaderAssetDescription& description, SerializedShader& shader);
    // One platform's decompressed blob: the entry table, then one entry per variant in pass order.
    std::vector<uint8_t> BuildShaderProgramBlob(const ShaderAssetDescription& description);
    // The Metal platform's decompressed blob: after one empty entry for each variant (the indices the
    // other platforms' sub-programs use), a vertex (type 23) and a fragment (type 24) entry for each
    // variant with Metal programs, in pass order. Each holds the Metal program data, the constant
    // buffer with its parameters and binding, and the textures.
    std::vector<uint8_t> BuildMetalProgramBlob(const ShaderAssetDescription& description);
    // The Metal program data of one stage: the header (magic 0xf00dcafe, entry-name offset 36,
    // version 2, source offset, tessellation words 0), the NUL-terminated entry name, the source.
    std::vector<uint8_t> MakeMetalProgramData(const std::string& entryName, const std::string& source);
    // A Shader object made in memory from the description as loading its stored form makes one: the
    // decompressed blob, the parsed form, then the reload that builds its runtime shader. What the
    // tests and benchmarks draw with.
    Shader* CreateShaderObject(const ShaderAssetDescription& description);
    // The blob arrays for the description's platforms; a platform's blob is the given one when
    // perPlatformBlobs has an entry for it, else the description's.
    ShaderBlobArrays BuildShaderBlobArrays(const ShaderAssetDescription& description,
                                           const std::vector<std::vector<uint8_t>>& perPlatformBlobs = {});
    // The stored bytes of a Shader object: its name, the parsed form, the blob arrays, no
    // dependencies, no textures and the baked flag.
    std::vector<uint8_t> WriteShaderObjectData(const std::string& objectName, SerializedShader& shader, const ShaderBlobArrays& blobs);
    // The description's stored bytes; every variant without Metal programs is given ones derived
    // from its OpenGL ES text (MetalProgramTranslator.h), so the shader carries a program for each
    // device the player offers.
    std::vector<uint8_t> WriteShaderObjectData(const ShaderAssetDescription& description);
    // The stored layout of the Shader class (the object model must be started).
    void GenerateShaderTypeTree(TypeTree& tree);

    // The sample bundle's shader: one pass drawing the mesh in a colour ("Velto/Sample Colored").
    ShaderAssetDescription MakeSampleShaderDescription();
    // The sample scene's shader ("Sample/LitTexture"): a forward base pass drawing "_MainTex" lit by
    // the main directional light ("_LightColor0" times the normal's cosine to "_WorldSpaceLightPos0")
    // plus the ambient spherical harmonics, alpha 1; and a forward add pass adding, once for each
    // further per-pixel light, the texture lit by that light (the cosine and a fall-off to nothing at
    // its range); and the shadow caster pass (ShadowSampleWriter.h).
    ShaderAssetDescription MakeLitTextureShaderDescription();
    // The built-in error shader ("Hidden/InternalErrorShader"): one pass drawing the mesh magenta.
    ShaderAssetDescription MakeErrorShaderDescription();
    // The built-in clear shader ("Hidden/InternalClear"): eight passes passing the vertex colour
    // through; pass k writes colour when bit 0 of k is set, depth for bit 1 and stencil for bit 2.
    ShaderAssetDescription MakeClearShaderDescription();
    // The blit copy shaders ("Hidden/BlitCopy", "Hidden/BlitCopyDepth"): one pass drawing "_MainTex"
    // (scaled and offset by "_MainTex_ST") over the full-screen quad, no depth test or write.
    ShaderAssetDescription MakeBlitCopyShaderDescription(const char* name = "Hidden/BlitCopy");
    // The texture conversion's shader ("Hidden/ConvertTexture"): one pass drawing face "_faceIndex"
    // (0 +x, 1 -x, 2 +y, 3 -y, 4 +z, 5 -z) of the cube "_MainTex" over the full-screen quad, no depth
    // test or write.
    ShaderAssetDescription MakeConvertTextureShaderDescription();
    // The image-effect test bundle's invert shader ("Hidden/TestInvert"): the blit copy's pass writing
    // one minus the colour of "_MainTex", alpha 1.
    ShaderAssetDescription MakeInvertShaderDescription();
    inline constexpr const char* kInvertShaderName = "Hidden/TestInvert";
    inline constexpr int64_t kInvertShaderLocalID = 71;
    // The splash bundle's GUI texture shader ("Hidden/Internal-GUITexture"): "_MainTex" times twice
    // the vertex colour, alpha blended, without depth test, depth write or culling.
    ShaderAssetDescription MakeGUITextureShaderDescription();
    inline constexpr const char* kGUITextureShaderName = "Hidden/Internal-GUITexture";
    inline constexpr int64_t kGUITextureShaderLocalID = 73;
    // The names under which the sample bundle's default resources hold them.
    inline constexpr const char* kErrorShaderResourceName = "Internal-ErrorShader.shader";
    inline constexpr const char* kClearShaderResourceName = "Internal-Clear.shader";
    inline constexpr int64_t kErrorShaderLocalID = 17;
    inline constexpr int64_t kClearShaderLocalID = 68;
    inline constexpr int64_t kBlitCopyShaderLocalID = 69;
    inline constexpr int64_t kBlitCopyDepthShaderLocalID = 70;
    inline constexpr int64_t kConvertTextureShaderLocalID = 72;
}
