/*
 * Implements the box, sphere and capsule colliders, which keep their size and centre in local
 * space and turn them into physics kit geometry using the transform's world scale. Create builds
 * the shape; after that, size changes go through ScaleChanged, which replaces the geometry and
 * updates the body's mass distribution, while centre changes only move the shape. With no shape
 * the setters just store values for the next Create. Loading writes the members directly, so
 * AwakeAfterLoad brings a live shape up to date. ResetWithContext fits a collider to its
 * renderer's bounds, or falls back to unit dimensions.
 */
#include <algorithm>
#include <cmath>

#include "Modules/Physics/PhysicsComponents.h"
#include "Modules/Physics/PhysicsServices.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    const char kNegativeSizeText[] =
        "BoxColliders does not support negative scale or size.\nThe effective box size has been forced positive and is likely to give unexpected collision geometry.\nIf you absolutely need to use negative scaling you can use the convex MeshCollider.";
    const char kCombinedMeshText[] =
        "BoxColliders created at Runtime does not work well with Statically Combined meshes.\nStatically Combined meshes cannot be expected to have the same size as the original Mesh.\nPlease either add the BoxColliders in the Editor or avoid setting the GameObject to Static.";

    // False covers a missing provider, a collider without a game object and a provider that finds
    // no bounds. The callers then use default dimensions and must not read bounds.
    bool RendererBounds(Component& collider, AABB& bounds)
    {
        const PhysicsServices& services = GetPhysicsServices();
        if (services.calculateLocalRendererBounds == nullptr || collider.GetGameObjectPtr() == nullptr)
            return false;
        return services.calculateLocalRendererBounds(collider.GetGameObject(), bounds);
    }

    float Largest(float a, float b, float c) { return std::max(a, std::max(b, c)); }
}

// ---- Box ---------------------------------------------------------------------------------------

BoxCollider::BoxCollider(MemLabelId label, ObjectCreationMode mode) : Collider(label, mode), m_Center(0, 0, 0), m_Size(1, 1, 1)
{
    // The messages are members that the manager links into its own list, so they must be unlinked
    // before this collider goes away, or the list would point into freed memory.
    m_NegativeSizeWarning.message = kNegativeSizeText;
    m_NegativeSizeWarning.subject = this;
    m_CombinedMeshWarning.message = kCombinedMeshText;
    m_CombinedMeshWarning.subject = this;
}

BoxCollider::~BoxCollider()
{
    m_NegativeSizeWarning.Unlink();
    m_CombinedMeshWarning.Unlink();
}

// Unlinks before the base class tears down. Cleanup and the destructor unlink the same messages
// again, so Unlink has to accept a message that is not linked.
void BoxCollider::CleanupBeforeDelete()
{
    m_NegativeSizeWarning.Unlink();
    m_CombinedMeshWarning.Unlink();
    Collider::CleanupBeforeDelete();
}

// Sets the members only; a live shape is not touched here, unlike in ResetWithContext, which uses
// the setters.
void BoxCollider::Reset()
{
    Collider::Reset();
    m_Center = Vector3f(0, 0, 0);
    m_Size = Vector3f(1, 1, 1);
}

void BoxCollider::ResetWithContext()
{
    AABB bounds;
    if (RendererBounds(*this, bounds))
    {
        // Bounds hold half sizes: an extent of (0.5, 1, 0.5) gives a size of (1, 2, 1).
        SetSize(bounds.m_Extent * 2.0f);
        SetCenter(bounds.m_Center);
    }
    else
    {
        SetSize(Vector3f(1, 1, 1));
        SetCenter(Vector3f(0, 0, 0));
    }
    // Dropped first, so a warning from an earlier reset does not stay pending when the test below
    // no longer holds.
    m_CombinedMeshWarning.Unlink();
    const PhysicsServices& services = GetPhysicsServices();
    if (m_Shape != nullptr && services.drawsStaticallyCombinedMesh != nullptr && services.drawsStaticallyCombinedMesh(GetGameObject()))
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->LinkDeferredMessage(m_CombinedMeshWarning);
}

