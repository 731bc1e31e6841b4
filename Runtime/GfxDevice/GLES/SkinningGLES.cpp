/*
 * Skins meshes on the GPU by running a generated vertex shader over the source vertices and
 * capturing its outputs in a destination buffer through transform feedback. A pose buffer packs
 * bone matrices as three vec4 rows each and hands them to the shader through plain uniforms, a
 * uniform buffer or a float texture, chosen by bone count and device limits. Programs are
 * generated on demand and cached by bone count, method, influences and channels. Requests collect
 * in a queue shared by the whole process and are drawn, grouped by program, when a call asks for a
 * flush. A pose must have been updated before its request is submitted, because a request whose
 * pose has no method is not queued.
 */
#include "Runtime/GfxDevice/GLES/SkinningGLES.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/BuffersGLES.h"
#include "Runtime/GfxDevice/GLES/DrawGLES.h"
#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"

namespace
{
    // Levels 1 to 4 select the ES dialect in the shader generators; other levels get desktop GLSL
    // 1.50.
    bool IsES(int level) { return level >= 1 && level <= 4; }

    // Number of bones at which plain uniforms stop being used. Components are turned into vec4s,
    // 10 of those are held back, and each bone takes 3. With 1024 components: 256 - 10 = 246, and
    // 246 / 3 = 82, so at most 81 bones pass the strict comparison in CanHandle.
    int UniformMethodLimit() { return (GetGraphicsCaps().gles.maxVertexUniformComponents / 4 - 10) / 3; }

    // A bone takes 48 bytes, three vec4 rows of 16. A 16384-byte block limit gives 341 bones, so a
    // rounded count of 336 fits and 344 doesn't.
    bool UniformBufferCanHandle(int boneCount)
    {
        const GLESCaps& gles = GetGraphicsCaps().gles;
        return gles.hasUniformBuffers && gles.maxUniformBlockSize / 48 >= boneCount;
    }

    class UniformTFMethod final : public TFMethod
    {
    public:
        UniformTFMethod() : TFMethod(kTFMethodUniform) {}
        float* Map(size_t floatCount) override
        {
            // The vector is resized to the exact count because Bind derives the number of vec4s to
            // upload from its size.
            m_Data.resize(floatCount);
            return m_Data.data();
        }
        // Nothing is sent here: glUniform4fv writes to the current program, so the upload waits
        // for Bind, which runs after the program is put in use.
        void Unmap() override {}
        void Bind(int location) override
        {
            ApiGLES* api = GetCurrentApiGLES();
            if (api == nullptr)
                return;
            if (auto uniform4fv = reinterpret_cast<PFNGLUNIFORM4FVPROC>(api->GetEntry(kGL_glUniform4fv)))
                uniform4fv(location, (GLsizei)(m_Data.size() / 4), m_Data.data());
        }
        void AfterDraw() override {}
        bool CanHandle(int boneCount) const override { return boneCount < UniformMethodLimit(); }

    private:
        std::vector<float> m_Data;
    };

    class UniformBufferTFMethod final : public TFMethod
    {
    public:
        UniformBufferTFMethod() : TFMethod(kTFMethodUniformBuffer) {}
        ~UniformBufferTFMethod() override
        {
            if (m_Buffer != nullptr)
                m_Buffer->Release();
        }
        float* Map(size_t floatCount) override
        {
            const size_t size = floatCount * 4;
            // A buffer that is still in flight, or has a different size, is given back and
            // replaced, so writing a new pose doesn't overwrite matrices that a submitted draw may
            // still read.
            if (m_Buffer != nullptr && (m_Buffer->IsInFlight() || m_Buffer->GetSize() != size))
            {
                m_Buffer->Release();
                m_Buffer = nullptr;
            }
            if (m_Buffer == nullptr)
                m_Buffer = DataBufferPoolGLES::Get().Acquire(size, kDataBufferUsageUniform, false);
            // The whole buffer is rewritten on each update, so its old contents can be
            // invalidated. The result may be null, and Update then returns without calling Unmap.
            return static_cast<float*>(m_Buffer->Map(0, size, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT));
        }
        void Unmap() override
        {
            m_Buffer->Unmap();
            m_Buffer->MarkModified();
        }
        // Ignores the location: GetSkinningProgramGLES has already tied the program's MtxBlock to
        // binding point 0, and the two numbers must stay equal.
        void Bind(int) override { GetCurrentApiGLES()->BindUniformBuffer(0, m_Buffer->GetName()); }
        void AfterDraw() override { m_Buffer->MarkUsed(); }
        bool CanHandle(int boneCount) const override { return UniformBufferCanHandle(boneCount); }

