// Metal programs derived from the content's OpenGL ES texts: each compiles in the recording Metal
// layer with the entry points, stage-in attributes and resource arguments its blob entry declares,
// and the conditions and refusals of the derivation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "Platform/Metal/MetalLayer.h"
#include "Testing/ContentBuilder/DeferredSampleWriter.h"
#include "Testing/ContentBuilder/GIMetaShaderWriter.h"
#include "Testing/ContentBuilder/MetalProgramTranslator.h"
#include "Testing/ContentBuilder/ParticleSystemWriter.h"
#include "Testing/ContentBuilder/PostDepthShaderWriter.h"
#include "Testing/ContentBuilder/PostProcessingShaderWriter.h"
#include "Testing/ContentBuilder/ShaderAssetWriter.h"
#include "Testing/ContentBuilder/ShadowSampleWriter.h"
#include "Testing/ContentBuilder/SkySampleWriter.h"
#include "Testing/ContentBuilder/SpriteSampleWriter.h"
#include "Testing/ContentBuilder/TextSampleWriter.h"
#include "Testing/ContentBuilder/WaterSampleWriter.h"

namespace
{
    // Returns null when the library or the function is missing, after recording the failure, so
    // callers test the result before they dereference it. The whole source goes into the message,
    // because a compile error says little without the derived text.
    mtl::FunctionRef CompiledFunction(mtl::Device& device, const contentbuilder::MetalStageDescription& stage, mtl::FunctionType type, const std::string& what)
    {
        mtl::ErrorRef error;
        mtl::LibraryRef library = device.NewLibraryWithSource(stage.source, nullptr, &error);
        // A non-fatal check, since the fatal ASSERT macros return without a value and cannot be
        // used in a function that returns one. The null test below ends the function instead.
        EXPECT_TRUE(library != nullptr) << what << ": " << (error ? error->LocalizedDescription() : std::string()) << "\n" << stage.source;
        if (!library)
            return nullptr;
        mtl::FunctionRef function = library->NewFunctionWithName(stage.entryName);
        EXPECT_TRUE(function != nullptr) << what << ": no " << stage.entryName << "\n" << stage.source;
        // A function of the wrong stage type is reported but still returned, so the caller's
        // comparison of attributes and arguments also runs.
        if (function)
            EXPECT_EQ(type, function->GetFunctionType()) << what;
        return function;
    }

    // The function's arguments are exactly the stage's constant buffer at its index and a texture
    // and sampler at each texture's slot; the parameters lie in order without overlapping.
    void ExpectArgumentsMatch(const mtl::Function& function, const contentbuilder::MetalStageDescription& stage, const std::string& what)
    {
        // Metal numbers buffers, textures and samplers separately, so the same index may stand in
        // all three sets without a clash.
        std::set<int> buffers, textures, samplers;
        // The nested conditional yields a reference to one of the three sets, and the insert goes
        // into that one. What is neither a buffer nor a texture is counted as a sampler.
        for (const mtl::FunctionArgument& argument : function.Arguments())
            (argument.kind == mtl::kArgumentBuffer ? buffers : argument.kind == mtl::kArgumentTexture ? textures : samplers).insert(argument.index);
        std::set<int> expectedBuffers;
        // An empty name means the stage has no constant buffer, and its bufferIndex is then left
        // out of the expectation.
        if (!stage.constantBuffer.empty())
            expectedBuffers.insert(stage.bufferIndex);
        // Pairs of block name and buffer index, such as {"_Histogram", 17} in the storage block
        // case below.
        for (const auto& buffer : stage.buffers)
            expectedBuffers.insert(buffer.second);
        // Instancing blocks take a buffer index of their own beside the constant buffer, such as
        // 15 in the instancing case below.
        for (const contentbuilder::MetalStructBufferDescription& buffer : stage.structBuffers)
            expectedBuffers.insert(buffer.bufferIndex);
        EXPECT_EQ(expectedBuffers, buffers) << what;
        std::set<int> slots;
        for (const contentbuilder::ShaderTextureDescription& texture : stage.textures)
            slots.insert(texture.slot);
        // The set drops repeated slots, so two textures at slot 0 would give a size of 1 against 2
        // descriptions.
        EXPECT_EQ(stage.textures.size(), slots.size()) << what << ": two textures share a slot";
        // The same slots are expected of textures and of samplers: each texture brings a sampler
        // at its own index, and an argument without a description fails as well.
        EXPECT_EQ(slots, textures) << what;
        EXPECT_EQ(slots, samplers) << what;
        // The end in bytes of the parameter last visited; the next one may not start before it.
        int32_t end = 0;
        for (const contentbuilder::ShaderParameterDescription& parameter : stage.parameters)
        {
            // Gaps are allowed, because alignment makes them: a float at 96 ends at 100, and a
            // vector array after it may start at 112. A location below the running end is an
            // overlap or a wrong order.
            EXPECT_GE(parameter.location, end) << what << ": " << parameter.name;
            // Sizes in bytes: 64 for a matrix, 4 for a scalar, 8 for a pair and 16 for the rest,
            // so that a three-component vector fills 16 as Metal's float3 does.
            const int32_t size = parameter.rows != 0 ? 64 : parameter.components == 1 ? 4 : parameter.components == 2 ? 8 : 16;
            // An arraySize of 0 counts as one element. Four vectors at 112 end at 112 + 16 * 4 =
            // 176.
            end = parameter.location + size * std::max(1, parameter.arraySize);
        }
    }
}