template<class TransferFunction>
void BoxCollider::Transfer(TransferFunction& transfer)
{
    Collider::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Align();
    // Older data stored half extents. They start from the current size and are taken over only if
    // the property was really read, so a missing one leaves m_Size alone. Stored extents of (0.5,
    // 1, 2) become a size of (1, 2, 4).
    if (transfer.IsSafeRead() && !transfer.IsCurrentVersion())
    {
        Vector3f extents = m_Size * 0.5f;
        transfer.Transfer(extents, "m_Extents");
        if (transfer.DidReadLastProperty())
            m_Size = extents * 2.0f;
    }
    else
        transfer.Transfer(m_Size, "m_Size");
    transfer.Transfer(m_Center, "m_Center");
}

VELTO_IMPLEMENT_OBJECT_TRANSFERS(BoxCollider)

Vector3f BoxCollider::GetScaledExtents()
{
    const Vector3f scale = GetComponentTransform().GetLossyScale();
    Vector3f half(m_Size.x * scale.x * 0.5f, m_Size.y * scale.y * 0.5f, m_Size.z * scale.z * 0.5f);
    // Tested on the product, before the signs are removed: size (1, 2, 1) with scale (2, -1, 1)
    // gives (1, -1, 0.5), which warns and becomes (1, 1, 0.5). A negative size and a negative
    // scale on the same axis cancel out and do not warn.
    const bool negative = half.x < 0 || half.y < 0 || half.z < 0;
    half = Vector3f(std::fabs(half.x), std::fabs(half.y), std::fabs(half.z));
    if (negative && m_Shape != nullptr)
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->LinkDeferredMessage(m_NegativeSizeWarning);
    // Keeps a flat box from reaching the kit with a zero half extent.
    const float epsilon = 1.1920929e-7f;
    return Vector3f(std::max(half.x, epsilon), std::max(half.y, epsilon), std::max(half.z, epsilon));
}

void BoxCollider::Create(Rigidbody* ignoreBody)
{
    Cleanup();
    // The warning is linked only while a shape exists, so the extents are asked for after the shape.
    Vector3f half = GetScaledExtents();
    CreateWithGeometry(physkit::Geometry::Box(half.x, half.y, half.z), ignoreBody);
    if (m_Shape != nullptr)
        (void)GetScaledExtents();
}

void BoxCollider::Cleanup()
{
    m_NegativeSizeWarning.Unlink();
    m_CombinedMeshWarning.Unlink();
    Collider::Cleanup();
}

void BoxCollider::ScaleChanged()
{
    if (m_Shape == nullptr)
        return;
    const Vector3f half = GetScaledExtents();
    m_Shape->setGeometry(physkit::Geometry::Box(half.x, half.y, half.z));
    UpdateRigidbodyMassDistribution();
}

// Has no test for an unchanged size: AwakeAfterLoad passes m_Size itself and relies on the
// geometry being rebuilt.
void BoxCollider::SetSize(const Vector3f& size)
{
    m_Size = size;
    ScaleChanged();
}

void BoxCollider::SetCenter(const Vector3f& center)
{
    if (!(center == m_Center))
    {
        m_Center = center;
        if (m_Shape != nullptr)
            TransformChanged(true);
    }
}

void BoxCollider::GetShapePose(Transform& transform, Vector3f& position, Quaternionf& rotation)
{
    // TransformPoint applies the scale to the centre as well, so an offset box moves outward as
    // its object grows.
    position = transform.TransformPoint(m_Center);
    rotation = transform.GetRotation();
}

void BoxCollider::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    if (m_Shape != nullptr)
    {
        SetSize(m_Size);
        SetCenter(m_Center);
    }
    Collider::AwakeAfterLoad(mode);
}

// ---- Sphere ------------------------------------------------------------------------------------