    private:
        DataBufferGLES* m_Buffer = nullptr;
    };

    class TextureTFMethod final : public TFMethod
    {
    public:
        TextureTFMethod() : TFMethod(kTFMethodTexture)
        {
            if (ApiGLES* api = GetCurrentApiGLES())
                for (uint32_t& texture : m_Textures)
                    texture = api->GenTexture();
        }
        ~TextureTFMethod() override
        {
            if (ApiGLES* api = GetCurrentApiGLES())
                for (uint32_t& texture : m_Textures)
                    api->DeleteTexture(texture);
        }
        float* Map(size_t floatCount) override
        {
            // Twelve floats make one bone, stored as one texture row of three RGBA texels. 96
            // floats give 8 rows.
            m_Rows = (int64_t)(floatCount / 12);
            if (m_Data.size() < floatCount)
                m_Data.resize(floatCount);
            return m_Data.data();
        }
        void Unmap() override
        {
            ApiGLES* api = GetCurrentApiGLES();
            uint32_t& texture = m_Textures[m_Current];
            if (m_Capacity[m_Current] < m_Rows)
            {
                api->DeleteTexture(texture);
                texture = api->CreateTexture(GL_TEXTURE_2D, kFloatRGBA, 1, 1, 3, (int)m_Rows, 1);
                // Float textures are not filterable on ES: the bones are read texel by texel.
                api->BindTexture(0, texture, GL_TEXTURE_2D);
                // The default minification filter uses mipmaps, and this texture has a single
                // level, so it would be incomplete without an explicit filter.
                if (auto parameter = reinterpret_cast<PFNGLTEXPARAMETERIPROC>(api->GetEntry(kGL_glTexParameteri)))
                {
                    parameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
                    parameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
                }
                m_Capacity[m_Current] = m_Rows;
            }
            api->UploadTexture(texture, GL_TEXTURE_2D, 0, kFloatRGBA, 0, 3, (int)m_Rows, 1, 0, m_Data.data());
        }
        // Ignores the location: the sampler uniform was set to unit 0 when the program was built,
        // so the texture has to go on unit 0 as well.
        void Bind(int) override
        {
            ApiGLES* api = GetCurrentApiGLES();
            api->ActiveTexture(0);
            api->BindTexture(0, m_Textures[m_Current], GL_TEXTURE_2D);
        }
        void AfterDraw() override
        {
            GetCurrentApiGLES()->BindTexture(0, 0, GL_TEXTURE_2D);
            m_Current = (m_Current + 1) % 3;
        }
        // Bones run down the texture's height, one row each, so the size limit applies directly to
        // the bone count.
        bool CanHandle(int boneCount) const override { return GetGraphicsCaps().maxTextureSize >= boneCount; }

    private:
        static const int kFloatRGBA = 52;
        std::vector<float> m_Data;
        uint32_t m_Textures[3] = {0, 0, 0};
        // Rows allocated for each texture. Starting at 0 makes the first upload with rows create
        // the storage.
        int64_t m_Capacity[3] = {0, 0, 0};
        int m_Current = 0;
        int64_t m_Rows = 0;
    };

    TFMethod* CreateTFMethod(int kind)
    {
        switch (kind)
        {
            case kTFMethodUniform: return new UniformTFMethod();
            case kTFMethodUniformBuffer: return new UniformBufferTFMethod();
            default: return new TextureTFMethod();
        }
    }

    struct SkinningPrograms
    {
        // A map keeps its elements in place, so references returned by GetSkinningProgramGLES
        // survive later insertions and end only when the cache is cleared.
        std::map<int64_t, SkinningProgramGLES> programs;
        uint32_t fragmentShader = 0;
        // Pending requests keyed by program name. Iteration visits requests with the same program
        // one after another, which keeps program switches down, and equal keys keep the order they
        // were added in.
        std::multimap<uint32_t, SkinRequestGLES> queue;
    };
    SkinningPrograms& Programs()
    {
        static SkinningPrograms s_Programs;
        return s_Programs;
    }
}

