/*
 * Turns a render mesh into a physics-kit triangle or convex mesh and keeps a collider's shape in
 * step with its mesh, cooking options, scale and rigid body. Vertex and index data is flattened
 * into a triangle list, optionally welded and transformed, then cooked to a byte stream or
 * straight into a kit mesh. A kit mesh is either shared, cached unscaled in the mesh's collision
 * data, or owned by one collider with the scale baked in; m_SharedKitMesh records which, and so
 * who releases it. Setters wait for running physics jobs and then go through Create, which cleans
 * up, prepares a kit mesh and attaches it. Non-convex colliders are also listed on their rigid
 * body, so that the body can have them rebuilt.
 */
#include "Modules/Physics/MeshCooking.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Modules/Physics/PhysicsComponents.h"
#include "Modules/Physics/PhysicsGlue.h"
#include "Modules/Physics/PhysicsServices.h"
#include "Runtime/Geometry/WeldVertices.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformMath.h"

namespace
{
    // Limits for clamping the skin width: zero and negative values become a tiny positive number,
    // and infinity becomes a finite value just under the largest float.
    constexpr float kSkinWidthMin = 1e-20f;
    constexpr float kSkinWidthMax = 3.4028233e38f;

    const char* const kNonKinematicText =
        "Non-convex MeshCollider with non-kinematic Rigidbody is no longer supported in Velto 5.\n"
        "If you want to use a non-convex mesh either make the Rigidbody kinematic or remove the Rigidbody component.";
    const char* const kConcaveTriggerAttachText =
        "Non-convex MeshCollider cannot be used as a trigger in Velto 5.\n"
        "If you want to use this mesh as a trigger you have to make the MeshCollider convex.";

    // Called before shape state is read or replaced, so that running physics jobs do not work on
    // it meanwhile. Does nothing when there is no physics manager.
    void WaitForMeshColliderJobs()
    {
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->WaitForPhysicsJobs();
    }

    // Reads from and writes to a growing byte array.
    class ByteStream : public physkit::OutputStream
    {
    public:
        // Keeps a reference, so the vector must outlive the stream. Writes append after whatever
        // the vector already holds.
        explicit ByteStream(std::vector<uint8_t>& bytes) : m_Bytes(bytes) {}
        uint32_t write(const void* source, uint32_t count) override
        {
            m_Bytes.insert(m_Bytes.end(), static_cast<const uint8_t*>(source), static_cast<const uint8_t*>(source) + count);
            return count;
        }

    private:
        std::vector<uint8_t>& m_Bytes;
    };

    class ByteReader : public physkit::InputStream
    {
    public:
        ByteReader(const void* bytes, size_t size) : m_Bytes(static_cast<const uint8_t*>(bytes)), m_Size(size) {}
        // Returns fewer bytes than asked for at the end of the data. With 10 bytes and position 8,
        // a request for 4 copies 2 and returns 2; the next request returns 0.
        uint32_t read(void* destination, uint32_t count) override
        {
            const size_t n = std::min<size_t>(count, m_Size - m_Position);
            // With nothing left to copy the memcpy is skipped, so a null buffer of size 0 is never
            // passed to it.
            if (n > 0)
                std::memcpy(destination, m_Bytes + m_Position, n);
            m_Position += n;
            return uint32_t(n);
        }

    private:
        const uint8_t* m_Bytes;
        size_t m_Size;
        size_t m_Position = 0;
    };

    // The cooking object's parameters for one cooking call, put back afterwards.
    class CookingParamsScope
    {
    public:
        // m_Saved is a copy taken in the initialiser list, before the body installs the new
        // parameters. The destructor puts it back on every way out of the caller's scope, early
        // returns included.
        CookingParamsScope(physkit::Cooking& cooking, const physkit::CookingParams& params) : m_Cooking(cooking), m_Saved(cooking.getParams())
        {
            cooking.setParams(params);
        }
        ~CookingParamsScope() { m_Cooking.setParams(m_Saved); }

    private:
        physkit::Cooking& m_Cooking;
        physkit::CookingParams m_Saved;
    };

    // Owns the buffers that the kit descriptors point into, so it has to stay alive and unchanged
    // until the cooking call has returned.
    struct CookingInput
    {
        dynamic_array<Vector3f> positions{kMemTempAlloc};
        dynamic_array<uint32_t> indices{kMemTempAlloc};
        dynamic_array<int32_t> remap{kMemTempAlloc};
    };

