// The shape module's settings: defaults and reset, the stored form in every transfer kind with its
// clamps and the conversions of older layouts, the multi-mode parameters with their stepped random
// value, and the animation bindings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "Modules/ParticleSystem/Core/PlaybackSettings.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleSystemPropertyBinding.h"
#include "Modules/ParticleSystem/ParticleModules/ShapeModule.h"
#include "Modules/ParticleSystem/ParticleModules/ShapeMultiModeParameter.h"
#include "Modules/ParticleSystem/Tests/GradientTransferTestSupport.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Serialize/SerializationFlags.h"

namespace
{
    // Used to build the full circle of 2 pi radians, whereas the stored arc value is in degrees.
    constexpr float kShapeSettingsPi = 3.14159265358979f;

    // Compares the whole state bit by bit, so equality means that the two generators give the same
    // draws from here on in all four lanes.
    bool ShapeSettingsSameGenerator(const RandomX4& a, const RandomX4& b) { return std::memcmp(&a, &b, sizeof(RandomX4)) == 0; }

    // Every stored field set to an in-range value other than its default.
    void ShapeSettingsFillDistinct(ShapeModule& m)
    {
        // A new stored field needs a value here, off its default and within its load clamp. With
        // the default, a lost field would go unnoticed; out of range, the clamp would change it
        // and break the round trip.
        m.enabled = false;
        m.type = kShapeDonut;
        m.angle = 40.0f;
        m.length = 7.5f;
        m.boxThickness = Vector3f(0.1f, 0.2f, 0.3f);
        m.radiusThickness = 0.4f;
        m.donutRadius = 0.6f;
        m.m_Position = Vector3f(-1.0f, 2.0f, -300.0f);
        m.m_Rotation = Vector3f(90.0f, -45.0f, 720.0f);
        m.m_Scale = Vector3f(2.0f, 0.5f, 3.0f);
        m.placementMode = kShapePlacementTriangle;
        m.m_MeshMaterialIndex = 5;
        m.m_MeshNormalOffset = -0.25f;
        // The references are bare instance IDs without objects behind them. They are compared and
        // remapped by number only, and the four differ so that a swap would show.
        m.m_Mesh = PPtr<Mesh>(101);
        m.m_MeshRenderer = PPtr<MeshRenderer>(102);
        m.m_SkinnedMeshRenderer = PPtr<SkinnedMeshRenderer>(103);
        m.m_UseMeshMaterialIndex = true;
        m.m_UseMeshColors = false;
        m.alignToDirection = true;
        m.m_Texture = PPtr<Texture2D>(104);
        m.m_TextureClipChannel = 1;
        m.m_TextureClipThreshold = 0.75f;
        m.m_TextureUVChannel = 6;
        m.m_TextureColorAffectsParticles = false;
        m.m_TextureAlphaAffectsParticles = false;
        m.m_TextureBilinearFiltering = true;
        m.randomDirectionAmount = 0.3f;
        m.sphericalDirectionAmount = 0.8f;
        m.randomPositionAmount = 1.5f;
        m.radius.value = 2.5f;
        m.radius.mode = MultiModeParameter::kModePingPong;
        m.radius.spread = 0.25f;
        // Reset takes the mode and the main scalar; the lower scalar of the two-scalar mode is set
        // separately after it.
        m.radius.speed.Reset(kMinMaxCurveTwoScalars, 3.0f);
        m.radius.speed.minScalar = 0.5f;
        m.arc.value = 180.0f;
        m.arc.mode = MultiModeParameter::kModeBurstSpread;
        m.arc.spread = 0.5f;
        m.arc.speed.Reset(kMinMaxCurveCurve, 2.0f);
    }

    void ShapeSettingsExpectSameParameter(const MultiModeParameter& a, const MultiModeParameter& b)
    {
        // Curves are compared by mode and scalars. Values must match exactly, as storing a float
        // and reading it back does not round.
        EXPECT_EQ(a.value, b.value);
        EXPECT_EQ(a.mode, b.mode);
        EXPECT_EQ(a.spread, b.spread);
        EXPECT_EQ(a.speed.GetMode(), b.speed.GetMode());
        EXPECT_EQ(a.speed.scalar, b.speed.scalar);
        EXPECT_EQ(a.speed.minScalar, b.speed.minScalar);
    }

