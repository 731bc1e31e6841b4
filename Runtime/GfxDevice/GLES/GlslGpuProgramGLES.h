#pragma once
// The OpenGL ES device's GPU program: one GLSL text whose stages sit in "#ifdef VERTEX" (FRAGMENT,
// GEOMETRY, HULL, DOMAIN) blocks around shared declarations, split into stage sources, compiled and
// linked, reflected into the program's parameter description, and recompiled with other instancing
// array sizes on demand. Plain (non-block) uniform values are cached per program and reach GL only
// when they changed since the variant in use last saw them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"

class ApiGLES;
class GfxDevice;

enum
{
    kGLSLProgramType = 6,
    kGLSLBuiltinMatrixCount = 6,
};

// Kept stage sources and presence flags use this order.
enum GLSLStage
{
    kGLSLStageVertex,
    kGLSLStageFragment,
    kGLSLStageGeometry,
    kGLSLStageHull,
    kGLSLStageDomain,
    kGLSLStageCount
};

// The values of a program's plain uniforms, in the order of the description's value list.
struct UniformValueCache
{
    struct Entry
    {
        int32_t nameID;
        int32_t offset;  // in 4-byte words
        int64_t stamp;
        int32_t type;    // 0 float, 1 int, 2 bool, 5 unsigned
        int32_t arraySize;
        uint8_t rows;
        uint8_t columns;
        uint8_t matrixKind;  // odd: a matrix; bit 1: declared as an array of column vectors
    };
    std::vector<Entry> entries;
    std::vector<uint32_t> values;  // new words hold the quiet NaN 0x7FC00000
};

// Entries for the uniforms of the list, their locations, and room for their values.
void BuildUniformValueCache(const std::vector<GpuProgramParameters::ValueParameter>& uniforms, UniformValueCache& cache, std::vector<int32_t>& locations);
// Uploads every uniform whose change stamp is at least stamp, at the given locations.
void UploadChangedUniforms(ApiGLES& api, const UniformValueCache& cache, int64_t stamp, const std::vector<int32_t>& locations);

// What instancing variants need to find their uniforms again: active-uniform indices of the cached
// uniforms, of the samplers and of the six built-in matrices (-1 when absent).
struct GLSLInstancingLists
{
    std::vector<int32_t> uniformIndices;
    std::vector<int32_t> samplerIndices;
    int32_t builtinIndices[kGLSLBuiltinMatrixCount] = {-1, -1, -1, -1, -1, -1};
};

// Records every value, block, texture, image and buffer the linked program (bound) exposes in the
// description; never fails (problems are logged and the uniform left out).
void ReflectGLSLProgram(ApiGLES& api, uint32_t program, GpuProgramParameters& layout, std::vector<int32_t>* referencedNames, GLSLInstancingLists* lists);
// Locations of a variant's uniforms by the names the first program gives the recorded indices;
// sets the variant's sampler units (the variant is bound).
void ResolveVariantUniforms(ApiGLES& api, uint32_t variant, uint32_t first, const GLSLInstancingLists& lists, std::vector<int32_t>& outLocations,
                            int32_t outBuiltins[kGLSLBuiltinMatrixCount]);

// The stage sources of a combined text: each stage's blocks after the text shared by all stages,
// trimmed; absent stages are empty.
void SplitGLSLStages(const char* source, size_t length, std::string stages[kGLSLStageCount]);
// Directives, blank space and comments at the start of a source (preamble), and the rest (body).
void SplitShaderPreamble(const std::string& source, std::string& preamble, std::string& body);
// Compiles the fragment source, with a default float precision on the ES levels when it has none.
uint32_t PatchFragmentShader(ApiGLES& api, const std::string& source);
// Binds the vertex input names the source mentions to locations 0, 1, ... in the fixed name order;
// false (reported) when there are more than the device has attributes.
bool BindAttributeLocations(ApiGLES& api, const std::string& vertexSource, uint32_t program, uint32_t& outChannelMask);
// Compiles the stages (in GLSLStage order; empty ones are absent) and links them.
bool CompileAndLinkGLSL(ApiGLES& api, uint32_t& outProgram, const std::string sources[kGLSLStageCount], uint32_t& outChannelMask);

class GlslGpuProgramGLES : public GpuProgram
{
public:
    // A GLSL text of the given length; the record's output description receives the reflection.
    GlslGpuProgramGLES(const char* source, size_t length, GpuProgramCreationParams& params);
    ~GlslGpuProgramGLES() override;
    GlslGpuProgramGLES(const GlslGpuProgramGLES&) = delete;
    GlslGpuProgramGLES& operator=(const GlslGpuProgramGLES&) = delete;

    // Binds the variant of the instancing array size and uploads the uniforms changed since it was
    // last applied; stamp is the device's program-change counter.
    void Apply(int64_t stamp, int instancingArraySize);
    // Writes a value stream of the description into the uniform cache and the constant buffers and
    // binds its textures, samplers and buffers; returns the end of the stream.
    const uint8_t* SetParameters(int64_t stamp, const GpuProgramParameters& layout, const uint8_t* values, bool bindConstantBuffers);
    void SetName(const char* name);

    bool HasStage(GLSLStage stage) const { return m_HasStage[stage]; }
    // The topology the geometry stage expects (-1 without one).
    int GetGeometryInputTopology() const { return m_GeometryTopology; }
    size_t GetVariantCount() const { return m_Variants.size(); }
    int GetVariantArraySize(size_t index) const { return m_Variants[index].arraySize; }
    // The GL program of the current variant (0 without one).
    uint32_t GetGLProgram() const { return m_Variants.empty() ? 0 : m_Variants[m_Current].program; }
    // The current variant's locations of the six built-in matrices (-1 absent).
    const int32_t* GetBuiltinLocations() const { return m_Variants.empty() ? kNoBuiltins : m_Variants[m_Current].builtins; }
    // Whether the built-in matrix is declared as an array of four column vectors.
    bool IsBuiltinVectorArray(int index) const { return m_BuiltinVectorArray[index]; }
    const UniformValueCache& GetUniformCache() const { return m_Cache; }
    bool UsesTessellation() const { return m_HasStage[kGLSLStageHull] || m_HasStage[kGLSLStageDomain]; }
    int GetPatchVertices() const { return m_PatchVertices; }
    uint32_t GetClipDistanceMask() const { return m_ClipDistanceMask; }

private:
    struct Variant
    {
        int32_t arraySize;
        uint32_t program;
        int64_t lastStamp;
        std::vector<int32_t> locations;
        int32_t builtins[kGLSLBuiltinMatrixCount];
    };
    static const int32_t kNoBuiltins[kGLSLBuiltinMatrixCount];

    void SelectInstancingVariant(int arraySize);
    void BindCurrent();
    void WriteUniformValues(size_t index, const uint8_t* data, int count, int kind, int64_t stamp);

    std::vector<Variant> m_Variants;
    size_t m_Current = 0;
    std::string m_KeptSources[kGLSLStageCount];
    size_t m_MarkerPositions[kGLSLStageCount];
    bool m_KeepsSources = false;
    std::string m_Name;
    GLSLInstancingLists m_Lists;
    bool m_HasStage[kGLSLStageCount] = {};
    bool m_BuiltinVectorArray[kGLSLBuiltinMatrixCount] = {};
    int m_GeometryTopology = -1;
    int m_PatchVertices = 0;
    UniformValueCache m_Cache;
    uint32_t m_ClipDistanceMask = 0;
};

// The program factory of the graphics device's services (GLSL types 2 to 8).
GpuProgram* CreateGlslGpuProgramGLES(const void* data, size_t size, GpuProgramCreationParams& params);