    // Positions (transformed by the matrix's 3x3 part unless the transform type is 0) and triangles.
    bool GatherCookingInput(Mesh& mesh, const Matrix4x4f* matrix, int transformType, bool skipWeld, CookingInput& input)
    {
        if (!ExtractCollisionMeshData(mesh, input.positions, input.indices, input.remap, skipWeld))
            return false;
        // Runs after extraction, so welding has compared the untransformed positions.
        // MultiplyVector3 leaves translation out: the collider's pose is handled apart from its
        // geometry.
        if (transformType != 0 && matrix != nullptr)
            for (Vector3f& p : input.positions)
                p = matrix->MultiplyVector3(p);
        // Extraction also succeeds for a mesh without triangles, for example one made only of
        // lines. Such input is refused here, before it reaches the cooking object.
        return !input.indices.empty();
    }

    // The descriptor only borrows pointers into the input. Indices form a flat list, three per
    // triangle, so 12 indices give a triangleCount of 4.
    physkit::TriangleMeshDesc TriangleDesc(const CookingInput& input, int transformType)
    {
        physkit::TriangleMeshDesc desc;
        desc.points = reinterpret_cast<const physkit::Vec3*>(input.positions.data());
        desc.pointCount = uint32_t(input.positions.size());
        desc.triangles = input.indices.data();
        desc.triangleCount = uint32_t(input.indices.size() / 3);
        // A matrix that mirrors an odd number of axes reverses the winding of the triangles it is
        // applied to; the flag is set for exactly that transform type.
        desc.flags = (transformType & kTransformTypeOddNegativeScale) != 0 ? 1 : 0;
        return desc;
    }

    // Writes cooked data using whatever parameters are currently set on the cooking object, so
    // callers open a CookingParamsScope first. Without a cooking object or usable input it returns
    // false and writes nothing.
    bool CookToStream(Mesh& mesh, bool convex, bool inflate, const Matrix4x4f* matrix, int transformType, physkit::OutputStream& stream)
    {
        PhysicsGlobals& globals = GetPhysicsGlobals();
        if (globals.cooking == nullptr)
            return false;
        CookingInput input;
        if (!GatherCookingInput(mesh, matrix, transformType, false, input))
            return false;
        if (!convex)
            return globals.cooking->cookTriangleMesh(TriangleDesc(input, transformType), stream);
        // A convex mesh is described by its points alone and the kit computes the hull. The
        // triangles gathered above serve only as the check that the mesh is not empty.
        physkit::ConvexMeshDesc desc;
        desc.points = reinterpret_cast<const physkit::Vec3*>(input.positions.data());
        desc.pointCount = uint32_t(input.positions.size());
        desc.flags = physkit::kConvexComputeHull | (inflate ? physkit::kConvexInflate : 0u);
        desc.vertexLimit = 256;
        if (globals.cooking->cookConvexMesh(desc, stream))
            return true;
        // Only a failed hull is reported here. The other failures return false without a message
        // from this function.
        PostLogMessageFormat(__FILE__, __LINE__, kLogModeError, mesh.GetInstanceID(),
                             "Failed to create Convex Mesh from source mesh \"%s\". Source mesh is likely have too many smooth surface regions. "
                             "Please reduce the surface smoothness of the source mesh. Alternatively turn on Inflate Mesh and increase the "
                             "Skin Width sufficiently for this mesh.",
                             mesh.GetName());
        return false;
    }
}

// ---- Cooking -----------------------------------------------------------------------------------

core::string MeshAssetPathText(const Mesh* mesh)
{
    // Meshes have no asset path at run time.
    return mesh != nullptr ? core::string("Mesh asset path \"\"") : core::string();
}