    // The counterpart of ShapeSettingsFillDistinct: a field belongs in both, since a value that is
    // set but not compared proves nothing. References are compared by ID, so no object has to be
    // loaded.
    void ShapeSettingsExpectSameSettings(const ShapeModule& a, const ShapeModule& b)
    {
        EXPECT_EQ(a.enabled, b.enabled);
        EXPECT_EQ(a.type, b.type);
        EXPECT_EQ(a.angle, b.angle);
        EXPECT_EQ(a.length, b.length);
        EXPECT_EQ(a.boxThickness, b.boxThickness);
        EXPECT_EQ(a.radiusThickness, b.radiusThickness);
        EXPECT_EQ(a.donutRadius, b.donutRadius);
        EXPECT_EQ(a.m_Position, b.m_Position);
        EXPECT_EQ(a.m_Rotation, b.m_Rotation);
        EXPECT_EQ(a.m_Scale, b.m_Scale);
        EXPECT_EQ(a.placementMode, b.placementMode);
        EXPECT_EQ(a.m_MeshMaterialIndex, b.m_MeshMaterialIndex);
        EXPECT_EQ(a.m_MeshNormalOffset, b.m_MeshNormalOffset);
        EXPECT_EQ(a.m_Mesh.GetInstanceID(), b.m_Mesh.GetInstanceID());
        EXPECT_EQ(a.m_MeshRenderer.GetInstanceID(), b.m_MeshRenderer.GetInstanceID());
        EXPECT_EQ(a.m_SkinnedMeshRenderer.GetInstanceID(), b.m_SkinnedMeshRenderer.GetInstanceID());
        EXPECT_EQ(a.m_UseMeshMaterialIndex, b.m_UseMeshMaterialIndex);
        EXPECT_EQ(a.m_UseMeshColors, b.m_UseMeshColors);
        EXPECT_EQ(a.alignToDirection, b.alignToDirection);
        EXPECT_EQ(a.m_Texture.GetInstanceID(), b.m_Texture.GetInstanceID());
        EXPECT_EQ(a.m_TextureClipChannel, b.m_TextureClipChannel);
        EXPECT_EQ(a.m_TextureClipThreshold, b.m_TextureClipThreshold);
        EXPECT_EQ(a.m_TextureUVChannel, b.m_TextureUVChannel);
        EXPECT_EQ(a.m_TextureColorAffectsParticles, b.m_TextureColorAffectsParticles);
        EXPECT_EQ(a.m_TextureAlphaAffectsParticles, b.m_TextureAlphaAffectsParticles);
        EXPECT_EQ(a.m_TextureBilinearFiltering, b.m_TextureBilinearFiltering);
        EXPECT_EQ(a.randomDirectionAmount, b.randomDirectionAmount);
        EXPECT_EQ(a.sphericalDirectionAmount, b.sphericalDirectionAmount);
        EXPECT_EQ(a.randomPositionAmount, b.randomPositionAmount);
        ShapeSettingsExpectSameParameter(a.radius, b.radius);
        ShapeSettingsExpectSameParameter(a.arc, b.arc);
    }
}

TEST(ShapeModuleSettings, ANewModuleHoldsTheDefaultsAndResetKeepsReferencesTablesAndGenerator)
{
    ShapeModule m(kMemParticles);
    EXPECT_TRUE(m.enabled);
    EXPECT_EQ(kShapeCone, m.type);
    EXPECT_EQ(25.0f, m.angle);
    EXPECT_EQ(5.0f, m.length);
    EXPECT_EQ(1.0f, m.radiusThickness);
    EXPECT_EQ(0.2f, m.donutRadius);
    EXPECT_EQ(Vector3f(1.0f, 1.0f, 1.0f), m.m_Scale);
    EXPECT_EQ(3, m.m_TextureClipChannel);
    EXPECT_TRUE(m.m_UseMeshColors);
    EXPECT_TRUE(m.m_TextureColorAffectsParticles);
    EXPECT_TRUE(m.m_TextureAlphaAffectsParticles);
    // The casts give radius and arc, which are of two different derived types, one common pointer
    // type; the braced list cannot be deduced without it.
    for (const MultiModeParameter* p : {static_cast<const MultiModeParameter*>(&m.radius), static_cast<const MultiModeParameter*>(&m.arc)})
    {
        EXPECT_EQ(0, p->mode);
        EXPECT_EQ(0.0f, p->spread);
        EXPECT_EQ(kMinMaxCurveScalar, p->speed.GetMode());
        EXPECT_EQ(1.0f, p->speed.scalar);
    }
    EXPECT_EQ(1.0f, m.radius.value);
    EXPECT_EQ(360.0f, m.arc.value);
    EXPECT_EQ(3, m.verticesPerPrimitive);
    EXPECT_EQ(0.0f, m.totalSize);
    EXPECT_FALSE(m.meshUserNode.IsInList());
    EXPECT_EQ(nullptr, m.ownerSystem);
    // Seed 0 in every lane: x 0, y 1, z 1812433254, w 1900727103.
    for (int k = 0; k < 4; ++k)
    {
        SCOPED_TRACE(k);
        // Lanes are seeded 367 apart, so x is 0, 367, 734 and 1101 for seed 0 and the lanes do not
        // repeat one another.
        EXPECT_EQ(367u * uint32_t(k), m.shapeRandom.x[k]);
    }
    // Each further register is the one before times 1812433253 plus 1, modulo 2^32. From x 0 this
    // gives y 1, then z 1812433254, and the overflowing product 1812433254 · 1812433253 + 1 leaves
    // 1900727103 for w.
    EXPECT_EQ(1u, m.shapeRandom.y[0]);
    EXPECT_EQ(1812433254u, m.shapeRandom.z[0]);
    EXPECT_EQ(1900727103u, m.shapeRandom.w[0]);

    // Reset: settings and run-time values back, references, tables and generator kept.
    ShapeSettingsFillDistinct(m);
    // One entry in each table is enough to see whether Reset clears them.
    m.primitives.push_back(ShapePrimitive{2.0f, 0, 1, 2, 0});
    m.slotColors.push_back(ColorRGBA32(1, 2, 3, 4));
    m.totalSize = 2.0f;
    m.verticesPerPrimitive = 2;
    m.snapshotMaterialIndex = 4;
    m.snapshotUseMeshColors = true;
    m.sourceBounds = AABB(Vector3f(1.0f, 1.0f, 1.0f), Vector3f(2.0f, 2.0f, 2.0f));
    m.radiusPhase = m.radiusPhasePrevious = m.arcPhase = m.arcPhasePrevious = 0.5f;
    m.shapeRandom.SetSeed(77u);
    // Copied before Reset, so the comparison below covers the entire state and not just the seed.
    const RandomX4 generator = m.shapeRandom;
    m.Reset();
    ShapeModule fresh(kMemParticles);
    // A fresh module with the same four references is the expected result: Reset must agree with
    // the constructor in everything except what it keeps.
    fresh.m_Mesh = PPtr<Mesh>(101);
    fresh.m_MeshRenderer = PPtr<MeshRenderer>(102);
    fresh.m_SkinnedMeshRenderer = PPtr<SkinnedMeshRenderer>(103);
    fresh.m_Texture = PPtr<Texture2D>(104);
    ShapeSettingsExpectSameSettings(fresh, m);
    EXPECT_EQ(1u, m.primitives.size());
    EXPECT_EQ(1u, m.slotColors.size());
    EXPECT_TRUE(ShapeSettingsSameGenerator(generator, m.shapeRandom));
    // The total returns to 0 although the table keeps its entry. The two are out of step after a
    // Reset until the table is built again.
    EXPECT_EQ(0.0f, m.totalSize);
    EXPECT_EQ(3, m.verticesPerPrimitive);
    EXPECT_EQ(0, m.snapshotMaterialIndex);
    EXPECT_FALSE(m.snapshotUseMeshColors);
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), m.sourceBounds.m_Extent);
    EXPECT_EQ(0.0f, m.radiusPhase + m.radiusPhasePrevious + m.arcPhase + m.arcPhasePrevious);
}