// ---- Pose buffers ----

int ChooseTFMethodKind(int boneCount)
{
    // Tried in order of preference, with the texture as the fallback that isn't checked against a
    // limit here. With 1024 uniform components and 16384-byte blocks, 80 bones use uniforms, 88
    // the uniform buffer and 344 the texture.
    if (boneCount < UniformMethodLimit())
        return kTFMethodUniform;
    if (UniformBufferCanHandle(boneCount))
        return kTFMethodUniformBuffer;
    return kTFMethodTexture;
}

// The pose owns its method; deleting it also gives back the method's buffer or textures.
TransformFeedbackSkinPoseBuffer::~TransformFeedbackSkinPoseBuffer() { delete m_Method; }

void TransformFeedbackSkinPoseBuffer::Update(const Matrix4x4f* bones, int count)
{
    count = std::max(count, 0);
    // Rounds up to a multiple of 8: 5 becomes 8, 8 stays 8 and 9 becomes 16. The bone count is
    // compiled into the shader and is part of the cache key, so rounding lets poses of similar
    // size share a program.
    const int rounded = (count + 7) & ~7;
    // The method is replaced only when it can't hold the new count. A pose that shrinks from 88 to
    // 40 bones keeps its uniform buffer, even though a new pose of 40 might start with plain
    // uniforms.
    if (rounded != m_BoneCount && m_Method != nullptr && !m_Method->CanHandle(rounded))
    {
        delete m_Method;
        m_Method = nullptr;
    }
    m_BoneCount = rounded;
    if (m_Method == nullptr)
        m_Method = CreateTFMethod(ChooseTFMethodKind(rounded));
    float* out = m_Method->Map((size_t)rounded * 12);
    if (out == nullptr)
        return;
    // Only the caller's count matrices are read. The padding slots up to the rounded count are not
    // written, so vertices must not refer to them.
    for (int bone = 0; bone < std::min(rounded, count); ++bone)
    {
        // The source is column-major and the output holds rows, so the copy transposes and drops
        // the fourth row. The translation in elements 12, 13 and 14 lands at offsets 3, 7 and 11
        // of the bone's 12 floats.
        const float* m = bones[bone].GetPtr();
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 4; ++column)
                out[bone * 12 + row * 4 + column] = m[row + column * 4];
    }
    m_Method->Unmap();
}

// ---- Generated shaders ----

std::string GenerateSkinningFragmentShader(int level)
{
    // ES needs a fragment shader to link a program, even though rasterization is switched off
    // while skinning and this output is never used.
    std::string text = std::string("#version ") + (IsES(level) ? "300 es" : "150") + "\n" + "\n";
    if (IsES(level))
        text += "precision lowp float;\n";
    // No layout is needed for a single output.
    text += "out vec4 outcol;\n";
    text += "void main(void) { outcol = vec4(1.0, 1.0, 1.0, 1.0); }\n";
    return text;
}