// Copies the vertices and merges all usable submeshes into one triangle list. True means that the
// vertex data could be read, not that triangles were found; indices may come back empty.
bool ExtractCollisionMeshData(Mesh& mesh, dynamic_array<Vector3f>& positions, dynamic_array<uint32_t>& indices, dynamic_array<int32_t>& remap,
                              bool skipWeld)
{
    const uint32_t vertexCount = mesh.GetVertexCount();
    if (vertexCount == 0)
        return false;
    // Vertices are counted but their data is not in memory, so there is nothing to copy. Unlike
    // the empty mesh above, this case is reported as an error.
    if (mesh.GetVertexData().GetDataPtr() == nullptr)
    {
        core::string text("CollisionMeshData couldn't be created because the mesh has been marked as non-accessible. ");
        text += ", ";
        text += MeshAssetPathText(&mesh);
        text += " Mesh name \"";
        text += mesh.GetName();
        text += "\"";
        ErrorStringObject(text.c_str(), mesh.GetInstanceID());
        return false;
    }
    positions.resize_uninitialized(vertexCount);
    // Taking the address of the first element is valid because a vertex count of 0 has already
    // returned.
    mesh.ExtractPositions(&positions[0].x);
    indices.clear();
    const bool wide = mesh.GetIndexFormat() == kIndexFormat32;
    for (size_t s = 0; s < mesh.GetSubMeshCount(); ++s)
    {
        const SubMesh& subMesh = mesh.GetSubMesh(s);
        const void* data = mesh.GetSubMeshIndexData(s);
        // A submesh without index data or with a range outside the mesh is left out, and the
        // remaining ones still contribute.
        if (data == nullptr || !mesh.IsSubMeshInRange(subMesh))
            continue;
        // Reads one index of the submesh and makes it relative to the whole vertex array: a stored
        // 5 with baseVertex 100 gives 105. The memcpy avoids any demand on the alignment of the
        // index data.
        auto index = [&](uint32_t i) -> uint32_t {
            uint32_t value;
            if (wide)
                std::memcpy(&value, static_cast<const uint8_t*>(data) + i * 4, 4);
            else
            {
                uint16_t narrow;
                std::memcpy(&narrow, static_cast<const uint8_t*>(data) + i * 2, 2);
                value = narrow;
            }
            return value + subMesh.baseVertex;
        };
        if (subMesh.topology == kMeshTopologyTriangles)
        {
            // Writing the test as i + 2 < indexCount avoids unsigned underflow for counts below 2
            // and drops an incomplete tail. Seven indices give triangles at 0 and 3, and the index
            // at 6 is ignored.
            for (uint32_t i = 0; i + 2 < subMesh.indexCount; i += 3)
                {
                    const uint32_t t[3] = {index(i), index(i + 1), index(i + 2)};
                    indices.insert(indices.end(), t, t + 3);
                }
        }
        else if (subMesh.topology == kMeshTopologyQuads)
        {
            for (uint32_t i = 0; i + 3 < subMesh.indexCount; i += 4)
                {
                    // Splits the quad along its first and third corners: 0, 1, 2, 3 becomes 0, 1,
                    // 2 and 0, 2, 3, both with the quad's winding.
                    const uint32_t t[6] = {index(i), index(i + 1), index(i + 2), index(i), index(i + 2), index(i + 3)};
                    indices.insert(indices.end(), t, t + 6);
                }
        }
        else if (subMesh.topology == kMeshTopologyTriangleStrip)
        {
            for (uint32_t i = 0; i + 2 < subMesh.indexCount; ++i)
            {
                const uint32_t a = index(i), b = index(i + 1), c = index(i + 2);
                // Neighbouring triangles in a strip alternate in winding, so the first two corners
                // are swapped at odd positions. The strip 0, 1, 2, 3 gives 0, 1, 2 and then 2, 1,
                // 3.
                const uint32_t t[3] = {(i & 1) == 0 ? a : b, (i & 1) == 0 ? b : a, c};
                indices.insert(indices.end(), t, t + 3);
            }
        }
    }
    // Cleared before the check so that a caller who skips welding gets an empty remap rather than
    // stale entries.
    remap.clear();
    if (!skipWeld)
        (void)WeldVertices(positions, indices, remap);
    return true;
}

