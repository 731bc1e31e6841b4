// What a linked GLSL program exposes, asked of GL and recorded in the program's parameter
// description, and the writing of value streams into the program's uniform cache and the device's
// constant buffers.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/GLES/TranslateGLES.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/FastPropertyName.h"

// Expects a local named api in the calling scope. The name is pasted onto kGL_, so glUniform1i
// becomes kGL_glUniform1i. An entry point the context lacks can come back null, so results are
// tested before they are called.
#define GLES_REFLECT_ENTRY(type, name) reinterpret_cast<type>(api.GetEntry(kGL_##name))

namespace
{
    // Size of the stack buffers that receive GL names. It is passed to GL as the limit, so a
    // longer name arrives truncated and still terminated.
    const int kMaxNameLength = 1024;
    // Bindings beyond this are not a real driver's answer: such a block is left out.
    const int kMaxStorageBinding = 4096;

    // Struct parameters of uniform blocks are always allowed on this platform.
    bool AreStructParamsEnabled() { return true; }

    bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

    bool EndsWith(const std::string& text, const char* suffix)
    {
        const size_t length = std::strlen(suffix);
        // The size test has to come first: with a text shorter than the suffix, the subtraction
        // would wrap around to a huge position.
        return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
    }

    // isBuffer is written only when the result is true, so callers must give it a value
    // beforehand. Any type not listed here goes on to the sampler branch in ReflectGLSLProgram.
    bool IsImageType(GLenum type, bool& isBuffer)
    {
        switch (type)
        {
            case GL_IMAGE_BUFFER: case GL_INT_IMAGE_BUFFER: case GL_UNSIGNED_INT_IMAGE_BUFFER:
                isBuffer = true;
                return true;
            case GL_IMAGE_2D: case GL_IMAGE_3D: case GL_IMAGE_CUBE: case GL_IMAGE_2D_ARRAY:
            case GL_INT_IMAGE_2D: case GL_INT_IMAGE_3D: case GL_INT_IMAGE_CUBE: case GL_INT_IMAGE_2D_ARRAY:
            case GL_UNSIGNED_INT_IMAGE_2D: case GL_UNSIGNED_INT_IMAGE_3D: case GL_UNSIGNED_INT_IMAGE_CUBE: case GL_UNSIGNED_INT_IMAGE_2D_ARRAY:
                isBuffer = false;
                return true;
            default:
                return false;
        }
    }

    // Vector types: base type (0 float, 1 int, 2 bool, 5 unsigned) and columns; false for others.
    bool VectorType(GLenum type, int& baseType, int& columns)
    {
        static const struct { GLenum type; int base; int columns; } kVectors[] = {
            {GL_FLOAT, 0, 1}, {GL_FLOAT_VEC2, 0, 2}, {GL_FLOAT_VEC3, 0, 3}, {GL_FLOAT_VEC4, 0, 4},
            {GL_INT, 1, 1}, {GL_INT_VEC2, 1, 2}, {GL_INT_VEC3, 1, 3}, {GL_INT_VEC4, 1, 4},
            {GL_UNSIGNED_INT, 5, 1}, {GL_UNSIGNED_INT_VEC2, 5, 2}, {GL_UNSIGNED_INT_VEC3, 5, 3}, {GL_UNSIGNED_INT_VEC4, 5, 4},
            {GL_BOOL, 2, 1}, {GL_BOOL_VEC2, 2, 2}, {GL_BOOL_VEC3, 2, 3}, {GL_BOOL_VEC4, 2, 4},
        };
        for (const auto& row : kVectors)
            if (row.type == type)
            {
                baseType = row.base;
                columns = row.columns;
                return true;
            }
        return false;
    }

    // Matrix types as rows x columns.
    bool MatrixShape(GLenum type, int& rows, int& columns)
    {
        // GL names these types columns first, while the table stores rows first. GL_FLOAT_MAT2x3
        // has 2 columns of 3 rows and is therefore listed as 3, 2.
        static const struct { GLenum type; int rows; int columns; } kMatrices[] = {
            {GL_FLOAT_MAT2, 2, 2}, {GL_FLOAT_MAT3, 3, 3}, {GL_FLOAT_MAT4, 4, 4},
            {GL_FLOAT_MAT2x3, 3, 2}, {GL_FLOAT_MAT2x4, 4, 2}, {GL_FLOAT_MAT3x2, 2, 3},
            {GL_FLOAT_MAT3x4, 4, 3}, {GL_FLOAT_MAT4x2, 2, 4}, {GL_FLOAT_MAT4x3, 3, 4},
        };
        for (const auto& row : kMatrices)
            if (row.type == type)
            {
                rows = row.rows;
                columns = row.columns;
                return true;
            }
        return false;
    }