// One filled module goes through the type tree, the streamed write and read, the safe read by tree
// and the remapping pass. The pass that changes the module's references comes last for that
// reason.
TEST(ShapeModuleSettings, TheStoredFormRoundTripsThroughEveryTransferKind)
{
    ShapeModule module(kMemParticles);
    ShapeSettingsFillDistinct(module);

    TypeTree tree;
    GenerateTypeTreeOf(module, tree);
    // The version is stored with the layout and decides which conversions a read applies, so it
    // has to go up together with any change that needs one.
    EXPECT_EQ(5, tree.Root().GetNode().m_Version);
    const char* const names[] = {
        "enabled", "type", "angle", "length", "boxThickness", "radiusThickness", "donutRadius", "m_Position",
        "m_Rotation", "m_Scale", "placementMode", "m_MeshMaterialIndex", "m_MeshNormalOffset", "m_Mesh",
        "m_MeshRenderer", "m_SkinnedMeshRenderer", "m_UseMeshMaterialIndex", "m_UseMeshColors", "alignToDirection",
        "m_Texture", "m_TextureClipChannel", "m_TextureClipThreshold", "m_TextureUVChannel",
        "m_TextureColorAffectsParticles", "m_TextureAlphaAffectsParticles", "m_TextureBilinearFiltering",
        "randomDirectionAmount", "sphericalDirectionAmount", "randomPositionAmount", "radius", "arc"};
    const char* const types[] = {
        "bool", "int", "float", "float", "Vector3f", "float", "float", "Vector3f", "Vector3f", "Vector3f", "int", "int",
        "float", "PPtr<Mesh>", "PPtr<MeshRenderer>", "PPtr<SkinnedMeshRenderer>", "bool", "bool", "bool",
        "PPtr<Texture2D>", "int", "float", "int", "bool", "bool", "bool", "float", "float", "float",
        "MultiModeParameter", "MultiModeParameter"};
    // Names, types and order are all fixed here. Streamed data carries no names, so moving a field
    // would make the plain read take bytes that belong to its neighbour.
    ExpectTreeChildren(tree.Root(), names, types, 31);
    for (const char* vector : {"boxThickness", "m_Position", "m_Rotation", "m_Scale"})
        EXPECT_NE(0u, tree.Root().FindChild(vector).GetNode().m_MetaFlag & kMetaFlagVectorValue) << vector;
    // These three end the runs of bools, of 1, 3 and 3 bytes, which are then padded to four. A
    // flag inside a run, as checked for m_UseMeshColors below, would add padding in the middle and
    // shift what follows.
    for (const char* aligned : {"enabled", "alignToDirection", "m_TextureBilinearFiltering"})
        EXPECT_NE(0u, tree.Root().FindChild(aligned).GetNode().m_MetaFlag & kMetaFlagAlignBytes) << aligned;
    EXPECT_EQ(0u, tree.Root().FindChild("m_UseMeshColors").GetNode().m_MetaFlag & kMetaFlagAlignBytes);
    const char* const paramNames[] = {"value", "mode", "spread", "speed"};
    const char* const paramTypes[] = {"float", "int", "float", "MinMaxCurve"};
    ExpectTreeChildren(tree.Root().FindChild("arc"), paramNames, paramTypes, 4);
    const char* const pointerNames[] = {"m_FileID", "m_PathID"};
    const char* const pointerTypes[] = {"int", "SInt64"};
    ExpectTreeChildren(tree.Root().FindChild("m_Texture"), pointerNames, pointerTypes, 2);

    // Runs in native and in swapped byte order. The flags given to the write are given to both
    // reads as well.
    for (uint32_t flags : {0u, uint32_t(kTransferSwapEndianess)})
    {
        SCOPED_TRACE(flags);
        const dynamic_array<uint8_t> bytes = gradienttest::WriteStreamed(module, flags);
        ShapeModule streamed(kMemParticles);
        // The read has to consume exactly the bytes that were written; a count that differs means
        // that the two directions disagree about the layout.
        EXPECT_EQ(int64_t(bytes.size()), gradienttest::ReadStreamed(streamed, bytes, flags));
        ShapeModule safe(kMemParticles);
        // Reads the same bytes by matching names against the tree instead of relying on the order.
        SafeReadStored(safe, tree, bytes, flags);
        ShapeSettingsExpectSameSettings(module, streamed);
        ShapeSettingsExpectSameSettings(module, safe);
    }

    // The remapping pass hands over the four references in their order and stores the answers back.
    ParticleTestRenumber renumber;
    PPtrRemapTransfer remap(0, true);
    remap.SetGenerateIDFunctor(&renumber);
    TransferRoot(remap, module);
    // Each reference is visited once and in stored order. The answers are the IDs plus 1000 and
    // must land in the module, as the first and last of the four show.
    EXPECT_EQ((std::vector<int32_t>{101, 102, 103, 104}), renumber.seen);
    EXPECT_EQ(1101, module.m_Mesh.GetInstanceID());
    EXPECT_EQ(1104, module.m_Texture.GetInstanceID());
}

