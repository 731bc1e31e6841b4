// GLSL programs of the OpenGL ES device compiled and reflected by a real Mesa context without a
// display: stage splitting, precision patching, attribute locations, instancing variants, the
// reflected parameter descriptions and the cached uniform values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/EGL/EGLShell.h"
#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/GLESServices.h"
#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Utilities/BootConfig.h"
#include "Testing/Harness/EngineTestEnvironment.h"
#include "Platform/EGL/Tests/GLESMesaTestSupport.h"

namespace
{
    // A combined source: the position input, a vertex and a fragment block, and shared text.
    const char kColorProgram[] =
        "#version 300 es\n"
        "uniform highp vec4 _Color;\n"
        "#ifdef VERTEX\n"
        "in highp vec4 in_POSITION0;\n"
        "void main() { gl_Position = in_POSITION0; }\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "out highp vec4 fragColor;\n"
        "void main() { fragColor = _Color; }\n"
        "#endif\n";

    // params is an output as well as an input: the tests read vertexChannelMask and
    // outputParameters from it after this call.
    GlslGpuProgramGLES* Create(const std::string& source, GpuProgramCreationParams& params)
    {
        return static_cast<GlslGpuProgramGLES*>(CreateGlslGpuProgramGLES(source.data(), source.size(), params));
    }

    void Destroy(GlslGpuProgramGLES* program) { VELTO_DELETE(program, kMemGfxDevice); }

    // Compares property IDs, not strings. The result points into the given vector, so it is valid
    // only while that vector is alive and unchanged; it is null when the name is absent.
    const GpuProgramParameters::ValueParameter* FindValue(const std::vector<GpuProgramParameters::ValueParameter>& values, const char* name)
    {
        const int32_t id = ShaderPropertyNameToID(name);
        for (const GpuProgramParameters::ValueParameter& value : values)
            if (value.nameID == id)
                return &value;
        return nullptr;
    }

    // A value stream with one global record, no blocks, textures, buffers or samplers.
    std::vector<uint8_t> StreamOf(size_t blockCount, int position, const std::vector<float>& values)
    {
        std::vector<uint8_t> stream;
        auto word = [&stream](int32_t w) { stream.insert(stream.end(), (uint8_t*)&w, (uint8_t*)&w + 4); };
        // The header word packs the float count into the upper 16 bits and the index in the
        // layout's m_Values into the lower 16. Five floats for index 2 give 0x00050002. The
        // position must therefore be between 0 and 65535, or it would spill into the count.
        word((int32_t)((uint32_t)values.size() << 16 | (uint32_t)position));
        stream.insert(stream.end(), (const uint8_t*)values.data(), (const uint8_t*)(values.data() + values.size()));
        word(kValueBlockTerminator);
        // The reader expects a terminator for each constant buffer of the layout, even when no
        // value in it is sent, so blockCount must match m_ConstantBuffers.size(). With five floats
        // and one block the stream is 4 + 20 + 4 + 4 + 12 = 44 bytes.
        for (size_t i = 0; i < blockCount; ++i)
            word(kValueBlockTerminator);
        word(0);
        word(-1);
        word(0);
        return stream;
    }
}

