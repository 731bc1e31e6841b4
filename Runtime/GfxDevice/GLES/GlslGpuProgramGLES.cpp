/*
 * Turns one combined GLSL text into linked GL programs and feeds them their plain uniform values.
 * The constructor splits the text, compiles and links the first variant, then reflects it to lay
 * out a value cache that later variants share. Parameter writes go into that cache with a stamp.
 * Apply picks or builds the variant for an array size, binds it, and uploads the entries stamped
 * since that variant was last applied. Variants stay sorted by array size, and each keeps its own
 * locations and last stamp because GL stores uniform values per program.
 */
#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/Word.h"

// The GL name is pasted onto kGL_ to form the entry index, so glUniform4fv looks up
// kGL_glUniform4fv. The result can be null, and callers test it before the call.
#define GLES_PROGRAM_ENTRY(api, type, name) reinterpret_cast<type>((api).GetEntry(kGL_##name))

const int32_t GlslGpuProgramGLES::kNoBuiltins[kGLSLBuiltinMatrixCount] = {-1, -1, -1, -1, -1, -1};

namespace
{
    // Fills cache words that have not been written. Writes are compared bit by bit, so a first
    // write of an ordinary value, 0.0 included, differs from this pattern and counts as a change.
    const uint32_t kQuietNaN = 0x7FC00000u;
    // Variants insert their #define right in front of this text, so the #ifndef then finds the
    // name defined and skips the default it guards.
    const char kInstancingMarker[] = "#ifndef VELTO_RUNTIME_INSTANCING_ARRAY_SIZE";

    // The channel is a bit number in the vertex channel mask, not the GL attribute location.
    struct AttributeName
    {
        const char* name;
        int channel;
    };
    // The order matters: locations are handed out in table order to the names found in the source.
    // The two spellings of an input share a channel, yet each spelling found takes a location of
    // its own.
    const AttributeName kAttributeNames[] = {
        {"_glesVertex", 0}, {"in_POSITION0", 0}, {"_glesInternalTessPos", 0}, {"in_INTERNALTESSPOS0", 0},
        {"_glesNormal", 1}, {"in_NORMAL0", 1}, {"_glesTANGENT", 2}, {"in_TANGENT0", 2},
        {"_glesColor", 3}, {"in_COLOR0", 3}, {"_glesMultiTexCoord0", 4}, {"in_TEXCOORD0", 4},
        {"_glesMultiTexCoord1", 5}, {"in_TEXCOORD1", 5}, {"_glesMultiTexCoord2", 6}, {"in_TEXCOORD2", 6},
        {"_glesMultiTexCoord3", 7}, {"in_TEXCOORD3", 7}, {"_glesMultiTexCoord4", 8}, {"in_TEXCOORD4", 8},
        {"_glesMultiTexCoord5", 9}, {"in_TEXCOORD5", 9}, {"_glesMultiTexCoord6", 10}, {"in_TEXCOORD6", 10},
        {"_glesMultiTexCoord7", 11}, {"in_TEXCOORD7", 11},
    };

    bool Contains(const std::string& text, const char* what) { return text.find(what) != std::string::npos; }

    bool IsESLevel(int level) { return level >= 1 && level <= 4; }

    // Binds a program through the device's render state cache (the API directly without a device).
    void UseProgramGLES(ApiGLES& api, uint32_t program, bool tessellation, int patchVertices, uint32_t clipMask)
    {
        // A cache that belongs to another ApiGLES is passed over, since it would otherwise record
        // a program bound through a different api as its own.
        if (GLRenderStateCache* cache = GetCurrentRenderStateCacheGLES(); cache != nullptr && cache->api == &api)
            cache->UseProgram(program, tessellation, patchVertices, clipMask);
        else
            api.UseProgram(program, tessellation);
    }