SphereCollider::SphereCollider(MemLabelId label, ObjectCreationMode mode) : Collider(label, mode), m_Radius(0.5f), m_Center(0, 0, 0) {}

void SphereCollider::Reset()
{
    Collider::Reset();
    m_Radius = 0.5f;
    m_Center = Vector3f(0, 0, 0);
}

void SphereCollider::ResetWithContext()
{
    AABB bounds;
    if (RendererBounds(*this, bounds))
    {
        // The longest half extent becomes the radius: (1, 2, 0.5) gives 2.
        SetRadius(Largest(bounds.m_Extent.x, bounds.m_Extent.y, bounds.m_Extent.z));
        SetCenter(bounds.m_Center);
    }
    else
    {
        SetRadius(0.5f);
        SetCenter(Vector3f(0, 0, 0));
    }
}

template<class TransferFunction>
void SphereCollider::Transfer(TransferFunction& transfer)
{
    Collider::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Align();
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_Center, "m_Center", 0x200000);
}

VELTO_IMPLEMENT_OBJECT_TRANSFERS(SphereCollider)

float SphereCollider::GetScaledRadius()
{
    const Vector3f s = GetComponentTransform().GetLossyScale();
    // Follows the largest axis, so radius 0.5 under scale (1, -3, 2) becomes 1.5. The absolute
    // value copes with a negative radius, and the floor of 1e-5 with a zero radius or scale.
    return std::max(std::fabs(m_Radius * Largest(std::fabs(s.x), std::fabs(s.y), std::fabs(s.z))), 1e-5f);
}

void SphereCollider::Create(Rigidbody* ignoreBody)
{
    Cleanup();
    CreateWithGeometry(physkit::Geometry::Sphere(GetScaledRadius()), ignoreBody);
}

void SphereCollider::ScaleChanged()
{
    if (m_Shape == nullptr)
        return;
    m_Shape->setGeometry(physkit::Geometry::Sphere(GetScaledRadius()));
    UpdateRigidbodyMassDistribution();
}

void SphereCollider::SetRadius(float radius)
{
    if (radius == m_Radius)
        return;
    m_Radius = radius;
    ScaleChanged();
}

void SphereCollider::SetCenter(const Vector3f& center)
{
    if (!(center == m_Center))
    {
        m_Center = center;
        if (m_Shape != nullptr)
            TransformChanged(true);
    }
}

void SphereCollider::GetShapePose(Transform& transform, Vector3f& position, Quaternionf& rotation)
{
    position = transform.TransformPoint(m_Center);
    rotation = transform.GetRotation();
}

void SphereCollider::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    if (m_Shape != nullptr)
    {
        // The loaded values are already in the members, so SetRadius and SetCenter would see no
        // change and return. The updates are therefore called directly.
        ScaleChanged();
        TransformChanged(true);
    }
    Collider::AwakeAfterLoad(mode);
}

// ---- Capsule -----------------------------------------------------------------------------------

CapsuleCollider::CapsuleCollider(MemLabelId label, ObjectCreationMode mode)
    : Collider(label, mode), m_Radius(0.5f), m_Height(1), m_Direction(1), m_Center(0, 0, 0)
{
}

void CapsuleCollider::Reset()
{
    Collider::Reset();
    m_Radius = 0.5f;
    m_Height = 1;
    m_Direction = 1;
    m_Center = Vector3f(0, 0, 0);
}

void CapsuleCollider::ResetWithContext()
{
    AABB bounds;
    if (RendererBounds(*this, bounds))
    {
        // Fits an upright capsule: the radius comes from the wider of X and Z, the height is the
        // full Y size.
        SetRadius(std::max(bounds.m_Extent.x, bounds.m_Extent.z));
        SetHeight(bounds.m_Extent.y * 2.0f);
        SetCenter(bounds.m_Center);
    }
    else
    {
        SetRadius(0.5f);
        SetHeight(1);
        SetCenter(Vector3f(0, 0, 0));
    }
    SetDirection(1);
}