TEST(GlslProgramsMesa, StagesStartWithTheSharedDeclarationsAndPrecisionFollowsThePreamble)
{
    ASSERT_NE(StartMesaDevice(), nullptr);
    std::string stages[kGLSLStageCount];
    // The size leaves out the literal's terminating zero, which is not part of the source.
    SplitGLSLStages(kColorProgram, sizeof(kColorProgram) - 1, stages);
    const std::string shared = "#version 300 es\nuniform highp vec4 _Color;";
    // rfind with position 0 can match only at the very start, so this is a starts-with test: the
    // version line and the uniform must come before any stage code.
    EXPECT_EQ(stages[kGLSLStageVertex].rfind(shared, 0), 0u) << stages[kGLSLStageVertex];
    EXPECT_EQ(stages[kGLSLStageFragment].rfind(shared, 0), 0u) << stages[kGLSLStageFragment];
    EXPECT_NE(stages[kGLSLStageVertex].find("gl_Position"), std::string::npos);
    // Text inside the other stage's #ifdef block must be gone, not just disabled.
    EXPECT_EQ(stages[kGLSLStageFragment].find("gl_Position"), std::string::npos);
    // The source has no geometry block, and a stage without one must stay empty although shared
    // declarations exist.
    EXPECT_TRUE(stages[kGLSLStageGeometry].empty());

    // The default precision goes after the directives and leading comments; a declared one stays.
    ApiGLES& api = *GetCurrentApiGLES();
    // Forced on because the expected text below contains highp; this way the result does not
    // depend on what start-up stored in the caps.
    GetGraphicsCaps().gles.hasHighpFragment = true;
    const std::string bare = "#version 300 es\n// leading\n/* block */\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
    uint32_t shader = PatchFragmentShader(api, bare);
    EXPECT_EQ(ShaderSource(api, shader), "#version 300 es\n// leading\n/* block */\nprecision highp float;\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n");
    // This shader was compiled directly and belongs to no program object, so the test deletes it
    // itself.
    api.DeleteShader(shader);
    const std::string declared = "#version 300 es\nprecision mediump float;\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
    shader = PatchFragmentShader(api, declared);
    EXPECT_EQ(ShaderSource(api, shader), declared);
    api.DeleteShader(shader);
}

TEST(GlslProgramsMesa, CompileErrorsPrintTheDriverLogAndLeaveNoShader)
{
    ASSERT_NE(StartMesaDevice(), nullptr);
    ApiGLES& api = *GetCurrentApiGLES();
    // Start-up output would satisfy the non-empty check below on its own, so the log is emptied
    // first.
    MesaLog().clear();
    uint32_t shader = api.CompileShader(4, "#version 300 es\nthis is not glsl\n");
    EXPECT_FALSE(api.CheckShader(shader));
    // After the failed check the variable holds the invalid name, so nothing is left for the test
    // to delete.
    EXPECT_EQ(shader, kGLESInvalidName);
    EXPECT_FALSE(MesaLog().empty());

    // A failed program is unsupported and says so once.
    GpuProgramCreationParams params;
    params.name = "Broken";
    GlslGpuProgramGLES* program = Create("#ifdef VERTEX\nvoid main() { nonsense }\n#endif\n#ifdef FRAGMENT\nvoid main() {}\n#endif\n", params);
    // Creation returns an object even when compilation fails. It has no variants, but it still has
    // to be destroyed like a working one.
    EXPECT_FALSE(program->IsSupported());
    EXPECT_EQ(program->GetVariantCount(), 0u);
    EXPECT_NE(MesaLog().find("Note: Creation of internal variant of shader 'Broken' failed.\n"), std::string::npos);
    Destroy(program);
}

