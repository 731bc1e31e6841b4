/*
 * Builds and fills the kit's runtime blocks in memory the caller supplies. The workspace keeps an
 * averaged albedo and emission per cluster and an emission override per material; the albedo and
 * emissive buffers receive copies of the cluster values. The Calc functions give the sizes, and
 * the Create functions clear that many bytes, so the memory must be at least that large. The
 * texture functions average texels into the workspace and then call the matching update, which
 * copies to the buffer. Overrides reach the emission values when the emissive texture is next
 * averaged.
 */
#include "Platform/GIKit/KitMaterial.h"

#include <cstring>

#include "Platform/GIKit/KitLayouts.h"

namespace
{
    // Every runtime block starts with a small header the kit checks when it is handed back.
    struct KitRuntimeHeader
    {
        // The magic tells the kinds of block apart, and count is the number of clusters or input
        // points. The header takes 16 bytes, so the float values behind it keep a 16-byte
        // alignment of the block.
        uint32_t magic;
        uint32_t count;
        uint32_t reserved[2];
    };
    const uint32_t kKitWorkspaceMagic = 0x574D4447u; // "GDMW"
    const uint32_t kKitAlbedoMagic = 0x42414447u;    // "GDAB"
    const uint32_t kKitEmissiveMagic = 0x42454447u;  // "GDEB"
    const uint32_t kKitTexelBytes = 16;              // four floats per cluster or input point

    // 0 (nothing can be allocated) when the size does not fit 32 bits.
    uint32_t KitRuntimeSize(uint32_t count)
    {
        // The sum is made in 64 bits so that it cannot wrap before the test. A count of 10 gives
        // 16 + 160 = 176 bytes; 0x0FFFFFFF gives exactly 2^32 and so 0.
        const uint64_t size = sizeof(KitRuntimeHeader) + uint64_t(count) * kKitTexelBytes;
        return size > 0xFFFFFFFFull ? 0 : uint32_t(size);
    }

    void* KitCreateRuntime(void* memory, uint32_t magic, uint32_t count)
    {
        if (memory == nullptr)
            return nullptr;
        // Values read as 0 until an update copies cluster values in.
        memset(memory, 0, KitRuntimeSize(count));
        KitRuntimeHeader* header = static_cast<KitRuntimeHeader*>(memory);
        header->magic = magic;
        header->count = count;
        return memory;
    }

    // A material's emission override in the dynamic material workspace.
    struct KitDynamicMaterial
    {
        // While this is 0 the material's emission comes from the texture and colour is ignored.
        uint32_t dynamic;
        uint32_t reserved[3];
        float colour[4];
    };

    // The material data's texel list and material table, checked against the block: empty when the
    // block does not hold what its header claims.
    struct KitMaterialView
    {
        uint32_t texelCount = 0;
        uint32_t materialCount = 0;
        const Enlighten::ClusterTexel* texels = nullptr;
        const Enlighten::MaterialGuids* materials = nullptr;
    };
    KitMaterialView KitMaterialTable(const Enlighten::ClusterAlbedoWorkspaceMaterialData& material)
    {
        KitMaterialView view;
        const Enlighten::DataBlock& block = material.second;
        // The size is cast to a signed type so that a negative length fails the test instead of
        // turning into a huge unsigned number.
        if (block.data == nullptr || block.length < int32_t(sizeof(Enlighten::MaterialTableHeader)))
            return view;
        Enlighten::MaterialTableHeader header;
        memcpy(&header, block.data, sizeof(header));
        // Both counts come from the data, so the sum is made in 64 bits. With 8-byte texel entries
        // and 32-byte material records, 3 texels and 2 materials need 8 + 24 + 64 = 96 bytes.
        const uint64_t needed = sizeof(header) + uint64_t(header.texelCount) * sizeof(Enlighten::ClusterTexel) +
                                uint64_t(header.materialCount) * sizeof(Enlighten::MaterialGuids);
        if (needed > uint64_t(block.length))
            return view;
        const uint8_t* bytes = static_cast<const uint8_t*>(block.data) + sizeof(header);
        view.texelCount = header.texelCount;
        view.materialCount = header.materialCount;
        view.texels = reinterpret_cast<const Enlighten::ClusterTexel*>(bytes);
        // The materials follow directly after the last texel entry, so their place depends on the
        // texel count.
        view.materials = reinterpret_cast<const Enlighten::MaterialGuids*>(bytes + size_t(header.texelCount) * sizeof(Enlighten::ClusterTexel));
        return view;
    }
}