// Cooks a new kit mesh that the caller must keep or hand to ReleaseKitMesh with the same convex
// value. Returns null when the kit is not ready or cooking fails. The matrix is ignored when
// transformType is 0.
void* CreateKitMeshFromMesh(Mesh& mesh, bool convex, int32_t options, const Matrix4x4f* matrix, int transformType, float skinWidth)
{
    PhysicsGlobals& globals = GetPhysicsGlobals();
    if (!globals.kitReady || globals.cooking == nullptr || globals.physics == nullptr)
        return nullptr;
    physkit::CookingParams params = globals.cooking->getParams();
    params.skinWidth = skinWidth;
    params.meshCookingHint = (options & MeshCollider::kCookForFasterSimulation) != 0 ? 0 : 1;
    // The kit's flag means "cleaning disabled", the inverse of the collider option, so the option
    // being on clears the bit and the option being off sets it.
    if ((options & MeshCollider::kEnableMeshCleaning) != 0)
        params.meshPreprocessFlags &= ~uint32_t(physkit::kMeshDisableCleanMesh);
    else
        params.meshPreprocessFlags |= physkit::kMeshDisableCleanMesh;
    // Has to stay in scope until cooking is done. The cooking object is shared, and without the
    // restore these settings would carry over to the next mesh cooked.
    CookingParamsScope scope(*globals.cooking, params);
    if (convex)
    {
        // Convex meshes take a round trip through memory: they are cooked into bytes and then
        // created from them. Triangle meshes below are created directly by the cooking object.
        std::vector<uint8_t> bytes;
        ByteStream stream(bytes);
        if (!CookToStream(mesh, true, (options & MeshCollider::kInflateConvexMesh) != 0, matrix, transformType, stream))
            return nullptr;
        ByteReader reader(bytes.data(), bytes.size());
        return globals.physics->createConvexMesh(reader);
    }
    CookingInput input;
    if (!GatherCookingInput(mesh, matrix, transformType, (options & MeshCollider::kWeldColocatedVertices) != 0, input))
        return nullptr;
    return globals.cooking->createTriangleMesh(TriangleDesc(input, transformType), *globals.physics);
}

// Cooks without a matrix, so the bytes hold the unscaled mesh. The vector is replaced, not
// appended to, and is empty whenever the result is false.
bool CookMeshToBytes(Mesh& mesh, bool convex, bool inflate, bool platformFlag, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    PhysicsGlobals& globals = GetPhysicsGlobals();
    if (globals.cooking == nullptr)
        return false;
    physkit::CookingParams params = globals.cooking->getParams();
    params.targetPlatform = platformFlag ? 2 : 0;
    CookingParamsScope scope(*globals.cooking, params);
    ByteStream stream(bytes);
    if (CookToStream(mesh, convex, inflate, nullptr, 0, stream))
        return true;
    // A cook that fails partway may already have written something; clearing keeps a caller from
    // taking it for a usable result.
    bytes.clear();
    return false;
}

// The bytes are read as the kind that convex names, so it must be the value they were cooked with.
// Null or empty data gives null without touching the kit.
void* CreateKitMeshFromBytes(bool convex, const void* bytes, size_t size)
{
    PhysicsGlobals& globals = GetPhysicsGlobals();
    if (globals.physics == nullptr || bytes == nullptr || size == 0)
        return nullptr;
    ByteReader reader(bytes, size);
    if (convex)
        return globals.physics->createConvexMesh(reader);
    return globals.physics->createTriangleMesh(reader);
}

// Cooks on first use and then returns the same mesh for later calls. The result belongs to the
// mesh's collision data, so colliders must not release it.
void* GetCachedKitMesh(Mesh& mesh, bool convex)
{
    MeshCollisionData& data = mesh.GetCollisionData();
    // A reference to the stored pointer, so the assignment below fills the cache itself. A failed
    // cook leaves it null, and the next call tries again.
    void*& slot = convex ? data.convexMesh : data.triangleMesh;
    if (slot == nullptr)
        slot = CreateKitMeshFromMesh(mesh, convex, MeshCollider::kDefaultCookingOptions, nullptr, 0, 0);
    return slot;
}

// The pointer carries no type and is cast on the strength of convex alone, so that must match how
// the mesh was created.
void ReleaseKitMesh(void* kitMesh, bool convex)
{
    // After the kit's shutdown its meshes are gone with it.
    if (kitMesh == nullptr || GetPhysicsGlobals().physics == nullptr)
        return;
    if (convex)
        static_cast<physkit::ConvexMesh*>(kitMesh)->release();
    else
        static_cast<physkit::TriangleMesh*>(kitMesh)->release();
}

// ---- Mesh collider -----------------------------------------------------------------------------

MeshCollider::MeshCollider(MemLabelId label, ObjectCreationMode mode) : Collider(label, mode), m_MeshUser(this)
{
    m_AttachWarning.subject = this;
    m_AttachWarning.warning = 0;
}