// The clamps have to act in each kind of transfer, so writer, plain read and safe read must all
// end with the same values, although the bytes in between are unclamped.
TEST(ShapeModuleSettings, EveryKindClampsStoredValuesAndTheWriteStoresThemAsHeld)
{
    // Out-of-range values as a writer holding them stores them.
    ShapeModule stored(kMemParticles);
    stored.type = 25;
    stored.angle = 120.0f;
    stored.length = -1.0f;
    stored.boxThickness = Vector3f(-1.0f, 2.0f, 0.5f);
    stored.radiusThickness = 1.5f;
    stored.donutRadius = 0.0f;
    // Position, rotation and normal offset have no limits; the large and negative values are there
    // to show that they pass unchanged.
    stored.m_Position = Vector3f(-1.0e6f, 5.0e5f, -3.0f);
    stored.m_Rotation = Vector3f(-720.0f, 1000.0f, -1.0f);
    stored.m_Scale = Vector3f(-2.0f, 1.0f, 3.0f);
    stored.placementMode = 9;
    stored.m_MeshMaterialIndex = -1;
    stored.m_MeshNormalOffset = -40.0f;
    stored.m_TextureClipChannel = 4;
    stored.m_TextureClipThreshold = -0.5f;
    stored.m_TextureUVChannel = 9;
    stored.randomDirectionAmount = 2.0f;
    stored.sphericalDirectionAmount = -1.0f;
    stored.randomPositionAmount = -3.0f;
    stored.radius.value = 0.0f;
    stored.radius.mode = 7;
    stored.radius.spread = 1.5f;
    stored.arc.value = 400.0f;
    stored.arc.mode = -2;
    stored.arc.spread = -0.5f;

    ShapeModule written(kMemParticles);
    ShapeModule streamed(kMemParticles);
    ShapeModule safe(kMemParticles);
    {
        // The bytes hold the unclamped values; the writer's members are clamped afterwards.
        ShapeModule copy(kMemParticles);
        // Writing also clamps stored itself, once its bytes are out. That is why the writer is
        // among the modules checked below.
        const dynamic_array<uint8_t> bytes = gradienttest::WriteStreamed(stored);
        int32_t storedType = 0;
        // Offset 4 is where type starts: enabled takes one byte and is padded to four. No swap
        // flag was given, so the bytes are in native order and can be copied straight into an int.
        std::memcpy(&storedType, bytes.data() + 4, 4);
        EXPECT_EQ(25, storedType);
        (void)gradienttest::ReadStreamed(streamed, bytes);
        TypeTree tree;
        // The tree describes the layout only, so an untouched module serves to generate it.
        GenerateTypeTreeOf(copy, tree);
        SafeReadStored(safe, tree, bytes);
    }
    for (const ShapeModule* m : {&stored, &streamed, &safe})
    {
        SCOPED_TRACE(m == &stored ? "writer" : m == &streamed ? "streamed" : "safe");
        // An index beyond the range is held to the last valid value, 18 for the type, not reset to
        // a default. The same holds for the other indices, such as placement 9 to 2 and uv channel
        // 9 to 7.
        EXPECT_EQ(18, m->type);
        EXPECT_EQ(90.0f, m->angle);
        EXPECT_EQ(0.0f, m->length);
        // Vectors are clamped by component: -1 to 0, 2 to 1, and 0.5 stays. The scale has only a
        // lower limit, so its 3 passes.
        EXPECT_EQ(Vector3f(0.0f, 1.0f, 0.5f), m->boxThickness);
        EXPECT_EQ(1.0f, m->radiusThickness);
        EXPECT_EQ(0.01f, m->donutRadius);
        EXPECT_EQ(Vector3f(-1.0e6f, 5.0e5f, -3.0f), m->m_Position);
        EXPECT_EQ(Vector3f(-720.0f, 1000.0f, -1.0f), m->m_Rotation);
        EXPECT_EQ(Vector3f(0.0f, 1.0f, 3.0f), m->m_Scale);
        EXPECT_EQ(2, m->placementMode);
        EXPECT_EQ(0, m->m_MeshMaterialIndex);
        EXPECT_EQ(-40.0f, m->m_MeshNormalOffset);
        EXPECT_EQ(3, m->m_TextureClipChannel);
        EXPECT_EQ(0.0f, m->m_TextureClipThreshold);
        EXPECT_EQ(7, m->m_TextureUVChannel);
        EXPECT_EQ(1.0f, m->randomDirectionAmount);
        EXPECT_EQ(0.0f, m->sphericalDirectionAmount);
        EXPECT_EQ(0.0f, m->randomPositionAmount);
        // The radius and the donut radius stop at 0.01 rather than 0, so a stored 0 changes as
        // well. The arc may be 0, as the lower-limit checks further down show.
        EXPECT_EQ(0.01f, m->radius.value);
        EXPECT_EQ(3, m->radius.mode);
        EXPECT_EQ(1.0f, m->radius.spread);
        EXPECT_EQ(360.0f, m->arc.value);
        EXPECT_EQ(0, m->arc.mode);
        EXPECT_EQ(0.0f, m->arc.spread);
    }

    // A type below the range loads as 0, an arc below it as 0; the remapping pass clamps alike.
    stored.type = -3;
    stored.arc.value = -10.0f;
    stored.m_TextureUVChannel = -4;
    ShapeModule low(kMemParticles);
    (void)gradienttest::ReadStreamed(low, gradienttest::WriteStreamed(stored));
    EXPECT_EQ(0, low.type);
    EXPECT_EQ(0.0f, low.arc.value);
    EXPECT_EQ(0, low.m_TextureUVChannel);
    // Remapping moves no values in or out, yet it goes through the same transfer code, so values
    // spoilt by hand have to come back within range.
    low.m_Scale.y = -5.0f;
    low.radius.value = -1.0f;
    low.type = 30;
    gradienttest::Remap(low);
    EXPECT_EQ(0.0f, low.m_Scale.y);
    EXPECT_EQ(0.01f, low.radius.value);
    EXPECT_EQ(18, low.type);
}