namespace Enlighten
{
    uint32_t GetInputPointCount(const InputWorkspace& workspace)
    {
        return workspace.main.length > 0 ? uint32_t(workspace.main.length) / uint32_t(sizeof(InputPoint)) : 0;
    }

    uint32_t GetClusterCount(const ClusterAlbedoWorkspaceMaterialData& material)
    {
        // 8 is the size of one ClusterTexelRange: a block of 24 bytes holds 3 clusters. A length
        // of 0 or less counts as none.
        return material.first.length > 0 ? uint32_t(material.first.length) / 8 : 0;
    }

    uint32_t CalcDynamicMaterialWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData& material)
    {
        // Two 16-byte values per cluster, albedo and emission, then a 32-byte override per
        // material: 10 clusters and 2 materials take 16 + 320 + 64 = 400 bytes.
        const uint64_t size = sizeof(KitRuntimeHeader) + uint64_t(GetClusterCount(material)) * 2 * kKitTexelBytes +
                              uint64_t(KitMaterialTable(material).materialCount) * sizeof(KitDynamicMaterial);
        return size > 0xFFFFFFFFull ? 0 : uint32_t(size);
    }
    void* CreateDynamicMaterialWorkspace(const ClusterAlbedoWorkspaceMaterialData& material, void* memory)
    {
        if (memory == nullptr)
            return nullptr;
        memset(memory, 0, CalcDynamicMaterialWorkspaceSize(material));
        KitRuntimeHeader* header = static_cast<KitRuntimeHeader*>(memory);
        header->magic = kKitWorkspaceMagic;
        header->count = GetClusterCount(material);
        // KitWorkspace compares this count, as well as the cluster count, to refuse a workspace
        // made for other material data.
        header->reserved[0] = KitMaterialTable(material).materialCount;
        return memory;
    }

    // There is a slot for every input point, while UpdateAlbedoBuffer fills one per cluster from
    // the front; slots after those keep their 0.
    uint32_t CalcAlbedoBufferSize(const InputWorkspace& workspace) { return KitRuntimeSize(GetInputPointCount(workspace)); }
    void* CreateAlbedoBuffer(const InputWorkspace& workspace, void* memory)
    {
        return KitCreateRuntime(memory, kKitAlbedoMagic, GetInputPointCount(workspace));
    }

    uint32_t CalcEmissiveBufferSize(const InputWorkspace& workspace) { return KitRuntimeSize(GetInputPointCount(workspace)); }
    void* CreateEmissiveBuffer(const InputWorkspace& workspace, void* memory)
    {
        return KitCreateRuntime(memory, kKitEmissiveMagic, GetInputPointCount(workspace));
    }

    bool GetTextureSize(const RadSystemCore& core, int shift, int32_t& width, int32_t& height)
    {
        const int32_t outputWidth = core.GetOutputWidth(), outputHeight = core.GetOutputHeight();
        // The upper limit keeps the shift below the width of the 32-bit sizes. A 64 × 32 output
        // with shift 1 gives 32 × 16; a size of 1 shifted by 1 gives 0 and still returns true.
        if (outputWidth <= 0 || outputHeight <= 0 || shift < 0 || shift > 30)
        {
            width = height = -1;
            return false;
        }
        width = outputWidth >> shift;
        height = outputHeight >> shift;
        return true;
    }

    namespace
    {
        // The workspace's parts: per cluster albedo then emission (four floats each), then the
        // materials' overrides. Null when the block is not a workspace of this material data.
        struct KitWorkspaceView
        {
            float* albedo = nullptr;
            float* emission = nullptr;
            KitDynamicMaterial* materials = nullptr;
            uint32_t clusters = 0;
        };
        KitWorkspaceView KitWorkspace(void* workspace, const ClusterAlbedoWorkspaceMaterialData& material)
        {
            KitWorkspaceView view;
            KitRuntimeHeader* header = static_cast<KitRuntimeHeader*>(workspace);
            // A mismatch returns the empty view, whose null pointers are what the callers test.
            // The counts have to agree because the offsets below are worked out from them.
            if (header == nullptr || header->magic != kKitWorkspaceMagic || header->count != GetClusterCount(material) ||
                header->reserved[0] != KitMaterialTable(material).materialCount)
                return view;
            view.clusters = header->count;
            // With 10 clusters the albedo starts at byte 16, the emission at 176 and the overrides
            // at 336, the same layout that CalcDynamicMaterialWorkspaceSize adds up.
            view.albedo = reinterpret_cast<float*>(header + 1);
            view.emission = view.albedo + size_t(view.clusters) * 4;
            view.materials = reinterpret_cast<KitDynamicMaterial*>(view.emission + size_t(view.clusters) * 4);
            return view;
        }
        // A buffer of the magic with room for every cluster.
        float* KitBufferValues(void* buffer, uint32_t magic, uint32_t clusters)
        {
            KitRuntimeHeader* header = static_cast<KitRuntimeHeader*>(buffer);
            // More room than clusters is accepted, since the buffers are sized by input points.
            if (header == nullptr || header->magic != magic || header->count < clusters)
                return nullptr;
            return reinterpret_cast<float*>(header + 1);
        }

        float KitHalfToFloat(uint16_t half)
        {
            const uint32_t sign = uint32_t(half >> 15) << 31;
            const uint32_t exponent = (half >> 10) & 0x1F;
            const uint32_t mantissa = half & 0x3FF;
            if (exponent == 0)
            {
                // An exponent of 0 means zero or a subnormal, worth mantissa × 2^-24, with no
                // implied leading 1.
                const float value = float(mantissa) * (1.0f / 16777216.0f);
                return sign ? -value : value;
            }
            // The exponent bias goes from 15 to 127, hence 112; 31 becomes 255 so that infinities
            // and NaNs stay what they are. 0xC000 has exponent 16, which becomes 128, and gives
            // -2.
            const uint32_t bits = sign | ((exponent == 31 ? 255u : exponent + 112u) << 23) | (mantissa << 13);
            float value;
            memcpy(&value, &bits, 4);
            return value;
        }

        bool KitMatches(const MaterialGuids& material, const MaterialGuids& key, Geo::GeoGuid instanceWildcard, Geo::GeoGuid systemWildcard)
        {
            // Instance and system must both match, and a wildcard in the key matches every
            // material on that side. The wildcards are looked for in the key, not in the material.
            return (key.m_Instance == instanceWildcard || key.m_Instance == material.m_Instance) &&
                   (key.m_System == systemWildcard || key.m_System == material.m_System);
        }

        // Averages the texels of every cluster; texel reads one texel's four values.
        template<class ReadTexel>
        bool KitAverageClusters(const ClusterAlbedoWorkspaceMaterialData& material, const InputTextureParams& texture, float* destination,
                                ReadTexel readTexel)
        {
            // The result is four floats per cluster. A bad range or texel index stops the work
            // with false, and clusters averaged before it keep their new values in the
            // destination.
            const KitMaterialView table = KitMaterialTable(material);
            const uint32_t clusters = GetClusterCount(material);
            if (texture.m_Pixels == nullptr || texture.m_Width <= 0 || texture.m_Height <= 0)
                return false;
            const ClusterTexelRange* ranges = static_cast<const ClusterTexelRange*>(material.first.data);
            const uint64_t texelTotal = uint64_t(texture.m_Width) * uint64_t(texture.m_Height);
            for (uint32_t c = 0; c < clusters; ++c)
            {
                float sum[4] = {0, 0, 0, 0};
                const ClusterTexelRange range = ranges[c];
                // Adding in 64 bits keeps a large first plus count from wrapping to a small number
                // that would pass.
                if (uint64_t(range.first) + range.count > table.texelCount)
                    return false;
                for (uint32_t k = 0; k < range.count; ++k)
                {
                    const ClusterTexel& entry = table.texels[range.first + k];
                    if (entry.texel >= texelTotal)
                        return false;
                    float value[4];
                    // The index is split by the texture's own width, so the texture must be as
                    // wide as the albedo texture the indices were made for. With a width of 32,
                    // texel 70 is x 6, y 2.
                    const uint32_t x = entry.texel % uint32_t(texture.m_Width), y = entry.texel / uint32_t(texture.m_Width);
                    // Rows are found by the pitch in bytes, so padding at the end of a row does no
                    // harm.
                    readTexel(static_cast<const uint8_t*>(texture.m_Pixels) + size_t(y) * size_t(texture.m_RowPitch), x, entry.material, value);
                    for (int i = 0; i < 4; ++i)
                        sum[i] += value[i];
                }
                // A cluster without texels gets 0 and no division by zero.
                const float scale = range.count > 0 ? 1.0f / float(range.count) : 0.0f;
                for (int i = 0; i < 4; ++i)
                    destination[size_t(c) * 4 + size_t(i)] = sum[i] * scale;
            }
            return true;
        }
    }

    bool InitialiseAlbedoBufferFromTexture(void* workspace, const ClusterAlbedoWorkspaceMaterialData& material, const InputTextureParams& texture,
                                           int32_t, void* albedoBuffer)
    {
        const KitWorkspaceView view = KitWorkspace(workspace, material);
        // Four bytes per texel must fit in a row, because the reader below indexes the row by x
        // without a further check.
        if (view.albedo == nullptr || texture.m_RowPitch < texture.m_Width * 4)
            return false;
        const bool averaged = KitAverageClusters(material, texture, view.albedo, [](const uint8_t* row, uint32_t x, uint32_t, float* value) {
            // Bytes map linearly to 0 … 1, so 51 becomes 0.2; no colour curve is applied, and the
            // fourth channel is treated like the rest.
            for (int i = 0; i < 4; ++i)
                value[i] = float(row[size_t(x) * 4 + size_t(i)]) * (1.0f / 255.0f);
        });
        // When averaging fails the update is skipped and the buffer keeps its old values.
        return averaged && UpdateAlbedoBuffer(workspace, material, albedoBuffer);
    }

    bool InitialiseEmissiveBufferFromTexture(void* workspace, const ClusterAlbedoWorkspaceMaterialData& material,
                                             const InputTextureParams& texture, int32_t, void* emissiveBuffer)
    {
        const KitWorkspaceView view = KitWorkspace(workspace, material);
        if (view.emission == nullptr || texture.m_RowPitch < texture.m_Width * 8)
            return false;
        const KitMaterialView table = KitMaterialTable(material);
        const bool averaged =
            KitAverageClusters(material, texture, view.emission, [&](const uint8_t* row, uint32_t x, uint32_t materialIndex, float* value) {
                // The override replaces single texels before the average. In a cluster of four
                // texels, three of a dynamic material with red 4 and one textured with red 0
                // average to 3. A material index outside the table falls back to the texture.
                if (materialIndex < table.materialCount && view.materials[materialIndex].dynamic)
                {
                    memcpy(value, view.materials[materialIndex].colour, 16);
                    return;
                }
                for (int i = 0; i < 4; ++i)
                {
                    uint16_t half;
                    // The copy avoids a misaligned read, as row and pitch need not be even.
                    memcpy(&half, row + size_t(x) * 8 + size_t(i) * 2, 2);
                    value[i] = KitHalfToFloat(half);
                }
            });
        return averaged && UpdateEmissiveBuffer(workspace, material, emissiveBuffer);
    }

    bool UpdateAlbedoBuffer(void* workspace, const ClusterAlbedoWorkspaceMaterialData& material, void* albedoBuffer)
    {
        const KitWorkspaceView view = KitWorkspace(workspace, material);
        float* values = KitBufferValues(albedoBuffer, kKitAlbedoMagic, view.clusters);
        // An unusable workspace gives a view with 0 clusters, which the buffer check alone would
        // accept, so both pointers are tested.
        if (view.albedo == nullptr || values == nullptr)
            return false;
        memcpy(values, view.albedo, size_t(view.clusters) * 16);
        return true;
    }

    bool UpdateEmissiveBuffer(void* workspace, const ClusterAlbedoWorkspaceMaterialData& material, void* emissiveBuffer)
    {
        // The emission is copied as last averaged. A colour set since then is not in it until
        // InitialiseEmissiveBufferFromTexture runs again.
        const KitWorkspaceView view = KitWorkspace(workspace, material);
        float* values = KitBufferValues(emissiveBuffer, kKitEmissiveMagic, view.clusters);
        if (view.emission == nullptr || values == nullptr)
            return false;
        memcpy(values, view.emission, size_t(view.clusters) * 16);
        return true;
    }

    uint32_t CalcMaterialGuidsLookupWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData& material)
    {
        return 16 + KitMaterialTable(material).materialCount * 4;
    }

    bool InitialiseMaterialEmissiveAsDynamic(void* workspace, const ClusterAlbedoWorkspaceMaterialData& material, const MaterialGuids& key,
                                             Geo::GeoGuid instanceWildcard, Geo::GeoGuid systemWildcard, void*)
    {
        const KitWorkspaceView view = KitWorkspace(workspace, material);
        const KitMaterialView table = KitMaterialTable(material);
        bool found = false;
        // The loop does not stop at the first match, because a wildcard key can name several
        // materials. A workspace that does not fit the data has null materials, so the loop is
        // skipped and the answer is false.
        for (uint32_t m = 0; view.materials != nullptr && m < table.materialCount; ++m)
            if (KitMatches(table.materials[m], key, instanceWildcard, systemWildcard))
            {
                // The colour goes to black only when the material first becomes dynamic; marking
                // it again keeps a colour set in between.
                if (!view.materials[m].dynamic)
                    memset(view.materials[m].colour, 0, 16);
                view.materials[m].dynamic = 1;
                found = true;
            }
        return found;
    }

    bool SetMaterialEmissiveColour(void* workspace, const ClusterAlbedoWorkspaceMaterialData& material, const MaterialGuids& key,
                                   Geo::GeoGuid instanceWildcard, Geo::GeoGuid systemWildcard, const float* linearColour, void*)
    {
        const KitWorkspaceView view = KitWorkspace(workspace, material);
        const KitMaterialView table = KitMaterialTable(material);
        bool found = false;
        // Materials not yet marked by InitialiseMaterialEmissiveAsDynamic are passed over, so that
        // call has to come first; without it the answer is false.
        for (uint32_t m = 0; view.materials != nullptr && m < table.materialCount; ++m)
            if (view.materials[m].dynamic && KitMatches(table.materials[m], key, instanceWildcard, systemWildcard))
            {
                // Four floats are read from linearColour, the fourth included.
                memcpy(view.materials[m].colour, linearColour, 16);
                found = true;
            }
        return found;
    }
}