// The warning is a member of this object, so it must be off the manager's list before the memory
// goes away.
MeshCollider::~MeshCollider() { m_AttachWarning.Unlink(); }

template<class TransferFunction>
void MeshCollider::Transfer(TransferFunction& transfer)
{
    Collider::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Convex, "m_Convex");
    transfer.Align();
    // Version 2 data holds a separate bool for inflation instead of the option bits. When that
    // bool is present and true it is folded into m_CookingOptions, leaving the other bits as they
    // were.
    if (transfer.IsSafeRead() && transfer.IsVersion(2))
    {
        bool inflate = false;
        transfer.Transfer(inflate, "m_InflateMesh");
        if (transfer.DidReadLastProperty() && inflate)
            m_CookingOptions |= kInflateConvexMesh;
    }
    else
        transfer.Transfer(m_CookingOptions, "m_CookingOptions", 0x800000);
    transfer.Align();
    transfer.Transfer(m_SkinWidth, "m_SkinWidth");
    // The field stores only an instance ID while the transfer works on object pointers, so a
    // temporary stands in. It is copied back only when reading or remapping, the two cases that
    // can change it.
    PPtr<Object> mesh(m_Mesh);
    transfer.TransferWithTypeString(mesh, "m_Mesh", "PPtr<Mesh>");
    if (transfer.IsReading() || transfer.IsRemapPPtrTransfer())
        m_Mesh = mesh.GetInstanceID();
}

VELTO_IMPLEMENT_OBJECT_TRANSFERS(MeshCollider)

Mesh* MeshCollider::ResolveMesh() const
{
    Object* object = PPtr<Object>(m_Mesh);
    return object != nullptr && object->Is(TYPEOF(Mesh)) ? static_cast<Mesh*>(object) : nullptr;
}

// The mesh's user list and the body's collider list refer to this object, so it leaves both before
// it is deleted.
void MeshCollider::CleanupBeforeDelete()
{
    m_MeshUser.RemoveFromList();
    if (m_ListedBody != nullptr)
        m_ListedBody->RemoveNonConvexMeshCollider(*this);
    m_AttachWarning.Unlink();
    Collider::CleanupBeforeDelete();
}

void MeshCollider::CheckConsistency()
{
    Collider::CheckConsistency();
    // Loading writes the field directly, past the clamp in SetSkinWidth, so the range is enforced
    // again here.
    m_SkinWidth = std::clamp(m_SkinWidth, kSkinWidthMin, kSkinWidthMax);
}

void MeshCollider::Reset()
{
    Collider::Reset();
    // Without a mesh, the mesh filter's.
    const PhysicsServices& services = GetPhysicsServices();
    if (m_Mesh == 0 && GetGameObjectPtr() != nullptr && services.meshFilterMesh != nullptr)
    {
        m_Mesh = services.meshFilterMesh(GetGameObject());
        if (m_Mesh != 0 && GetGameObject().IsActiveInHierarchy())
            Create(nullptr);
    }
    m_Convex = false;
    m_CookingOptions = m_AppliedCookingOptions = kDefaultCookingOptions;
    m_SkinWidth = 0.01f;
    // Makes the next SetSharedMesh rebuild even if it is given the ID that was cooked last.
    m_MeshChanged = true;
}

// Loading can change the fields under a shape that already exists. The setters are therefore
// called with the fields' own values, and each compares against what the shape was built from.
void MeshCollider::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    if (m_Shape != nullptr)
    {
        if (m_Convex != (m_Shape->getGeometryType() == physkit::GeometryType::kConvexMesh))
            SetConvex(m_Convex);
        // SetConvex may have gone through Create, which drops the old shape and can end without a
        // new one, so the pointer is tested again.
        if (m_Shape != nullptr)
        {
            SetSharedMesh(m_Mesh);
            SetSkinWidth(m_SkinWidth);
        }
    }
    Collider::AwakeAfterLoad(mode);
}

// A non-convex trigger is refused both here and in SetConvex, with the old state kept. To get a
// trigger, set convex first; to go back to non-convex, turn the trigger off first.
void MeshCollider::SetIsTrigger(bool value)
{
    if (value && !m_Convex)
    {
        ErrorStringObject("Triggers on concave MeshColliders are not supported", GetInstanceID());
        return;
    }
    Collider::SetIsTrigger(value);
}