template<class TransferFunction>
void CapsuleCollider::Transfer(TransferFunction& transfer)
{
    Collider::Transfer(transfer);
    transfer.SetVersion(1);
    transfer.Align();
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_Direction, "m_Direction", 0x800000);
    transfer.Transfer(m_Center, "m_Center");
}

VELTO_IMPLEMENT_OBJECT_TRANSFERS(CapsuleCollider)

Vector3f CapsuleCollider::GetScaledExtents()
{
    const Vector3f s = GetComponentTransform().GetLossyScale();
    const float axes[3] = {s.x, s.y, s.z};
    // Directions outside 0..2 are treated as X, as the orientation does.
    const int d = m_Direction >= 0 && m_Direction <= 2 ? m_Direction : 0;
    const float length = std::fabs(m_Height * axes[d]);
    // The two axes across the capsule are found by counting on modulo 3: for d = 1 they are 2 and
    // 0. The radius follows the larger of their scales.
    const float r = m_Radius * std::max(std::fabs(axes[(d + 1) % 3]), std::fabs(axes[(d + 2) % 3]));
    // Takes both caps off the full height. Height 2 and radius 0.5 along Y with scale (2, 3, 1)
    // give length 6, r = 1 and a cylinder of 4. When the caps use up the height, as with height 1
    // and radius 0.5, the floor of 1e-5 leaves almost a sphere.
    float value = std::max(length, 1e-5f) - 2.0f * r;
    if (value < 1e-5f)
        value = 1e-5f;
    return Vector3f(std::max(r, 1e-5f), value, 0);
}

void CapsuleCollider::Create(Rigidbody* ignoreBody)
{
    Cleanup();
    const Vector3f extents = GetScaledExtents();
    // The kit is given half the cylinder length, so the 4 of that example is passed as 2.
    // ScaleChanged has to halve it in the same way.
    CreateWithGeometry(physkit::Geometry::Capsule(extents.x, extents.y * 0.5f), ignoreBody);
}

void CapsuleCollider::ScaleChanged()
{
    if (m_Shape == nullptr)
        return;
    const Vector3f extents = GetScaledExtents();
    m_Shape->setGeometry(physkit::Geometry::Capsule(extents.x, extents.y * 0.5f));
    UpdateRigidbodyMassDistribution();
}

void CapsuleCollider::SetRadius(float radius)
{
    if (radius == m_Radius)
        return;
    m_Radius = radius;
    ScaleChanged();
}

void CapsuleCollider::SetHeight(float height)
{
    if (height == m_Height)
        return;
    m_Height = height;
    ScaleChanged();
}

void CapsuleCollider::SetDirection(int direction)
{
    if (direction == m_Direction)
        return;
    m_Direction = direction;
    if (m_Shape != nullptr)
        TransformChanged(true);
}

void CapsuleCollider::SetCenter(const Vector3f& center)
{
    if (!(center == m_Center))
    {
        m_Center = center;
        if (m_Shape != nullptr)
            TransformChanged(true);
    }
}

void CapsuleCollider::GetShapePose(Transform& transform, Vector3f& position, Quaternionf& rotation)
{
    position = transform.TransformPoint(m_Center);
    // The kit's capsule lies along its X axis.
    Quaternionf direction(0, 0, 0, 1);
    // A quarter turn about Z lays the X axis along Y, and one about Y lays it along Z. Which end
    // points up does not matter, as a capsule is symmetric. Other directions keep X.
    if (m_Direction == 1)
        direction = Quaternionf(0, 0, -0.70710677f, 0.70710677f);
    else if (m_Direction == 2)
        direction = Quaternionf(0, 0.70710677f, 0, 0.70710677f);
    // The turn stands on the right so that it applies in the collider's local space, before the
    // object's own rotation.
    rotation = transform.GetRotation() * direction;
}

void CapsuleCollider::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    if (m_Shape != nullptr)
    {
        ScaleChanged();
        TransformChanged(true);
    }
    Collider::AwakeAfterLoad(mode);
}