namespace
{
    // What versions 2 to 5 stored of the fields the conversions touch.
    struct ShapeSettingsStoredForm
    {
        // Version 4 is the default as most cases test the conversions of that version; the others
        // set their own.
        int version = 4;
        int32_t type = kShapeCone;
        // 0.6 and (7, 8, 9) are not module defaults, so a result shows whether the stored value
        // was kept, converted or not read at all.
        float radiusThickness = 0.6f;
        Vector3f m_Scale = Vector3f(7.0f, 8.0f, 9.0f);
        // Each stores flag decides whether its fields appear in the layout at all. That separates
        // a field stored with a default value from one that is absent, which the conversions treat
        // in their own way.
        bool storesBox = false;
        float boxX = 1.0f, boxY = 1.0f, boxZ = 1.0f;
        bool storesMeshScale = false;
        float meshScale = 1.0f;
        bool storesPlainRadiusAndArc = false;
        float radius = 1.0f, arc = 360.0f;
        bool storesRandomDirection = false;
        bool randomDirection = false;

        // Names itself as the module's type, so that the safe read matches this layout against a
        // ShapeModule.
        static const char* GetTypeString() { return "ShapeModule"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // Comes before any field, as it marks the version the reader will see for the whole
            // block.
            transfer.SetVersion(version);
            bool enabled = true;
            transfer.Transfer(enabled, "enabled");
            // Follows the bool as in the current layout, so the fields after it start on a
            // multiple of four.
            transfer.Align();
            transfer.Transfer(type, "type");
            transfer.Transfer(radiusThickness, "radiusThickness");
            transfer.Transfer(m_Scale, "m_Scale");
            if (storesBox)
            {
                transfer.Transfer(boxX, "boxX");
                transfer.Transfer(boxY, "boxY");
                transfer.Transfer(boxZ, "boxZ");
            }
            if (storesMeshScale)
                transfer.Transfer(meshScale, "m_MeshScale");
            if (storesPlainRadiusAndArc)
            {
                // These names now belong to whole parameters with children. Here they hold plain
                // floats, which is the older layout that the reader has to recognise.
                transfer.Transfer(radius, "radius");
                transfer.Transfer(arc, "arc");
            }
            if (storesRandomDirection)
            {
                transfer.Transfer(randomDirection, "randomDirection");
                transfer.Align();
            }
        }
    };
}