    // In place: each float becomes the integer it holds (int, bool and unsigned parameters).
    void FloatsToInts(float* values, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
        {
            // The cast drops the fraction, so 2.7 becomes 2 and -1.5 becomes -1. The memcpy then
            // stores the integer's bits in the float's slot; an assignment would convert it back
            // to a float.
            const int32_t integer = (int32_t)values[i];
            std::memcpy(&values[i], &integer, 4);
        }
    }
}

// ---- Uniform value cache ----

void BuildUniformValueCache(const std::vector<GpuProgramParameters::ValueParameter>& uniforms, UniformValueCache& cache, std::vector<int32_t>& locations)
{
    cache.entries.clear();
    locations.clear();
    int32_t offset = 0;
    for (const GpuProgramParameters::ValueParameter& uniform : uniforms)
    {
        UniformValueCache::Entry entry;
        entry.nameID = uniform.nameID;
        entry.offset = offset;
        // New variants also start with a last stamp of 0, so the first upload to each takes in
        // even the entries that were not written yet.
        entry.stamp = 0;
        entry.type = uniform.type;
        entry.arraySize = uniform.arraySize;
        entry.rows = uniform.rows;
        entry.columns = uniform.columns;
        entry.matrixKind = uniform.matrixKind;
        cache.entries.push_back(entry);
        locations.push_back(uniform.index);
        // Offsets run on without padding, and an array size of 0 counts as one element. A 1 x 4
        // vector at offset 0 is followed by a 4 x 4 matrix array of 2 at offset 4, and the next
        // entry starts at 4 + 32 = 36.
        offset += (int32_t)uniform.rows * (int32_t)uniform.columns * std::max(uniform.arraySize, 1);
    }
    // The storage only grows; words already there keep their old contents.
    if ((size_t)offset > cache.values.size())
        cache.values.resize((size_t)offset, kQuietNaN);
}

void UploadChangedUniforms(ApiGLES& api, const UniformValueCache& cache, int64_t stamp, const std::vector<int32_t>& locations)
{
    for (size_t i = 0; i < cache.entries.size() && i < locations.size(); ++i)
    {
        const UniformValueCache::Entry& entry = cache.entries[i];
        const int32_t location = locations[i];
        // Equal stamps are uploaded again on purpose. After an Apply at stamp 7, a write still
        // made at stamp 7 passes the test at the next Apply and is not lost.
        if (entry.stamp < stamp || location == -1)
            continue;
        const GLsizei count = std::max(entry.arraySize, 1);
        const void* data = cache.values.data() + entry.offset;
        const float* floats = static_cast<const float*>(data);
        if ((entry.matrixKind & 1) != 0)
        {
            if (entry.rows == 4 && entry.columns == 4)
            {
                // GL rejects a matrix setter on a uniform declared as vec4 array, so such matrices
                // go up as four vectors each: 2 matrices make 8 vec4 values.
                if ((entry.matrixKind & 2) != 0)
                {
                    if (auto uniform4fv = GLES_PROGRAM_ENTRY(api, PFNGLUNIFORM4FVPROC, glUniform4fv))
                        uniform4fv(location, count * 4, floats);
                }
                else if (auto matrix4fv = GLES_PROGRAM_ENTRY(api, PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv))
                    matrix4fv(location, count, GL_FALSE, floats);
            }
            else if (entry.rows == 3 && entry.columns == 3)
            {
                // GL reads nine consecutive floats per matrix here, which is why
                // WriteUniformValues packs 3 x 3 matrices without a fourth row.
                if (auto matrix3fv = GLES_PROGRAM_ENTRY(api, PFNGLUNIFORMMATRIX3FVPROC, glUniformMatrix3fv))
                    matrix3fv(location, count, GL_FALSE, floats);
            }
            continue;
        }
        // This also guards the setter tables below, which are indexed by columns - 1 and hold four
        // entries.
        if (entry.rows != 1 || entry.columns < 1 || entry.columns > 4)
            continue;
        const int columns = entry.columns;
        if (entry.type == 0)
        {
            // The four setters of a value type take the same parameters and differ only in
            // components per element, so one function pointer type serves them all. The count is
            // in elements, not in floats.
            static const GLEntry kFloat[4] = {kGL_glUniform1fv, kGL_glUniform2fv, kGL_glUniform3fv, kGL_glUniform4fv};
            if (auto setter = reinterpret_cast<PFNGLUNIFORM1FVPROC>(api.GetEntry(kFloat[columns - 1])))
                setter(location, count, floats);
        }
        else if (entry.type == 5)
        {
            static const GLEntry kUnsigned[4] = {kGL_glUniform1uiv, kGL_glUniform2uiv, kGL_glUniform3uiv, kGL_glUniform4uiv};
            if (auto setter = reinterpret_cast<PFNGLUNIFORM1UIVPROC>(api.GetEntry(kUnsigned[columns - 1])))
                setter(location, count, static_cast<const GLuint*>(data));
        }
        else
        {
            // Bool uniforms come here too: GL accepts the integer setters for them, and the cache
            // already holds their values as integers.
            static const GLEntry kInt[4] = {kGL_glUniform1iv, kGL_glUniform2iv, kGL_glUniform3iv, kGL_glUniform4iv};
            if (auto setter = reinterpret_cast<PFNGLUNIFORM1IVPROC>(api.GetEntry(kInt[columns - 1])))
                setter(location, count, static_cast<const GLint*>(data));
        }
    }
}

