// Mesh colliders: shared and privately cooked kit meshes, scales the kit cannot take, cooking
// options, non-convex colliders on bodies and as triggers, baked bytes, and rays that hit the
// source triangles.
#include <cstring>
#include <string>
#include <vector>

#include "Modules/Physics/MeshCooking.h"
#include "Modules/Physics/PhysicsQuery.h"
#include "Modules/Physics/PhysicsServices.h"
#include "Modules/Physics/Tests/PhysicsTestSupport.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshFilter.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Misc/ComponentRules/ComponentRules.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Misc/PhysicsModuleInterface.h"
#include "Runtime/Misc/RaycastInterface.h"
#include "Runtime/Transform/TransformHierarchyOps.h"
#include "Runtime/Utilities/Tests/LogMessageCapture.h"

namespace physics_mesh_collider_tests
{

namespace
{
    const TypeRecord* kTransform = TYPEOF(Transform);
    const TypeRecord* kBody = TYPEOF(Rigidbody);
    const TypeRecord* kMeshCollider = TYPEOF(MeshCollider);

    // Matches by substring, so an expected text may be just part of a logged message. An empty
    // capture gives false.
    bool Contains(const std::vector<std::string>& messages, const std::string& text)
    {
        for (const std::string& message : messages)
            if (message.find(text) != std::string::npos)
                return true;
        return false;
    }

    // Adds ownership of meshes to the base fixture. Colliders refer to a mesh by its instance ID,
    // so a mesh has to stay alive for as long as a test's colliders are in use; m_Meshes keeps
    // them until TearDown.
    class MeshColliderTest : public PhysicsTest
    {
    protected:
        void TearDown() override
        {
            // The base class tears down first, while the meshes still exist. Deleting the meshes
            // before that would leave the objects it handles with IDs and kit meshes whose source
            // is gone.
            PhysicsTest::TearDown();
            for (Mesh* mesh : m_Meshes)
                DeleteEngineObject(mesh);
            m_Meshes.clear();
        }

        // A floor of two triangles facing up (-1..1 on X and Z) behind a degenerate one: source
        // faces 1 and 2.
        Mesh& Floor(const char* name = "Floor")
        {
            Mesh* mesh = CreateObjectOfType<Mesh>();
            mesh->SetName(name);
            // The mask has the position bit alone, so the vertices carry no normals or UVs.
            // Collision needs nothing more.
            mesh->ResizeVertices(4, 1u << kShaderChannelVertex);
            // Listed so that the triangles wind upwards: for 0, 1, 2 the edges (0, 0, 2) and (2,
            // 0, 2) have the cross product (0, 4, 0).
            const float corners[4][3] = {{-1, 0, -1}, {-1, 0, 1}, {1, 0, 1}, {1, 0, -1}};
            VertexData& data = mesh->GetWritableSharedData().m_VertexData;
            for (uint32_t v = 0; v < 4; ++v)
                std::memcpy(data.GetChannelPointer(kShaderChannelVertex, v), corners[v], sizeof(corners[v]));
            // The first triangle repeats vertex 0 and has no area. It shifts the real ones to
            // faces 1 and 2, so a query that numbered just the usable triangles would answer 0 and
            // 1 and be caught.
            const uint16_t indices[9] = {0, 0, 1, 0, 1, 2, 0, 2, 3};
            SharedMeshData& shared = mesh->GetWritableSharedData();
            // The index buffer is raw bytes, so the format has to agree with the uint16_t array
            // copied into it: 9 indices, 18 bytes.
            shared.m_IndexFormat = kIndexFormat16;
            shared.m_IndexBuffer.resize_uninitialized(sizeof(indices));
            std::memcpy(shared.m_IndexBuffer.data(), indices, sizeof(indices));
            shared.m_SubMeshes[0].indexCount = 9;
            // The vertex range is worked out from the indices, so the buffer and the index count
            // must both be in place before this call.
            mesh->RecalculateSubMeshVertexRange(0);
            mesh->RecalculateBounds();
            m_Meshes.push_back(mesh);
            return *mesh;
        }

