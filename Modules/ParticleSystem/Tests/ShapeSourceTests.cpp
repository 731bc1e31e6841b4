// The shape module's sources: the primitive table of a mesh (sizes, slots, buckets, strips, unusable
// sub-meshes, the material index), the per-update reference and the zero-area warning, the slot
// colours from a renderer's materials, the texture copy with its unreadable case, the mesh messages;
// and the texture tint (clip, affects, edge columns, bilinear texel centres) through the sampler and
// through a primitive shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/PlaybackState.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Modules/ParticleSystem/ParticleModules/ShapeEmission.h"
#include "Modules/ParticleSystem/ParticleModules/ShapeModule.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Misc/ComponentRules/ComponentRules.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/Material.h"

namespace
{
    // Both strings have to follow the wording the shape module logs; if that wording changes, the
    // counts the tests take from the log drop to zero.
    const char* const kZeroArea = "Particle System is trying to spawn on a mesh with zero surface area";
    const char* const kUnreadable = "Ensure Read/Write is enabled on the Particle System's Texture.";

    // One sub-mesh as NewMesh takes it: the topology and the indices go unchanged to SetIndices,
    // and the position in the list becomes the sub-mesh number.
    struct SubMeshSpec
    {
        int topology;
        std::vector<uint32_t> indices;
    };

    // The particle store keeps a colour as one 32-bit word. Copying the bytes keeps their order in
    // memory and avoids reading an object through a foreign type, so WordColor gives back exactly
    // the colour that went in.
    uint32_t ColorWord(ColorRGBA32 c)
    {
        uint32_t w;
        std::memcpy(&w, &c, sizeof(w));
        return w;
    }

    ColorRGBA32 WordColor(uint32_t w)
    {
        ColorRGBA32 c;
        std::memcpy(&c, &w, sizeof(c));
        return c;
    }

    // Fixture with a shape module that belongs to no particle system, so a test can set its fields
    // and drive its resolve and update steps directly. The engine objects made by NewMesh,
    // NewTexture and NewMaterial are remembered by instance ID and deleted in TearDown.
    class ShapeSourceTest : public ParticleFixture
    {
    protected:
        ShapeSourceTest() : module(kMemParticles) {}

        void TearDown() override
        {
            // The module goes first, while its mesh still exists: it may hold a reference to the
            // mesh data and be linked into the mesh's user list. Deleting the meshes before this
            // would leave the order of the clean-up to the mesh messages.
            module.ReleaseFrameSources();
            module.DetachFromMesh();
            ParticleFixture::TearDown();
            // Objects are looked up by ID instead of kept as pointers because a test may delete
            // one itself, as the mesh message test does. The lookup then finds nothing and the
            // entry is skipped.
            for (int32_t id : m_Objects)
                if (Object* object = FindRegisteredObject(id))
                    DeleteEngineObject(object);
        }

        // Builds a mesh from positions and index lists. The sub-mesh count has to be set before
        // the loop, because each SetIndices call addresses sub-mesh s by number.
        Mesh* NewMesh(const std::vector<Vector3f>& positions, const std::vector<SubMeshSpec>& subMeshes)
        {
            Mesh* mesh = CreateObjectOfType<Mesh>();
            m_Objects.push_back(mesh->GetInstanceID());
            EXPECT_TRUE(mesh->SetVertices(positions.data(), uint32_t(positions.size())));
            mesh->SetSubMeshCount(subMeshes.size(), false);
            for (size_t s = 0; s < subMeshes.size(); ++s)
                EXPECT_TRUE(mesh->SetIndices(subMeshes[s].indices.data(), uint32_t(subMeshes[s].indices.size()), uint32_t(s),
                                             subMeshes[s].topology, true, 0));
            return mesh;
        }

        // Sub-mesh 0: triangles of area 4 (0, 1, 2) and 1 (3, 4, 5); sub-mesh 1: one of area 2 (6, 7, 8).
        Mesh* TwoSubMeshMesh()
        {
            // Every triangle is right-angled at the origin, so its area is half the product of its
            // legs: 4 × 2 / 2, 1 × 2 / 2 and 2 × 2 / 2. The three areas differ, which makes the
            // order after sorting unambiguous, and no vertex is shared, so an index tells which
            // triangle it came from.
            return NewMesh({{0, 0, 0}, {4, 0, 0}, {0, 2, 0}, {0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {0, 0, 0}, {2, 0, 0}, {0, 2, 0}},
                           {{kPrimitiveTriangles, {0, 1, 2, 3, 4, 5}}, {kPrimitiveTriangles, {6, 7, 8}}});
        }

        // Makes an RGBA32 texture without further mip levels from width × height pixels. The
        // pixels are written before readability is set, so an unreadable texture has also been
        // given its contents and differs from a readable one just by the flag.
        Texture2D* NewTexture(const std::vector<ColorRGBA32>& pixels, int width, int height, bool readable)
        {
            Texture2D* texture = CreateObjectOfType<Texture2D>();
            texture->Reset();
            m_Objects.push_back(texture->GetInstanceID());
            EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, 0));
            texture->SetPixels32(0, pixels.data(), int64_t(pixels.size()));
            texture->SetIsReadable(readable);
            return texture;
        }