// Shaders of every kind the content writes, none with Metal programs of its own in these variants:
// the derived vertex stage reads an attribute for each vertex input at its mesh channel, and both
// stages bind what their entries declare (the built-in matrices and the material's values among the
// constant buffer's parameters).
TEST(MetalProgramTranslator, DerivedProgramsCompileWithTheInterfaceTheirEntriesDeclare)
{
    using namespace contentbuilder;
    // The factories are held uncalled and run one by one in the loop; the text beside each serves
    // to name the shader in failure messages.
    const std::vector<std::pair<const char*, std::function<ShaderAssetDescription()>>> shaders = {
        {"sample colored", MakeSampleShaderDescription},
        {"convert texture (cube)", MakeConvertTextureShaderDescription},
        {"shadow lit (keywords, shadow sampler)", MakeShadowLitShaderDescription},
        {"screen-space shadows", MakeScreenSpaceShadowsShaderDescription},
        {"deferred shading (inverse)", MakeDeferredShadingShaderDescription},
        {"standard", MakeStandardShaderDescription},
        {"particles", MakeParticleShaderDescription},
        {"sprites", MakeSpriteShaderDescription},
        {"font", MakeFontShaderDescription},
        {"water", MakeWaterShaderDescription},
        {"six-sided sky", MakeSixSidedSkyShaderDescription},
        {"colour lookup", MakeColorLookupShaderDescription},
    };
    mtl::Device device;
    // Counts the programs really derived, so that the test cannot pass by skipping everything.
    size_t derived = 0;
    for (const auto& [name, make] : shaders)
    {
        const ShaderAssetDescription description = make();
        for (const ShaderSubShaderDescription& subShader : description.subShaders)
            for (const ShaderPassDescription& pass : subShader.passes)
                for (size_t v = 0; v < pass.variants.size(); ++v)
                {
                    const ShaderVariantDescription& variant = pass.variants[v];
                    // A variant that carries Metal programs has nothing to derive.
                    if (variant.HasMetal())
                        continue;
                    const std::string what = std::string(name) + ", pass '" + pass.name + "', variant " + std::to_string(v);
                    DerivedMetalProgram program;
                    std::string error;
                    // Fatal, because the description filled by a failed derivation gives the
                    // checks below nothing to compare. The first refusal therefore ends the test
                    // for the remaining shaders too.
                    ASSERT_TRUE(DeriveMetalProgram(variant, program, error)) << what << ": " << error;
                    ++derived;
                    mtl::FunctionRef vertex = CompiledFunction(device, program.vertex, mtl::kFunctionTypeVertex, what + " (vertex)");
                    mtl::FunctionRef fragment = CompiledFunction(device, program.fragment, mtl::kFunctionTypeFragment, what + " (fragment)");
                    // CompiledFunction has already recorded the failure; moving on keeps the
                    // dereferences below from a null function and lets the other variants be
                    // tested.
                    if (!vertex || !fragment)
                        continue;
                    std::set<int> attributes, channelAttributes;
                    for (const mtl::FunctionAttribute& attribute : vertex->VertexAttributes())
                        attributes.insert(attribute.attributeIndex);
                    // Both numbers of a channel pair must agree, as the derived stage reads a mesh
                    // channel at the attribute index of the same number. The font shader's inputs,
                    // for instance, give 0, 3 and 4.
                    for (const auto& channel : program.channels)
                    {
                        EXPECT_EQ(channel.first, channel.second) << what;
                        channelAttributes.insert(channel.second);
                    }
                    // Equality of the sets works both ways: it catches an attribute that no
                    // channel feeds and a channel that no attribute reads.
                    EXPECT_EQ(channelAttributes, attributes) << what;
                    ExpectArgumentsMatch(*vertex, program.vertex, what + " (vertex)");
                    ExpectArgumentsMatch(*fragment, program.fragment, what + " (fragment)");
                    // Looks for the matrix among the vertex stage's parameters by name and by its
                    // four rows; a parameter of that name with another shape does not count.
                    bool hasWorldMatrix = false;
                    for (const ShaderParameterDescription& parameter : program.vertex.parameters)
                        hasWorldMatrix = hasWorldMatrix || (parameter.name == "velto_ObjectToWorld" && parameter.rows == 4);
                    // The word itself, not the per-instance array named after it.
                    const bool readsWorldMatrix = std::regex_search(program.vertex.source, std::regex("\\bvelto_ObjectToWorld\\b"));
                    // An implication: a source that reads the matrix must declare it as a
                    // parameter, while one that never mentions it passes either way.
                    EXPECT_TRUE(hasWorldMatrix || !readsWorldMatrix) << what;
                }
    }
    // At least 21 variants must have been derived. The bound guards against a list that shrinks,
    // or variants that come with Metal programs and are passed over above.
    EXPECT_GT(derived, 20u);
}

