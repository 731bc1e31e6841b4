/*
 * Sets up, loads, saves and animates the shape module's settings; placing particles is left to the
 * emission code. Construction and Reset give the defaults, Transfer fills the settings from stored
 * data and converts older layouts, and OnSystemAwake then resolves the mesh source and hands over
 * to OnSystemRestart for the seed and phases. Animation reaches the same fields through a flat
 * index: the path table names each index, and small lookup helpers turn it into a pointer to a
 * bool, float, curve or vector component. Loading and animation share the clamps at the top, so
 * both keep the same ranges.
 */
#include "Modules/ParticleSystem/ParticleModules/ShapeModule.h"

#include <type_traits>

#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/PlaybackSettings.h"
#include "Modules/ParticleSystem/Curves/ClampedTransfers.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleSystemPropertyBinding.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Math/MathUtility.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/PPtrRemapTransfer.h"
#include "Runtime/Serialize/PPtrTransfer.h"
#include "Runtime/Serialize/StreamReadTransfer.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"

namespace
{
    // The helper takes the largest allowed value, not a count: 19 types give 0..18, so the last
    // type stays reachable.
    inline int32_t ShapeDataClampType(int32_t v) { return ClampIntRange(v, kShapeTypeCount - 1); }
    inline int32_t ShapeDataClampPlacement(int32_t v) { return ClampIntRange(v, kShapePlacementTriangle); }

    // Clamps each axis on its own, so one negative axis becomes 0 while the others keep their
    // values. Zero is allowed and flattens the shape along that axis.
    Vector3f ShapeDataClampScale(const Vector3f& v)
    {
        return Vector3f(ClampNonNegativeFloat(v.x), ClampNonNegativeFloat(v.y), ClampNonNegativeFloat(v.z));
    }

    Vector3f ShapeDataClampThickness(const Vector3f& v) { return Vector3f(Clamp01Float(v.x), Clamp01Float(v.y), Clamp01Float(v.z)); }

    // Asked only by Transfer, for data whose box size still has to move into m_Scale.
    bool ShapeDataIsBox(int32_t type) { return type == kShapeBox || type == kShapeBoxShell || type == kShapeBoxEdge; }

    bool ShapeDataIsMesh(int32_t type)
    {
        return type == kShapeMesh || type == kShapeMeshRenderer || type == kShapeSkinnedMeshRenderer;
    }

    // The shells of the oldest data became their solid shapes with no thickness; -1 for the others.
    int32_t ShapeDataSolidOfOldShell(int32_t type)
    {
        // Sphere is type 0, so "no match" has to be negative and the caller tests for >= 0; a test
        // for nonzero would miss the old sphere shell.
        switch (type)
        {
            case kShapeSphereShellOld: return kShapeSphere;
            case kShapeHemisphereShellOld: return kShapeHemisphere;
            case kShapeConeShellOld: return kShapeCone;
            case kShapeConeVolumeShellOld: return kShapeConeVolume;
            case kShapeCircleEdgeOld: return kShapeCircle;
            default: return -1;
        }
    }
}

// The arrays and the two parameters take the memory label, since they may allocate. The generator
// is seeded here because Reset leaves it alone; the owner stays null until OnSystemAwake.
ShapeModule::ShapeModule(MemLabelId label)
    : radius(label)
    , arc(label)
    , primitives(label)
    , primitiveBuckets(label)
    , slotColors(label)
    , texturePixels(label)
{
    shapeRandom.SetSeed(0);
    Reset();
}

// Covers a module destroyed in the middle of an update, while it still holds the mesh's shared
// data or a skinned pose.
ShapeModule::~ShapeModule() { ReleaseFrameSources(); }