        // Makes a material with at most one colour property set. The property name decides whether
        // the module finds a colour in it; with a null name the material stays as Reset left it.
        Material* NewMaterial(const char* property, const Vector4f& color)
        {
            Material* material = CreateObjectOfType<Material>();
            material->Reset();
            m_Objects.push_back(material->GetInstanceID());
            if (property != nullptr)
                material->SetColorFromScript(ShaderPropertyNameToID(property), color);
            return material;
        }

        // A mesh renderer on a new game object drawing the mesh with the materials.
        MeshRenderer* NewRenderer(Mesh* mesh, const std::vector<Material*>& materials)
        {
            GameObject* go = NewGameObject("Rendered");
            MeshRenderer* renderer = CreateObjectOfType<MeshRenderer>();
            renderer->Reset();
            go->AddComponentInternal(renderer);
            renderer->SetSharedMeshID(mesh->GetInstanceID());
            // The count comes first so that the slots exist when they are filled. A null entry in
            // the list becomes ID 0, an empty slot.
            renderer->SetMaterialCount(int(materials.size()));
            for (size_t i = 0; i < materials.size(); ++i)
                renderer->SetMaterial(int(i), materials[i] != nullptr ? materials[i]->GetInstanceID() : 0);
            return renderer;
        }

        // Sets the two fields and resolves nothing; the table stays as it was until
        // ResolveMeshSource or an update runs. The material index settings are left alone, so a
        // test that changed them has to reset them itself.
        void UseMesh(Mesh* mesh)
        {
            module.type = kShapeMesh;
            module.m_Mesh = mesh;
        }

        // One whole update: take the sources, then give back what is held per update. The
        // primitives, slot colours, source pointers and copied pixels outlast the release and can
        // be checked afterwards; a test that looks at meshData has to call UpdateSources itself.
        void Update(ParticleSystem* system = nullptr)
        {
            module.UpdateSources(system, Matrix4x4f::identity);
            module.ReleaseFrameSources();
        }

        // Takes the module as a parameter so that it also serves the module inside a particle
        // system, not just the fixture's own.
        static std::vector<float> SizesOf(const ShapeModule& shape)
        {
            std::vector<float> out;
            for (const ShapePrimitive& p : shape.primitives)
                out.push_back(p.size);
            return out;
        }
        std::vector<float> Sizes() const { return SizesOf(module); }

        ShapeModule module;