        // Builds an object at scale 1 with its mesh already assigned. Tests that need another
        // scale before the first shape is made use MakeTyped, set the scale and then add the
        // collider themselves.
        MeshCollider& MakeCollider(const char* name, Mesh& mesh, const Vector3f& position, std::initializer_list<const TypeRecord*> extra = {},
                               bool convex = false)
        {
            std::vector<const TypeRecord*> types{kTransform};
            types.insert(types.end(), extra.begin(), extra.end());
            // The collider goes last in the list, after a Rigidbody passed in extra.
            types.push_back(kMeshCollider);
            GameObject& go = MakeTyped(name, position, types);
            MeshCollider& collider = Get<MeshCollider>(go);
            // Convexity is set before the mesh, so the first shape built from that mesh is already
            // a hull and no triangle mesh is asked for on the way.
            if (convex)
                collider.SetConvex(true);
            collider.SetSharedMesh(mesh.GetInstanceID());
            return collider;
        }

        // Takes the component types as a vector put together at run time. The object is entered in
        // m_Objects, so callers don't delete it.
        GameObject& MakeTyped(const char* name, const Vector3f& position, const std::vector<const TypeRecord*>& types)
        {
            GameObject* go = CreateGameObjectWithComponents(name, types.data(), int(types.size()));
            m_Objects.push_back(go);
            TransformOf(*go).SetPosition(position);
            return *go;
        }

        // For non-convex colliders; a hull is found in the geometry's convexMesh instead. Gives
        // null when the collider has no shape, so comparing two results proves sharing only once a
        // shape is known to exist.
        static physkit::TriangleMesh* KitTriangles(const MeshCollider& collider)
        {
            return collider.GetShape() != nullptr ? collider.GetShape()->getGeometry().triangleMesh : nullptr;
        }