TEST(GlslProgramsMesa, AttributeNamesTakeLocationsInTheirOrderUpToTheLimit)
{
    ASSERT_NE(StartMesaDevice(), nullptr);
    ApiGLES& api = *GetCurrentApiGLES();
    GpuProgramCreationParams params;
    GlslGpuProgramGLES* program = Create(
        "#version 300 es\n#ifdef VERTEX\nin highp vec4 _glesVertex;\nin highp vec4 in_POSITION0;\nin highp vec4 in_TEXCOORD0;\n"
        "void main() { gl_Position = _glesVertex + in_POSITION0 + in_TEXCOORD0; }\n#endif\n"
        "#ifdef FRAGMENT\nout lowp vec4 c;\nvoid main() { c = vec4(1.0); }\n#endif\n",
        params);
    ASSERT_TRUE(program->IsSupported());
    // The locations follow the engine's name order: _glesVertex gets 0, in_POSITION0 gets 1 and
    // in_TEXCOORD0 gets 2, although the first two both stand for the position.
    EXPECT_EQ(AttribLocation(api, program->GetGLProgram(), "_glesVertex"), 0);
    EXPECT_EQ(AttribLocation(api, program->GetGLProgram(), "in_POSITION0"), 1);
    EXPECT_EQ(AttribLocation(api, program->GetGLProgram(), "in_TEXCOORD0"), 2);
    // Three attributes set only two bits, since both position names map to the same channel: 0x01
    // | 0x10 = 0x11.
    EXPECT_EQ(params.vertexChannelMask, 0x11);  // position and the first texture coordinate
    Destroy(program);

    // Sixteen names where 15 attributes exist: the sixteenth is reported, the first 15 are bound.
    ASSERT_EQ(GetGraphicsCaps().gles.maxVertexAttributes, 15);
    // The order matters: kNames[i] is expected at location i. Sorting or regrouping the list would
    // break the location checks at the end.
    static const char* const kNames[16] = {"_glesVertex", "in_POSITION0", "_glesNormal", "in_NORMAL0", "_glesTANGENT", "in_TANGENT0",
                                           "_glesColor", "in_COLOR0", "_glesMultiTexCoord0", "in_TEXCOORD0", "_glesMultiTexCoord1",
                                           "in_TEXCOORD1", "_glesMultiTexCoord2", "in_TEXCOORD2", "_glesMultiTexCoord3", "in_TEXCOORD3"};
    std::string vertex = "#version 300 es\n";
    std::string sum = "vec4(0.0)";
    for (const char* name : kNames)
    {
        vertex += std::string("in highp vec4 ") + name + ";\n";
        // Every input is added to the sum because a linker may drop unused attributes, and a
        // dropped one would report location -1.
        sum += std::string(" + ") + name;
    }
    vertex += "void main() { gl_Position = " + sum + "; }\n";
    // Stage 0 is the vertex stage and 4 the fragment stage, matching the first and last shader
    // slots of CreateProgramWithShaders; the three stages between stay 0.
    uint32_t vs = api.CompileShader(0, vertex.c_str());
    uint32_t fs = api.CompileShader(4, "#version 300 es\nout lowp vec4 c;\nvoid main() { c = vec4(1.0); }\n");
    ASSERT_TRUE(api.CheckShader(vs));
    ASSERT_TRUE(api.CheckShader(fs));
    uint32_t glProgram = api.CreateProgramWithShaders(vs, 0, 0, 0, fs);
    MesaLog().clear();
    uint32_t mask = 0;
    // Bound locations take effect at the next link, so this call has to come before LinkProgram.
    EXPECT_FALSE(BindAttributeLocations(api, vertex, glProgram, mask));
    EXPECT_NE(MesaLog().find("Shader uses too many vertex attributes for this platform (max is 15)"), std::string::npos) << MesaLog();
    api.LinkProgram(glProgram);
    // The link must succeed with sixteen active inputs, so the driver itself has to offer at least
    // that many; 15 is the limit kept in the caps.
    ASSERT_TRUE(api.CheckProgram(glProgram));
    // Stops before the last name. in_TEXCOORD3 was not bound, so the linker chooses its location
    // and the test makes no claim about it.
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(AttribLocation(api, glProgram, kNames[i]), i) << kNames[i];
    api.DeleteProgram(glProgram);
    api.DeleteShader(vs);
    api.DeleteShader(fs);
}

TEST(GlslProgramsMesa, InstancingArraySizesCompileOneVariantEach)
{
    ASSERT_NE(StartMesaDevice(), nullptr);
    GpuProgramCreationParams params;
    // The #ifndef default of 1 lets the source compile when no array size is supplied, which is
    // the case for the variant with size 0. A supplied size has to be defined ahead of this text
    // to win.
    GlslGpuProgramGLES* program = Create(
        "#version 300 es\n"
        "#ifndef VELTO_RUNTIME_INSTANCING_ARRAY_SIZE\n#define VELTO_RUNTIME_INSTANCING_ARRAY_SIZE 1\n#endif\n"
        "uniform highp vec4 _Offsets[VELTO_RUNTIME_INSTANCING_ARRAY_SIZE];\n"
        "uniform highp vec4 _Color;\n"
        "#ifdef VERTEX\nin highp vec4 in_POSITION0;\nvoid main() { gl_Position = in_POSITION0 + _Offsets[gl_InstanceID]; }\n#endif\n"
        "#ifdef FRAGMENT\nout highp vec4 c;\nvoid main() { c = _Color; }\n#endif\n",
        params);
    ASSERT_TRUE(program->IsSupported());
    // The second argument is the instancing array size. Sizes 2, 8 and 2 are applied in turn: the
    // first two calls add variants 1 and 2 behind variant 0, and the third finds size 2 again,
    // which leaves three variants and not four.
    program->Apply(1, 2);
    const uint32_t sizeTwo = program->GetGLProgram();
    program->Apply(2, 8);
    program->Apply(3, 2);
    ASSERT_EQ(program->GetVariantCount(), 3u);
    EXPECT_EQ(program->GetVariantArraySize(0), 0);
    EXPECT_EQ(program->GetVariantArraySize(1), 2);
    EXPECT_EQ(program->GetVariantArraySize(2), 8);
    // Equal GL names show that the third Apply went back to the existing size 2 program instead of
    // compiling another. The next check shows that it is also the one bound in GL.
    EXPECT_EQ(program->GetGLProgram(), sizeTwo);
    EXPECT_EQ(GetCurrentApiGLES()->GetProgram(), sizeTwo);
    Destroy(program);
}