    private:
        std::vector<int32_t> m_Objects;
    };

    // ---- primitive table --------------------------------------------------------------------------

    TEST_F(ShapeSourceTest, TwoSubMeshesGiveSortedSizesSlotsAndBuckets)
    {
        UseMesh(TwoSubMeshMesh());
        module.placementMode = kShapePlacementEdge;
        module.ResolveMeshSource();
        ASSERT_NE(nullptr, module.sourceMesh);
        // The table is sorted by falling size across sub-meshes, so the triangle of sub-mesh 1
        // (area 2) lands between the two of sub-mesh 0 (areas 4 and 1). The slot keeps the link
        // back to the sub-mesh after sorting.
        EXPECT_EQ((std::vector<float>{4, 2, 1}), Sizes());
        ASSERT_EQ(3u, module.primitives.size());
        EXPECT_EQ(0u, module.primitives[0].slot);
        EXPECT_EQ(1u, module.primitives[1].slot);
        EXPECT_EQ(0u, module.primitives[2].slot);
        EXPECT_EQ((std::vector<uint32_t>{6, 7, 8}),
                  (std::vector<uint32_t>{module.primitives[1].index0, module.primitives[1].index1, module.primitives[1].index2}));
        // With edge placement the size is still the triangle's area, not the length of its edges:
        // 4 + 2 + 1.
        EXPECT_FLOAT_EQ(7.0f, module.totalSize);
        EXPECT_EQ(3, module.verticesPerPrimitive);
        EXPECT_EQ(2u, module.slotColors.size());
        // Step 7/3: targets 0, 7/3 and 14/3 stop before, before and after the first entry.
        ASSERT_EQ(3u, module.primitiveBuckets.size());
        // Pairs of start and entry, where start is the sum of the sizes before the entry. For k =
        // 2 the target 4.67 lies past the first size, 4, but below 4 + 2 = 6, so the search begins
        // at entry 1 with 4 already counted.
        const float expected[3][2] = {{0, 0}, {0, 0}, {4, 1}};
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_FLOAT_EQ(expected[k][0], module.primitiveBuckets[k].start) << k;
            EXPECT_EQ(int32_t(expected[k][1]), module.primitiveBuckets[k].entry) << k;
        }
    }

    TEST_F(ShapeSourceTest, MaterialIndexSelectsOneSubMeshAndIsClampedAgainstTheMesh)
    {
        Mesh* mesh = TwoSubMeshMesh();
        UseMesh(mesh);
        module.m_UseMeshMaterialIndex = true;
        module.m_MeshMaterialIndex = 1;
        module.ResolveMeshSource();
        EXPECT_EQ((std::vector<float>{2}), Sizes());
        // Slots number the sub-meshes in use, not those of the mesh: sub-mesh 1 on its own gets
        // slot 0, which matches the single entry in slotColors.
        EXPECT_EQ(0u, module.primitives[0].slot);
        EXPECT_EQ(1u, module.slotColors.size());

        // A stored 7 becomes 2 on three sub-meshes, and stays 7 without a resolvable mesh.
        Mesh* three = NewMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{kPrimitiveTriangles, {0, 1, 2}}, {kPrimitiveTriangles, {0, 1, 2}},
                                                                  {kPrimitiveTriangles, {0, 1, 2}}});
        module.m_MeshMaterialIndex = 7;
        // Without a mesh there is no sub-mesh count to clamp against, so the stored index has to
        // survive. The clamp further down writes to the field itself: once a mesh with three
        // sub-meshes is resolved, 7 is replaced by 2 for good.
        module.m_Mesh = PPtr<Mesh>();
        module.ResolveMeshSource();
        EXPECT_EQ(7, module.m_MeshMaterialIndex);
        module.m_Mesh = three;
        module.ResolveMeshSource();
        EXPECT_EQ(2, module.m_MeshMaterialIndex);
    }

    TEST_F(ShapeSourceTest, StripsSkipRepeatedIndicesAndSwapAtOddPositions)
    {
        std::vector<Vector3f> positions;
        // The points lie on a bent line, (0, 0), (1, 1), (2, 4), (3, 4), (4, 1) and so on, so the
        // triangles kept from the strip have areas 1 and 1.5 and none degenerates to zero.
        for (int v = 0; v < 8; ++v)
            positions.push_back(Vector3f(float(v), float(v * v % 5), 0.0f));
        struct Row
        {
            int topology;
            std::vector<uint32_t> indices;
            // A set, because the table is sorted by size and not by strip position. The order of
            // the three indices inside an entry still counts, since that is where the swap shows.
            std::set<std::vector<uint32_t>> stored;
            int verticesPerPrimitive;
        };
        // The position that decides the swap counts the skipped windows too. In the first row (2,
        // 3, 4) is the second triangle kept but stands at position 3, so its first two indices are
        // exchanged and it is stored as (3, 2, 4).
        const Row rows[] = {
            // windows (1, 2, 2) and (2, 2, 3) skipped; (2, 3, 4) at the odd position 3
            {kPrimitiveTriangleStrip, {0, 1, 2, 2, 3, 4}, {{0, 1, 2}, {3, 2, 4}}, 3},
            // (5, 6) from the odd position 1, (6, 7) from position 2; index2 repeats index1
            {kPrimitiveLineStrip, {5, 5, 6, 7}, {{6, 5, 5}, {6, 7, 7}}, 2},
        };
        for (const Row& row : rows)
        {
            UseMesh(NewMesh(positions, {{row.topology, row.indices}}));
            module.ResolveMeshSource();
            std::set<std::vector<uint32_t>> stored;
            for (const ShapePrimitive& p : module.primitives)
                stored.insert({p.index0, p.index1, p.index2});
            EXPECT_EQ(row.stored, stored) << row.topology;
            // A set would hide an entry stored twice, so the number of primitives is compared as
            // well.
            EXPECT_EQ(row.stored.size(), module.primitives.size()) << row.topology;
            EXPECT_EQ(row.verticesPerPrimitive, module.verticesPerPrimitive) << row.topology;
        }
        // The module still holds the last row here, the line strip. The size of a line primitive
        // is its length, so the total is √2 + √10 for the segments 5–6 and 6–7.
        EXPECT_FLOAT_EQ(Magnitude(positions[6] - positions[5]) + Magnitude(positions[7] - positions[6]), module.totalSize);
    }

    TEST_F(ShapeSourceTest, UnusableMeshesAreNoSource)
    {
        // A quad sub-mesh among the used ones drops the mesh; excluding it by the material index does not.
        Mesh* quads = NewMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
                              {{kPrimitiveTriangles, {0, 1, 2}}, {kPrimitiveQuads, {0, 1, 2, 3}}});
        UseMesh(quads);
        module.ResolveMeshSource();
        // One unsupported sub-mesh in use rejects the whole mesh, not just that sub-mesh, and the
        // table, the slot colours and the total are left empty instead of half filled.
        EXPECT_EQ(nullptr, module.sourceMesh);
        EXPECT_TRUE(module.primitives.empty());
        EXPECT_TRUE(module.slotColors.empty());
        EXPECT_EQ(0.0f, module.totalSize);
        module.m_UseMeshMaterialIndex = true;
        module.m_MeshMaterialIndex = 0;
        module.ResolveMeshSource();
        EXPECT_EQ(quads, module.sourceMesh);
        EXPECT_EQ(1u, module.primitives.size());

        // Indices past the vertices would be read unchecked: no source.
        Mesh* past = NewMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{kPrimitiveTriangles, {0, 1, 2}}});
        const uint32_t outside[3] = {0, 1, 9};
        // The option lets index 9 into a mesh of three vertices, so that the module's own range
        // check is what has to reject it.
        ASSERT_TRUE(past->SetIndicesWithOptions(outside, 3, 0, kPrimitiveTriangles, Mesh::kIndicesNoValidation, 0));
        // Back to using every sub-mesh; the setting is still on from the quad case above.
        module.m_UseMeshMaterialIndex = false;
        UseMesh(past);
        module.ResolveMeshSource();
        EXPECT_EQ(nullptr, module.sourceMesh);

        // Positions that are not three floats cannot be read as such: no source.
        Mesh* halfs = NewMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{kPrimitiveTriangles, {0, 1, 2}}});
        // The position channel is replaced by four 16-bit floats, 8 bytes per vertex where three
        // 32-bit floats take 12. The indices are valid, so the format alone is the reason for the
        // rejection.
        halfs->RemoveChannel(kShaderChannelVertex);
        halfs->AddChannel(kShaderChannelVertex, kChannelFormatFloat16, 4);
        module.m_UseMeshMaterialIndex = false;
        UseMesh(halfs);
        module.ResolveMeshSource();
        EXPECT_EQ(nullptr, module.sourceMesh);
        EXPECT_TRUE(module.primitives.empty());
        module.UpdateSources(nullptr, Matrix4x4f::identity);
        EXPECT_EQ(nullptr, module.meshData) << "nothing to sample, nothing held";
    }

    // ---- updates ------------------------------------------------------------------------------------

    TEST_F(ShapeSourceTest, UpdateHoldsTheMeshDataForOneUpdateAndNoticesChanges)
    {
        Mesh* first = TwoSubMeshMesh();
        UseMesh(first);
        // Called directly, not through Update, because the held reference has to be seen before it
        // is released.
        module.UpdateSources(nullptr, Matrix4x4f::identity);
        ASSERT_EQ(first, module.sourceMesh);
        ASSERT_NE(nullptr, module.meshData);
        // One reference belongs to the mesh and one to the module. After ReleaseFrameSources the
        // count is back to 1, so nothing stays held between updates.
        EXPECT_EQ(2, module.meshData->GetRefCount());
        module.ReleaseFrameSources();
        EXPECT_EQ(nullptr, module.meshData);
        EXPECT_EQ(1, first->GetSharedData().GetRefCount());

        // Another mesh, or another material-index setting, is noticed at the next update.
        Mesh* second = NewMesh({{0, 0, 0}, {3, 0, 0}, {0, 2, 0}}, {{kPrimitiveTriangles, {0, 1, 2}}});
        // Just the field changes and nothing resolves it explicitly; the update itself has to find
        // that the mesh differs from the one the table was built from. The new triangle's area is
        // 3 × 2 / 2 = 3.
        module.m_Mesh = second;
        Update();
        EXPECT_EQ(second, module.sourceMesh);
        EXPECT_EQ((std::vector<float>{3}), Sizes());
        module.m_Mesh = first;
        // Mesh and setting change together here. The table must hold just the triangle of sub-mesh
        // 1, area 2, and the snapshot must follow the new setting.
        module.m_UseMeshMaterialIndex = true;
        module.m_MeshMaterialIndex = 1;
        Update();
        EXPECT_TRUE(module.snapshotUseMaterialIndex);
        EXPECT_EQ((std::vector<float>{2}), Sizes());
    }

    TEST_F(ShapeSourceTest, ZeroAreaWarnsEachUpdateOnlyInEdgeAndTriangleModes)
    {
        // Three points on one line, so both triangles have area 0 and so has the total.
        UseMesh(NewMesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{kPrimitiveTriangles, {0, 1, 2, 0, 2, 1}}}));
        ParticleSystem* system = NewParticleSystem("Spawner");
        // Placement mode and the number of warnings expected from three updates. Edge and triangle
        // placement warn at every update, 3 in all, unlike the unreadable texture, which is
        // reported once per change.
        const int32_t placements[3][2] = {{kShapePlacementVertex, 0}, {kShapePlacementEdge, 3}, {kShapePlacementTriangle, 3}};
        for (const auto& row : placements)
        {
            module.placementMode = row[0];
            // A new capture for each placement, so its count starts at zero. The context logged
            // with the warning must be the system passed to the update.
            ParticleLogCapture log;
            for (int i = 0; i < 3; ++i)
                Update(system);
            EXPECT_EQ(size_t(row[1]), log.Count(kZeroArea)) << "placement " << row[0];
            if (!log.contexts.empty())
                EXPECT_EQ(system->GetInstanceID(), log.contexts[0]);
        }
    }

    TEST_F(ShapeSourceTest, SlotColoursComeFromTheRendererMaterials)
    {
        Mesh* mesh = NewMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{kPrimitiveTriangles, {0, 1, 2}}, {kPrimitiveTriangles, {0, 1, 2}},
                                                                 {kPrimitiveTriangles, {0, 1, 2}}, {kPrimitiveTriangles, {0, 1, 2}},
                                                                 {kPrimitiveTriangles, {0, 1, 2}}});
        Material* red = NewMaterial("_Color", Vector4f(1.0f, 0.0f, 0.0f, 1.0f));
        // With clamping and rounding this gives 0, 128 (0.5 × 255 = 127.5, rounded up), 255 for
        // 2.0 and 0 for -1.0.
        Material* tint = NewMaterial("_TintColor", Vector4f(0.0f, 0.5f, 2.0f, -1.0f));
        // Black and fully transparent under a property the module does not look for: if it were
        // read by mistake, the slot would show 0 instead of white.
        Material* plain = NewMaterial("_Glow", Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
        // A colour a script set to NaN and infinities: 0 and the nearer ends (no undefined conversion).
        const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
        Material* odd = NewMaterial("_Color", Vector4f(nan, inf, -inf, -nan));
        // Four materials for five sub-meshes, so the last slot has none and must fall back to
        // white.
        MeshRenderer* renderer = NewRenderer(mesh, {red, tint, plain, odd});
        module.type = kShapeMeshRenderer;
        module.m_MeshRenderer = renderer;
        module.UpdateSources(nullptr, Matrix4x4f::identity);
        ASSERT_EQ(mesh, module.sourceMesh);
        ASSERT_EQ(5u, module.slotColors.size());
        EXPECT_EQ(ColorRGBA32(255, 0, 0, 255), module.slotColors[0]);
        EXPECT_EQ(ColorRGBA32(0, 128, 255, 0), module.slotColors[1]) << "clamped to 0..1, rounded";
        EXPECT_EQ(ColorRGBA32(255, 255, 255, 255), module.slotColors[2]) << "neither colour property";
        EXPECT_EQ(ColorRGBA32(0, 255, 0, 0), module.slotColors[3]) << "NaN as 0, infinities clamped";
        EXPECT_EQ(ColorRGBA32(255, 255, 255, 255), module.slotColors[4]) << "no material for sub-mesh 4";
        module.ReleaseFrameSources();

        // The material index takes renderer material 1; mesh colours off make every slot white.
        module.m_UseMeshMaterialIndex = true;
        module.m_MeshMaterialIndex = 1;
        Update();
        // One slot is left, and its colour comes from the material at the mesh material index, not
        // at the slot number: slot 0 shows the second material, not the red one.
        ASSERT_EQ(1u, module.slotColors.size());
        EXPECT_EQ(ColorRGBA32(0, 128, 255, 0), module.slotColors[0]);
        module.m_UseMeshMaterialIndex = false;
        module.m_UseMeshColors = false;
        Update();
        ASSERT_EQ(5u, module.slotColors.size());
        for (const ColorRGBA32& c : module.slotColors)
            EXPECT_EQ(ColorRGBA32(255, 255, 255, 255), c);
    }

    TEST_F(ShapeSourceTest, MeshMessagesRebuildAndForgetThroughTheSystem)
    {
        ParticleSystem* system = NewParticleSystem("Spawner");
        // The module inside the system is used here, not the fixture's, because the awake,
        // consistency and mesh messages reach it through the system.
        ShapeModule& shape = system->GetModules().shape;
        Mesh* mesh = TwoSubMeshMesh();
        shape.type = kShapeMesh;
        shape.m_Mesh = mesh;
        shape.m_MeshMaterialIndex = 9;
        system->AwakeAfterLoad(kActivateAwakeFromLoad);
        ASSERT_EQ(mesh, shape.sourceMesh) << "the system's awake resolves the source";
        // Three primitives show that both sub-meshes are in use, so the material index does not
        // select here; even so, 9 is clamped to 1, the last of two sub-meshes.
        EXPECT_EQ(3u, shape.primitives.size());
        EXPECT_EQ(1, shape.m_MeshMaterialIndex);
        shape.m_MeshMaterialIndex = 4;
        system->CheckConsistency();
        EXPECT_EQ(1, shape.m_MeshMaterialIndex);

        // An edit rebuilds at once.
        const uint32_t one[3] = {0, 1, 2};
        // Sub-mesh 0 loses its triangle of area 1. No update runs before the check, so the new
        // sizes 4 and 2 can come just from the mesh's message to its users.
        ASSERT_TRUE(mesh->SetIndices(one, 3, 0, kPrimitiveTriangles, true, 0));
        EXPECT_EQ((std::vector<float>{4, 2}), SizesOf(shape));

        // Deleting the mesh forgets it; the next update takes the new one; the system's clean-up
        // leaves the new mesh's list.
        DeleteEngineObject(mesh);
        // The deleted mesh must leave neither a pointer nor a link behind, or the next update
        // would compare against, or unlink from, freed memory.
        EXPECT_EQ(nullptr, shape.sourceMesh);
        EXPECT_FALSE(shape.meshUserNode.IsInList());
        Mesh* other = TwoSubMeshMesh();
        shape.m_Mesh = other;
        shape.UpdateSources(system, Matrix4x4f::identity);
        shape.ReleaseFrameSources();
        EXPECT_EQ(other, shape.sourceMesh);
        EXPECT_TRUE(shape.meshUserNode.IsInList());
        // The module is still linked into the list of the second mesh at this point. Its
        // destruction has to unlink it; otherwise the index change below would send a message to a
        // system that is gone.
        DestroyGameObjectHierarchy(system->GetGameObject());
        ASSERT_TRUE(other->SetIndices(one, 3, 0, kPrimitiveTriangles, true, 0)) << "no message to the deleted system";
    }

    // ---- texture ------------------------------------------------------------------------------------

    TEST_F(ShapeSourceTest, TextureIsCopiedOnceAndAnUnreadableOneStaysOutOfUse)
    {
        std::vector<ColorRGBA32> pixels(16, ColorRGBA32(10, 20, 30, 40));
        Texture2D* readable = NewTexture(pixels, 4, 4, true);
        Texture2D* unreadable = NewTexture(pixels, 4, 4, false);
        ParticleLogCapture log;
        module.m_Texture = readable;
        Update();
        EXPECT_EQ(readable, module.sourceTexture);
        ASSERT_EQ(16u, module.texturePixels.size());
        // The last of the 16 pixels shows that the copy reaches the end of the texture.
        EXPECT_EQ(ColorRGBA32(10, 20, 30, 40), module.texturePixels[15]);

        module.m_Texture = unreadable;
        Update();
        // The second update sees the same texture, so it must not log again. The context is the
        // texture itself.
        Update();
        EXPECT_EQ(1u, log.Count(kUnreadable)) << "once per change";
        EXPECT_EQ(unreadable->GetInstanceID(), log.contexts.back());
        ShapeTextureSampler sampler;
        sampler.Init(module);
        EXPECT_TRUE(sampler.IsEmpty()) << "no tint and no clip from an unreadable texture";

        module.m_Texture = readable;
        Update();
        // Going back to the unreadable texture after the readable one counts as a new change,
        // hence the second message.
        module.m_Texture = unreadable;
        Update();
        EXPECT_EQ(2u, log.Count(kUnreadable));
        // Clearing the texture also drops the copy, so no old pixels are left to tint with.
        module.m_Texture = PPtr<Texture2D>();
        Update();
        EXPECT_EQ(nullptr, module.sourceTexture);
        EXPECT_TRUE(module.texturePixels.empty());
    }

    // ---- tint ---------------------------------------------------------------------------------------

    // A 4 × 4 sampler over the pixels with the given settings.
    ShapeTextureSampler Sampler(const std::vector<ColorRGBA32>& pixels, int channel, float threshold, bool color = true,
                                bool alpha = true, bool bilinear = false)
    {
        ShapeTextureSampler s;
        // The sampler keeps just the pointer, so the vector has to outlive it, which rules out
        // passing a temporary. It also has to hold at least 16 pixels for the fixed 4 × 4 size.
        s.pixels = pixels.data();
        s.width = 4;
        s.height = 4;
        s.clipChannel = channel;
        s.clipThreshold = ShapeTextureSampler::ClipThresholdOf(threshold);
        s.colorAffects = color;
        s.alphaAffects = alpha;
        s.bilinear = bilinear;
        return s;
    }

    // Checks the tint for one texel colour at a time. A texel is clipped when its clip channel is
    // below the converted threshold, and its alpha becomes 0. A particle is removed when its
    // resulting alpha is 0 and the threshold is above 0, which is why the row with threshold 0
    // keeps an invisible particle.
    TEST(ShapeTextureTint, ClipAndAffectRules)
    {
        struct Row
        {
            const char* what;
            ColorRGBA32 texel;
            int channel;
            float threshold;
            bool color, alpha;
            ColorRGBA32 particle;
            ColorRGBA32 tinted;
            bool removed;
        };
        const ColorRGBA32 white(255, 255, 255, 255);
        // 0.5 converts to 128, so alpha 127 is clipped and 128 passes; 0.1 converts to 25, so red
        // 255 passes, but the texel's own alpha 0 still removes the particle. When clipped, the
        // texel's colour applies even with both affects off: the black texel turns the white
        // particle black. A factor of 255 must leave 200 at 200, where a plain 200 × 255 / 256
        // would give 199.
        const Row rows[] = {
            {"alpha 127 under 0.5", ColorRGBA32(255, 255, 255, 127), 3, 0.5f, true, true, white, ColorRGBA32(255, 255, 255, 0), true},
            {"alpha 128 at 0.5", ColorRGBA32(255, 255, 255, 128), 3, 0.5f, true, true, white, ColorRGBA32(255, 255, 255, 128), false},
            {"threshold 0 keeps", ColorRGBA32(255, 255, 255, 0), 3, 0.0f, true, true, white, ColorRGBA32(255, 255, 255, 0), false},
            {"red passes, alpha removes", ColorRGBA32(255, 0, 0, 0), 0, 0.1f, true, true, white, ColorRGBA32(255, 0, 0, 0), true},
            {"affects off only clip", ColorRGBA32(0, 0, 0, 0), 0, 0.0f, false, false, ColorRGBA32(200, 100, 50, 25), ColorRGBA32(200, 100, 50, 25), false},
            {"affects off, clipped", ColorRGBA32(0, 0, 0, 0), 0, 0.1f, false, false, white, ColorRGBA32(0, 0, 0, 0), true},
            {"product", ColorRGBA32(128, 128, 255, 255), 3, 0.0f, true, true, ColorRGBA32(255, 128, 0, 255), ColorRGBA32(128, 64, 0, 255), false},
            {"200 by 255 and by 0", ColorRGBA32(255, 0, 255, 255), 3, 0.0f, true, true, ColorRGBA32(200, 200, 200, 200), ColorRGBA32(200, 0, 200, 200), false},
        };
        for (const Row& row : rows)
        {
            // Every pixel is the same, so the row's result does not depend on which texel the
            // coordinates pick.
            const std::vector<ColorRGBA32> pixels(16, row.texel);
            const ShapeTextureSampler s = Sampler(pixels, row.channel, row.threshold, row.color, row.alpha);
            ParticleStore store(kMemParticles);
            store.Reserve(4);
            store.Resize(4);
            for (size_t i = 0; i < 4; ++i)
            {
                store.color[i] = ColorWord(row.particle);
                store.ageFraction[i] = 0.5f;
            }
            const float u[4] = {0.1f, 0.4f, 0.6f, 0.9f}, v[4] = {0.9f, 0.6f, 0.4f, 0.1f};
            s.Tint4(store, 0, u, v);
            for (size_t i = 0; i < 4; ++i)
            {
                EXPECT_EQ(row.tinted, WordColor(store.color[i])) << row.what;
                // Removal is marked in the age: the fraction starts at 0.5 and is pushed far past
                // the end of life, while a particle that stays keeps a small value.
                EXPECT_EQ(row.removed, store.ageFraction[i] > 100.0f) << row.what;
            }
        }
    }

    TEST(ShapeTextureTint, AThresholdOutsideZeroToOneClipsAsItsNearerEndAndNaNAsZero)
    {
        // A bound or scripted threshold converts for every value (no undefined conversion under the
        // sanitizer); in 0..1 it is truncate(threshold × 256).
        const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
        // 0.999 × 256 = 255.7 is truncated to 255, and 1 gives 256. A colour byte ends at 255, so
        // a threshold of 1 clips even a full channel.
        const struct
        {
            float threshold;
            int32_t clip;
        } rows[] = {{0.0f, 0}, {0.5f, 128}, {0.999f, 255}, {1.0f, 256}, {-0.5f, 0}, {-inf, 0}, {nan, 0}, {-nan, 0},
                    {1.5f, 256}, {1e20f, 256}, {inf, 256}, {-3e9f, 0}};
        for (const auto& row : rows)
            EXPECT_EQ(row.clip, ShapeTextureSampler::ClipThresholdOf(row.threshold)) << row.threshold;
        // Above 1 every texel is clipped, below 0 none.
        const std::vector<ColorRGBA32> pixels(16, ColorRGBA32(255, 255, 255, 255));
        EXPECT_EQ(0, Sampler(pixels, 3, 1e20f).ApplyClipAndAffects(ColorRGBA32(255, 255, 255, 255)).a);
        EXPECT_EQ(255, Sampler(pixels, 3, nan).ApplyClipAndAffects(ColorRGBA32(255, 255, 255, 255)).a);
    }

    TEST(ShapeTextureTint, CoordinatesReachTheEdgesAndStayInside)
    {
        // Each pixel encodes its place, red = column × 60 and green = row × 60, so a fetched
        // colour tells which texel was read: (180, 0) is column 3 in row 0.
        std::vector<ColorRGBA32> pixels;
        for (uint8_t y = 0; y < 4; ++y)
            for (uint8_t x = 0; x < 4; ++x)
                pixels.push_back(ColorRGBA32(uint8_t(x * 60), uint8_t(y * 60), 7, 255));
        for (bool bilinear : {false, true})
        {
            const ShapeTextureSampler s = Sampler(pixels, 3, 0.0f, true, true, bilinear);
            // u = 1 reads the last column (bilinear repeats the edge texel); outside 0..1 is clamped.
            const float u[4] = {1.0f, 2.5f, -0.25f, 0.0f}, v[4] = {1.0f, 0.0f, -3.0f, 7.0f};
            ColorRGBA32 out[4];
            s.Fetch4(u, v, out);
            EXPECT_EQ(ColorRGBA32(180, 180, 7, 255), out[0]) << bilinear;
            EXPECT_EQ(ColorRGBA32(180, 0, 7, 255), out[1]) << bilinear;
            EXPECT_EQ(ColorRGBA32(0, 0, 7, 255), out[2]) << bilinear;
            EXPECT_EQ(ColorRGBA32(0, 180, 7, 255), out[3]) << bilinear;
        }
        // Bilinear at texel centres reads the texel itself; halfway between two mixes them.
        const ShapeTextureSampler s = Sampler(pixels, 3, 0.0f, true, true, true);
        // Centres lie at (i + 0.5) / 4, so 0.125, 0.375, 0.625 and 0.875 are texels 0 to 3. The
        // last u, 0.25, gives 0.25 × 4 - 0.5 = 0.5, halfway between columns 0 and 1.
        const float u[4] = {0.125f, 0.375f, 0.625f, 0.25f}, v[4] = {0.125f, 0.875f, 0.375f, 0.125f};
        ColorRGBA32 out[4];
        s.Fetch4(u, v, out);
        EXPECT_EQ(pixels[0], out[0]);
        EXPECT_EQ(pixels[1 + 4 * 3], out[1]);
        EXPECT_EQ(pixels[2 + 4 * 1], out[2]);
        // Half becomes the weight 127 of 256, so red is 29 and not 30. Blue 7 and alpha 255 are
        // equal in both texels and have to come through the mix unchanged.
        EXPECT_EQ(ColorRGBA32(29, 0, 7, 255), out[3]) << "0 + floor(60 × 127 / 256)";
    }

    TEST_F(ShapeSourceTest, PrimitiveShapesTintAtTheirTextureCoordinates)
    {
        // Each shape's (u, v) as seen from the particle's position p (radius 2, a base at z 0): the
        // tint is the texel there. Positions within 1e-3 of a texel border are not judged.
        struct Row
        {
            int type;
            float (*u)(const Vector3f&);
            float (*v)(const Vector3f&);
        };
        // The lambdas turn a position back into the shape's texture coordinates. At p = (1.2, 0,
        // 0) the circle gives u = 1.2 / 4 + 0.5 = 0.8, column 3, while the cone gives 1.2 × 1.2 /
        // 8 + 0.5 = 0.68, column 2. The edge runs from x = -2 to 2 and stays in row 0.
        const Row rows[] = {
            {kShapeRectangle, [](const Vector3f& p) { return p.x + 0.5f; }, [](const Vector3f& p) { return p.y + 0.5f; }},
            {kShapeBox, [](const Vector3f& p) { return p.x + 0.5f; }, [](const Vector3f& p) { return p.y + 0.5f; }},
            // the radius sample before its square root: |p|/R × (p/R)
            {kShapeCone, [](const Vector3f& p) { return Magnitude(p) * p.x / 8.0f + 0.5f; },
             [](const Vector3f& p) { return Magnitude(p) * p.y / 8.0f + 0.5f; }},
            {kShapeCircle, [](const Vector3f& p) { return p.x / 4.0f + 0.5f; }, [](const Vector3f& p) { return p.y / 4.0f + 0.5f; }},
            {kShapeSingleSidedEdge, [](const Vector3f& p) { return (p.x + 2.0f) / 4.0f; }, [](const Vector3f&) { return 0.0f; }},
        };
        std::vector<ColorRGBA32> pixels;
        for (uint8_t y = 0; y < 4; ++y)
            for (uint8_t x = 0; x < 4; ++x)
                pixels.push_back(ColorRGBA32(uint8_t(x * 60), uint8_t(y * 60), 0, 255));
        module.m_Texture = NewTexture(pixels, 4, 4, true);
        module.radius.value = 2.0f;
        module.shapeRandom.SetSeed(7);
        // One update before the loop is enough: the copied pixels outlast the release, and the
        // rows change just the shape type.
        Update();
        for (const Row& row : rows)
        {
            module.type = row.type;
            ParticleStore store(kMemParticles);
            PlaybackState state(kMemParticles);
            const size_t n = 64;
            store.Reserve(n);
            store.Resize(n);
            for (size_t i = 0; i < n; ++i)
            {
                for (int c = 0; c < 3; ++c)
                    store.position[c][i] = store.velocity[c][i] = 0.0f;
                // White at the start, so the tinted colour equals the texel and can be compared
                // exactly.
                store.color[i] = ColorWord(ColorRGBA32(255, 255, 255, 255));
                store.ageFraction[i] = 0.0f;
            }
            const float timing[2] = {0.0f, 0.0f};
            module.Emit(state, store, timing, Matrix4x4f::identity, 0, 0, n);
            size_t judged = 0;
            for (size_t i = 0; i < n; ++i)
            {
                const Vector3f p(store.position[0][i], store.position[1][i], store.position[2][i]);
                // The cap turns a coordinate of exactly 1 into 3.9996, which keeps the texel index
                // within 0 to 3. Such a value is then skipped below, being within 1e-3 of 4.
                const float x = std::min(row.u(p), 0.9999f) * 4.0f, y = std::min(row.v(p), 0.9999f) * 4.0f;
                // Rounding in the recomputed coordinate could pick the neighbouring texel near a
                // border, so these particles are left out. Exactly 0 is exempt, because the edge
                // shape has v = 0 for every particle and would otherwise have none left to judge.
                const auto nearBorder = [](float c) { return c > 0.0f && std::fabs(c - std::round(c)) < 1e-3f; };
                if (nearBorder(x) || nearBorder(y))
                    continue;
                ++judged;
                EXPECT_EQ(pixels[size_t(int(x) + 4 * int(y))], WordColor(store.color[i])) << "type " << row.type << " particle " << i;
            }
            // More than half of the 64 particles must have been compared, so the test cannot pass
            // by skipping them.
            EXPECT_GT(judged, n / 2) << row.type;
        }
    }
}