// The pointers are only set to null and nothing is released, so shared data or a pose held for an
// update must go through ReleaseFrameSources first. The primitive table itself stays, but with
// sourceMesh null it belongs to no source until the next resolve.
void ShapeModule::Reset()
{
    enabled = true;
    type = kShapeCone;
    radius.Reset();
    angle = 25.0f;
    length = 5.0f;
    radiusThickness = 1.0f;
    donutRadius = 0.2f;
    boxThickness = Vector3f(0.0f, 0.0f, 0.0f);
    arc.Reset();
    m_Position = Vector3f(0.0f, 0.0f, 0.0f);
    m_Rotation = Vector3f(0.0f, 0.0f, 0.0f);
    m_Scale = ShapeDataClampScale(Vector3f(1.0f, 1.0f, 1.0f));
    placementMode = kShapePlacementVertex;
    m_MeshMaterialIndex = 0;
    m_MeshNormalOffset = 0.0f;
    m_UseMeshMaterialIndex = false;
    m_UseMeshColors = true;
    m_TextureClipChannel = 3;
    m_TextureClipThreshold = 0.0f;
    m_TextureColorAffectsParticles = true;
    m_TextureAlphaAffectsParticles = true;
    m_TextureBilinearFiltering = false;
    m_TextureUVChannel = 0;
    randomDirectionAmount = 0.0f;
    sphericalDirectionAmount = 0.0f;
    randomPositionAmount = 0.0f;
    alignToDirection = false;

    totalSize = 0.0f;
    verticesPerPrimitive = 3;
    sourceMesh = nullptr;
    sourceTexture = nullptr;
    meshData = nullptr;
    skinPose = nullptr;
    sourceBounds = AABB();
    snapshotMaterialIndex = 0;
    snapshotUseMaterialIndex = false;
    snapshotUseMeshColors = false;
    radiusPhase = radiusPhasePrevious = 0.0f;
    arcPhase = arcPhasePrevious = 0.0f;
}

// Transfer and the animation writes can only keep the material index from going negative, because
// its upper limit depends on the mesh. That limit is applied here.
void ShapeModule::CheckConsistency() { ClampMaterialIndex(); }

void ShapeModule::ClampMaterialIndex()
{
    // Without a mesh there is no limit to compare with, so the stored index is kept as it is for
    // the mesh that may resolve later.
    if (sourceMesh == nullptr)
        return;
    const size_t subMeshes = sourceMesh->GetSubMeshCount();
    // The negative test has to come before the cast to size_t, where -1 would turn into a huge
    // number and select the last sub-mesh instead of the first. The test for zero sub-meshes keeps
    // subMeshes - 1 from wrapping. With 3 sub-meshes, index 7 becomes 2 and index -1 becomes 0.
    if (subMeshes == 0 || m_MeshMaterialIndex < 0)
        m_MeshMaterialIndex = 0;
    else if (size_t(m_MeshMaterialIndex) >= subMeshes)
        m_MeshMaterialIndex = int32_t(subMeshes - 1);
}

// Removes only the list link and leaves sourceMesh set; ForgetMesh does the reverse, dropping the
// pointer and leaving the link.
void ShapeModule::DetachFromMesh() { meshUserNode.RemoveFromList(); }

void ShapeModule::OnSystemAwake(ParticleSystem& system)
{
    // The node is unlinked before its owner changes, and the owner is set before
    // ResolveMeshSource, which may join a mesh's user list: an entry in that list must already
    // lead back to this system.
    meshUserNode.RemoveFromList();
    ownerSystem = &system;
    meshUserNode.SetOwner(&system);
    ResolveMeshSource();
    OnSystemRestart(system.GetSettings());
}

void ShapeModule::OnSystemRestart(const PlaybackSettings& settings)
{
    // The same seed starts the same random sequence again, so a restart with unchanged settings
    // repeats the shape's random draws.
    shapeRandom.SetSeed(settings.randomSeed);
    // Current and previous phase start equal, so no sweep is carried over from the run before; the
    // first AdvancePhases then spans exactly the first step.
    radiusPhase = radiusPhasePrevious = 0.0f;
    arcPhase = arcPhasePrevious = 0.0f;
}