// The declared inputs, outputs and bone storage must agree with the code that uses them: the
// varyings and uniform names in GetSkinningProgramGLES, and the attribute order in SkinOnGPUGLES.
std::string GenerateSkinningVertexShader(int level, int boneCount, int methodKind, int influences, uint32_t flags)
{
    const bool es = IsES(level);
    const bool normal = (flags & kSkinNormal) != 0;
    const bool tangent = (flags & kSkinTangent) != 0;
    const std::string precision = es ? " highp " : " ";
    std::string text = std::string("#version ") + (es ? "300 es\n" : "150\n") + "\n";
    if (!es)
        text += "#extension GL_ARB_explicit_attrib_location : enable\n";
    // half_texel moves a lookup to the middle of a row. For 8 bones, bone 2 gives 2 * 0.125 +
    // 0.0625 = 0.3125, the centre of the third of 8 rows.
    text += "const int max_bone_count = " + std::to_string(boneCount) + ";\nconst" + precision +
            "float max_bone_count_inv = 1.0 / float(max_bone_count); \nconst" + precision + "float half_texel = 0.5 * max_bone_count_inv; \n";
    // Input locations follow the order the attributes are bound in: vertex, normal, tangent, bone
    // indices, bone weights. Bone indices are unsigned integers in the stream.
    int location = 0;
    // Locations are handed out consecutively, so leaving out an attribute shifts the later ones
    // down. With a tangent, no normal and 4 influences, the vertex gets 0, the tangent 1, the
    // indices 2 and the weights 3.
    auto input = [&text, &location](const std::string& declaration) { text += "layout(location=" + std::to_string(location++) + ") in " + declaration + ";\n"; };
    input("vec3 in_vertex");
    if (normal)
        input("vec3 in_normal");
    if (tangent)
        input("vec4 in_tangent");
    if (influences == 2)
    {
        input("highp uvec2 in_boneIndices");
        input("vec2 in_boneWeights");
    }
    else if (influences == 4)
    {
        input("highp uvec4 in_boneIndices");
        input("vec4 in_boneWeights");
    }
    else
        input("highp uint in_boneIndices");
    text += "out vec3 out_pos;\n";
    if (normal)
        text += "out vec3 out_normal;\n";
    if (tangent)
        text += "out vec4 out_tangent;\n";
    text += "\n";
    if (methodKind == kTFMethodUniformBuffer)
        text += "uniform MtxBlock { vec4 bones[max_bone_count*3]; } Matrices;\n";
    else if (methodKind == kTFMethodTexture)
        text += "uniform highp sampler2D bones;\n";
    else
        text += "uniform vec4 bones[max_bone_count*3];\n";
    // The macro places the three stored rows in the columns of a mat4, which makes it the
    // transpose of the bone matrix. The texture variant reads them at 0.166, 0.5 and 0.833, near
    // the centres of the three texels.
    text += "#define GET_MATRIX(idx) ";
    if (methodKind == kTFMethodUniformBuffer)
        text += "mat4( Matrices.bones[int(idx)*3 + 0], Matrices.bones[int(idx)*3 + 1], Matrices.bones[int(idx)*3 + 2]";
    else if (methodKind == kTFMethodTexture)
        text += "mat4(textureLod(bones, vec2(0.166, (float(idx) * max_bone_count_inv) + half_texel), 0.0), "
                "textureLod(bones, vec2(0.5, (float(idx) * max_bone_count_inv) + half_texel), 0.0), "
                "textureLod(bones, vec2(0.833, (float(idx) * max_bone_count_inv) + half_texel), 0.0) ";
    else
        text += "mat4( bones[int(idx)*3 + 0], bones[int(idx)*3 + 1], bones[int(idx)*3 + 2]";
    // The fourth column completes the matrix that the stored rows leave out.
    text += ", vec4(0.0, 0.0, 0.0, 1.0))\n\nvoid main(void)\n{\n\tvec4 inpos = vec4(in_vertex.xyz, 1.0);\n";
    if (influences == 2 || influences == 4)
    {
        // The first influence is always applied; the others are fetched only when their weight is
        // above zero, which saves the lookups for vertices with fewer bones.
        text += " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices.x) * in_boneWeights[0];\n";
        text += "\tif(in_boneWeights[1] > 0.0)\n";
        text += "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.y) * in_boneWeights[1] ;\n ";
        if (influences == 4)
        {
            text += "\tif(in_boneWeights[2] > 0.0)\n";
            text += "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.z) * in_boneWeights[2] ;\n ";
            text += "\tif(in_boneWeights[3] > 0.0)\n";
            text += "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.w) * in_boneWeights[3] ;\n ";
        }
    }
    else
        text += " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices);\n";
    // The vector stands on the left because the matrix is transposed: each component is the dot
    // product with one original row. Swapping the operands would lose the translation.
    text += "\tout_pos = (inpos * localToWorldMatrix).xyz;\n\tgl_Position = vec4(out_pos.xyz, 1.0);\n";
    // A w of 0 leaves the translation out of directions. The tangent's own w is passed through
    // unchanged.
    if (normal)
        text += "\tout_normal = ( vec4(in_normal.xyz, 0.0) * localToWorldMatrix).xyz;\n";
    if (tangent)
        text += "\tout_tangent = vec4( ( vec4(in_tangent.xyz, 0.0) * localToWorldMatrix).xyz, in_tangent.w);\n";
    text += "}\n";
    return text;
}