        // Owned by the fixture: filled by Floor, deleted in TearDown.
        std::vector<Mesh*> m_Meshes;
    };
}

TEST_F(MeshColliderTest, CollidersOfOneMeshShareItsKitMeshWithTheirScale)
{
    Mesh& mesh = Floor();
    MeshCollider& small = MakeCollider("Small", mesh, Vector3f(0, 0, 0));
    ASSERT_NE(nullptr, small.GetShape());
    EXPECT_TRUE(small.UsesSharedKitMesh());
    // Equal pointers show that the collider uses the very mesh held in the Mesh's collision data
    // and not an equal copy.
    EXPECT_EQ(mesh.GetCollisionData().triangleMesh, KitTriangles(small));

    GameObject& bigObject = MakeTyped("Big", Vector3f(10, 0, 0), {kTransform});
    // Scaled before the collider is added, so its first shape already has to deal with the factor
    // 3.
    TransformOf(bigObject).SetLocalScale(Vector3f(3, 3, 3));
    MeshCollider* big = static_cast<MeshCollider*>(AddComponentWithRequirements(bigObject, kMeshCollider, nullptr, nullptr));
    ASSERT_NE(nullptr, big);
    big->SetSharedMesh(mesh.GetInstanceID());
    ASSERT_NE(nullptr, big->GetShape());
    // The cooked triangles stay unscaled and are shared; the factor 3 sits in the geometry of the
    // one shape.
    EXPECT_EQ(KitTriangles(small), KitTriangles(*big));
    const physkit::Vec3 scale = big->GetShape()->getGeometry().meshScale;
    EXPECT_FLOAT_EQ(3.0f, scale.x);
    EXPECT_FLOAT_EQ(3.0f, scale.y);
    EXPECT_FLOAT_EQ(3.0f, scale.z);
}

TEST_F(MeshColliderTest, ScalesTheKitCannotTakeAreBakedIntoAPrivateMesh)
{
    Mesh& mesh = Floor();
    GameObject& go = MakeTyped("Mirrored", Vector3f(0, 0, 0), {kTransform});
    // One negative axis makes the product of the scales -1, which turns the winding round: the
    // mirrored floor faces down. Its corners all have y = 0 and don't move, so the facing is the
    // one thing that changes.
    TransformOf(go).SetLocalScale(Vector3f(1, -1, 1));
    MeshCollider* collider = static_cast<MeshCollider*>(AddComponentWithRequirements(go, kMeshCollider, nullptr, nullptr));
    collider->SetSharedMesh(mesh.GetInstanceID());
    ASSERT_NE(nullptr, collider->GetShape());
    EXPECT_FALSE(collider->UsesSharedKitMesh());
    physkit::TriangleMesh* own = KitTriangles(*collider);
    ASSERT_NE(nullptr, own);
    EXPECT_TRUE(own->getFlipNormals());
    // The scale is already in the private mesh's vertices. A mesh scale of -1 here would apply it
    // a second time.
    EXPECT_FLOAT_EQ(1.0f, collider->GetShape()->getGeometry().meshScale.y);
    // Cooking privately must not fill the shared slot as a side effect; no other collider has
    // asked for this mesh.
    EXPECT_EQ(nullptr, mesh.GetCollisionData().triangleMesh);

    // The same mesh not readable: no shape, and the text naming both.
    mesh.SetIsReadable(false);
    LogMessageCapture log;
    // The mesh is let go and assigned again so that the collider has to build its shape anew, now
    // from a mesh that can't be read. The mirrored scale is still set, which is what makes reading
    // necessary.
    collider->SetSharedMesh(0);
    collider->SetSharedMesh(mesh.GetInstanceID());
    EXPECT_EQ(nullptr, collider->GetShape());
    EXPECT_TRUE(Contains(log.messages, "This MeshCollider (GameObject: 'Mirrored' Mesh: 'Floor') requires the mesh to be marked as readable in "
                                       "order to be usable with the given transform."));
}

TEST_F(MeshColliderTest, InflatedHullsCookPrivatelyAndAgainForANewSkinWidth)
{
    // A box's corners make a hull.
    Mesh& mesh = Floor("Box");
    {
        mesh.ResizeVertices(8, 1u << kShaderChannelVertex);
        VertexData& data = mesh.GetWritableSharedData().m_VertexData;
        for (uint32_t v = 0; v < 8; ++v)
        {
            // The three low bits of v pick the signs of x, y and z. For v = 5, binary 101, the
            // corner is (0.5, -0.5, 0.5).
            const float p[3] = {v & 1 ? 0.5f : -0.5f, v & 2 ? 0.5f : -0.5f, v & 4 ? 0.5f : -0.5f};
            std::memcpy(data.GetChannelPointer(kShaderChannelVertex, v), p, sizeof(p));
        }
        // Two triangles on the z = -0.5 side and two on the z = 0.5 side. The surface isn't
        // closed, but all eight corners are used, and a hull needs nothing but the points.
        const uint16_t indices[12] = {0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6};
        SharedMeshData& shared = mesh.GetWritableSharedData();
        // Floor has already set the 16-bit index format, so just the bytes and the count change:
        // 12 indices, 24 bytes.
        shared.m_IndexBuffer.resize_uninitialized(sizeof(indices));
        std::memcpy(shared.m_IndexBuffer.data(), indices, sizeof(indices));
        shared.m_SubMeshes[0].indexCount = 12;
        mesh.RecalculateSubMeshVertexRange(0);
    }
    MeshCollider& plain = MakeCollider("Plain", mesh, Vector3f(0, 0, 0), {}, true);
    ASSERT_NE(nullptr, plain.GetShape());
    EXPECT_TRUE(plain.UsesSharedKitMesh());
    plain.SetSkinWidth(0.3f);  // without option 1 nothing is cooked again
    EXPECT_TRUE(plain.UsesSharedKitMesh());

    MeshCollider& inflated = MakeCollider("Inflated", mesh, Vector3f(5, 0, 0), {}, true);
    // 15 has the four lowest bits set, among them option 1, without which the skin width had no
    // effect on the collider above.
    inflated.SetCookingOptions(15);
    inflated.SetSkinWidth(0.1f);
    // Assigning the mesh afresh builds the hull with both the options and the skin width in place.
    inflated.SetSharedMesh(0);
    inflated.SetSharedMesh(mesh.GetInstanceID());
    ASSERT_NE(nullptr, inflated.GetShape());
    EXPECT_FALSE(inflated.UsesSharedKitMesh());
    const physkit::ConvexMesh* first = inflated.GetShape()->getGeometry().convexMesh;
    ASSERT_NE(nullptr, first);
    // Kept as a number because the next skin width gives the collider a new hull; the pointer in
    // first is not read after that.
    const float firstX = std::fabs(first->getVertices()[0].x);
    // Uninflated corners lie at 0.5 on every axis. A skin of 0.1 should bring them to about 0.6,
    // and 0.55 leaves room for how the kit places them.
    EXPECT_GT(firstX, 0.55f);
    // The mesh is not assigned again here: with option 1 on, the new width alone has to cook
    // another hull.
    inflated.SetSkinWidth(0.2f);
    ASSERT_NE(nullptr, inflated.GetShape());
    // Going from 0.1 to 0.2 should move the corner by about 0.1 more; half of that is asked for.
    EXPECT_GT(std::fabs(inflated.GetShape()->getGeometry().convexMesh->getVertices()[0].x), firstX + 0.05f);
}

TEST_F(MeshColliderTest, RefusedScalesAndFlatHullsAreNamed)
{
    Mesh& mesh = Floor();
    MeshCollider& collider = MakeCollider("Squashed", mesh, Vector3f(0, 0, 0));
    ASSERT_NE(nullptr, collider.GetShape());
    // Remembered to show that a refused scale leaves the shape with the mesh it had.
    physkit::TriangleMesh* before = KitTriangles(collider);
    {
        LogMessageCapture log;
        TransformOf(collider.GetGameObject()).SetLocalScale(Vector3f(1, 0, 1));
        // Called directly after the transform is written, so the outcome can be checked without a
        // simulation step.
        collider.ScaleChanged();
        EXPECT_TRUE(Contains(log.messages, "Setting scale failed, ignoring request. Please check all scaling axes are non-zero."));
        EXPECT_EQ(before, KitTriangles(collider));
        // The zero on Y was refused as a whole: the shape keeps the scale of 1 from before.
        EXPECT_FLOAT_EQ(1.0f, collider.GetShape()->getGeometry().meshScale.y);
    }
    // A mirrored scale cooks a private mesh; a later scale change hands the shape a new one.
    TransformOf(collider.GetGameObject()).SetLocalScale(Vector3f(1, -1, 1));
    collider.ScaleChanged();
    EXPECT_FALSE(collider.UsesSharedKitMesh());
    // Back to a positive scale. The collider must drop its private mirrored mesh and return to the
    // shared one, with the factor 2 in the geometry again.
    TransformOf(collider.GetGameObject()).SetLocalScale(Vector3f(2, 2, 2));
    collider.ScaleChanged();
    EXPECT_TRUE(collider.UsesSharedKitMesh());
    EXPECT_FLOAT_EQ(2.0f, collider.GetShape()->getGeometry().meshScale.x);

    // The floor has no volume: no hull.
    LogMessageCapture log;
    // The capture has to exist before this call, since the hull is cooked and refused while the
    // mesh is being assigned.
    MeshCollider& flat = MakeCollider("Flat", mesh, Vector3f(5, 0, 0), {}, true);
    EXPECT_EQ(nullptr, flat.GetShape());
    EXPECT_TRUE(Contains(log.messages, "Failed to create Convex Mesh from source mesh \"Floor\". Source mesh is likely have too many smooth "
                                       "surface regions. Please reduce the surface smoothness of the source mesh. Alternatively turn on "
                                       "Inflate Mesh and increase the Skin Width sufficiently for this mesh."));
}

TEST_F(MeshColliderTest, NonConvexCollidersNeedAKinematicBodyAndAreNoTriggers)
{
    Mesh& mesh = Floor();
    MeshCollider& collider = MakeCollider("Falling", mesh, Vector3f(0, 0, 0), {kBody});
    EXPECT_EQ(nullptr, collider.GetShape());
    // Creating the collider just links the warning. Its text is looked for after the step below.
    EXPECT_TRUE(collider.IsAttachWarningLinked());
    {
        LogMessageCapture log;
        Step();
        EXPECT_TRUE(Contains(log.messages, "Non-convex MeshCollider with non-kinematic Rigidbody is no longer supported in Velto 5.\n"
                                           "If you want to use a non-convex mesh either make the Rigidbody kinematic or remove the Rigidbody "
                                           "component."));
    }
    // Nothing but the body changes here. The collider must react to it and make the shape it was
    // denied, without its mesh being assigned again.
    Get<Rigidbody>(collider.GetGameObject()).SetIsKinematic(true);
    EXPECT_NE(nullptr, collider.GetShape());

    LogMessageCapture log;
    collider.SetIsTrigger(true);
    EXPECT_TRUE(Contains(log.messages, "Triggers on concave MeshColliders are not supported"));
    // The request is turned down, not stored for later: the flag still reads false, and it has to
    // be set again once the collider is convex.
    EXPECT_FALSE(collider.GetIsTrigger());
    collider.SetConvex(true);
    collider.SetIsTrigger(true);
    EXPECT_TRUE(collider.GetIsTrigger());
}

TEST_F(MeshColliderTest, ChangedVerticesMakeNewCollidersCookPrivately)
{
    Mesh& mesh = Floor();
    MeshCollider& before = MakeCollider("Before", mesh, Vector3f(0, 0, 0));
    // The shared kit mesh has to exist before the vertices change; otherwise there would be
    // nothing outdated for the second collider to avoid.
    ASSERT_TRUE(before.UsesSharedKitMesh());
    mesh.NotifyMeshModified(1u << kShaderChannelVertex, false);
    // From here on the shared kit mesh counts as outdated. New colliders must not take it, though
    // the first collider was built on it.
    mesh.GetCollisionData().MarkNeedsRecook();
    MeshCollider& after = MakeCollider("After", mesh, Vector3f(5, 0, 0));
    ASSERT_NE(nullptr, after.GetShape());
    EXPECT_FALSE(after.UsesSharedKitMesh());
    EXPECT_NE(KitTriangles(before), KitTriangles(after));
}

TEST_F(MeshColliderTest, RaysReportTheSourceTriangleAndItsCoordinates)
{
    Mesh& mesh = Floor();
    MeshCollider& collider = MakeCollider("Floor", mesh, Vector3f(0, 0, 0));
    ASSERT_NE(nullptr, collider.GetShape());
    PhysicsQuery& query = Manager().GetPhysicsQuery();
    RaycastHit hit;
    // The floor's diagonal runs along x = z. The point (-0.5, 0.5) lies on the side of corner 1,
    // which is source face 1; the second ray's (0.5, -0.5) lies on the side of corner 3, face 2.
    ASSERT_TRUE(query.Raycast(Vector3f(-0.5f, 3, 0.5f), Vector3f(0, -1, 0), hit, -1, 0, 100));
    EXPECT_EQ(collider.GetInstanceID(), hit.collider);
    EXPECT_EQ(1u, hit.faceID);
    EXPECT_FLOAT_EQ(3.0f, hit.distance);
    // The hit point weighs corners 0, 1 and 2 by 0.25, 0.5 and 0.25, so two of these weights add
    // up to at least 0.5. A sum of zero would mean that the coordinates were not filled in.
    EXPECT_GT(hit.uv[0] + hit.uv[1], 0.0f);
    ASSERT_TRUE(query.Raycast(Vector3f(0.5f, 3, -0.5f), Vector3f(0, -1, 0), hit, -1, 0, 100));
    EXPECT_EQ(2u, hit.faceID);

    // From behind only when the settings ask for back faces.
    EXPECT_FALSE(query.Raycast(Vector3f(-0.5f, -3, 0.5f), Vector3f(0, 1, 0), hit, -1, 0, 100));
    // The setting belongs to the manager, not to the query, so it is put back below. The check
    // between the two calls is an EXPECT, which lets the test go on to that line even when it
    // fails.
    Manager().SetQueriesHitBackfaces(true);
    EXPECT_TRUE(query.Raycast(Vector3f(-0.5f, -3, 0.5f), Vector3f(0, 1, 0), hit, -1, 0, 100));
    Manager().SetQueriesHitBackfaces(false);
}

TEST_F(MeshColliderTest, OverlapsAndParticlesMeetTheTriangles)
{
    Mesh& mesh = Floor();
    MeshCollider& collider = MakeCollider("Floor", mesh, Vector3f(0, 0, 0));
    ASSERT_NE(nullptr, collider.GetShape());
    PhysicsQuery& query = Manager().GetPhysicsQuery();
    // The centre is 0.3 above the floor, within the radius of 0.5. At a height of 0.6 the same
    // sphere no longer reaches it.
    const std::vector<Collider*>& near = query.OverlapSphere(Vector3f(-0.5f, 0.3f, 0.5f), 0.5f, -1, 0);
    ASSERT_EQ(1u, near.size());
    EXPECT_EQ(&collider, near[0]);
    EXPECT_TRUE(query.OverlapSphere(Vector3f(-0.5f, 0.6f, 0.5f), 0.5f, -1, 0).empty());

    // One particle falling onto the floor, one starting in it, one falling beside it; lane 3 is
    // empty.
    ParticleGroup group;
    // A row per particle: start x, y, z, end x, y, z, then the radius.
    const float lanes[4][7] = {{-0.5f, 2, 0.5f, -0.5f, -1, 0.5f, 0.1f},
                               {0.5f, 0.05f, -0.5f, 0.5f, 0.04f, -0.5f, 0.1f},
                               {3, 2, 0, 3, -1, 0, 0.1f},
                               {0, 0, 0, 0, 0, 0, 0}};
    for (int lane = 0; lane < 4; ++lane)
    {
        const int32_t index = lane;
        // Row 0 carries the particle index as integer bits in a float slot, so it is copied
        // bytewise. A plain assignment would convert the value to a float with other bits.
        std::memcpy(&group.rows[0][lane], &index, 4);
        // The table is turned on its side: the group stores one quantity per row for four
        // particles, with the seven values in rows 1 to 7.
        for (int row = 0; row < 7; ++row)
            group.rows[row + 1][lane] = lanes[lane][row];
    }
    ParticleCollisionParams params;
    params.maxCandidates = 8;
    std::vector<ParticleCollision> collisions;
    std::vector<ParticleForce> forces;
    // Moved transforms have to reach the physics scene before the query.
    Manager().SyncTransforms();
    // One group and three particles: the empty lane has index 3, which is outside that count.
    GetIRaycast()->QueryParticleCollisions(0.1f, &group, 1, 3, params, collisions, forces);
    // The particle at x = 3 falls beside the floor, which ends at x = 1, and leaves no entry.
    ASSERT_EQ(2u, collisions.size());
    EXPECT_EQ(0, collisions[0].particleIndex);
    EXPECT_EQ(collider.GetInstanceID(), collisions[0].collider);
    EXPECT_NEAR(1.0f, collisions[0].normal[1], 1e-3f);
    // The point is the particle's centre when it touches: its radius of 0.1 above the floor at y =
    // 0.
    EXPECT_NEAR(0.1f, collisions[0].point[1], 2e-3f);
    // Starting inside: the normal turned round, the point pushed out of the floor.
    EXPECT_EQ(1, collisions[1].particleIndex);
    EXPECT_NEAR(-1.0f, collisions[1].normal[1], 1e-3f);
    // The particle started at a height of 0.05, less than its radius of 0.1, so it already cut the
    // floor. Any push outwards puts the point above 0.05.
    EXPECT_GT(collisions[1].point[1], 0.05f);
}

TEST_F(MeshColliderTest, BakedBytesLoadWithoutCookingAndDamagedOnesGiveNoMesh)
{
    IPhysics* physics = GetIPhysics();
    ASSERT_NE(nullptr, physics);
    Mesh& source = Floor("Source");
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(physics->BakeMeshCollisionData(source, false, false, false, bytes));
    ASSERT_FALSE(bytes.empty());

    Mesh& baked = Floor("Baked");
    baked.GetCollisionData().bakedTriangles.assign(bytes.data(), bytes.data() + bytes.size());
    baked.GetCollisionData().CreateFromBakedBytes();
    void* kitMesh = baked.GetCollisionData().triangleMesh;
    ASSERT_NE(nullptr, kitMesh);
    // The bytes are let go once the kit mesh has been made from them.
    EXPECT_TRUE(baked.GetCollisionData().bakedTriangles.empty());
    MeshCollider& collider = MakeCollider("Baked", baked, Vector3f(0, 0, 0));
    // Pointer equality shows that the collider took the loaded mesh and didn't cook one from the
    // vertices.
    EXPECT_EQ(kitMesh, KitTriangles(collider));

    Mesh& damaged = Floor("Damaged");
    // The end is cut off and the beginning left intact, so the loader has to notice that the data
    // runs out.
    bytes.resize(bytes.size() - 8);
    damaged.GetCollisionData().bakedTriangles.assign(bytes.data(), bytes.data() + bytes.size());
    LogMessageCapture log;
    damaged.GetCollisionData().CreateFromBakedBytes();
    EXPECT_EQ(nullptr, damaged.GetCollisionData().triangleMesh);
    EXPECT_TRUE(Contains(log.messages, "createTriangleMesh"));

    // No height fields in this runtime.
    EXPECT_EQ(nullptr, physics->CreateHeightField(bytes.data(), uint32_t(bytes.size())));
}

TEST_F(MeshColliderTest, TheModuleDescribesAMeshColliderAndItsMesh)
{
    Mesh& mesh = Floor();
    GameObject& go = MakeTyped("Scaled", Vector3f(1, 2, 3), {kTransform});
    TransformOf(go).SetLocalScale(Vector3f(2, 2, 2));
    MeshCollider* collider = static_cast<MeshCollider*>(AddComponentWithRequirements(go, kMeshCollider, nullptr, nullptr));
    collider->SetSharedMesh(mesh.GetInstanceID());
    ColliderShapeDescription description;
    ASSERT_TRUE(GetIPhysics()->DescribeColliderShape(*collider, description));
    EXPECT_EQ(kColliderShapeMesh, description.kind);
    EXPECT_EQ(&mesh, description.mesh);
    // For a mesh the size is the scale to draw it with, not its extent: the floor is flat, so its
    // height would be 0.
    EXPECT_FLOAT_EQ(2.0f, description.size[1]);
    EXPECT_FLOAT_EQ(3.0f, description.centre[2]);
    EXPECT_EQ(mesh.GetInstanceID(), GetIPhysics()->GetMeshColliderMeshID(*collider));
}

namespace
{
    // The service is a plain function pointer, which can't carry captured state, so the mesh ID
    // reaches FilterMesh through this variable.
    int32_t g_FilterMesh = 0;
    int32_t FilterMesh(GameObject&) { return g_FilterMesh; }
}

// A new mesh collider takes the mesh filter's mesh.
TEST_F(MeshColliderTest, AResetColliderTakesTheMeshFiltersMesh)
{
    Mesh& mesh = Floor();
    const PhysicsServices saved = GetPhysicsServices();
    // Starts from a copy of the installed services, so that the mesh filter lookup alone is
    // replaced.
    PhysicsServices services = saved;
    services.meshFilterMesh = &FilterMesh;
    InstallPhysicsServices(services);
    g_FilterMesh = mesh.GetInstanceID();
    GameObject& go = MakeTyped("Filtered", Vector3f(0, 0, 0), {kTransform});
    MeshCollider* collider = static_cast<MeshCollider*>(AddComponentWithRequirements(go, kMeshCollider, nullptr, nullptr));
    ASSERT_NE(nullptr, collider);
    collider->Reset();
    // The saved services go back as soon as Reset has asked for the mesh, before the results are
    // checked.
    InstallPhysicsServices(saved);
    EXPECT_EQ(mesh.GetInstanceID(), collider->GetSharedMesh());
    EXPECT_NE(nullptr, collider->GetShape());
}

}  // namespace physics_mesh_collider_tests