    // An atomic counter waiting to be paired with a storage block. The name has already lost its
    // "_counter" ending, so nameID can be compared directly with the ID of a block's name.
    struct CounterRecord
    {
        std::string name;
        int32_t nameID;
        // Binding point of the counter buffer that holds the counter, or -1 when it could not be
        // found.
        int binding;
        int offset;
    };

    // One slot of a vector indexed by binding point. Bindings may have gaps, and present tells a
    // filled slot from a gap.
    struct StorageBlock
    {
        bool present = false;
        std::string name;
        // Both counter fields stay at -1 for a block that has no counter of the same name.
        int counterBinding = -1;
        int counterOffset = -1;
    };
}

// Fills layout in a fixed order: uniform blocks, counter buffer bindings, active uniforms, then
// storage blocks. Later steps index into what earlier ones stored. The program must be the current
// one, because glUniform1i writes sampler units to the program in use. When lists is given, it
// receives the active uniform indices that ResolveVariantUniforms later uses to find the same
// uniforms in another program.
void ReflectGLSLProgram(ApiGLES& api, uint32_t program, GpuProgramParameters& layout, std::vector<int32_t>* referencedNames, GLSLInstancingLists* lists)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool hasUniformBuffers = caps.gles.hasUniformBuffers;
    // Guards every query about atomic counters and storage blocks, which older contexts do not
    // know.
    const bool hasCompute = (caps.shaderCaps & 0x4000u) != 0;
    auto getProgramiv = GLES_REFLECT_ENTRY(PFNGLGETPROGRAMIVPROC, glGetProgramiv);
    auto getProgramInterfaceiv = GLES_REFLECT_ENTRY(PFNGLGETPROGRAMINTERFACEIVPROC, glGetProgramInterfaceiv);
    auto getProgramResourceiv = GLES_REFLECT_ENTRY(PFNGLGETPROGRAMRESOURCEIVPROC, glGetProgramResourceiv);
    auto getProgramResourceName = GLES_REFLECT_ENTRY(PFNGLGETPROGRAMRESOURCENAMEPROC, glGetProgramResourceName);
    auto getActiveUniform = GLES_REFLECT_ENTRY(PFNGLGETACTIVEUNIFORMPROC, glGetActiveUniform);
    auto getUniformLocation = GLES_REFLECT_ENTRY(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation);
    auto getActiveUniformsiv = GLES_REFLECT_ENTRY(PFNGLGETACTIVEUNIFORMSIVPROC, glGetActiveUniformsiv);
    auto getUniformIndices = GLES_REFLECT_ENTRY(PFNGLGETUNIFORMINDICESPROC, glGetUniformIndices);
    auto getUniformiv = GLES_REFLECT_ENTRY(PFNGLGETUNIFORMIVPROC, glGetUniformiv);
    auto uniform1i = GLES_REFLECT_ENTRY(PFNGLUNIFORM1IPROC, glUniform1i);
    // Without these three entry points nothing can be enumerated, so layout and lists are left
    // untouched. The other entry points are optional and are tested where they are used.
    if (getProgramiv == nullptr || getActiveUniform == nullptr || getUniformLocation == nullptr)
        return;
    char name[kMaxNameLength];

    // Uniform blocks: binding point = block index.
    if (hasUniformBuffers)
    {
        auto blockBinding = GLES_REFLECT_ENTRY(PFNGLUNIFORMBLOCKBINDINGPROC, glUniformBlockBinding);
        auto blockName = GLES_REFLECT_ENTRY(PFNGLGETACTIVEUNIFORMBLOCKNAMEPROC, glGetActiveUniformBlockName);
        auto blockiv = GLES_REFLECT_ENTRY(PFNGLGETACTIVEUNIFORMBLOCKIVPROC, glGetActiveUniformBlockiv);
        GLint blockCount = 0;
        getProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &blockCount);
        layout.m_ConstantBuffers.clear();
        layout.m_ConstantBuffers.reserve((size_t)std::max(blockCount, 0));
        // Every block gets a record, even when its name or size could not be read, so that a
        // position in m_ConstantBuffers equals the GL block index. The uniform loop below indexes
        // the vector with GL_UNIFORM_BLOCK_INDEX and depends on this.
        for (GLint block = 0; block < blockCount; ++block)
        {
            name[0] = '\0';
            GLint size = 0;
            if (blockBinding != nullptr)
                blockBinding(program, (GLuint)block, (GLuint)block);
            if (blockName != nullptr)
                blockName(program, (GLuint)block, kMaxNameLength, nullptr, name);
            if (blockiv != nullptr)
                blockiv(program, (GLuint)block, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
            GpuProgramParameters::ConstantBuffer buffer;
            buffer.nameID = ShaderPropertyNameToID(name);
            buffer.size = (uint32_t)std::max(size, 0);
            // Matches the binding point assigned above. SetParameters passes this value on when it
            // binds the buffer, so the two must change together.
            buffer.bindIndex = block;
            // Only the name prefix decides the kind: a block called "VeltoInstancing_Props" would
            // be an instancing buffer.
            buffer.kind = StartsWith(name, "VeltoInstancing") ? GpuProgramParameters::kConstantBufferInstancing : GpuProgramParameters::kConstantBufferOrdinary;
            buffer.counts[0] = buffer.counts[1] = buffer.counts[2] = 0;
            layout.m_ConstantBuffers.push_back(buffer);
        }
    }

    // Atomic counter buffers: their bindings by buffer index.
    std::vector<int> counterBufferBindings;
    if (hasCompute && getProgramInterfaceiv != nullptr && getProgramResourceiv != nullptr)
    {
        GLint count = 0;
        getProgramInterfaceiv(program, GL_ATOMIC_COUNTER_BUFFER, GL_ACTIVE_RESOURCES, &count);
        for (GLint i = 0; i < count; ++i)
        {
            const GLenum property = GL_BUFFER_BINDING;
            GLint binding = -1;
            getProgramResourceiv(program, GL_ATOMIC_COUNTER_BUFFER, (GLuint)i, 1, &property, 1, nullptr, &binding);
            // Pushed even when the query left -1, which keeps the vector aligned with GL's counter
            // buffer indices.
            counterBufferBindings.push_back(binding);
        }
    }

    std::vector<CounterRecord> counters;
    // From a uniform's location to its active index. The description records locations, while the
    // lists need indices, so the end of the function translates back through this map.
    std::map<int32_t, int32_t> locationToIndex;
    // Units are handed out in the order samplers are met, with no gaps. ResolveVariantUniforms
    // relies on the same numbering.
    int textureUnit = 0;
    GLint uniformCount = 0;
    getProgramiv(program, GL_ACTIVE_UNIFORMS, &uniformCount);
    for (GLuint uniform = 0; uniform < (GLuint)std::max(uniformCount, 0); ++uniform)
    {
        GLsizei nameLength = 0;
        GLint arraySize = 0;
        GLenum type = 0;
        name[0] = '\0';
        getActiveUniform(program, uniform, kMaxNameLength, &nameLength, &arraySize, &type, name);
        // Built-in uniforms are fed by GL itself and cannot be set by the program's user.
        if (StartsWith(name, "gl_"))
            continue;
        GLint location = getUniformLocation(program, name);
        GLint blockIndex = -1;
        GLint counterBufferIndex = -1;
        // A location of -1 is normal for block members and atomic counters. For them the variable
        // takes the byte offset inside the block or counter buffer instead, so from here on its
        // meaning depends on blockIndex and type. An ordinary uniform has an offset of -1, so it
        // stays at -1.
        if (location == -1 && hasUniformBuffers && getActiveUniformsiv != nullptr)
        {
            getActiveUniformsiv(program, 1, &uniform, GL_UNIFORM_OFFSET, &location);
            getActiveUniformsiv(program, 1, &uniform, GL_UNIFORM_BLOCK_INDEX, &blockIndex);
            if (blockIndex < 0 && hasCompute && getProgramResourceiv != nullptr)
            {
                const GLenum property = GL_ATOMIC_COUNTER_BUFFER_INDEX;
                getProgramResourceiv(program, GL_UNIFORM, uniform, 1, &property, 1, nullptr, &counterBufferIndex);
            }
        }
        // Guards the indexing of m_ConstantBuffers below. A uniform whose block has no record is
        // treated as lying outside any block.
        if (blockIndex >= (GLint)layout.m_ConstantBuffers.size())
            blockIndex = -1;
        if (lists != nullptr && blockIndex < 0 && location != -1)
            locationToIndex[location] = (int32_t)uniform;

        std::string parameterName = name;
        int structIndex = -1;
        std::string structName, memberName, parseError;
        int element = 0;
        // Handles names such as "Lights[0].color". Element 0 describes the members and the stride,
        // and higher elements only extend the array length.
        if (ParseStructArrayName(name, structName, memberName, element, parseError))
        {
            if (!AreStructParamsEnabled())
            {
                WarningStringFormat("GLSL: ignoring struct parameter '%s'.", name);
                continue;
            }
            if (blockIndex < 0)
            {
                ErrorStringFormat("GLSL: struct parameter '%s' resides outside of a uniform block.", name);
                continue;
            }
            if (!parseError.empty())
            {
                ErrorStringFormat("GLSL: %s. Ignoring.", parseError.c_str());
                continue;
            }
            GpuProgramParameters::ConstantBuffer& buffer = layout.m_ConstantBuffers[(size_t)blockIndex];
            const int32_t structID = ShaderPropertyNameToID(structName.c_str());
            int found = -1;
            for (size_t i = 0; i < buffer.structs.size(); ++i)
                if (buffer.structs[i].nameID == structID)
                    found = (int)i;
            // Element 0 must already have created the record. For "Lights[3].color" the array size
            // grows to at least 4, and the member itself is not recorded again because it repeats
            // the layout of element 0.
            if (element != 0)
            {
                if (found < 0)
                {
                    ErrorStringFormat("GLSL: unexpected struct parameter '%s'.", name);
                    continue;
                }
                buffer.structs[(size_t)found].arraySize = std::max(buffer.structs[(size_t)found].arraySize, element + 1);
                continue;
            }
            // The stride comes from asking for the same member in element 1. With
            // "Lights[0].color" at offset 16 and "Lights[1].color" at 48, the stride is 32. An
            // array with no active second element has no measurable stride and is rejected.
            const std::string nextName = structName + "[1]." + memberName;
            const char* nextNamePointer = nextName.c_str();
            GLuint nextIndex = GL_INVALID_INDEX;
            if (getUniformIndices != nullptr)
                getUniformIndices(program, 1, &nextNamePointer, &nextIndex);
            if (nextIndex == GL_INVALID_INDEX || getActiveUniformsiv == nullptr)
            {
                ErrorStringFormat("GLSL: Cannot determine the struct size for '%s'.", name);
                continue;
            }
            GLint nextOffset = 0;
            getActiveUniformsiv(program, 1, &nextIndex, GL_UNIFORM_OFFSET, &nextOffset);
            if (found < 0)
            {
                GpuProgramParameters::StructParameter record;
                record.nameID = structID;
                record.baseOffset = location;
                record.stride = nextOffset - location;
                record.arraySize = 1;
                buffer.structs.push_back(record);
                found = (int)buffer.structs.size() - 1;
            }
            GpuProgramParameters::StructParameter& record = buffer.structs[(size_t)found];
            // Members need not arrive in offset order. If the base was 16 and a member at offset 0
            // turns up, the base drops to 0 and the members already stored move up by 16, so their
            // absolute positions stay the same.
            if (location < record.baseOffset)
            {
                const int32_t shift = record.baseOffset - location;
                for (GpuProgramParameters::StructMember& member : record.members)
                    member.offset += shift;
                record.baseOffset = location;
            }
            parameterName = memberName;
            // Members are stored relative to the start of the struct, which is what lets one
            // member record serve each element through the stride.
            location -= record.baseOffset;
            structIndex = found;
        }

        // Matrices the cross-compiler declared as arrays of column vectors.
        int storageKind = 1;
        // A 4 x 4 matrix named _World appears here as a vec4 array called
        // "hlslcc_mtx4x4_World[0]". The block below turns it back into a matrix parameter called
        // _World.
        if (StartsWith(parameterName.c_str(), "hlslcc_mtx"))
        {
            if (type != GL_FLOAT_VEC4)
            {
                ErrorString("GLSL: Invalid type in hlslcc vectorized matrix");
                continue;
            }
            // The prefix is 13 characters long, with the digits at positions 10 and 12. A name too
            // short to hold them gives 0 and fails the range test below.
            const int rows = parameterName.size() >= 13 ? parameterName[10] - '0' : 0;
            const int columns = parameterName.size() >= 13 ? parameterName[12] - '0' : 0;
            if (rows < 2 || rows > 4 || columns < 2 || columns > 4)
            {
                ErrorString("GLSL: Invalid matrix dimensions in shader!");
                continue;
            }
            type = TranslateGLES::MatrixType(columns, rows);
            // GL counted column vectors, and the description counts matrices: 12 vectors of a
            // matrix with 4 columns make an array of 3.
            arraySize /= columns;
            parameterName.erase(0, 13);
            // With a single matrix the "[0]" came only from its column array, so it must go, or
            // the matrix would look like an array below. A real array of matrices keeps it for the
            // array test that follows.
            if (arraySize == 1 && EndsWith(parameterName, "[0]"))
                parameterName.erase(parameterName.size() - 3);
            storageKind = 3;
        }

        bool endsWithZero = false;
        // GL reports an array under its first element, so "_Weights[0]" with size 8 is recorded as
        // "_Weights" with array size 8. A name whose index is not zero cannot stand for a whole
        // array and is refused.
        if (IsArrayParameterName(parameterName.c_str(), (int)parameterName.size(), arraySize, &endsWithZero))
        {
            if (!endsWithZero)
            {
                ErrorStringFormat("GLSL: unsupported array parameter '%s'", parameterName.c_str());
                continue;
            }
            parameterName.erase(parameterName.size() - 3);
        }
        else
        {
            // Zero marks a parameter that is not an array, as opposed to an array of length one.
            arraySize = 0;
            if (StartsWith(parameterName.c_str(), "hlslcc_zcmp"))
                parameterName.erase(0, 11);
        }

        int baseType = 0, columns = 0, rows = 0;
        bool isBufferImage = false;
        // The tests run from plain values to samplers. The last branch takes whatever is left, and
        // GetSamplerDimension rejects types that are not samplers with a negative result.
        if (VectorType(type, baseType, columns))
            layout.AddValueParameter(parameterName.c_str(), location, arraySize, baseType, columns, blockIndex, structIndex, referencedNames);
        else if (MatrixShape(type, rows, columns))
            layout.AddMatrixParameter(parameterName.c_str(), location, arraySize, 0, rows, columns, blockIndex,
                                      (int)(((uint32_t)structIndex & 0xFFFFu) | ((uint32_t)storageKind << 16)), referencedNames);
        else if (type == GL_UNSIGNED_INT_ATOMIC_COUNTER)
        {
            // The length test makes sure that at least one character is left once the 8 characters
            // of "_counter" are removed. "_Items_counter" becomes "_Items", the name its storage
            // block is expected to have.
            if (hasCompute && parameterName.size() >= 9 && EndsWith(parameterName, "_counter"))
            {
                parameterName.erase(parameterName.size() - 8);
                const int binding = counterBufferIndex >= 0 && counterBufferIndex < (GLint)counterBufferBindings.size() ? counterBufferBindings[(size_t)counterBufferIndex] : -1;
                counters.push_back({parameterName, ShaderPropertyNameToID(parameterName.c_str()), binding, location});
            }
        }
        else if (IsImageType(type, isBufferImage))
        {
            // Image units are read from the program rather than assigned, so the binding given in
            // the shader stands.
            GLint unit = 0;
            if (getUniformiv != nullptr)
                getUniformiv(program, location, &unit);
            // The flag bit shares the number with the unit: a buffer image on unit 3 is stored as
            // 0x40000003.
            if (isBufferImage)
                unit |= 0x40000000;
            layout.m_ImageUniforms.emplace_back(ShaderPropertyNameToID(parameterName.c_str()), unit);
        }
        else
        {
            const int dimension = api.GetTranslate().GetSamplerDimension(type);
            if (dimension < 0)
                continue;
            if (uniform1i != nullptr)
                uniform1i(location, textureUnit);
            // The top bit tells a buffer read through a texture unit from a storage block, whose
            // index is its plain binding. Unit 2 is stored as 0x80000002.
            if (dimension == 7)
                layout.AddBufferParameter(parameterName.c_str(), (int)((uint32_t)textureUnit | 0x80000000u), referencedNames);
            else
                layout.AddTextureParameter(parameterName.c_str(), textureUnit, -1, TranslateGLES::IsMultisampledSampler(type), dimension, referencedNames);
            ++textureUnit;
            // The position in this list has to equal the texture unit. The list is only appended
            // to here, so it must be empty on entry.
            if (lists != nullptr)
                lists->samplerIndices.push_back((int32_t)uniform);
        }
    }

    // Storage blocks, by binding, each with the counter of the same name when there is one.
    if (hasCompute && getProgramInterfaceiv != nullptr && getProgramResourceiv != nullptr && getProgramResourceName != nullptr)
    {
        GLint count = 0;
        getProgramInterfaceiv(program, GL_SHADER_STORAGE_BLOCK, GL_ACTIVE_RESOURCES, &count);
        std::vector<StorageBlock> blocks;
        for (GLint i = 0; i < count; ++i)
        {
            name[0] = '\0';
            getProgramResourceName(program, GL_SHADER_STORAGE_BLOCK, (GLuint)i, kMaxNameLength, nullptr, name);
            const GLenum property = GL_BUFFER_BINDING;
            GLint binding = -1;
            getProgramResourceiv(program, GL_SHADER_STORAGE_BLOCK, (GLuint)i, 1, &property, 1, nullptr, &binding);
            if (binding < 0 || binding >= kMaxStorageBinding)
                continue;
            StorageBlock block;
            block.present = true;
            block.name = name;
            // Counters were collected in the uniform loop, so that loop must have finished before
            // blocks are paired. IDs are compared instead of strings.
            const int32_t nameID = ShaderPropertyNameToID(name);
            for (auto counter = counters.begin(); counter != counters.end(); ++counter)
                if (counter->nameID == nameID)
                {
                    block.counterBinding = counter->binding;
                    block.counterOffset = counter->offset;
                    // A paired counter is removed so that the loop over the remaining counters
                    // does not record it a second time. The iterator is invalid afterwards, hence
                    // the immediate break.
                    counters.erase(counter);
                    break;
                }
            if ((size_t)binding >= blocks.size())
                blocks.resize((size_t)binding + 1);
            blocks[(size_t)binding] = block;
        }
        // Going through the slots records the blocks in order of binding, whatever order GL listed
        // them in.
        for (size_t binding = 0; binding < blocks.size(); ++binding)
            if (blocks[binding].present)
                layout.AddBufferParameter(blocks[binding].name.c_str(), (int)binding, referencedNames, blocks[binding].counterBinding, blocks[binding].counterOffset);
        // Counters that matched no block still become parameters, with -1 in place of a storage
        // binding.
        for (const CounterRecord& counter : counters)
            layout.AddBufferParameter(counter.name.c_str(), -1, referencedNames, counter.binding, counter.offset);
    }

    layout.FinishParameters();

    if (lists != nullptr)
    {
        auto indexOf = [&locationToIndex](int32_t location) {
            auto found = locationToIndex.find(location);
            return found != locationToIndex.end() ? found->second : -1;
        };
        // Built only after FinishParameters, because entry i must describe m_Values[i] of the
        // finished description. A value with no known location gets -1, which keeps the two
        // aligned.
        lists->uniformIndices.clear();
        for (const GpuProgramParameters::ValueParameter& value : layout.m_Values)
            lists->uniformIndices.push_back(indexOf(value.index));
        for (int i = 0; i < kGLSLBuiltinMatrixCount; ++i)
            lists->builtinIndices[i] = layout.m_BuiltinMatrices[i].location != -1 ? indexOf(layout.m_BuiltinMatrices[i].location) : -1;
    }
}