// What the text's directives and declarations make of a stage, and what has no Metal form.
TEST(MetalProgramTranslator, ConditionsDeclarationsAndRefusals)
{
    using namespace contentbuilder;
    // Builds one text for both stages, told apart by VERTEX and FRAGMENT. The vertex section is
    // fixed, so a case varies the shared declarations and the fragment section. The fragment text
    // must end in a newline, or the closing #endif would not start a line of its own.
    auto variantOf = [](const std::string& shared, const std::string& fragment) {
        ShaderVariantDescription variant;
        variant.programText = "#version 300 es\n#define FOG_LINEAR 1\n#define PASS 2\n" + shared +
                              "#ifdef VERTEX\nin highp vec4 in_POSITION0;\nin lowp vec4 in_COLOR0;\nout lowp vec4 v_Color;\n"
                              "void main() { v_Color = in_COLOR0; gl_Position = velto_MatrixVP * in_POSITION0; }\n#endif\n"
                              "#ifdef FRAGMENT\n" + fragment + "#endif\n";
        return variant;
    };
    // Input for the conditions: FOG_LINEAR is defined, so the first branch stays and _NoFog goes,
    // and PASS is 2, so _Pass2 stays. The fog line declares two uniforms at once, which must
    // become two parameters.
    const std::string shared = "uniform highp mat4 velto_MatrixVP;\n"
                               "#if defined(FOG_LINEAR) || defined(FOG_EXP)\nuniform mediump vec4 _FogParams, _FogColor;\n#else\nuniform mediump vec4 _NoFog;\n#endif\n"
                               "#if PASS == 2\nuniform highp float _Pass2;\n#endif\n";
    {
        // The fragment adds an array, a texture and a helper function that reads uniforms without
        // having them as arguments. GLSL allows that for globals; in Metal the helper has to be
        // handed them.
        const ShaderVariantDescription variant =
            variantOf(shared, "in lowp vec4 v_Color;\nuniform lowp sampler2D _MainTex;\nuniform highp vec4 _Palette[4];\n"
                              "layout(location = 0) out lowp vec4 out_Color;\n"
                              "lowp vec4 Fogged(lowp vec4 c) { return mix(_FogColor, c, _FogParams.x); }\n"
                              "void main() { out_Color = Fogged(texture(_MainTex, v_Color.xy) * _Palette[int(mod(_Pass2, 4.0))]); }\n");
        DerivedMetalProgram program;
        std::string error;
        ASSERT_TRUE(DeriveMetalProgram(variant, program, error)) << error;
        std::vector<std::string> names;
        for (const ShaderParameterDescription& parameter : program.fragment.parameters)
            names.push_back(parameter.name);
        // Parameters follow the order of declaration, the shared ones before the fragment's own.
        // velto_MatrixVP is listed although the fragment stage does not read it: being declared is
        // enough.
        EXPECT_EQ((std::vector<std::string>{"velto_MatrixVP", "_FogParams", "_FogColor", "_Pass2", "_Palette"}), names);
        EXPECT_EQ(4, program.fragment.parameters.back().arraySize);
        // 64 + 16 + 16 + 4 = 100, rounded up to 112.
        EXPECT_EQ(112, program.fragment.parameters.back().location);  // the matrix, two vectors and a float, then a 16-byte boundary
        ASSERT_EQ(1u, program.fragment.textures.size());
        EXPECT_EQ("_MainTex", program.fragment.textures[0].name);
        EXPECT_EQ(0, program.fragment.textures[0].slot);
        // The sampler is declared inside the FRAGMENT section, so it must not reach the vertex
        // stage.
        EXPECT_TRUE(program.vertex.textures.empty());
        // in_POSITION0 is read at channel 0 and in_COLOR0 at channel 3; the numbers come from the
        // input names, not from the order of declaration, which would give 0 and 1.
        EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {3, 3}}), program.channels);
        // The helper reads the uniforms through the context it is handed.
        EXPECT_NE(std::string::npos, program.fragment.source.find("\nfloat4 Fogged(thread VeltoContext& ctx, float4 c)")) << program.fragment.source;
        // At the call the context goes in as the first argument, and the texture is sampled
        // through the context with the sampler named after it.
        EXPECT_NE(std::string::npos, program.fragment.source.find("Fogged(ctx, ctx._MainTex.sample(ctx.sampler__MainTex")) << program.fragment.source;
        // Nothing of the branch not taken may be left in the source, not even as an unused
        // declaration.
        EXPECT_EQ(std::string::npos, program.fragment.source.find("_NoFog"));
    }
    {
        // A storage block read by the fragment stage: a device pointer past the constant buffer,
        // bound by the block's name, whose elements start after the buffer's counter word.
        const ShaderVariantDescription variant =
            variantOf(shared, "layout(std430, binding = 1) readonly buffer _Histogram { uint bins[]; } histogram;\n"
                              "layout(location = 0) out lowp vec4 out_Color;\n"
                              "void main() { out_Color = vec4(float(histogram.bins[3]) * _FogParams.x); }\n");
        DerivedMetalProgram program;
        std::string error;
        ASSERT_TRUE(DeriveMetalProgram(variant, program, error)) << error;
        // The block, declared with binding 1, lands at buffer 17, clear of the constant buffer at
        // 0.
        EXPECT_EQ((std::vector<std::pair<std::string, int32_t>>{{"_Histogram", 17}}), program.fragment.buffers);
        // The block is declared in the fragment section alone, so the vertex stage binds nothing
        // for it.
        EXPECT_TRUE(program.vertex.buffers.empty());
        EXPECT_NE(std::string::npos, program.fragment.source.find("device const uint* velto_buffer17 [[buffer(17)]]")) << program.fragment.source;
        EXPECT_NE(std::string::npos, program.fragment.source.find("float(ctx.histogram.bins[3])")) << program.fragment.source;
        // The pointer is cast to bytes before 4 is added; on a uint pointer the same addition
        // would skip 16 bytes. With the counter skipped, bins[3] reads the word at byte 4 + 3 * 4
        // = 16.
        EXPECT_NE(std::string::npos,
                  program.fragment.source.find("reinterpret_cast<device const uint*>(reinterpret_cast<device const uchar*>(velto_buffer17) + 4)"))
            << program.fragment.source;
        mtl::Device device;
        mtl::FunctionRef fragment = CompiledFunction(device, program.fragment, mtl::kFunctionTypeFragment, "storage block");
        ASSERT_TRUE(fragment != nullptr);
        std::set<int> buffers;
        for (const mtl::FunctionArgument& argument : fragment->Arguments())
            if (argument.kind == mtl::kArgumentBuffer)
                buffers.insert(argument.index);
        // Index 0 is the constant buffer, there because the fragment reads _FogParams, and 17 is
        // the storage block.
        EXPECT_EQ((std::set<int>{0, 17}), buffers);
    }
    {
        // An instancing block: a constant buffer of its own at buffer 15 holding the structure array,
        // its members at Metal's alignments (the vector after the matrix, the pair after the vector),
        // the structure rounded up to 16 bytes; the text reads an element through the buffer.
        const ShaderVariantDescription variant =
            variantOf(shared, "struct Instance { highp mat4 velto_ObjectToWorldArray; highp vec4 velto_SpriteRendererColorArray; highp vec2 velto_SpriteFlipArray; };\n"
                              "layout(std140) uniform VeltoInstancing_Test { Instance velto_Instances[8]; };\n"
                              "uniform highp float velto_BaseInstanceID;\n"
                              "layout(location = 0) out lowp vec4 out_Color;\n"
                              "void main() { out_Color = velto_Instances[int(velto_BaseInstanceID)].velto_SpriteRendererColorArray * _FogParams.x; }\n");
        DerivedMetalProgram program;
        std::string error;
        ASSERT_TRUE(DeriveMetalProgram(variant, program, error)) << error;
        EXPECT_TRUE(program.vertex.structBuffers.empty());
        // Fatal, because the element is taken by index right after.
        ASSERT_EQ(1u, program.fragment.structBuffers.size());
        const MetalStructBufferDescription& block = program.fragment.structBuffers[0];
        EXPECT_EQ("VeltoInstancing_Test", block.name);
        EXPECT_EQ(15, block.bufferIndex);
        // structName holds the name of the array inside the block, not the type name Instance.
        EXPECT_EQ("velto_Instances", block.structName);
        EXPECT_EQ(8, block.arraySize);
        // The members take 64 + 16 + 8 = 88 bytes, and the next multiple of 16 is 96. Element i
        // therefore starts at 96 * i, and a wrong stride would shift each instance after the
        // first.
        EXPECT_EQ(96, block.stride);
        std::vector<std::pair<std::string, int32_t>> members;
        for (const ShaderParameterDescription& member : block.members)
            members.push_back({member.name, member.location});
        EXPECT_EQ((std::vector<std::pair<std::string, int32_t>>{
                      {"velto_ObjectToWorldArray", 0}, {"velto_SpriteRendererColorArray", 64}, {"velto_SpriteFlipArray", 80}}),
                  members);
        // Indices follow the order checked above: member 2 is the two-component flip and member 0
        // the matrix.
        EXPECT_EQ(2, block.members[2].components);
        EXPECT_EQ(4, block.members[0].rows);
        // Two buffers meet in this expression: the array is reached through the block's own
        // pointer, while the index comes from velto_BaseInstanceID in the constant buffer.
        EXPECT_NE(std::string::npos, program.fragment.source.find("ctx.VeltoInstancing_Test->velto_Instances[int(ctx.globals->velto_BaseInstanceID)]"))
            << program.fragment.source;
        mtl::Device device;
        mtl::FunctionRef fragment = CompiledFunction(device, program.fragment, mtl::kFunctionTypeFragment, "instancing block");
        ASSERT_TRUE(fragment != nullptr);
        // Here the struct buffer index joins the constant buffer in the expected set, so a block
        // that is described but not bound would fail.
        ExpectArgumentsMatch(*fragment, program.fragment, "instancing block");
    }
    // Each pair is a fragment section and a piece of the message its refusal must contain. In the
    // #ifdef A case the #endif that variantOf appends closes the inner condition, which leaves the
    // outer #ifdef FRAGMENT open.
    const std::vector<std::pair<std::string, std::string>> refusals = {
        {"uniform Lights { highp vec4 colors[4]; } lights;\nvoid main() {}\n", "uniform blocks"},
        {"struct I { highp vec4 c; };\nlayout(std140) uniform VeltoInstancing_A { I a[4]; highp vec4 b; };\nvoid main() {}\n", "one array of a structure"},
        {"layout(std140) uniform VeltoInstancing_A { highp vec4 a[4]; };\nvoid main() {}\n", "one array of a structure"},
        {"layout(std430, binding = 0) buffer _Pairs { uint a; uint b[]; } pairs;\nvoid main() {}\n", "one runtime-sized array"},
        {"#define SCALE(x) (x * 2.0)\nvoid main() {}\n", "function-like macro"},
        {"#if\nvoid main() {}\n#endif\n", "condition"},
        {"#ifdef A\nvoid main() {}\n", "#if without #endif"},
        {"layout(location = 0) out lowp vec4 out_Color;\n", "no main function"},
    };
    for (const auto& [fragment, reason] : refusals)
    {
        DerivedMetalProgram program;
        std::string error;
        // The program and the error are new in each round, so a message left from an earlier
        // refusal cannot satisfy the checks.
        EXPECT_FALSE(DeriveMetalProgram(variantOf(shared, fragment), program, error)) << fragment;
        EXPECT_NE(std::string::npos, error.find(reason)) << fragment << ": " << error;
        // The message must also say which stage was refused, in the form of a stage name followed
        // by " stage: ".
        EXPECT_NE(std::string::npos, error.find(" stage: ")) << error;
    }
    ShaderVariantDescription unknownInput = variantOf(shared, "void main() {}\n");
    // 23 is the length of the declaration searched for. Should the text in variantOf change so
    // that it is no longer found, replace throws std::out_of_range instead of testing an unchanged
    // text.
    unknownInput.programText.replace(unknownInput.programText.find("in lowp vec4 in_COLOR0;"), 23, "in lowp vec4 in_WEIGHTS;");
    DerivedMetalProgram program;
    std::string error;
    EXPECT_FALSE(DeriveMetalProgram(unknownInput, program, error));
    // The message has to name the input that has no mesh channel, so that the shader's author can
    // find it.
    EXPECT_NE(std::string::npos, error.find("in_WEIGHTS")) << error;
}