void MeshCollider::SetConvex(bool value)
{
    WaitForMeshColliderJobs();
    if (!value && m_IsTrigger)
    {
        ErrorStringObject("Triggers on concave MeshColliders are not supported", GetInstanceID());
        return;
    }
    m_Convex = value;
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActiveInHierarchy())
        Create(nullptr);
}

void MeshCollider::SetSharedMesh(int32_t meshID)
{
    WaitForMeshColliderJobs();
    // Compares with the ID used for the last cook, not with m_Mesh. After a load has put 15 into
    // m_Mesh while 12 was cooked, SetSharedMesh(15) still rebuilds.
    if (meshID == m_CookedMeshID && !m_MeshChanged)
        return;
    m_Mesh = meshID;
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActiveInHierarchy() && m_Enabled)
        Create(nullptr);
}

void MeshCollider::SetSkinWidth(float value)
{
    WaitForMeshColliderJobs();
    m_SkinWidth = std::clamp(value, kSkinWidthMin, kSkinWidthMax);
    // Skin width affects only inflated convex meshes, so otherwise the value is just stored.
    // Comparing with the width last cooked avoids cooking the same hull again.
    if (m_Convex && (m_CookingOptions & kInflateConvexMesh) != 0 && m_SkinWidth != m_CookedSkinWidth && GetGameObjectPtr() != nullptr &&
        GetGameObject().IsActiveInHierarchy())
        Create(nullptr);
}

// Tells whether the scale must be baked into the vertices because three positive axis factors
// cannot express it. A diagonal of 2, 1, 1 with zeros elsewhere can be passed as a scale and gives
// false; an off-diagonal entry of 0.05 (shear) or a diagonal entry of -1 (mirroring) gives true.
bool MeshCollider::NeedsBakedScale()
{
    Transform& transform = GetComponentTransform();
    if ((transform.GetTransformType() & kTransformTypeNonUniformScale) == 0)
        return false;
    const Matrix3x3f m = transform.GetWorldScaleAndShear();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if ((r != c && std::fabs(m.Get(r, c)) > 0.01f) || (r == c && m.Get(r, c) < 0))
                return true;
    return false;
}

// Returns the kit mesh this collider has to release, or null if there is no shape or the mesh is
// the shared one. It relies on m_Shape and m_SharedKitMesh still describing the same mesh, so call
// it before either is changed.
void* MeshCollider::GetOwnKitMesh() const
{
    if (m_Shape == nullptr || m_SharedKitMesh)
        return nullptr;
    const physkit::Geometry& geometry = m_Shape->getGeometry();
    return geometry.type == physkit::GeometryType::kConvexMesh ? static_cast<void*>(geometry.convexMesh) : static_cast<void*>(geometry.triangleMesh);
}

// The kind is read from the shape's current geometry, so this must run while the shape still has
// geometry of the same kind as kitMesh. Without a shape it does nothing.
void MeshCollider::ReleaseOwnKitMesh(void* kitMesh)
{
    if (kitMesh == nullptr || m_Shape == nullptr)
        return;
    ReleaseKitMesh(kitMesh, m_Shape->getGeometryType() == physkit::GeometryType::kConvexMesh);
}