// One body serves reading, writing and type description, so the order of the calls is the stored
// layout and the strings are the stored names; changing either changes the format. The conversions
// at the end run from newest to oldest and build on each other: version 2 data passes through all
// three blocks, version 4 data only through the first.
template<class TransferFunction>
void ShapeModule::Transfer(TransferFunction& transfer)
{
    // The version has to be declared before the IsOldVersion questions below, which compare the
    // data with it. A change to the layout needs a higher number here and a conversion block for
    // data of version 5.
    transfer.SetVersion(5);
    TransferEnabled(transfer);
    TransferAndClamp(type, "type", transfer, ShapeDataClampType);
    TransferClamped0To90Float(angle, "angle", transfer);
    TransferNonNegativeFloat(length, "length", transfer);
    TransferVector3fField(boxThickness, "boxThickness", transfer);
    boxThickness = ShapeDataClampThickness(boxThickness);
    TransferClamped01Float(radiusThickness, "radiusThickness", transfer);
    TransferAtLeast001Float(donutRadius, "donutRadius", transfer);
    TransferVector3fField(m_Position, "m_Position", transfer);
    TransferVector3fField(m_Rotation, "m_Rotation", transfer);
    TransferVector3fField(m_Scale, "m_Scale", transfer);
    m_Scale = ShapeDataClampScale(m_Scale);
    TransferAndClamp(placementMode, "placementMode", transfer, ShapeDataClampPlacement);
    // Only the lower bound can be applied while loading, as the mesh is not resolved yet.
    TransferNonNegativeInt(m_MeshMaterialIndex, "m_MeshMaterialIndex", transfer);
    transfer.Transfer(m_MeshNormalOffset, "m_MeshNormalOffset");
    // Only the references are transferred here. sourceMesh and the primitive table keep their old
    // state until ResolveMeshSource runs.
    transfer.Transfer(m_Mesh, "m_Mesh");
    transfer.Transfer(m_MeshRenderer, "m_MeshRenderer");
    transfer.Transfer(m_SkinnedMeshRenderer, "m_SkinnedMeshRenderer");
    TransferBoolField(m_UseMeshMaterialIndex, "m_UseMeshMaterialIndex", transfer);
    TransferBoolField(m_UseMeshColors, "m_UseMeshColors", transfer);
    TransferBoolField(alignToDirection, "alignToDirection", transfer);
    // Three one-byte switches come before this point, so the stream is brought back to its
    // alignment before the wider fields that follow. Moving or dropping this call shifts
    // everything stored after it.
    transfer.Align();
    transfer.Transfer(m_Texture, "m_Texture");
    TransferClamped0To3Int(m_TextureClipChannel, "m_TextureClipChannel", transfer);
    TransferClamped01Float(m_TextureClipThreshold, "m_TextureClipThreshold", transfer);
    TransferClamped0To7Int(m_TextureUVChannel, "m_TextureUVChannel", transfer);
    TransferBoolField(m_TextureColorAffectsParticles, "m_TextureColorAffectsParticles", transfer);
    TransferBoolField(m_TextureAlphaAffectsParticles, "m_TextureAlphaAffectsParticles", transfer);
    TransferBoolField(m_TextureBilinearFiltering, "m_TextureBilinearFiltering", transfer);
    transfer.Align();
    TransferClamped01Float(randomDirectionAmount, "randomDirectionAmount", transfer);
    TransferClamped01Float(sphericalDirectionAmount, "sphericalDirectionAmount", transfer);
    TransferNonNegativeFloat(randomPositionAmount, "randomPositionAmount", transfer);

    // Stands after all the current fields because it branches on the loaded type and overwrites
    // m_Scale and radiusThickness, which the calls above have already set.
    if (transfer.IsOldVersion(4))
    {
        if (ShapeDataIsBox(type))
        {
            // The box kept its size in three floats of its own.
            Vector3f box(1.0f, 1.0f, 1.0f);
            transfer.Transfer(box.x, "boxX");
            transfer.Transfer(box.y, "boxY");
            transfer.Transfer(box.z, "boxZ");
            m_Scale = ShapeDataClampScale(box);
        }
        if (ShapeDataIsMesh(type))
        {
            // The mesh shapes kept one uniform scale.
            float meshScale = 1.0f;
            transfer.Transfer(meshScale, "m_MeshScale");
            // Clamped before it is copied to the three axes: a stored 2.5 gives (2.5, 2.5, 2.5), a
            // stored -1 gives zero on each.
            meshScale = ClampNonNegativeFloat(meshScale);
            m_Scale = Vector3f(meshScale, meshScale, meshScale);
        }
        // Type 7, the old cone shell, becomes type 4 with radiusThickness 0, which keeps particles
        // on the surface. Left unconverted, the type would emit nothing. The thickness is changed
        // only for these old types.
        const int32_t solid = ShapeDataSolidOfOldShell(type);
        if (solid >= 0)
        {
            type = solid;
            radiusThickness = 0.0f;
        }
    }
    // The names "radius" and "arc" exist in both layouts with different contents, so exactly one
    // branch may read them. For old data, Reset first gives the mode, spread and speed their
    // defaults, then the plain number goes through the same clamp as a value set today.
    if (transfer.IsOldVersion(3))
    {
        // "radius" and "arc" were plain values without modes.
        float storedRadius = 1.0f;
        float storedArc = 360.0f;
        transfer.Transfer(storedRadius, "radius");
        transfer.Transfer(storedArc, "arc");
        radius.Reset();
        radius.value = RadiusParameter::ClampValue(storedRadius);
        arc.Reset();
        arc.value = ArcParameter::ClampValue(storedArc);
    }
    else
    {
        transfer.Transfer(radius, "radius");
        transfer.Transfer(arc, "arc");
    }
    // Replaces the amount transferred above: the old switch knew only fully random (1) or not at
    // all (0).
    if (transfer.IsOldVersion(2))
    {
        // A switch for a fully random direction.
        bool randomDirection = false;
        transfer.Transfer(randomDirection, "randomDirection");
        randomDirectionAmount = randomDirection ? 1.0f : 0.0f;
    }
}