// ---- Compiling and linking ----

void SplitShaderPreamble(const std::string& source, std::string& preamble, std::string& body)
{
    const size_t size = source.size();
    size_t i = 0;
    while (i < size)
    {
        const char c = source[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f')
        {
            ++i;
            continue;
        }
        if (source.compare(i, 2, "/*") == 0)
        {
            // A comment that is not closed swallows the rest of the source, which leaves the body
            // empty.
            const size_t end = source.find("*/", i + 2);
            i = end == std::string::npos ? size : end + 2;
            continue;
        }
        if (c == '#' || source.compare(i, 2, "//") == 0)
        {
            // To the end of the line; a block comment opened on the line runs to its end and ends the line.
            while (i < size && source[i] != '\n' && source[i] != '\r')
            {
                if (source.compare(i, 2, "/*") == 0)
                {
                    const size_t end = source.find("*/", i + 2);
                    i = end == std::string::npos ? size : end + 2;
                    break;
                }
                ++i;
            }
            continue;
        }
        break;
    }
    // The two parts always join up to the exact source. "#version 300 es\nvoid main()" gives the
    // preamble "#version 300 es\n" and the body "void main()".
    preamble = source.substr(0, i);
    body = source.substr(i);
}

uint32_t PatchFragmentShader(ApiGLES& api, const std::string& source)
{
    // GLSL ES has no default float precision in the fragment stage, so a source that uses plain
    // floats without such a statement does not compile.
    if (IsESLevel(api.GetLevel()) && !Contains(source, "precision highp float") && !Contains(source, "precision mediump float"))
    {
        std::string preamble, body;
        SplitShaderPreamble(source, preamble, body);
        const char* precision = GetGraphicsCaps().gles.hasHighpFragment ? "precision highp float" : "precision mediump float";
        // The statement has to go behind the preamble: #version must come first, and #extension
        // lines must precede ordinary declarations.
        const std::string patched = preamble + precision + ";\n" + body;
        return api.CompileShader(4, patched.c_str());
    }
    return api.CompileShader(4, source.c_str());
}

// Has to run before the program is linked, because GL takes up attribute bindings only at link
// time.
bool BindAttributeLocations(ApiGLES& api, const std::string& vertexSource, uint32_t program, uint32_t& outChannelMask)
{
    const int limit = GetGraphicsCaps().gles.maxVertexAttributes;
    auto bindAttribLocation = GLES_PROGRAM_ENTRY(api, PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation);
    int bound = 0;
    uint32_t mask = 0;
    for (const AttributeName& attribute : kAttributeNames)
    {
        if (!Contains(vertexSource, attribute.name))
            continue;
        // Names bound before the limit was reached keep their locations, and the mask returned
        // covers just those.
        if (bound >= limit)
        {
            ErrorStringFormat("Shader uses too many vertex attributes for this platform (max is %i)", limit);
            outChannelMask = mask;
            return false;
        }
        if (bindAttribLocation != nullptr)
            bindAttribLocation(program, (GLuint)bound, attribute.name);
        ++bound;
        // Locations are packed while channels are fixed. A source with in_POSITION0 and
        // in_TEXCOORD0 gets locations 0 and 1, and the mask has bits 0 and 4 set, which is 0x11.
        mask |= 1u << attribute.channel;
    }
    outChannelMask = mask;
    return true;
}

bool CompileAndLinkGLSL(ApiGLES& api, uint32_t& outProgram, const std::string sources[kGLSLStageCount], uint32_t& outChannelMask)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Set first, so a return before a program exists hands back the invalid name. The channel mask
    // is left untouched on those early returns, so callers initialize it.
    outProgram = kGLESInvalidName;
    if (!sources[kGLSLStageGeometry].empty() && (caps.shaderCaps & 0x1000u) == 0)
        return false;
    if ((!sources[kGLSLStageHull].empty() || !sources[kGLSLStageDomain].empty()) && (caps.shaderCaps & 0x20000u) == 0)
        return false;

    uint32_t shaders[kGLSLStageCount] = {0, 0, 0, 0, 0};
    const std::string& vertex = sources[kGLSLStageVertex];
    if (!vertex.empty())
    {
        // Without vertex texture support, a source that mentions a texture lookup is reported and
        // not compiled. Its handle stays 0, the check loop below passes over it, and the link
        // status decides the result.
        if (caps.gles.hasVertexTextures || (!Contains(vertex, "texture2D") && !Contains(vertex, "tex2D")))
        {
            std::string prepared = vertex;
            const size_t external = prepared.find("GL_OES_EGL_image_external");
            if (!caps.gles.hasVertexTextures && caps.gles.isNVIDIA && external != std::string::npos)
            {
                // Searches backwards from the extension name to the directive it stands in. The
                // line is erased up to but not including its newline, so the line numbers in
                // compile messages still match.
                const size_t directive = prepared.rfind("#extension", external);
                if (directive != std::string::npos)
                {
                    const size_t lineEnd = prepared.find('\n', directive);
                    prepared.erase(directive, lineEnd == std::string::npos ? std::string::npos : lineEnd - directive);
                }
            }
            shaders[kGLSLStageVertex] = api.CompileShader(0, prepared.c_str());
        }
        else
            ErrorString("GLES20: vprog textures are used, but not supported.\n");
    }
    if (!sources[kGLSLStageFragment].empty())
        shaders[kGLSLStageFragment] = PatchFragmentShader(api, sources[kGLSLStageFragment]);
    if (!sources[kGLSLStageGeometry].empty())
        shaders[kGLSLStageGeometry] = api.CompileShader(3, sources[kGLSLStageGeometry].c_str());
    // CompileShader numbers the stages differently from GLSLStage: 0 vertex, 1 hull, 2 domain, 3
    // geometry, 4 fragment. Passing a GLSLStage value would compile most stages as the wrong kind.
    if (!sources[kGLSLStageHull].empty())
        shaders[kGLSLStageHull] = api.CompileShader(1, sources[kGLSLStageHull].c_str());
    if (!sources[kGLSLStageDomain].empty())
        shaders[kGLSLStageDomain] = api.CompileShader(2, sources[kGLSLStageDomain].c_str());

    bool compiled = true;
    for (uint32_t& shader : shaders)
        if (compiled && shader != 0 && !api.CheckShader(shader))
            compiled = false;
    bool linked = false;
    if (compiled)
    {
        uint32_t program = api.CreateProgramWithShaders(shaders[kGLSLStageVertex], shaders[kGLSLStageHull], shaders[kGLSLStageDomain],
                                                        shaders[kGLSLStageGeometry], shaders[kGLSLStageFragment]);
        (void)BindAttributeLocations(api, vertex, program, outChannelMask);  // reported; the link goes on with what was bound
        api.LinkProgram(program);
        // GL keeps a deleted shader alive while it is attached to a program, so detaching comes
        // before the deletion below.
        api.DetachShaders(program, shaders[kGLSLStageVertex], shaders[kGLSLStageHull], shaders[kGLSLStageDomain], shaders[kGLSLStageGeometry],
                          shaders[kGLSLStageFragment]);
        linked = api.CheckProgram(program);
        // Handed out even when the link failed, so the caller has to delete the program after a
        // false result too.
        outProgram = program;
    }
    for (uint32_t& shader : shaders)
        api.DeleteShader(shader);
    return linked;
}