// Chooses between the shared cached mesh and one cooked for this collider, and reports the choice
// through shared. On a null return scale and shared may not have been written.
void* MeshCollider::PrepareKitMesh(Vector3f& scale, bool& shared)
{
    Mesh* mesh = ResolveMesh();
    if (mesh == nullptr || mesh->GetVertexCount() == 0 || mesh->GetTotalIndexCount() == 0)
        return nullptr;
    Transform& transform = GetComponentTransform();
    const int transformType = transform.GetTransformType();
    const Matrix3x3f scaleMatrix = transform.GetWorldScaleAndShear();
    if ((m_CookingOptions & kInflateConvexMesh) != 0)
        m_CookedSkinWidth = m_SkinWidth;
    void* kitMesh;
    // The cached mesh is cooked unscaled with default options, so other options or a scale that
    // has to be baked call for a mesh of this collider's own.
    if (m_CookingOptions != kDefaultCookingOptions || NeedsBakedScale() || mesh->GetCollisionData().needsRecook)
    {
        if (!mesh->IsReadable())
        {
            PostLogMessageFormat(__FILE__, __LINE__, kLogModeError, GetInstanceID(),
                                 "This MeshCollider (GameObject: '%s' Mesh: '%s') requires the mesh to be marked as readable in order to be "
                                 "usable with the given transform.",
                                 GetGameObject().GetName(), mesh->GetName());
            return nullptr;
        }
        Matrix4x4f matrix;
        matrix.SetIdentity();
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                matrix.Get(r, c) = scaleMatrix.Get(r, c);
        kitMesh = CreateKitMeshFromMesh(*mesh, m_Convex, m_CookingOptions, &matrix, transformType, m_SkinWidth);
        // The scale is already in the cooked vertices; passing it to the geometry as well would
        // apply it twice.
        scale = Vector3f(1, 1, 1);
        shared = false;
    }
    else
    {
        // Taking the diagonal is enough here, because NeedsBakedScale has ruled out noticeable
        // shear under non-uniform scale.
        scale = Vector3f(scaleMatrix.Get(0, 0), scaleMatrix.Get(1, 1), scaleMatrix.Get(2, 2));
        kitMesh = GetCachedKitMesh(*mesh, m_Convex);
        shared = true;
    }
    // The caller lets go of the mesh it cooked before once the shape has the new one.
    return kitMesh;
}

void MeshCollider::Create(Rigidbody* ignoreBody)
{
    WaitForMeshColliderJobs();
    // Must come before m_SharedKitMesh is overwritten below: Cleanup uses the old value to decide
    // whether the old kit mesh is this collider's to release.
    if (m_Shape != nullptr)
        Cleanup();
    // Recorded before cooking, so a failed attempt also counts as the mesh last tried.
    m_CookedMeshID = m_Mesh;
    m_AppliedCookingOptions = m_CookingOptions;
    Vector3f scale;
    bool shared = false;
    void* kitMesh = PrepareKitMesh(scale, shared);
    if (kitMesh == nullptr)
        return;
    m_SharedKitMesh = shared;
    // The node can still be linked when an earlier attempt ended without a shape, since Cleanup
    // was then skipped. The check keeps it from being added twice.
    if (Mesh* mesh = ResolveMesh(); mesh != nullptr && !m_MeshUser.IsInList())
        mesh->AddUser(m_MeshUser);
    AttachKitMesh(kitMesh, ignoreBody, scale);
    m_MeshChanged = false;
    // A mesh cooked for this collider alone that got no shape goes at once: nothing else holds it.
    if (m_Shape == nullptr && !shared)
        ReleaseKitMesh(kitMesh, m_Convex);
}

// Convex meshes go straight to a shape. A non-convex one is refused on a non-kinematic body or as
// a trigger; then m_Shape stays null, a warning is queued, and Create releases the kit mesh if it
// was not shared.
void MeshCollider::AttachKitMesh(void* kitMesh, Rigidbody* ignoreBody, const Vector3f& scale)
{
    m_AttachWarning.Unlink();
    const physkit::Vec3 kitScale{scale.x, scale.y, scale.z};
    if (m_Convex)
    {
        CreateWithGeometry(physkit::Geometry::Convex(static_cast<physkit::ConvexMesh*>(kitMesh), kitScale), ignoreBody);
        return;
    }
    const char* text = nullptr;
    Rigidbody* body = FindNewAttachedRigidbody(ignoreBody);
    if (body != nullptr)
    {
        if (m_ListedBody != nullptr && m_ListedBody != body)
            m_ListedBody->RemoveNonConvexMeshCollider(*this);
        // Listed before the kinematic test, so a refused collider is listed too and
        // RecreateNonConvexMeshColliders can give it another try later.
        body->AddNonConvexMeshCollider(*this);
        m_ListedBody = body;
        if (!body->GetIsKinematic())
            text = kNonKinematicText;
    }
    if (text == nullptr)
    {
        if (m_IsTrigger)
            text = kConcaveTriggerAttachText;
        else
            CreateWithGeometry(physkit::Geometry::Triangles(static_cast<physkit::TriangleMesh*>(kitMesh), kitScale), ignoreBody);
    }
    if (text != nullptr)
    {
        m_AttachWarning.message = text;
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->LinkDeferredMessage(m_AttachWarning);
    }
}

