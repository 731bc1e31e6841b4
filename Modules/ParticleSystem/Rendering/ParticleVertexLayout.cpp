// The particle renderer's vertex layout: which streams it writes, how they pack into the vertex
// channels, the stride and the list hash the render nodes batch by; and whether a mesh renderer
// draws with GPU instancing.
#include <cstring>

#include "Modules/ParticleSystem/Rendering/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/Rendering/ParticleVertexStreams.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshVertexFormat.h"
#include "Runtime/Graphics/VertexData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/ShaderAsset/PrismRuntimeShader.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Utilities/xxHash32.h"

namespace
{
    constexpr int kLayoutTexCoordChannels = 8;

    // The vertex channels a list packs into: which are present and each one's format and size.
    struct LayoutChannels
    {
        uint32_t mask = 0;
        VertexAttributeFormats formats = {};

        void Set(int channel, uint32_t format, uint32_t dimension)
        {
            mask |= 1u << channel;
            formats.pairs[channel] = VertexAttributeFormats::Make(format, dimension);
        }
        void SetTexCoord(uint32_t number, uint32_t dimension) { Set(kShaderChannelTexCoord0 + int(number), kChannelFormatFloat, dimension); }
    };

    // The mesh's highest texture-coordinate set plus one (0 without any).
    uint16_t LayoutMeshUVSets(const Mesh& mesh)
    {
        const uint32_t sets = (mesh.GetAvailableChannels() >> kShaderChannelTexCoord0) & 0xFFu;
        uint16_t count = 0;
        while ((sets >> count) != 0)
            ++count;
        return count;
    }

    // The list a renderer writes when it does not bring its own.
    int LayoutDefaultList(const ParticleRendererSettings& s, const Mesh* firstMesh, bool instanced, uint8_t* list)
    {
        int count = 0;
        if (s.m_RenderMode != kParticleRenderMesh)
        {
            for (uint8_t id : {0, 1, 3, 4})
                list[count++] = id;
            return count;
        }
        if (firstMesh == nullptr)
            return 0;
        const uint32_t channels = firstMesh->GetAvailableChannels();
        if (instanced)
        {
            list[count++] = kParticleStreamPosition;
            list[count++] = kParticleStreamColor;
            list[count++] = kParticleStreamFrameIndex;
            return count;
        }
        list[count++] = kParticleStreamPosition;
        if ((channels & (1u << kShaderChannelNormal)) != 0)
            list[count++] = kParticleStreamNormal;
        if ((channels & (1u << kShaderChannelTangent)) != 0)
            list[count++] = kParticleStreamTangent;
        list[count++] = kParticleStreamColor;
        for (int uv = 0; uv < LayoutMeshUVSets(*firstMesh); ++uv)
            list[count++] = uint8_t(kParticleStreamTexCoord0 + uv);
        return count;
    }
}