void SplitGLSLStages(const char* source, size_t length, std::string stages[kGLSLStageCount])
{
    // Stage blocks in this order; what is left is shared by every stage.
    static const char* const kStageKeywords[kGLSLStageCount] = {"VERTEX", "FRAGMENT", "GEOMETRY", "HULL", "DOMAIN"};
    // Each pass takes one stage's blocks out of the text and goes on with the remainder, so after
    // the last pass the text holds only the shared declarations.
    std::string text(source, length);
    for (int stage = 0; stage < kGLSLStageCount; ++stage)
    {
        std::string remainder;
        stages[stage] = ExtractDefineBlocks(kStageKeywords[stage], text, &remainder);
        text.swap(remainder);
    }
    for (int stage = 0; stage < kGLSLStageCount; ++stage)
    {
        // A stage with at most two characters counts as absent. Putting the shared text in front
        // of it would make it look present to callers, which test for an empty string.
        if (stages[stage].size() > 2)
            stages[stage] = text + stages[stage];
        stages[stage] = Trim(core::string(stages[stage].c_str()), " \n\t").c_str();
    }
}

// ---- The program ----

GlslGpuProgramGLES::GlslGpuProgramGLES(const char* source, size_t length, GpuProgramCreationParams& params)
{
    m_StageWord = kGLSLProgramType;
    // Stays true until the last line of the constructor, so each early return leaves the program
    // marked as unsupported.
    m_NotSupported = true;
    std::fill(std::begin(m_MarkerPositions), std::end(m_MarkerPositions), std::string::npos);
    if (params.name != nullptr)
        m_Name = params.name;
    ApiGLES* api = GetCurrentApiGLES();
    if (source == nullptr || length == 0 || api == nullptr)
        return;

    std::string stages[kGLSLStageCount];
    SplitGLSLStages(source, length, stages);
    bool hasMarker = false;
    for (int stage = 0; stage < kGLSLStageCount; ++stage)
    {
        // Positions are taken in the split and trimmed stage text, the same text that is kept
        // below, so they stay valid as insertion points.
        m_MarkerPositions[stage] = stages[stage].find(kInstancingMarker);
        hasMarker = hasMarker || m_MarkerPositions[stage] != std::string::npos;
    }
    if (hasMarker)
    {
        // One marker is enough to keep every stage, since a variant links a whole program and not
        // just the stage that changes.
        m_KeepsSources = true;
        for (int stage = 0; stage < kGLSLStageCount; ++stage)
            m_KeptSources[stage] = stages[stage];
    }
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.gles.hasClipDistance)
    {
        static const char kClipPrefix[] = "HLSLcc_ClipDistances_";
        const std::string& vertex = stages[kGLSLStageVertex];
        // The decimal number behind each occurrence is a bit mask, and all of them are merged:
        // names ending in 3 and 4 give 3 | 4 = 7. Repeated mentions of a name change nothing.
        for (size_t at = vertex.find(kClipPrefix); at != std::string::npos; at = vertex.find(kClipPrefix, at + 1))
            m_ClipDistanceMask |= (uint32_t)std::strtoul(vertex.c_str() + at + sizeof(kClipPrefix) - 1, nullptr, 10);
    }

    // Array size 0 stands for the source as given, with no define inserted.
    Variant first = {0, 0, 0, {}, {-1, -1, -1, -1, -1, -1}};
    m_Variants.push_back(first);
    uint32_t channelMask = 0;
    bool created = CompileAndLinkGLSL(*api, m_Variants[0].program, stages, channelMask);
    if (created)
    {
        for (int stage = 0; stage < kGLSLStageCount; ++stage)
            m_HasStage[stage] = !stages[stage].empty();
        auto getProgramiv = GLES_PROGRAM_ENTRY(*api, PFNGLGETPROGRAMIVPROC, glGetProgramiv);
        // Stage flags and patch vertices have to be set before BindCurrent below, which passes
        // them on with the program.
        if (m_HasStage[kGLSLStageHull] && getProgramiv != nullptr)
            getProgramiv(m_Variants[0].program, GL_TESS_CONTROL_OUTPUT_VERTICES, &m_PatchVertices);
        if (m_HasStage[kGLSLStageGeometry])
        {
            GLint input = 0;
            if (getProgramiv != nullptr)
                getProgramiv(m_Variants[0].program, GL_GEOMETRY_INPUT_TYPE, &input);
            switch (input)
            {
                case GL_POINTS: m_GeometryTopology = 5; break;
                case GL_LINES: m_GeometryTopology = 3; break;
                case GL_LINE_STRIP: m_GeometryTopology = 4; break;
                case GL_TRIANGLES: m_GeometryTopology = 0; break;
                case GL_TRIANGLE_STRIP: m_GeometryTopology = 1; break;
                // Adjacency inputs, for example, have no topology here. Creation then counts as
                // failed although the link succeeded, and the program is deleted below.
                default:
                    ErrorString("GLSL shader program has a geometry shader with unsupported primitive input type");
                    created = false;
                    break;
            }
        }
    }
    if (!created)
    {
        // A failed link can still have left a program object. Clearing the list afterwards makes
        // Apply return at once and the getters answer with 0 or -1.
        for (Variant& variant : m_Variants)
            api->DeleteProgram(variant.program);
        m_Variants.clear();
        LogPrintf("Note: Creation of internal variant of shader '%s' failed.\n", params.name != nullptr ? params.name : "<unknown>");
        return;
    }

    params.vertexChannelMask = (int32_t)channelMask;
    m_VertexChannelMask = channelMask;
    ApiGLES::NoteProgramName(m_Variants[0].program, params.name);
    BindCurrent();
    GpuProgramParameters* layout = params.outputParameters != nullptr ? params.outputParameters : AllocateOutputParameters(params);
    // The index lists serve only to find uniforms again in later variants, so they are collected
    // only when the sources are kept.
    ReflectGLSLProgram(*api, m_Variants[0].program, *layout, params.referencedNames, m_KeepsSources ? &m_Lists : nullptr);
    // Cache entries and locations follow the order of m_Values, so one index is good for all
    // three.
    BuildUniformValueCache(layout->m_Values, m_Cache, m_Variants[0].locations);
    for (int i = 0; i < kGLSLBuiltinMatrixCount; ++i)
    {
        m_Variants[0].builtins[i] = layout->m_BuiltinMatrices[i].location;
        m_BuiltinVectorArray[i] = layout->m_BuiltinMatrices[i].columnVectors;
    }
    // The device's constant buffer of each block, made now.
    if (GLRenderStateCache* cache = GetCurrentRenderStateCacheGLES())
        for (const GpuProgramParameters::ConstantBuffer& buffer : layout->m_ConstantBuffers)
            (void)cache->constantBuffers.FindOrCreate(ConstantBuffersGLES::MakeKey(buffer.nameID, buffer.size), nullptr, buffer.size);

    // The linked program is kept in this case, and only the unsupported mark tells that it should
    // not be used.
    if ((int)layout->m_Textures.size() > caps.features.maxTextureUnits)
    {
        LogPrintf("Warning: Shader '%s' exceeds the number of texture image units, marking as unsupported.\n", params.name != nullptr ? params.name : "<unknown>");
        return;
    }
    m_NotSupported = false;
}