// ---- Program cache ----

const SkinningProgramGLES& GetSkinningProgramGLES(ApiGLES& api, int boneCount, int methodKind, int influences, uint32_t flags)
{
    SkinningPrograms& cache = Programs();
    // Packs the fields into separate bit ranges: flags below bit 16, influences from bit 16,
    // method from bit 19 and bone count from bit 25. They stay distinct while flags is below
    // 65536, influences below 8 and the method below 64; a wider value would run into the next
    // field.
    const int64_t key = (int64_t)flags + (int64_t)influences * 65536 + (int64_t)methodKind * 524288 + (int64_t)boneCount * 33554432;
    auto found = cache.programs.find(key);
    if (found != cache.programs.end())
        return found->second;
    const int level = api.GetLevel();
    // One fragment shader serves all the programs. A failed compile leaves kGLESInvalidName here,
    // so the next uncached program tries again.
    if (cache.fragmentShader == 0 || cache.fragmentShader == kGLESInvalidName)
    {
        cache.fragmentShader = api.CompileShader(4, GenerateSkinningFragmentShader(level).c_str());
        if (!api.CheckShader(cache.fragmentShader))
            LogPrintf("ERROR: Unable to compile Transform Feedback fragment shader!\n");
    }
    SkinningProgramGLES entry;
    entry.vertexShader = api.CompileShader(0, GenerateSkinningVertexShader(level, boneCount, methodKind, influences, flags).c_str());
    // The failed entry is cached too, so the same combination isn't compiled and reported for each
    // request. Its linked flag isn't set, which makes SkinOnGPUGLES drop the request.
    if (!api.CheckShader(entry.vertexShader))
    {
        LogPrintf("ERROR: Unable to compile Transform Feedback vertex shader!\n");
        return cache.programs.emplace(key, entry).first->second;
    }
    entry.program = api.CreateProgramWithShaders(entry.vertexShader, 0, 0, 0, cache.fragmentShader);
    // The capture order sets the destination layout: position, normal and tangent, tightly
    // interleaved. With all three, a vertex takes 12 + 12 + 16 = 40 bytes.
    const char* varyings[3];
    int varyingCount = 0;
    varyings[varyingCount++] = "out_pos";
    if ((flags & kSkinNormal) != 0)
        varyings[varyingCount++] = "out_normal";
    if ((flags & kSkinTangent) != 0)
        varyings[varyingCount++] = "out_tangent";
    // GL applies the varyings at the next link, so this has to come before LinkProgram.
    if (auto feedbackVaryings = reinterpret_cast<PFNGLTRANSFORMFEEDBACKVARYINGSPROC>(api.GetEntry(kGL_glTransformFeedbackVaryings)))
        feedbackVaryings(entry.program, varyingCount, varyings, GL_INTERLEAVED_ATTRIBS);
    api.LinkProgram(entry.program);
    if (!api.CheckProgram(entry.program))
    {
        LogPrintf("ERROR: Unable to link Transform Feedback shader!\n");
        return cache.programs.emplace(key, entry).first->second;
    }
    entry.linked = true;
    if (methodKind == kTFMethodUniformBuffer)
    {
        auto blockIndex = reinterpret_cast<PFNGLGETUNIFORMBLOCKINDEXPROC>(api.GetEntry(kGL_glGetUniformBlockIndex));
        auto blockBinding = reinterpret_cast<PFNGLUNIFORMBLOCKBINDINGPROC>(api.GetEntry(kGL_glUniformBlockBinding));
        // For the uniform buffer method this holds a block index, not a uniform location; Bind
        // ignores it, as it relies on binding point 0.
        entry.bonesLocation = blockIndex != nullptr ? (int)blockIndex(entry.program, "MtxBlock") : -1;
        if (blockBinding != nullptr && entry.bonesLocation >= 0)
            blockBinding(entry.program, (GLuint)entry.bonesLocation, 0);
    }
    else
    {
        auto location = reinterpret_cast<PFNGLGETUNIFORMLOCATIONPROC>(api.GetEntry(kGL_glGetUniformLocation));
        entry.bonesLocation = location != nullptr ? location(entry.program, "bones") : -1;
        if (methodKind == kTFMethodTexture)
        {
            // glUniform1i writes to the current program, so the program has to be in use first.
            // The sampler value then stays with the program and isn't set again per draw.
            api.UseProgram(entry.program);
            if (auto uniform1i = reinterpret_cast<PFNGLUNIFORM1IPROC>(api.GetEntry(kGL_glUniform1i)))
                uniform1i(entry.bonesLocation, 0);
        }
    }
    return cache.programs.emplace(key, entry).first->second;
}