TEST(GlslProgramsMesa, TooManyTexturesLeaveTheProgramUnsupportedWithOneWarning)
{
    ASSERT_NE(StartMesaDevice(), nullptr);
    // Set before Create, because the limit must be in place when the two samplers are counted
    // against it. ResetAfterTest rebuilds the caps, so the low value ends with this test.
    GetGraphicsCaps().features.maxTextureUnits = 1;
    GpuProgramCreationParams params;
    params.name = "TwoTextures";
    MesaLog().clear();
    GlslGpuProgramGLES* program = Create(
        "#version 300 es\nuniform lowp sampler2D _A;\nuniform lowp sampler2D _B;\n"
        "#ifdef VERTEX\nin highp vec4 in_POSITION0;\nvoid main() { gl_Position = in_POSITION0; }\n#endif\n"
        "#ifdef FRAGMENT\nout lowp vec4 c;\nvoid main() { c = texture(_A, vec2(0.0)) + texture(_B, vec2(0.0)); }\n#endif\n",
        params);
    EXPECT_FALSE(program->IsSupported());
    const std::string warning = "Warning: Shader 'TwoTextures' exceeds the number of texture image units, marking as unsupported.\n";
    const size_t first = MesaLog().find(warning);
    EXPECT_NE(first, std::string::npos) << MesaLog();
    // Searching from one character past the first match finds a repeat anywhere later in the log.
    EXPECT_EQ(MesaLog().find(warning, first + 1), std::string::npos);
    Destroy(program);
}