// The template's body is visible only in this source, so its versions for the transfer classes
// included above have to be generated here; without them other sources would fail to link.
VELTO_INSTANTIATE_TRANSFER_FUNCTION(ShapeModule)

// ---- animation bindings ---------------------------------------------------------------------------

namespace
{
    // A row's position is its property index and must match ShapeDataBindingIndex below. The flag
    // is true for exactly the four rows that ShapeDataSwitchOf resolves to a bool. A new property
    // needs a row, an enum value, a higher kPropertyCount and a case in one of the lookups.
    const ParticlePropertyPath kShapeDataBindingPaths[ShapeModulePropertyBindings::kPropertyCount] = {
        {"ShapeModule.enabled", true},
        {"ShapeModule.radius.value", false},
        {"ShapeModule.radius.spread", false},
        {"ShapeModule.radius.speed.scalar", false},
        {"ShapeModule.radius.speed.minScalar", false},
        {"ShapeModule.radiusThickness", false},
        {"ShapeModule.angle", false},
        {"ShapeModule.length", false},
        {"ShapeModule.boxThickness.x", false},
        {"ShapeModule.boxThickness.y", false},
        {"ShapeModule.boxThickness.z", false},
        {"ShapeModule.arc.value", false},
        {"ShapeModule.arc.spread", false},
        {"ShapeModule.arc.speed.scalar", false},
        {"ShapeModule.arc.speed.minScalar", false},
        {"ShapeModule.m_MeshMaterialIndex", false},
        {"ShapeModule.m_MeshNormalOffset", false},
        {"ShapeModule.alignToDirection", true},
        {"ShapeModule.randomDirectionAmount", false},
        {"ShapeModule.sphericalDirectionAmount", false},
        {"ShapeModule.randomPositionAmount", false},
        {"ShapeModule.m_UseMeshMaterialIndex", true},
        {"ShapeModule.m_UseMeshColors", true},
        {"ShapeModule.m_Position.x", false},
        {"ShapeModule.m_Position.y", false},
        {"ShapeModule.m_Position.z", false},
        {"ShapeModule.m_Rotation.x", false},
        {"ShapeModule.m_Rotation.y", false},
        {"ShapeModule.m_Rotation.z", false},
        {"ShapeModule.m_Scale.x", false},
        {"ShapeModule.m_Scale.y", false},
        {"ShapeModule.m_Scale.z", false},
        {"ShapeModule.m_TextureClipThreshold", false},
    };

    // A vector is listed by its x index alone and takes three places, so the next entry is 3
    // higher: box thickness covers 8, 9 and 10, and the arc value follows at 11.
    enum ShapeDataBindingIndex : uint32_t
    {
        kShapeDataBindEnabled = 0,
        kShapeDataBindRadiusValue = 1,
        kShapeDataBindRadiusSpread = 2,
        kShapeDataBindRadiusSpeedScalar = 3,
        kShapeDataBindRadiusSpeedMinScalar = 4,
        kShapeDataBindRadiusThickness = 5,
        kShapeDataBindAngle = 6,
        kShapeDataBindLength = 7,
        kShapeDataBindBoxThickness = 8, // x, y, z
        kShapeDataBindArcValue = 11,
        kShapeDataBindArcSpread = 12,
        kShapeDataBindArcSpeedScalar = 13,
        kShapeDataBindArcSpeedMinScalar = 14,
        kShapeDataBindMaterialIndex = 15,
        kShapeDataBindNormalOffset = 16,
        kShapeDataBindAlignToDirection = 17,
        kShapeDataBindRandomDirection = 18,
        kShapeDataBindSphericalDirection = 19,
        kShapeDataBindRandomPosition = 20,
        kShapeDataBindUseMaterialIndex = 21,
        kShapeDataBindUseMeshColors = 22,
        kShapeDataBindPosition = 23, // x, y, z
        kShapeDataBindRotation = 26, // x, y, z
        kShapeDataBindScale = 29,    // x, y, z
        kShapeDataBindClipThreshold = 32,
    };