// Also discards queued requests, because their keys name programs that are deleted here. The
// fragment shader goes back to 0, so the cache can be filled again afterwards.
void DeleteSkinningProgramsGLES(ApiGLES& api)
{
    SkinningPrograms& cache = Programs();
    api.DeleteShader(cache.fragmentShader);
    cache.fragmentShader = 0;
    for (auto& entry : cache.programs)
    {
        api.DeleteShader(entry.second.vertexShader);
        api.DeleteProgram(entry.second.program);
    }
    cache.programs.clear();
    cache.queue.clear();
}

size_t GetSkinningProgramCountGLES() { return Programs().programs.size(); }

// ---- Requests ----

size_t GetQueuedSkinRequestCountGLES() { return Programs().queue.size(); }

// Queues the request if its pose has a method, then draws the whole queue when flush is set. A
// request without a pose adds nothing but can still trigger the flush. The queue keeps the pose
// and destination pointers, so both must stay alive until then.
void SkinOnGPUGLES(ApiGLES& api, const SkinRequestGLES& request, bool flush)
{
    SkinningPrograms& cache = Programs();
    if (request.pose != nullptr && request.pose->GetMethod() != nullptr)
    {
        const SkinningProgramGLES& program =
            GetSkinningProgramGLES(api, request.pose->GetBoneCount(), request.pose->GetMethod()->GetKind(), request.influences, request.flags);
        // A request whose program did not build is dropped, never drawn.
        if (program.linked)
            cache.queue.emplace(program.program, request);
    }
    if (!flush)
        return;
    GLRenderStateCache* state = GetCurrentRenderStateCacheGLES();
    // Only the captured vertices are wanted, so primitives are thrown away before rasterization.
    api.Enable(kGLCapRasterizerDiscard);
    for (auto& queued : cache.queue)
    {
        const SkinRequestGLES& r = queued.second;
        // Looked up again for its bonesLocation; the queue's key already gives the program name.
        const SkinningProgramGLES& program =
            GetSkinningProgramGLES(api, r.pose->GetBoneCount(), r.pose->GetMethod()->GetKind(), r.influences, r.flags);
        api.BindTransformFeedbackBuffer(0, r.destination->GetName());
        // Going through the state cache, when there is one, keeps its record of the current
        // program in step with GL.
        if (state != nullptr)
            state->UseProgram(queued.first, false, 0, 0);
        else
            api.UseProgram(queued.first);
        // Must follow UseProgram, since the uniform method uploads into the program in use.
        r.pose->GetMethod()->Bind(program.bonesLocation);

        // Stream 0: position, normal, tangent as floats; stream 1: the bone influences.
        const bool normal = (r.flags & kSkinNormal) != 0;
        const bool tangent = (r.flags & kSkinTangent) != 0;
        VertexChannelGLES channels[12] = {};
        channels[0] = {0, 0, 0, 3};
        if (normal)
            channels[1] = {0, 12, 0, 3};
        // The tangent follows the normal at byte 24, or takes its place at byte 12 when there is
        // none.
        if (tangent)
            channels[2] = {0, (uint8_t)(normal ? 24 : 12), 0, 4};
        // Bit n marks channels[n] as present; bit 5 stands for the bone indices and bit 6, added
        // below, for the weights. A normal, no tangent and 4 influences give 1 + 2 + 32 + 64 = 99.
        // The bit order matches the order in which the shader declares its inputs.
        uint32_t mask = 1 | (normal ? 2u : 0u) | (tangent ? 4u : 0u) | 32u;
        uint32_t influenceStride = 1;
        if (r.influences == 1)
        {
            // A single influence is a bare 4-byte index with no weight, matching the shader
            // variant that declares no in_boneWeights.
            influenceStride = 4;
            channels[5] = {1, 0, 11, 1};
        }
        else if (r.influences == 2)
        {
            // Weights come first: two floats fill bytes 0 to 7, and two 4-byte indices follow at
            // byte 8. With four influences both halves double, giving offset 16 and stride 32.
            influenceStride = 16;
            channels[5] = {1, 8, 11, 2};
            channels[6] = {1, 0, 0, 2};
            mask |= 64;
        }
        else if (r.influences == 4)
        {
            influenceStride = 32;
            channels[5] = {1, 16, 11, 4};
            channels[6] = {1, 0, 0, 4};
            mask |= 64;
        }
        const VertexStreamGLES streams[2] = {{r.sourceBuffer, r.sourceStride}, {r.influenceBuffer, influenceStride}};
        (void)BindVertexAttributesGLES(api, mask, channels, streams, 2, 0, nullptr);
        // Drawing points makes each source vertex yield exactly one captured vertex, in source
        // order. An indexed or strip topology would repeat vertices.
        api.DrawCapture(kPrimitivePoints, r.vertexCount);
        r.pose->GetMethod()->AfterDraw();
        r.destination->MarkModified();
    }
    cache.queue.clear();
    // Discard must be switched off again, or later ordinary draws would produce no pixels.
    api.Disable(kGLCapRasterizerDiscard);
    if (GetGraphicsCaps().gles.hasUniformBuffers)
        api.BindUniformBuffer(0, 0);
    api.BindTransformFeedbackBuffer(0, 0);
}