TEST(GlslProgramsMesa, ReflectionNamesMatricesSamplerArraysStructsAndTheInstancingBlock)
{
    ASSERT_NE(StartMesaDevice(), nullptr);
    GpuProgramCreationParams params;
    std::vector<int32_t> names;
    // Creation writes through this pointer, so the vector must outlive the Create call.
    params.referencedNames = &names;
    // The shader reads the last element of its arrays, such as _Layers[3], because GL may report
    // an array as only as long as the highest index in use. Dropping those reads could shrink the
    // reflected matrices and arrays.
    GlslGpuProgramGLES* program = Create(
        "#version 300 es\n"
        "uniform highp vec4 hlslcc_mtx4x4_Transform[4];\n"
        "uniform highp vec4 hlslcc_mtx4x3_Skew[3];\n"
        "uniform lowp sampler2D _Layers[4];\n"
        "uniform lowp sampler2D _Mask;\n"
        "struct Light { highp vec4 color; highp vec4 direction; };\n"
        "layout(std140) uniform Lights { highp vec4 _Ambient; Light _Lights[2]; };\n"
        "layout(std140) uniform VeltoInstancingBlock { highp vec4 _InstanceColor; };\n"
        "#ifdef VERTEX\nin highp vec4 in_POSITION0;\n"
        "void main() { gl_Position = hlslcc_mtx4x4_Transform[0] * in_POSITION0.x + hlslcc_mtx4x4_Transform[3] + hlslcc_mtx4x3_Skew[0] + hlslcc_mtx4x3_Skew[2]; }\n#endif\n"
        "#ifdef FRAGMENT\nout lowp vec4 c;\n"
        "void main() { c = texture(_Layers[0], vec2(0.0)) + texture(_Layers[3], vec2(1.0)) + texture(_Mask, vec2(0.0)) + _Ambient"
        " + _Lights[0].color + _Lights[0].direction + _Lights[1].color + _Lights[1].direction + _InstanceColor; }\n#endif\n",
        params);
    ASSERT_TRUE(program->IsSupported());
    ASSERT_NE(params.outputParameters, nullptr);
    const GpuProgramParameters& layout = *params.outputParameters;

    // The prefix is stripped and its digits become the dimensions: hlslcc_mtx4x4_Transform[4] is
    // reported as _Transform with 4 rows and 4 columns. arraySize is 0 because the four vectors
    // form one matrix, not an array of values.
    const GpuProgramParameters::ValueParameter* transform = FindValue(layout.m_Values, "_Transform");
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ(transform->arraySize, 0);
    EXPECT_EQ(transform->rows, 4);
    EXPECT_EQ(transform->columns, 4);
    EXPECT_EQ(transform->matrixKind, 3);
    const GpuProgramParameters::ValueParameter* skew = FindValue(layout.m_Values, "_Skew");
    ASSERT_NE(skew, nullptr);
    // The first digit gives the rows and the second the columns, so the three vec4 elements of
    // _Skew are three columns of four rows.
    EXPECT_EQ(skew->rows, 4);
    EXPECT_EQ(skew->columns, 3);

    // The four-element _Layers array counts as one texture parameter, so with _Mask there are two
    // entries, not five.
    ASSERT_EQ(layout.m_Textures.size(), 2u);
    int layersUnit = -1, maskUnit = -1;
    for (const GpuProgramParameters::TextureParameter& texture : layout.m_Textures)
    {
        if (texture.nameID == ShaderPropertyNameToID("_Layers"))
            layersUnit = texture.index;
        if (texture.nameID == ShaderPropertyNameToID("_Mask"))
            maskUnit = texture.index;
    }
    // The order of the two units is left open: 0 + 1 and 1 + 0 both pass.
    EXPECT_EQ(layersUnit + maskUnit, 1) << "one unit each, starting at 0";
    EXPECT_NE(layersUnit, maskUnit);

    ASSERT_EQ(layout.m_ConstantBuffers.size(), 2u);
    const GpuProgramParameters::ConstantBuffer* lights = nullptr;
    const GpuProgramParameters::ConstantBuffer* instancing = nullptr;
    // Buffers are looked up by name, so the test does not depend on the order in which the driver
    // lists the blocks.
    for (const GpuProgramParameters::ConstantBuffer& buffer : layout.m_ConstantBuffers)
    {
        if (buffer.nameID == ShaderPropertyNameToID("Lights"))
            lights = &buffer;
        if (buffer.nameID == ShaderPropertyNameToID("VeltoInstancingBlock"))
            instancing = &buffer;
    }
    ASSERT_NE(lights, nullptr);
    ASSERT_NE(instancing, nullptr);
    EXPECT_EQ(lights->kind, (uint32_t)GpuProgramParameters::kConstantBufferOrdinary);
    // Both blocks are declared in the same way; the block named VeltoInstancingBlock is the one
    // classed as instancing.
    EXPECT_EQ(instancing->kind, (uint32_t)GpuProgramParameters::kConstantBufferInstancing);
    // The two elements of _Lights fold into one struct entry with arraySize 2 instead of two
    // separate entries.
    ASSERT_EQ(lights->structs.size(), 1u);
    const GpuProgramParameters::StructParameter& light = lights->structs[0];
    EXPECT_EQ(light.nameID, ShaderPropertyNameToID("_Lights"));
    // In std140 _Ambient fills bytes 0 to 15, so the array starts at 16. A Light is two vec4s,
    // which makes the stride 32 and puts _Lights[1] at 16 + 32 = 48.
    EXPECT_EQ(light.baseOffset, 16);
    EXPECT_EQ(light.stride, 32);
    EXPECT_EQ(light.arraySize, 2);
    ASSERT_EQ(light.members.size(), 2u);
    // Member offsets count from the start of the struct, not of the buffer: color is at 0 and
    // direction at 16. _Lights[1].direction therefore lies at 16 + 32 + 16 = 64.
    for (const GpuProgramParameters::StructMember& member : light.members)
        EXPECT_EQ(member.offset, member.nameID == ShaderPropertyNameToID("color") ? 0 : 16);
    EXPECT_NE(FindValue(lights->values, "_Ambient"), nullptr);
    // Every name the material can supply is listed for the caller.
    EXPECT_NE(std::find(names.begin(), names.end(), ShaderPropertyNameToID("_Mask")), names.end());
    Destroy(program);

    // A vectorized-matrix prefix without its dimensions is refused, not read past its end.
    MesaLog().clear();
    // A fresh params object keeps the first program's reflection out of the checks below.
    GpuProgramCreationParams shortParams;
    program = Create("#version 300 es\nuniform highp vec4 hlslcc_mtx4[4];\n#ifdef VERTEX\nin highp vec4 in_POSITION0;\n"
                     "void main() { gl_Position = in_POSITION0 + hlslcc_mtx4[1]; }\n#endif\n"
                     "#ifdef FRAGMENT\nout lowp vec4 c;\nvoid main() { c = vec4(1.0); }\n#endif\n",
                     shortParams);
    // The bad name costs only that uniform: the program itself stays usable and the message is the
    // sole sign.
    EXPECT_TRUE(program->IsSupported());
    EXPECT_NE(MesaLog().find("GLSL: Invalid matrix dimensions in shader!"), std::string::npos) << MesaLog();
    // hlslcc_mtx4 is the only uniform in the source, so an empty list means that it was left out
    // and not added under some other name.
    EXPECT_TRUE(shortParams.outputParameters->m_Values.empty());
    Destroy(program);
}