namespace physics_mesh_collider_tests
{
// The engine as the player starts it: a box collider added at run time to an object that draws a
// mesh fits itself to the renderer's bounds; without a renderer it is a unit box; on a renderer
// that draws a statically combined mesh it warns.
TEST_F(MeshColliderTest, ABoxAddedAtRunTimeTakesTheRenderersBounds)
{
    Mesh& mesh = Floor("Tall");
    // Centre and half extents, unlike the flat bounds that Floor worked out. A box that fits has
    // twice the extents as its size: (2, 3, 1).
    mesh.SetLocalAABB(AABB(Vector3f(0, 1.5f, 0.25f), Vector3f(1, 1.5f, 0.5f)));
    GameObject& drawn = MakeTyped("Drawn", Vector3f(3, 0, 0), {kTransform, TYPEOF(MeshFilter), TYPEOF(MeshRenderer)});
    TransformOf(drawn).SetLocalScale(Vector3f(2, 2, 2));
    Get<MeshFilter>(drawn).SetSharedMesh(mesh.GetInstanceID());
    BoxCollider* box = static_cast<BoxCollider*>(AddComponentWithRequirements(drawn, TYPEOF(BoxCollider), nullptr, nullptr));
    ASSERT_NE(nullptr, box);
    // Local values: neither the object's scale of 2 nor its position may be in them, or the box
    // would be scaled twice, to (4, 6, 2) here.
    EXPECT_EQ(Vector3f(2, 3, 1), box->GetSize());
    EXPECT_EQ(Vector3f(0, 1.5f, 0.25f), box->GetCenter());

    GameObject& bare = MakeTyped("Bare", Vector3f(-3, 0, 0), {kTransform});
    BoxCollider* unit = static_cast<BoxCollider*>(AddComponentWithRequirements(bare, TYPEOF(BoxCollider), nullptr, nullptr));
    ASSERT_NE(nullptr, unit);
    EXPECT_EQ(Vector3f(1, 1, 1), unit->GetSize());
    EXPECT_EQ(Vector3f(0, 0, 0), unit->GetCenter());

    GameObject& combined = MakeTyped("Combined", Vector3f(0, 0, 6), {kTransform, TYPEOF(MeshFilter), TYPEOF(MeshRenderer)});
    Get<MeshFilter>(combined).SetSharedMesh(mesh.GetInstanceID());
    // Marks the renderer as drawing part of a combined mesh, which is the case that brings the
    // warning.
    Get<MeshRenderer>(combined).SetStaticBatchInfo(0, 1);
    LogMessageCapture log;
    ASSERT_NE(nullptr, AddComponentWithRequirements(combined, TYPEOF(BoxCollider), nullptr, nullptr));
    Step();
    EXPECT_TRUE(Contains(log.messages, "BoxColliders created at Runtime does not work well with Statically Combined meshes."));
}
}