// ---- The device's slots ----

GPUSkinPoseBuffer* GfxDeviceGLES::CreateGPUSkinPoseBuffer()
{
    // Callers get null when the device can't skin on the GPU; DeleteGPUSkinPoseBuffer accepts that
    // null.
    if (!GetGraphicsCaps().features.hasGPUSkinning)
        return nullptr;
    return new TransformFeedbackSkinPoseBuffer();
}

void GfxDeviceGLES::DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* buffer) { delete buffer; }

void GfxDeviceGLES::UpdateSkinPoseBuffer(GPUSkinPoseBuffer* buffer, const Matrix4x4f* bones, int count)
{
    // A null matrix array leaves the pose as it was. The cast relies on the buffer having come
    // from CreateGPUSkinPoseBuffer of this device.
    if (buffer != nullptr && bones != nullptr)
        static_cast<TransformFeedbackSkinPoseBuffer*>(buffer)->Update(bones, count);
}

void GfxDeviceGLES::SkinOnGPU(const SkinMeshInfo& info, GfxBuffer* destination, GfxBuffer*, uint32_t flush)
{
    // Gives 0, GL's name for no buffer, when the buffer or its data store is missing.
    auto nameOf = [](GfxBuffer* buffer) -> uint32_t {
        BufferGLES* gles = static_cast<BufferGLES*>(buffer);
        return gles != nullptr && gles->GetDataBuffer() != nullptr ? gles->GetDataBuffer()->GetName() : 0;
    };
    SkinRequestGLES request;
    BufferGLES* target = static_cast<BufferGLES*>(destination);
    // Without a destination store or a pose the request stays unfilled, but the call below still
    // goes ahead so that a flush reaches requests queued earlier.
    if (target != nullptr && target->GetDataBuffer() != nullptr && info.poses != nullptr)
    {
        request.sourceBuffer = nameOf(info.sourceBuffer);
        request.sourceStride = info.sourceStride;
        request.influenceBuffer = nameOf(info.influenceBuffer);
        request.destination = target->GetDataBuffer();
        request.pose = static_cast<TransformFeedbackSkinPoseBuffer*>(info.poses);
        request.vertexCount = info.vertexCount;
        request.influences = info.bonesPerVertex;
        request.flags = info.channels;
    }
    SkinOnGPUGLES(m_Api, request, flush != 0);
}