TEST(GlslProgramsMesa, UnchangedSmallArraysKeepTheirStampAndLargeOnesAreAlwaysCopied)
{
    ASSERT_NE(StartMesaDevice(), nullptr);
    GpuProgramCreationParams params;
    // Reading _Five[4] and _Seventeen[16] keeps both arrays at their full reported length.
    GlslGpuProgramGLES* program = Create(
        "#version 300 es\nuniform highp float _Five[5];\nuniform highp float _Seventeen[17];\n"
        "#ifdef VERTEX\nin highp vec4 in_POSITION0;\nvoid main() { gl_Position = in_POSITION0 * (_Five[4] + _Seventeen[16]); }\n#endif\n"
        "#ifdef FRAGMENT\nout lowp vec4 c;\nvoid main() { c = vec4(1.0); }\n#endif\n",
        params);
    ASSERT_TRUE(program->IsSupported());
    const GpuProgramParameters& layout = *params.outputParameters;
    // The index in m_Values serves twice: as the position in the stream header and as the index
    // into the uniform cache entries.
    int five = -1, seventeen = -1;
    for (size_t i = 0; i < layout.m_Values.size(); ++i)
    {
        if (layout.m_Values[i].nameID == ShaderPropertyNameToID("_Five"))
            five = (int)i;
        if (layout.m_Values[i].nameID == ShaderPropertyNameToID("_Seventeen"))
            seventeen = (int)i;
    }
    ASSERT_GE(five, 0);
    ASSERT_GE(seventeen, 0);
    const std::vector<float> fiveValues(5, 2.0f), seventeenValues(17, 3.0f);
    // The same values are sent under stamps 10 and 11. The second send finds _Five unchanged and
    // leaves its stamp at 10, while _Seventeen is copied again without a comparison and moves to
    // 11.
    for (int64_t stamp : {10, 11})
    {
        std::vector<uint8_t> stream = StreamOf(layout.m_ConstantBuffers.size(), five, fiveValues);
        // The returned pointer is one past the last byte read, so equality with the stream's end
        // shows that the reader consumed the whole layout StreamOf wrote.
        const uint8_t* end = program->SetParameters(stamp, layout, stream.data(), true);
        EXPECT_EQ(end, stream.data() + stream.size());
        // The assignment may reallocate the vector, so end must not be used from here on.
        stream = StreamOf(layout.m_ConstantBuffers.size(), seventeen, seventeenValues);
        (void)program->SetParameters(stamp, layout, stream.data(), true);
    }
    const UniformValueCache& cache = program->GetUniformCache();
    EXPECT_EQ(cache.entries[(size_t)five].stamp, 10);
    EXPECT_EQ(cache.entries[(size_t)seventeen].stamp, 11);

    // The values reach GL at the next apply.
    program->Apply(12, 0);
    // Starts at 0 because GetUniformFloat writes nothing for an unknown name; a missing uniform
    // then fails the comparison with 3.
    float read = 0;
    GetUniformFloat(*GetCurrentApiGLES(), program->GetGLProgram(), "_Seventeen[16]", &read);
    EXPECT_EQ(read, 3.0f);
    Destroy(program);
}