TEST(ShapeModuleSettings, OlderVersionsConvertBoxSizesMeshScaleShellTypesPlainParametersAndTheDirectionSwitch)
{
    // Builds a form that differs from the defaults in version and type only; the cases with extra
    // fields are filled in one by one below.
    auto form = [](int version, int32_t type) {
        ShapeSettingsStoredForm f;
        f.version = version;
        f.type = type;
        return f;
    };
    ShapeSettingsStoredForm boxY = form(4, kShapeBox);
    boxY.storesBox = true;
    boxY.boxX = 2.0f;
    // A negative size checks that the converted scale passes through the usual clamp: (2, -2, 4)
    // becomes (2, 0, 4).
    boxY.boxY = -2.0f;
    boxY.boxZ = 4.0f;
    ShapeSettingsStoredForm meshScale = form(4, kShapeMesh);
    meshScale.storesMeshScale = true;
    meshScale.meshScale = 2.5f;
    // Current version, yet with an old type value, a box size and a direction switch stored. All
    // of these must be left alone, which shows that conversions depend on the version and not on
    // the presence of a field.
    ShapeSettingsStoredForm currentBox = form(5, kShapeConeShellOld);
    currentBox.storesBox = true;
    currentBox.boxX = 2.0f;
    currentBox.storesRandomDirection = true;
    currentBox.randomDirection = true;
    ShapeSettingsStoredForm plain = form(3, kShapeCone);
    plain.storesPlainRadiusAndArc = true;
    // Both values lie outside the limits, so the conversion must clamp them too: 0 becomes 0.01
    // and 400 becomes 360.
    plain.radius = 0.0f;
    plain.arc = 400.0f;
    ShapeSettingsStoredForm directionOn = form(2, kShapeCone);
    directionOn.storesRandomDirection = true;
    directionOn.randomDirection = true;
    ShapeSettingsStoredForm directionOff = directionOn;
    directionOff.randomDirection = false;

    // Conversions add up with age. Version 4 data gets the scale and shell conversions, version 3
    // data also gets parameters reset to mode 0, and version 2 data also the direction switch.
    // Hence the version 2 rows expect mode 0, while the version 3 rows keep 0.7 for the direction
    // amount.
    const struct
    {
        const char* what;
        ShapeSettingsStoredForm stored;
        int32_t type;
        float radiusThickness;
        Vector3f scale;
        float radius, arc;
        int32_t mode;          // of both parameters; the module held mode 2
        float randomDirection; // the module held 0.7
    } cases[] = {
        {"old cone rim", form(4, kShapeConeShellOld), kShapeCone, 0.0f, {7, 8, 9}, 1, 360, 2, 0.7f},
        {"old circle edge", form(4, kShapeCircleEdgeOld), kShapeCircle, 0.0f, {7, 8, 9}, 1, 360, 2, 0.7f},
        {"box without sizes", form(4, kShapeBox), kShapeBox, 0.6f, {1, 1, 1}, 1, 360, 2, 0.7f},
        {"box edge without sizes", form(4, kShapeBoxEdge), kShapeBoxEdge, 0.6f, {1, 1, 1}, 1, 360, 2, 0.7f},
        {"box with negative y", boxY, kShapeBox, 0.6f, {2, 0, 4}, 1, 360, 2, 0.7f},
        {"mesh scale", meshScale, kShapeMesh, 0.6f, {2.5f, 2.5f, 2.5f}, 1, 360, 2, 0.7f},
        {"renderer without mesh scale", form(4, kShapeMeshRenderer), kShapeMeshRenderer, 0.6f, {1, 1, 1}, 1, 360, 2, 0.7f},
        {"current version converts nothing", currentBox, kShapeConeShellOld, 0.6f, {7, 8, 9}, 1, 360, 2, 0.7f},
        {"plain radius and arc", plain, kShapeCone, 0.6f, {7, 8, 9}, 0.01f, 360, 0, 0.7f},
        {"no plain radius and arc", form(3, kShapeSphere), kShapeSphere, 0.6f, {7, 8, 9}, 1, 360, 0, 0.7f},
        {"direction switch on", directionOn, kShapeCone, 0.6f, {7, 8, 9}, 1, 360, 0, 1.0f},
        {"direction switch off", directionOff, kShapeCone, 0.6f, {7, 8, 9}, 1, 360, 0, 0.0f},
        {"no direction switch", form(2, kShapeCone), kShapeCone, 0.6f, {7, 8, 9}, 1, 360, 0, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Copied because Transfer may write to its fields and the table is const.
        ShapeSettingsStoredForm stored = c.stored;
        ShapeModule read(kMemParticles);
        // The module starts with values of its own, so that keeping a field and overwriting it
        // with a default can be told apart after the read.
        read.radius.value = 1.0f;
        read.radius.mode = read.arc.mode = MultiModeParameter::kModePingPong;
        read.radius.spread = read.arc.spread = 0.5f;
        read.arc.speed.Reset(kMinMaxCurveScalar, 4.0f);
        read.randomDirectionAmount = 0.7f;
        gradienttest::SafeReadFrom(stored, read);
        EXPECT_EQ(c.type, read.type);
        EXPECT_EQ(c.radiusThickness, read.radiusThickness);
        // Old box and mesh types replace the stored scale (7, 8, 9) by their own sizes, or by 1
        // where those are absent; cone, circle and sphere keep it.
        EXPECT_EQ(c.scale, read.m_Scale);
        EXPECT_EQ(c.radius, read.radius.value);
        EXPECT_EQ(c.arc, read.arc.value);
        EXPECT_EQ(c.mode, read.radius.mode);
        EXPECT_EQ(c.mode, read.arc.mode);
        // Mode 0 goes together with a spread of 0 and a speed of 1, so the older data resets the
        // whole parameter. Otherwise the 0.5 and 4 set above must survive, because the stored form
        // has no such fields.
        EXPECT_EQ(c.mode == 0 ? 0.0f : 0.5f, read.arc.spread);
        EXPECT_EQ(c.mode == 0 ? 1.0f : 4.0f, read.arc.speed.scalar);
        EXPECT_EQ(c.randomDirection, read.randomDirectionAmount);
    }
}

namespace
{
    // A multi-mode parameter stored without its speed curve.
    struct ShapeSettingsStoredParameter
    {
        // All three values are above their limits, 360, 3 and 1, so the read has to clamp each of
        // them.
        float value = 400.0f;
        int32_t mode = 7;
        float spread = 1.5f;

        static const char* GetTypeString() { return "MultiModeParameter"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(value, "value");
            transfer.Transfer(mode, "mode");
            transfer.Transfer(spread, "spread");
        }
    };

    // A generator whose next step gives lane 0 the value `bits`.
    RandomX4 ShapeSettingsGeneratorGiving(uint32_t bits)
    {
        RandomX4 r;
        // The seed fills the other lanes and registers with ordinary values; only x of lane 0 is
        // replaced below.
        r.SetSeed(5u);
        // w' = w ^ (w >> 19) ^ t ^ (t >> 8) with t = x ^ (x << 11): solve for t, then for x.
        const uint32_t v = bits ^ r.w[0] ^ (r.w[0] >> 19);
        const uint32_t t = v ^ (v >> 8) ^ (v >> 16) ^ (v >> 24);
        r.x[0] = t ^ (t << 11) ^ (t << 22);
        return r;
    }
}

// The stored data has no speed, so the curve set beforehand must stay. Its optimised form has to
// be there after the read all the same, since evaluation uses it.
TEST(ShapeModuleSettings, AParameterWithoutSpeedClampsKeepsItsCurveAndRebuildsIt)
{
    ShapeSettingsStoredParameter stored;
    ArcParameter arc(kMemParticles);
    arc.speed.Reset(kMinMaxCurveCurve, 2.5f);
    gradienttest::SafeReadFrom(stored, arc);
    EXPECT_EQ(360.0f, arc.value);
    EXPECT_EQ(3, arc.mode);
    EXPECT_EQ(1.0f, arc.spread);
    EXPECT_EQ(kMinMaxCurveCurve, arc.speed.GetMode());
    EXPECT_EQ(2.5f, arc.speed.scalar);
    EXPECT_TRUE(arc.speed.IsOptimized());

    // The lower limit belongs to the kind of parameter: a radius of -1 stops at 0.01, whereas an
    // arc below 0 stops at 0.
    stored.value = -1.0f;
    RadiusParameter radius(kMemParticles);
    gradienttest::SafeReadFrom(stored, radius);
    EXPECT_EQ(0.01f, radius.value);
}

// With a step, a draw is cut down to a whole number of steps that lies below the range. Range and
// step are given per lane; here the lanes are alike.
TEST(ShapeModuleSettings, RandomSteppedValuesAreMultiplesOfTheStepBelowTheRange)
{
    const float fullCircle = 2.0f * kShapeSettingsPi;
    // The full circle is exactly 4 steps and 0.9 of it is 3.6 steps. Both allow the multiples 0 to
    // 3, as 3 · 0.25 = 0.75 is below 0.9, while a fourth step would reach or pass the end.
    for (float range : {fullCircle, 0.9f * fullCircle})
    {
        SCOPED_TRACE(range);
        const float r[4] = {range, range, range, range};
        const float s[4] = {0.25f * fullCircle, 0.25f * fullCircle, 0.25f * fullCircle, 0.25f * fullCircle};
        RandomX4 random;
        random.SetSeed(42u);
        std::set<int> seen;
        for (int i = 0; i < 400; ++i)
        {
            float out[4];
            RandomStepped4(random, r, s, out);
            for (float v : out)
            {
                // Expresses the value in steps, so it should be a whole number up to float
                // rounding.
                const float quarters = v / s[0];
                EXPECT_FLOAT_EQ(std::round(quarters), quarters);
                EXPECT_LT(v, range);
                seen.insert(int(std::lround(quarters)));
            }
        }
        // With 1600 draws from a fixed seed, all four multiples turn up; a fifth, or a missing
        // last one, would show here.
        EXPECT_EQ((std::set<int>{0, 1, 2, 3}), seen);

        // The one draw of 1.0 takes the last step, not the range's end.
        RandomX4 one = ShapeSettingsGeneratorGiving(0x7FFFFFu);
        float out[4];
        RandomStepped4(one, r, s, out);
        EXPECT_FLOAT_EQ(3.0f * s[0], out[0]);
    }

    // Without a step: range × u from one generator step.
    RandomX4 random;
    random.SetSeed(9u);
    // Copied before the draw, so both generators start from the same state.
    RandomX4 reference = random;
    const float r[4] = {2.0f, 2.0f, 2.0f, 2.0f};
    const float s[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float out[4];
    float u[4];
    RandomStepped4(random, r, s, out);
    ShapeRandom01x4(reference, u);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(2.0f * u[k], out[k]);
    // Equal states afterwards show that the call used exactly one step, so it leaves the sequence
    // where a plain draw would.
    EXPECT_TRUE(ShapeSettingsSameGenerator(reference, random));
}

// The draw range includes its upper end. Code that scales a draw to an index or a step has to
// allow for u being exactly 1.
TEST(ShapeModuleSettings, AllLowBitsSetDrawExactlyOne)
{
    // Bit 23 is clear and the bits above it are set. They must be masked off, leaving 8388607 /
    // 8388607 = 1.
    RandomX4 one = ShapeSettingsGeneratorGiving(0xFF7FFFFFu);
    float u[4];
    ShapeRandom01x4(one, u);
    EXPECT_EQ(1.0f, u[0]);
}

// ---- the system's use -------------------------------------------------------------------------

namespace
{
    class ShapeSettingsSystemTest : public ParticleFixture
    {
    protected:
        ShapeModulePropertyBindings bindings;
    };
}

// The position of a key in the table is the index that reads and writes use, so inserting a key in
// the middle would redirect the ones after it.
TEST_F(ShapeSettingsSystemTest, BindingsAppendThirtyThreeKeysAndWriteWithTheLoadClamps)
{
    dynamic_array<PropertyBindingEntry> entries(kMemTempAlloc);
    bindings.AddBindings(entries);
    ASSERT_EQ(33u, entries.size());
    const struct
    {
        uint32_t index;
        const char* path;
    } samples[] = {
        {0, "ShapeModule.enabled"},
        {3, "ShapeModule.radius.speed.scalar"},
        {10, "ShapeModule.boxThickness.z"},
        {14, "ShapeModule.arc.speed.minScalar"},
        {17, "ShapeModule.alignToDirection"},
        {21, "ShapeModule.m_UseMeshMaterialIndex"},
        {22, "ShapeModule.m_UseMeshColors"},
        {28, "ShapeModule.m_Rotation.z"},
        {32, "ShapeModule.m_TextureClipThreshold"},
    };
    for (const auto& sample : samples)
        EXPECT_EQ(ParticlePropertyKey(sample.path), entries[sample.index].key) << sample.path;
    for (uint32_t i = 0; i < 33; ++i)
    {
        // Switches are listed with the bool type and the rest as float, including fields the
        // module keeps as integers, since all values pass through these calls as floats.
        const bool isSwitch = i == 0 || i == 17 || i == 21 || i == 22;
        EXPECT_EQ(isSwitch ? ParticleBoolPropertyType() : ParticleFloatPropertyType(), entries[i].valueType) << i;
        EXPECT_EQ(i, entries[i].index);
    }

    ParticleSystem* system = NewParticleSystem("Shape");
    const struct
    {
        uint32_t index;
        float value;
        float readBack;
    } writes[] = {
        {1, 0.0f, 0.01f},   {1, 3.0f, 3.0f},     {2, 1.5f, 1.0f},      {5, -0.5f, 0.0f},     {6, 120.0f, 90.0f},
        {7, -2.0f, 0.0f},   {9, 2.0f, 1.0f},     {11, -10.0f, 0.0f},   {11, 400.0f, 360.0f}, {12, -1.0f, 0.0f},
        {15, 2.7f, 2.0f},   {15, -1.5f, 0.0f},   {16, -7.0f, -7.0f},   {18, 3.0f, 1.0f},     {19, -3.0f, 0.0f},
        {20, -1.0f, 0.0f},  {20, 4.0f, 4.0f},    {23, -9.0f, -9.0f},   {27, 400.0f, 400.0f}, {31, -1.0f, 0.0f},
        {30, 2.0f, 2.0f},   {32, 1.5f, 1.0f},    {0, 0.0005f, 0.0f},   {0, -1.0f, 1.0f},     {17, 0.5f, 1.0f},
        {22, 0.0f, 0.0f},   {3, -4.0f, -4.0f},   {4, 0.25f, 0.25f},    {13, 6.0f, 6.0f},     {14, -6.0f, -6.0f},
    };
    // The writes run in order on one system, so the last write to a key decides what the module
    // checks below see. Key 15 drops the fraction, 2.7 to 2. A switch is on for values clearly
    // away from 0, whatever the sign: -1 reads back as 1 but 0.0005 as 0.
    for (const auto& w : writes)
    {
        SCOPED_TRACE(testing::Message() << "index " << w.index << " value " << w.value);
        bindings.SetFloatValue(*system, w.index, w.value);
        EXPECT_EQ(w.readBack, bindings.GetFloatValue(*system, w.index));
    }
    // A reference to the live module, so it also shows the later writes.
    const ShapeModule& module = system->GetModules().shape;
    EXPECT_TRUE(module.enabled);
    EXPECT_TRUE(module.alignToDirection);
    EXPECT_FALSE(module.m_UseMeshColors);
    EXPECT_EQ(0, module.m_MeshMaterialIndex);
    EXPECT_EQ(-4.0f, module.radius.speed.scalar);
    EXPECT_EQ(0.25f, module.radius.speed.minScalar);
    EXPECT_EQ(-6.0f, module.arc.speed.minScalar);
    EXPECT_EQ(Vector3f(-9.0f, 0.0f, 0.0f), module.m_Position);

    // A curve value write rebuilds the optimised form, which the scalar scales: a ramp to 1 then
    // ends at 4.
    system->GetModules().shape.arc.speed.Reset(kMinMaxCurveCurve, 1.0f);
    bindings.SetFloatValue(*system, 13, 4.0f);
    ASSERT_TRUE(module.arc.speed.IsOptimized());
    EXPECT_NEAR(4.0f, module.arc.speed.Evaluate(1.0f, 0.0f), 1e-4f);

    // A component write re-clamps the whole vector.
    system->GetModules().shape.boxThickness = Vector3f(-1.0f, 0.5f, 3.0f);
    bindings.SetFloatValue(*system, 9, 2.0f);
    EXPECT_EQ(Vector3f(0.0f, 1.0f, 1.0f), module.boxThickness);
    system->GetModules().shape.m_Scale = Vector3f(-1.0f, -2.0f, 5.0f);
    bindings.SetFloatValue(*system, 31, -1.0f);
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), module.m_Scale);

    // Beyond the table: reads 0, writes nothing.
    system->GetModules().shape.m_TextureClipThreshold = 0.5f;
    // 33 is the first index after the last key, 32, and must not be held to it: the threshold
    // belongs to key 32 and would become 0 if the writes below reached it.
    EXPECT_EQ(0.0f, bindings.GetFloatValue(*system, 33));
    bindings.SetFloatValue(*system, 33, 0.0f);
    bindings.SetFloatValue(*system, 40, 0.0f);
    EXPECT_EQ(0.5f, module.m_TextureClipThreshold);
    EXPECT_TRUE(module.enabled);
}