// Finds the uniforms of an already reflected program in another one. The indices in lists belong
// to first, so each is turned into a name there, and that name is looked up in variant. Locations
// may differ between two linked programs even when the names agree. The variant must be the
// current program, since sampler units are set with glUniform1i. If a required entry point is
// missing, both outputs keep their previous contents.
void ResolveVariantUniforms(ApiGLES& api, uint32_t variant, uint32_t first, const GLSLInstancingLists& lists, std::vector<int32_t>& outLocations,
                            int32_t outBuiltins[kGLSLBuiltinMatrixCount])
{
    auto getProgramiv = GLES_REFLECT_ENTRY(PFNGLGETPROGRAMIVPROC, glGetProgramiv);
    auto getActiveUniform = GLES_REFLECT_ENTRY(PFNGLGETACTIVEUNIFORMPROC, glGetActiveUniform);
    auto getUniformLocation = GLES_REFLECT_ENTRY(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation);
    auto uniform1i = GLES_REFLECT_ENTRY(PFNGLUNIFORM1IPROC, glUniform1i);
    if (getProgramiv == nullptr || getActiveUniform == nullptr || getUniformLocation == nullptr)
        return;
    if (GetGraphicsCaps().gles.hasUniformBuffers)
    {
        GLint blocks = 0;
        getProgramiv(variant, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
        // Block bindings are state of each program object, so the assignment made for the first
        // program does not carry over. The rule is the same: binding point equals block index.
        if (auto blockBinding = GLES_REFLECT_ENTRY(PFNGLUNIFORMBLOCKBINDINGPROC, glUniformBlockBinding))
            for (GLint i = 0; i < blocks; ++i)
                blockBinding(variant, (GLuint)i, (GLuint)i);
    }
    char name[kMaxNameLength];
    auto locationIn = [&](int32_t index) -> int32_t {
        // An index of -1 marks a parameter that had no active uniform, and it stays -1 so that
        // outLocations keeps the order of uniformIndices.
        if (index < 0)
            return -1;
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        name[0] = '\0';
        getActiveUniform(first, (GLuint)index, kMaxNameLength, &length, &size, &type, name);
        return getUniformLocation(variant, name);
    };
    outLocations.clear();
    for (int32_t index : lists.uniformIndices)
        outLocations.push_back(locationIn(index));
    for (int i = 0; i < kGLSLBuiltinMatrixCount; ++i)
        outBuiltins[i] = locationIn(lists.builtinIndices[i]);
    // Position i is the texture unit ReflectGLSLProgram gave that sampler. A sampler the variant
    // does not use resolves to location -1, which glUniform1i ignores.
    for (size_t i = 0; i < lists.samplerIndices.size(); ++i)
        if (uniform1i != nullptr)
            uniform1i(locationIn(lists.samplerIndices[i]), (GLint)i);
}

// ---- Value streams ----

namespace
{
    // Reads through memcpy and moves the caller's pointer on by four bytes, so each call consumes
    // exactly one word of the stream.
    int32_t ReadWord(const uint8_t*& p)
    {
        int32_t word;
        std::memcpy(&word, p, 4);
        p += 4;
        return word;
    }

    // 0 scalar, 1 vector, 2 matrix: the element size of its values in a stream is 4, 16 or 64 bytes.
    int ValueKind(const GpuProgramParameters::ValueParameter& value)
    {
        if ((value.matrixKind & 1) != 0)
            return 2;
        return value.columns == 1 ? 0 : 1;
    }

    // Indexed by ValueKind. These are sizes in the stream, not in the constant buffer: a vec2
    // still takes 16 bytes here, so three of them advance the stream by 48.
    const size_t kElementBytes[3] = {4, 16, 64};

    // One parameter of a value block into a constant buffer at its offset.
    void WriteConstantBufferValue(ConstantBuffersGLES& buffers, int index, const GpuProgramParameters::ValueParameter& value, const uint8_t* data, int count)
    {
        const int kind = ValueKind(value);
        // The stream may carry more elements than the parameter has, and the surplus is dropped. A
        // non-array has size 0 and counts as one element. The caller advances by the full count
        // regardless.
        const int elements = std::min(count, std::max(value.arraySize, 1));
        if (elements <= 0 || value.index < 0)
            return;
        const bool isInteger = value.type != 0;
        std::vector<uint8_t> bytes;
        // Stream values are floats. Integer and bool parameters need the converted number, not the
        // float's bits: 3.0f has to be stored as 3, while its raw bits would read as 1077936128.
        auto convert = [isInteger](const uint8_t* from, uint8_t* to, size_t floatCount) {
            for (size_t i = 0; i < floatCount; ++i)
            {
                float f;
                std::memcpy(&f, from + 4 * i, 4);
                if (isInteger)
                {
                    const int32_t integer = (int32_t)f;
                    std::memcpy(to + 4 * i, &integer, 4);
                }
                else
                    std::memcpy(to + 4 * i, &f, 4);
            }
        };
        if (kind == 0)
        {
            // A lone scalar writes only its own 4 bytes, because other members may be packed right
            // behind it. In an array each scalar starts a new 16-byte slot, so three scalars take
            // 48 bytes with zeros between them.
            if (elements == 1)
                bytes.resize(4);
            else
                bytes.assign((size_t)elements * 16, 0);
            for (int e = 0; e < elements; ++e)
                convert(data + 4 * (size_t)e, bytes.data() + (elements == 1 ? 0 : 16 * (size_t)e), 1);
        }
        else if (kind == 1)
        {
            const size_t columns = std::min<size_t>(value.columns, 4);
            if (elements == 1)
            {
                // A single vector writes only the columns it has. A float packed behind a vec3
                // would be overwritten if all 16 bytes were sent.
                bytes.resize(columns * 4);
                convert(data, bytes.data(), columns);
            }
            else
            {
                // Array elements are 16 bytes apart both in the stream and in the block, so the
                // whole run is converted in one go.
                bytes.resize((size_t)elements * 16);
                convert(data, bytes.data(), (size_t)elements * 4);
            }
        }
        else if (value.rows == 4 && value.columns == 4)
        {
            bytes.resize((size_t)elements * 64);
            convert(data, bytes.data(), (size_t)elements * 16);
        }
        else if (value.rows == 3 && value.columns == 3)
        {
            // The columns of a block's 3 x 3 matrix sit 16 bytes apart.
            bytes.assign((size_t)elements * 48 - 4, 0);
            // Stream matrices are 64 bytes apart and those in the block 48. The buffer ends with
            // the third float of the last column, so one matrix writes 44 bytes and two write 92,
            // which leaves the 4 bytes after them alone.
            for (int e = 0; e < elements; ++e)
                for (int column = 0; column < 3; ++column)
                    convert(data + 64 * (size_t)e + 16 * (size_t)column, bytes.data() + 48 * (size_t)e + 16 * (size_t)column, 3);
        }
        else
            return;
        buffers.SetData(index, (uint32_t)value.index, bytes.data(), (uint32_t)bytes.size());
    }
}

// Consumes one stream in a fixed order: uniform values, one value block for each constant buffer
// of layout, textures, buffers, samplers. Nothing in the stream marks these sections, so each must
// be read to its exact end for the next to be found. Returns the position after the samplers, or
// an earlier one if an index does not fit layout.
const uint8_t* GlslGpuProgramGLES::SetParameters(int64_t stamp, const GpuProgramParameters& layout, const uint8_t* values, bool bindConstantBuffers)
{
    if (m_Variants.empty() || values == nullptr)
        return values;
    const uint8_t* p = values;
    for (int32_t word = ReadWord(p); word != kValueBlockTerminator; word = ReadWord(p))
    {
        // One word packs both numbers: 0x00030005 means parameter 5 with 3 elements. If that
        // parameter is a vector, 48 bytes of data follow.
        const size_t index = (uint32_t)word & 0xFFFFu;
        const int count = (int)((uint32_t)word >> 16);
        if (index >= layout.m_Values.size())
            return p;  // a stream of another description: nothing more can be read safely
        const int kind = ValueKind(layout.m_Values[index]);
        WriteUniformValues(index, p, count, kind, stamp);
        p += kElementBytes[kind] * (size_t)count;
    }
    GLRenderStateCache* cache = GetCurrentRenderStateCacheGLES();
    for (const GpuProgramParameters::ConstantBuffer& buffer : layout.m_ConstantBuffers)
    {
        // A buffer is looked up by name and size together, so blocks that share a name but differ
        // in size are separate buffers.
        const int found = cache != nullptr ? cache->constantBuffers.Find(ConstantBuffersGLES::MakeKey(buffer.nameID, buffer.size)) : -1;
        if (found >= 0 && bindConstantBuffers)
            cache->constantBuffers.SetBinding(found, buffer.bindIndex);
        for (int32_t word = ReadWord(p); word != kValueBlockTerminator; word = ReadWord(p))
        {
            const size_t index = (uint32_t)word & 0xFFFFu;
            const int count = (int)((uint32_t)word >> 16);
            if (index >= buffer.values.size())
                return p;
            const GpuProgramParameters::ValueParameter& value = buffer.values[index];
            // Without a matching buffer the values are dropped, but the pointer still moves past
            // them so that the next block is read from the right place.
            if (found >= 0)
                WriteConstantBufferValue(cache->constantBuffers, found, value, p, count);
            p += kElementBytes[ValueKind(value)] * (size_t)count;
        }
    }
    GfxDevice* device = cache != nullptr ? cache->device : nullptr;
    // The texture section is only remembered and skipped here, since the buffer section behind it
    // is handled first. It holds a count and 16 bytes per entry, so 2 textures take 36 bytes.
    const uint8_t* textures = p;
    int32_t textureCount;
    std::memcpy(&textureCount, p, 4);
    p += 4 + 16 * (size_t)std::max(textureCount, 0);
    for (int32_t index = ReadWord(p); index != -1; index = ReadWord(p))
    {
        // Read before any check, because the pair must leave the stream even when its buffer is
        // not bound.
        const int32_t handle = ReadWord(p);
        if (handle != 0 && device != nullptr && index >= 0 && (size_t)index < layout.m_Buffers.size())
            static_cast<GfxDeviceGLES*>(device)->BindBufferParameter(layout.m_Buffers[(size_t)index], handle);
    }
    if (device != nullptr)
    {
        (void)BindTextureBlock(textures, *device, 1);
        return BindSamplerBlock(p, *device, 1);
    }
    int32_t samplerCount;
    std::memcpy(&samplerCount, p, 4);
    // With no device to bind to, the samplers are skipped by size: a count and 8 bytes per entry,
    // so 2 samplers take 20 bytes.
    return p + 4 + 8 * (size_t)std::max(samplerCount, 0);
}