void ComputeParticleVertexLayout(ParticleRendererSettings& s, const Mesh* firstMesh, bool canUseInstancing, int32_t contextInstanceID,
                                 VertexChannelsInfo& outChannels)
{
    const bool instanced = s.m_RenderMode == kParticleRenderMesh && canUseInstancing;
    const bool custom = s.m_UseCustomVertexStreams;
    s.m_VertexStride = 0;
    s.m_StreamBytes = 0;
    s.m_UVStreamCount = 0;
    s.m_UsesNoiseOutputA = 0;
    s.m_UsesNoiseOutputB = 0;

    uint8_t list[kMaxParticleVertexStreams + 1] = {};
    int listCount = 0;
    if (custom)
    {
        // Every vertex begins with its position, whatever the stored list says: the writers always
        // write it. A list without stream 0 gets it first (a full list then loses its last stream).
        bool hasPosition = false;
        for (int i = 0; i < kMaxParticleVertexStreams && s.m_VertexStreams[i] != kParticleStreamEnd; ++i)
            hasPosition = hasPosition || s.m_VertexStreams[i] == kParticleStreamPosition;
        if (!hasPosition)
            list[listCount++] = kParticleStreamPosition;
        for (int i = 0; listCount < kMaxParticleVertexStreams && s.m_VertexStreams[i] != kParticleStreamEnd; ++i)
            list[listCount++] = s.m_VertexStreams[i];
    }
    else
    {
        listCount = LayoutDefaultList(s, firstMesh, instanced, list);
        if (s.m_RenderMode == kParticleRenderMesh && firstMesh != nullptr)
        {
            const uint16_t uvSets = LayoutMeshUVSets(*firstMesh);
            if (instanced)
                s.m_UVStreamCount = uvSets;
            else if (uvSets >= 2)
                s.m_VertexStride = uint16_t(s.m_VertexStride + 8);  // the second set's channel holds four floats
        }
    }

    // Walk the list: the base streams take their fixed channels; the others pack into texture
    // coordinates, `pending` components waiting for the channel numbered `next`. A stream whose
    // components would need a ninth channel is left out of the active list.
    LayoutChannels channels;
    uint8_t kept[kMaxParticleVertexStreams + 1] = {};
    int keptCount = 0;
    bool baseCounted[kParticleStreamColor + 1] = {};
    uint32_t pending = 0;
    uint32_t next = 0;
    for (int i = 0; i < listCount; ++i)
    {
        const uint32_t id = list[i];
        const uint32_t bytes = ParticleVertexStreamBytes(id);
        if (bytes == 0)
        {
            PostLogMessageFormat(__FILE__, __LINE__, kLogModeError, contextInstanceID, "Unexpected Particle System vertex stream (%d)", int(id));
            kept[keptCount++] = uint8_t(id);
            continue;
        }
        const bool texCoord = id >= kParticleStreamTexCoord0 && id <= kParticleStreamTexCoord3;
        if (id <= kParticleStreamColor)
        {
            // Position and normal three floats, the tangent four, the colour four bytes; the writers
            // write each once per vertex, however often the list names it.
            if (baseCounted[id])
                continue;
            baseCounted[id] = true;
            s.m_VertexStride = uint16_t(s.m_VertexStride + bytes);
            channels.Set(int(id), id == kParticleStreamColor ? kChannelFormatColor : kChannelFormatFloat, id == kParticleStreamColor ? 4u : bytes / 4);
        }
        else if (!instanced || texCoord)
        {
            const uint32_t components = bytes / 4;
            const bool whole = components == 4 && !texCoord;  // takes a channel of its own at once
            uint32_t afterPending = pending;
            uint32_t afterNext = next;
            if (whole)
                ++afterNext;
            else
            {
                afterPending += custom ? components : 4u;
                if (afterPending >= 4)
                {
                    afterPending -= 4;
                    ++afterNext;
                }
            }
            if (afterNext + (afterPending > 0 ? 1u : 0u) > uint32_t(kLayoutTexCoordChannels))
            {
                PostLogMessageFormat(__FILE__, __LINE__, kLogModeError, contextInstanceID, "Unexpected Particle System vertex stream (%d)", int(id));
                continue;
            }
            if (afterNext != next)
                channels.SetTexCoord(next, custom ? 4u : (next == 1 ? 4u : 2u));
            pending = afterPending;
            next = afterNext;
            s.m_StreamBytes = uint16_t(s.m_StreamBytes + bytes);
            if (texCoord)
                ++s.m_UVStreamCount;
        }
        if (id >= kParticleStreamNoiseSumX && id < kParticleStreamNoiseStepX)
            s.m_UsesNoiseOutputA = 1;
        else if (id >= kParticleStreamNoiseStepX)
            s.m_UsesNoiseOutputB = 1;
        kept[keptCount++] = uint8_t(id);
    }
    if (pending > 0)
        channels.SetTexCoord(next, pending);
    s.m_VertexStride = uint16_t(s.m_VertexStride + s.m_StreamBytes);

    kept[keptCount] = kParticleStreamEnd;
    std::memcpy(s.m_ActiveVertexStreams, kept, sizeof(s.m_ActiveVertexStreams));
    outChannels = VertexChannelsInfo();
    BuildChannelLayout(outChannels, channels.formats, channels.mask, 0);
    s.m_VertexStreamHash = ComputeXXHash32(s.m_ActiveVertexStreams, sizeof(s.m_ActiveVertexStreams), kParticleVertexStreamHashSeed);
}

void ParticleSystemRenderer::BuildVertexLayout()
{
    if (m_Settings.m_VertexStreamHash != 0)
        return;
    VertexChannelsInfo channels;
    ComputeParticleVertexLayout(m_Settings, m_Settings.m_Meshes[0], m_Settings.m_RenderMode == kParticleRenderMesh && CanUseGPUInstancing(),
                                GetInstanceID(), channels);
    m_RenderData.vertexFormat = GetMeshVertexFormatManager().GetMeshVertexFormat(channels);
}

bool ParticleSystemRenderer::CanUseGPUInstancing() const
{
    // The instance records reach the shader through a compute buffer: a device without them
    // (OpenGL ES 3.0) would draw every instance from an empty buffer, so it draws per-particle
    // copies instead.
    const uint32_t needed = kShaderCapsInstancing | kShaderCapsCompute;
    if (!m_Settings.m_EnableGPUInstancing || (GetGraphicsCaps().shaderCaps & needed) != needed || GetMaterialCount() == 0)
        return false;
    const Material* material = PPtr<Material>(GetMaterial(0)).Resolve();
    const Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    const Prism::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    if (runtime == nullptr || runtime->m_ActiveSubShaderIndex < 0 || runtime->m_ActiveSubShaderIndex >= runtime->GetSubShaderCount())
        return false;
    const Prism::SubShader& subShader = runtime->GetActiveSubShader();
    for (int pass = 0; pass < subShader.GetPassCount(); ++pass)
        if (subShader.GetPass(pass)->m_HasInstancingVariant)
            return true;
    return false;
}