    // The float a plain float property lives in, or null for the others.
    template<class Module>
    auto* ShapeDataFloatOf(Module& module, uint32_t index)
    {
        using Float = std::conditional_t<std::is_const_v<Module>, const float, float>;
        // The casts give each return the same type, const for a const module, as the deduced
        // return type requires; a bare nullptr would not compile. Thus one function serves both
        // reading and writing.
        switch (index)
        {
            case kShapeDataBindRadiusValue: return static_cast<Float*>(&module.radius.value);
            case kShapeDataBindRadiusSpread: return static_cast<Float*>(&module.radius.spread);
            case kShapeDataBindRadiusThickness: return static_cast<Float*>(&module.radiusThickness);
            case kShapeDataBindAngle: return static_cast<Float*>(&module.angle);
            case kShapeDataBindLength: return static_cast<Float*>(&module.length);
            case kShapeDataBindArcValue: return static_cast<Float*>(&module.arc.value);
            case kShapeDataBindArcSpread: return static_cast<Float*>(&module.arc.spread);
            case kShapeDataBindNormalOffset: return static_cast<Float*>(&module.m_MeshNormalOffset);
            case kShapeDataBindRandomDirection: return static_cast<Float*>(&module.randomDirectionAmount);
            case kShapeDataBindSphericalDirection: return static_cast<Float*>(&module.sphericalDirectionAmount);
            case kShapeDataBindRandomPosition: return static_cast<Float*>(&module.randomPositionAmount);
            case kShapeDataBindClipThreshold: return static_cast<Float*>(&module.m_TextureClipThreshold);
            default: return static_cast<Float*>(nullptr);
        }
    }

    // The clamp a plain float property's write applies.
    float ShapeDataClampFloatProperty(uint32_t index, float value)
    {
        // Mirrors the clamps in Transfer, so an animated 120 for the angle ends at 90 as a loaded
        // one does. The normal offset passes unchanged and may be negative. A new float property
        // without a case of its own falls into the default and is held to 0..1.
        switch (index)
        {
            case kShapeDataBindRadiusValue: return RadiusParameter::ClampValue(value);
            case kShapeDataBindAngle: return ClampFloatRange(value, 90.0f);
            case kShapeDataBindArcValue: return ArcParameter::ClampValue(value);
            case kShapeDataBindLength:
            case kShapeDataBindRandomPosition: return ClampNonNegativeFloat(value);
            case kShapeDataBindNormalOffset: return value;
            default: return Clamp01Float(value); // spreads, thickness, direction amounts, clip threshold
        }
    }

    // The bool a switch property lives in, or null for the others; a const module gives a pointer
    // to const.
    template<class Module>
    auto* ShapeDataSwitchOf(Module& module, uint32_t index)
    {
        using Bool = std::conditional_t<std::is_const_v<Module>, const bool, bool>;
        switch (index)
        {
            case kShapeDataBindEnabled: return static_cast<Bool*>(&module.enabled);
            case kShapeDataBindAlignToDirection: return static_cast<Bool*>(&module.alignToDirection);
            case kShapeDataBindUseMaterialIndex: return static_cast<Bool*>(&module.m_UseMeshMaterialIndex);
            case kShapeDataBindUseMeshColors: return static_cast<Bool*>(&module.m_UseMeshColors);
            default: return static_cast<Bool*>(nullptr);
        }
    }

    // The speed curve of a curve property and whether it is the minScalar, or null.
    template<class Module>
    auto* ShapeDataCurveOf(Module& module, uint32_t index, bool& isMin)
    {
        // Set for each index, even when null is returned. Indices 3 and 4 both lead to
        // radius.speed, and only this flag tells them apart: false for 3 (scalar), true for 4
        // (minScalar).
        isMin = index == kShapeDataBindRadiusSpeedMinScalar || index == kShapeDataBindArcSpeedMinScalar;
        if (index == kShapeDataBindRadiusSpeedScalar || index == kShapeDataBindRadiusSpeedMinScalar)
            return &module.radius.speed;
        if (index == kShapeDataBindArcSpeedScalar || index == kShapeDataBindArcSpeedMinScalar)
            return &module.arc.speed;
        // The null takes its type from the arc speed's address, so it follows the module's
        // constness like the two returns above.
        return static_cast<decltype(&module.arc.speed)>(nullptr);
    }