// The content's compute kernels for Metal: the stored code is a library with a kernel "computeMain"
// whose argument table holds exactly the buffers, constant buffer and textures its resources bind
// (texture slots read by texel take no sampler), followed by the threadgroup size the device reads
// from the code's last 12 bytes; the pipeline takes that many threads.
TEST(MetalProgramTranslator, ContentComputeKernelsBindWhatTheirResourcesDeclare)
{
    using namespace contentbuilder;
    mtl::Device device;
    size_t kernels = 0;
    for (const ComputeVariantDescription& variant : MakeEyeHistogramComputeVariants())
    {
        // Variants for other renderers hold code that this layer does not compile.
        if (variant.renderer != kComputeMetalRenderer)
            continue;
        for (const ComputeKernelDescription& kernel : variant.kernels)
        {
            ++kernels;
            const std::vector<uint8_t> code = ComputeKernelCode(variant.renderer, kernel);
            // The code is the source followed by three 32-bit words. Fatal, since the loop below
            // reads at offsets that rely on this length.
            ASSERT_EQ(kernel.source.size() + 12, code.size()) << kernel.name;
            for (int i = 0; i < 3; ++i)
            {
                const uint8_t* word = code.data() + kernel.source.size() + 4 * i;
                // The words are little-endian: bytes 40 01 00 00 in hexadecimal mean 0x140, or
                // 320. Each byte is widened to uint32_t before its shift, so a high top byte does
                // not run into the sign bit of an int.
                EXPECT_EQ(kernel.threadGroupSize[i], uint32_t(word[0]) | uint32_t(word[1]) << 8 | uint32_t(word[2]) << 16 | uint32_t(word[3]) << 24)
                    << kernel.name << " word " << i;
            }
            mtl::ErrorRef error;
            // The 12 size bytes are cut off first, as they are not part of the source text.
            mtl::LibraryRef library = device.NewLibraryWithSource(std::string(code.begin(), code.end() - 12), nullptr, &error);
            ASSERT_TRUE(library != nullptr) << kernel.name << ": " << (error ? error->LocalizedDescription() : std::string());
            mtl::FunctionRef function = library->NewFunctionWithName("computeMain");
            ASSERT_TRUE(function != nullptr) << kernel.name;
            EXPECT_EQ(mtl::kFunctionTypeKernel, function->GetFunctionType()) << kernel.name;
            std::set<int> buffers, textures, samplers, expectedBuffers, expectedTextures, expectedSamplers;
            for (const mtl::FunctionArgument& argument : function->Arguments())
                (argument.kind == mtl::kArgumentBuffer ? buffers : argument.kind == mtl::kArgumentTexture ? textures : samplers).insert(argument.index);
            // The second of each pair is the buffer index.
            for (const auto& output : kernel.outBuffers)
                expectedBuffers.insert(output.second);
            if (!kernel.constantBuffer.empty())
                expectedBuffers.insert(kernel.constantBufferIndex);
            for (const auto& texture : kernel.textures)
            {
                // One number packs two slots: the low 16 bits are the texture's, the high 16 bits
                // the sampler's as a signed value. 0x00010002 is texture 2 with sampler 1, while
                // 0xFFFF0002 is texture 2 with sampler -1, meaning none.
                expectedTextures.insert(texture.second & 0xFFFF);
                if (int16_t(uint32_t(texture.second) >> 16) >= 0)
                    expectedSamplers.insert(int16_t(uint32_t(texture.second) >> 16));
            }
            EXPECT_EQ(expectedBuffers, buffers) << kernel.name;
            EXPECT_EQ(expectedTextures, textures) << kernel.name;
            EXPECT_EQ(expectedSamplers, samplers) << kernel.name;
            // Checks the text alone: each vector the kernel lists must be declared in the source
            // as a float4 of that name.
            for (const auto& vector : kernel.vectors)
                EXPECT_NE(std::string::npos, kernel.source.find("float4 " + vector.first)) << kernel.name << ": " << vector.first;
            mtl::ComputePipelineStateRef pipeline = device.NewComputePipelineState(function, &error);
            ASSERT_TRUE(pipeline != nullptr) << kernel.name;
            // The product of the three sizes is the number of threads in one group; the pipeline's
            // limit may be larger but not smaller.
            EXPECT_GE(uint32_t(pipeline->MaxTotalThreadsPerThreadgroup()), kernel.threadGroupSize[0] * kernel.threadGroupSize[1] * kernel.threadGroupSize[2])
                << kernel.name;
        }
    }
    // Exactly one Metal kernel is expected, which also fails the test if the renderer filter
    // skipped them all.
    EXPECT_EQ(1u, kernels);
}