GlslGpuProgramGLES::~GlslGpuProgramGLES()
{
    ApiGLES* api = GetCurrentApiGLES();
    if (api == nullptr)
        return;
    for (Variant& variant : m_Variants)
        api->DeleteProgram(variant.program);
}

void GlslGpuProgramGLES::BindCurrent()
{
    if (ApiGLES* api = GetCurrentApiGLES(); api != nullptr && !m_Variants.empty())
        UseProgramGLES(*api, m_Variants[m_Current].program, UsesTessellation(), m_PatchVertices, m_ClipDistanceMask);
}

void GlslGpuProgramGLES::SelectInstancingVariant(int arraySize)
{
    // Needs at least one variant; Apply checks that before it calls.
    if (m_Variants[m_Current].arraySize == arraySize)
        return;
    // The binary search relies on ascending array sizes. With 0, 16 and 64 present, a request for
    // 32 lands on index 2, finds 64 there, and the new variant is later inserted at that place.
    auto found = std::lower_bound(m_Variants.begin(), m_Variants.end(), arraySize, [](const Variant& v, int size) { return v.arraySize < size; });
    if (found != m_Variants.end() && found->arraySize == arraySize)
    {
        m_Current = (size_t)(found - m_Variants.begin());
        return;
    }
    ApiGLES* api = GetCurrentApiGLES();
    // Without kept sources there is nothing to recompile, and the current variant stays in use for
    // this size.
    if (!m_KeepsSources || api == nullptr)
        return;
    std::string sources[kGLSLStageCount];
    char define[96];
    std::snprintf(define, sizeof(define), "#define VELTO_RUNTIME_INSTANCING_ARRAY_SIZE %d\n", arraySize);
    for (int stage = 0; stage < kGLSLStageCount; ++stage)
    {
        sources[stage] = m_KeptSources[stage];
        if (m_MarkerPositions[stage] != std::string::npos)
            sources[stage].insert(m_MarkerPositions[stage], define);
    }
    Variant variant = {arraySize, 0, 0, {}, {-1, -1, -1, -1, -1, -1}};
    uint32_t channelMask = 0;
    if (!CompileAndLinkGLSL(*api, variant.program, sources, channelMask))
    {
        // m_Current has not moved, so the previous variant remains in use. The failure is not
        // recorded, and the next request for this size compiles again.
        api->DeleteProgram(variant.program);
        return;
    }
    // Index 0 has to remain the program the lists were recorded from. Requested sizes must
    // therefore not be negative, as they would sort in front of it.
    const uint32_t firstProgram = m_Variants[0].program;
    found = std::lower_bound(m_Variants.begin(), m_Variants.end(), arraySize, [](const Variant& v, int size) { return v.arraySize < size; });
    m_Current = (size_t)(m_Variants.insert(found, variant) - m_Variants.begin());
    // Resolving sets sampler units, which GL writes to the bound program, so the new variant is
    // bound first.
    BindCurrent();
    // The reference is taken after the insertion, which can move the elements of the vector.
    Variant& inserted = m_Variants[m_Current];
    ResolveVariantUniforms(*api, inserted.program, firstProgram, m_Lists, inserted.locations, inserted.builtins);
    if (!m_Name.empty())
        api->SetObjectLabel(2, inserted.program, m_Name.c_str());
}