    // The vector and component of a vector property, or null.
    template<class Module>
    auto* ShapeDataVectorOf(Module& module, uint32_t index, uint32_t& component)
    {
        using Vector = std::conditional_t<std::is_const_v<Module>, const Vector3f, Vector3f>;
        // The two arrays run in parallel, so their order has to agree. Index 27 falls in the run
        // that starts at 26, which gives m_Rotation and component 1, its y. When no run matches,
        // component is left untouched.
        const uint32_t firsts[4] = {kShapeDataBindBoxThickness, kShapeDataBindPosition, kShapeDataBindRotation, kShapeDataBindScale};
        Vector* vectors[4] = {&module.boxThickness, &module.m_Position, &module.m_Rotation, &module.m_Scale};
        for (int v = 0; v < 4; ++v)
        {
            if (index >= firsts[v] && index < firsts[v] + 3)
            {
                component = index - firsts[v];
                return vectors[v];
            }
        }
        return static_cast<Vector*>(nullptr);
    }
}

void ShapeModulePropertyBindings::AddBindings(dynamic_array<PropertyBindingEntry>& entries) const
{
    AppendParticlePropertyBindings(entries, *this, kShapeDataBindingPaths, kPropertyCount);
}

float ShapeModulePropertyBindings::GetFloatValue(const ParticleSystem& system, uint32_t index) const
{
    // The const reference makes the lookups below return const pointers. Their index sets do not
    // overlap, so the order in which they are tried does not affect the result.
    const ShapeModule& module = system.GetModules().shape;
    if (const bool* on = ShapeDataSwitchOf(module, index))
        return ParticleSwitchToFloat(*on);
    if (const float* value = ShapeDataFloatOf(module, index))
        return *value;
    bool isMin = false;
    if (const MinMaxCurve* curve = ShapeDataCurveOf(module, index, isMin))
        return isMin ? curve->minScalar : curve->scalar;
    uint32_t component = 0;
    if (const Vector3f* vector = ShapeDataVectorOf(module, index, component))
        return vector->GetPtr()[component];
    // The one integer property, so it has no lookup helper and is converted directly.
    if (index == kShapeDataBindMaterialIndex)
        return float(module.m_MeshMaterialIndex);
    // Reached only by an index outside the table, since each of the 33 properties is answered
    // above.
    return 0.0f;
}

void ShapeModulePropertyBindings::SetFloatValue(ParticleSystem& system, uint32_t index, float value) const
{
    // Needed for more than tidiness: the vector step at the end uses its pointer without a null
    // test, which holds only for indices inside the table.
    if (index >= kPropertyCount)
        return;
    ShapeModule& module = system.GetModules().shape;
    // Running jobs may still be reading the module, so they have to finish before any field
    // changes.
    system.SyncJobs(true);
    if (bool* on = ShapeDataSwitchOf(module, index))
    {
        *on = ParticleFloatToSwitch(value);
        return;
    }
    if (float* field = ShapeDataFloatOf(module, index))
    {
        *field = ShapeDataClampFloatProperty(index, value);
        return;
    }
    if (index == kShapeDataBindMaterialIndex)
    {
        // The fraction is cut off, not rounded: 2.9 selects index 2, and -3 becomes 0. An index
        // past the last sub-mesh is stored as given; ClampMaterialIndex applies that limit.
        module.m_MeshMaterialIndex = ClampNonNegativeInt(TruncateToInt32Saturated(value));
        return;
    }
    // The curve values and the vector components wait for the jobs again after the write, before
    // the rebuild or the clamp.
    bool isMin = false;
    // The value is stored without a clamp. The curve's optimised form is derived from its scalars,
    // so it has to be rebuilt after the write or evaluation could go on with the old speed.
    if (MinMaxCurve* curve = ShapeDataCurveOf(module, index, isMin))
    {
        (isMin ? curve->minScalar : curve->scalar) = value;
        system.SyncJobs(true);
        curve->RebuildOptimized();
        return;
    }
    uint32_t component = 0;
    // Never null here: switches, floats, the material index and the curves have returned, and the
    // indices left in 0..32 are the twelve vector components.
    Vector3f* vector = ShapeDataVectorOf(module, index, component);
    vector->GetPtr()[component] = value;
    system.SyncJobs(true);
    // The address tells which vector was written and so which clamp applies; position and rotation
    // take any value. Writing 1.4 to index 9 stores it in boxThickness.y, and the clamp then
    // brings it to 1.
    if (vector == &module.boxThickness)
        module.boxThickness = ShapeDataClampThickness(module.boxThickness);
    else if (vector == &module.m_Scale)
        module.m_Scale = ShapeDataClampScale(module.m_Scale);
}