TEST_F(ShapeSettingsSystemTest, TheSystemReseedsTheGeneratorAndClearsThePhases)
{
    ParticleSystem* system = NewParticleSystem("Shape");
    ShapeModule& module = system->GetModules().shape;
    system->GetSettings().randomSeed = 321u;
    module.radiusPhase = module.radiusPhasePrevious = module.arcPhase = module.arcPhasePrevious = 0.25f;
    // Awake takes the seed from the system's settings, remembers the owner and sets the phases
    // back, so a system starts from the same state each time it has the same seed.
    module.OnSystemAwake(*system);
    RandomX4 expected;
    expected.SetSeed(321u);
    EXPECT_TRUE(ShapeSettingsSameGenerator(expected, module.shapeRandom));
    EXPECT_EQ(system, module.ownerSystem);
    EXPECT_EQ(0.0f, module.radiusPhase + module.radiusPhasePrevious + module.arcPhase + module.arcPhasePrevious);

    // Only a phase and the seed are disturbed before the restart, which gets the settings directly
    // and not the system.
    module.arcPhase = 0.5f;
    PlaybackSettings& settings = system->GetSettings();
    settings.randomSeed = 8u;
    module.OnSystemRestart(settings);
    expected.SetSeed(8u);
    EXPECT_TRUE(ShapeSettingsSameGenerator(expected, module.shapeRandom));
    EXPECT_EQ(0.0f, module.arcPhase);

    // The consistency check keeps the material index within the source mesh's sub-meshes; without
    // a source mesh it leaves the index alone.
    Mesh* mesh = CreateObjectOfType<Mesh>();
    // With three sub-meshes the last index is 2, so 7 becomes 2 and -4 becomes 0. With none, the
    // upper limit would be -1, and the lower limit of 0 has to win.
    const struct
    {
        size_t subMeshes;
        int32_t index;
        int32_t checked;
    } cases[] = {{3, 7, 2}, {3, 1, 1}, {3, -4, 0}, {0, 5, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.index << " of " << c.subMeshes);
        mesh->SetSubMeshCount(c.subMeshes, false);
        module.sourceMesh = mesh;
        module.m_MeshMaterialIndex = c.index;
        module.CheckConsistency();
        EXPECT_EQ(c.checked, module.m_MeshMaterialIndex);
        // The same index is tried again without a mesh. Even -4 stays, because there is no
        // sub-mesh count to check against.
        module.sourceMesh = nullptr;
        module.m_MeshMaterialIndex = c.index;
        module.CheckConsistency();
        EXPECT_EQ(c.index, module.m_MeshMaterialIndex);
    }
    // Each pass of the loop ends with sourceMesh null, so the module, which lives on in the
    // system, no longer points at the mesh when it is deleted.
    DeleteEngineObject(mesh);
}