void GlslGpuProgramGLES::Apply(int64_t stamp, int instancingArraySize)
{
    if (m_Variants.empty())
        return;
    SelectInstancingVariant(instancingArraySize);
    // Needed even after a selection, because switching to an existing variant changes only
    // m_Current and binds nothing.
    BindCurrent();
    Variant& variant = m_Variants[m_Current];
    // Each variant catches up on its own. For a value written at stamp 10, a variant last applied
    // at 12 skips it, while one last applied at 5 uploads it.
    if (ApiGLES* api = GetCurrentApiGLES())
        UploadChangedUniforms(*api, m_Cache, variant.lastStamp, variant.locations);
    variant.lastStamp = stamp;
}

void GlslGpuProgramGLES::SetName(const char* name)
{
    if (name == nullptr)
        return;
    // Kept as well as applied, so variants compiled later get the same label.
    m_Name = name;
    ApiGLES* api = GetCurrentApiGLES();
    if (api == nullptr)
        return;
    for (const Variant& variant : m_Variants)
        api->SetObjectLabel(2, variant.program, name);
}

void GlslGpuProgramGLES::WriteUniformValues(size_t index, const uint8_t* data, int count, int kind, int64_t stamp)
{
    if (index >= m_Cache.entries.size())
        return;
    UniformValueCache::Entry& entry = m_Cache.entries[index];
    // Surplus elements are dropped. A shorter write changes only the leading elements and leaves
    // the rest of the array as it was.
    const int elements = std::min(count, std::max(entry.arraySize, 1));
    if (elements <= 0)
        return;
    const bool isInteger = entry.type != 0;
    // The values in their cached form: tight columns, 9 floats per 3 x 3 and 16 per 4 x 4 matrix.
    float converted[16 * 4];
    // Used only when the stack buffer of 64 floats is too small, as with five 4 x 4 matrices,
    // which need 80.
    std::vector<float> large;
    size_t words;
    if (kind == 2)
    {
        if (entry.rows == 4 && entry.columns == 4)
            words = 16;
        else if (entry.rows == 3 && entry.columns == 3)
            words = 9;
        else
            return;
    }
    else
        words = kind == 0 ? 1 : std::min<size_t>(entry.columns, 4);
    // Vectors keep only the columns the uniform has: a three-column array of 2 makes 6 words,
    // although its source spans 32 bytes.
    const size_t total = words * (size_t)elements;
    if ((size_t)entry.offset + total > m_Cache.values.size())
        return;
    float* values = converted;
    if (total > sizeof(converted) / sizeof(float))
    {
        large.resize(total);
        values = large.data();
    }
    // Source elements are 4 bytes apart for kind 0, 16 for kind 1 and 64 for kind 2, whatever the
    // uniform's own size.
    const size_t sourceStride = kind == 0 ? 4 : (kind == 1 ? 16 : 64);
    for (int element = 0; element < elements; ++element)
    {
        const float* source = reinterpret_cast<const float*>(data + sourceStride * (size_t)element);
        float* out = values + words * (size_t)element;
        if (words == 9)
        {
            // The source is a 4 x 4 matrix. Floats 0-2, 4-6 and 8-10 move to 0-2, 3-5 and 6-8,
            // which drops the fourth row and the fourth column.
            for (int column = 0; column < 3; ++column)
                std::memcpy(out + column * 3, source + column * 4, 3 * sizeof(float));
        }
        else
            std::memcpy(out, source, words * sizeof(float));
    }
    // Has to come before the comparison, since the cache holds integer uniforms as integer bits.
    if (isInteger)
        FloatsToInts(values, total);
    uint32_t* cached = m_Cache.values.data() + entry.offset;
    // Only writes of up to 16 words are compared: four vec4 values are, five are not. Larger ones
    // are copied and stamped even if nothing changed.
    const bool compare = total <= 16 && !(words == 16 && elements != 1);
    // Returning without a new stamp is what spares the upload for an unchanged value.
    if (compare && std::memcmp(cached, values, total * sizeof(float)) == 0)
        return;
    std::memcpy(cached, values, total * sizeof(float));
    entry.stamp = stamp;
}

GpuProgram* CreateGlslGpuProgramGLES(const void* data, size_t size, GpuProgramCreationParams& params)
{
    // A source that fails to compile still yields an object, with its unsupported mark set, so the
    // result has to be judged by that mark and not by the pointer.
    return VELTO_NEW(GlslGpuProgramGLES, kMemGfxDevice, static_cast<const char*>(data), size, params);
}