void MeshCollider::Cleanup()
{
    m_MeshUser.RemoveFromList();
    if (m_ListedBody != nullptr)
    {
        m_ListedBody->RemoveNonConvexMeshCollider(*this);
        m_ListedBody = nullptr;
    }
    m_AttachWarning.Unlink();
    // The mesh and its kind are both read from the shape, so they are taken before
    // Collider::Cleanup and released only after it.
    void* own = GetOwnKitMesh();
    const bool convex = m_Shape != nullptr && m_Shape->getGeometryType() == physkit::GeometryType::kConvexMesh;
    Collider::Cleanup();
    ReleaseKitMesh(own, convex);
    m_MeshChanged = false;
}

// Swaps the geometry on the existing shape instead of going through Create, so the shape object
// itself is kept.
void MeshCollider::ScaleChanged()
{
    if (m_Shape == nullptr)
        return;
    const bool convex = m_Shape->getGeometryType() == physkit::GeometryType::kConvexMesh;
    // Taken before m_SharedKitMesh changes. It is null if the old mesh was the shared one, which
    // keeps the cached mesh from being released below.
    void* previous = GetOwnKitMesh();
    Vector3f scale;
    bool shared = false;
    void* kitMesh = PrepareKitMesh(scale, shared);
    const physkit::Vec3 kitScale{scale.x, scale.y, scale.z};
    const physkit::Geometry geometry = convex ? physkit::Geometry::Convex(static_cast<physkit::ConvexMesh*>(kitMesh), kitScale)
                                              : physkit::Geometry::Triangles(static_cast<physkit::TriangleMesh*>(kitMesh), kitScale);
    if (kitMesh == nullptr || !geometry.isValid())
    {
        // A mesh cooked for the refused scale goes again; the shape keeps its geometry.
        if (kitMesh != nullptr && !shared)
            ReleaseKitMesh(kitMesh, convex);
        WarningStringObject("Setting scale failed, ignoring request. Please check all scaling axes are non-zero.", GetInstanceID());
        return;
    }
    m_SharedKitMesh = shared;
    // The collider keeps its reference to a mesh it cooked itself until its clean-up or the next
    // mesh; the shape holds its own.
    m_Shape->setGeometry(geometry);
    // Released only after setGeometry, so the shape never refers to a mesh this collider has
    // already let go.
    if (previous != nullptr && previous != kitMesh)
        ReleaseKitMesh(previous, convex);
    UpdateRigidbodyMassDistribution();
}

// With a shape, only its pose is updated. Without one, creation is tried again, since the new
// transform or parent may allow what failed before, such as a scale that needed a readable mesh.
void MeshCollider::TransformChanged(bool bodyMassChanged)
{
    if (m_Shape != nullptr)
    {
        PoseChanged(bodyMassChanged);
        return;
    }
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActiveInHierarchy() && m_Enabled)
        Create(nullptr);
}

// ---- Rigid body's non-convex colliders ---------------------------------------------------------

void Rigidbody::RecreateNonConvexMeshColliders()
{
    // Works on a copy: a rebuild can take a collider off the member list in Cleanup and add it
    // again in AttachKitMesh, which would invalidate iterators into that list.
    const std::vector<MeshCollider*> listed = m_NonConvexMeshColliders;
    for (MeshCollider* collider : listed)
        collider->RecreateIfActive();
}

void Rigidbody::ForgetNonConvexMeshColliders()
{
    // Colliders keep a pointer back to the body they are listed on, so both sides of the link are
    // dropped together.
    for (MeshCollider* collider : m_NonConvexMeshColliders)
        collider->ForgetListedBody();
    m_NonConvexMeshColliders.clear();
}

void Rigidbody::AddNonConvexMeshCollider(MeshCollider& collider)
{
    // Keeps entries unique, so a collider attached repeatedly to the same body is rebuilt once per
    // pass.
    if (std::find(m_NonConvexMeshColliders.begin(), m_NonConvexMeshColliders.end(), &collider) == m_NonConvexMeshColliders.end())
        m_NonConvexMeshColliders.push_back(&collider);
}

void Rigidbody::RemoveNonConvexMeshCollider(MeshCollider& collider)
{
    // Leaves the list unchanged when the collider is not in it, so callers need not check first.
    m_NonConvexMeshColliders.erase(std::remove(m_NonConvexMeshColliders.begin(), m_NonConvexMeshColliders.end(), &collider),
                                   m_NonConvexMeshColliders.end());
}
