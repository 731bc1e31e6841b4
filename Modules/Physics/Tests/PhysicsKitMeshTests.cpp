// The kit's meshes: cooking triangles and hulls into the cooked byte form, reading it back with
// every count and index checked, rays against triangle meshes (source face, barycentric
// coordinates, back faces) and hulls, and shapes sharing a mesh.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Modules/Physics/PhysicsGlue.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/Tests/PhysicsTestSupport.h"
#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Utilities/Tests/LogMessageCapture.h"

namespace physics_kit_mesh_tests
{

namespace
{
    using namespace physkit;

    // One in-memory buffer serves both ends of a round trip: the cooker appends to it through
    // write, and the mesh readers take the bytes back through read from position on. Writing never
    // moves position, so freshly cooked bytes can be handed straight to a reader. A copy carries
    // its own position along.
    class Bytes : public OutputStream, public InputStream
    {
    public:
        std::vector<uint8_t> data;
        size_t position = 0;
        uint32_t write(const void* source, uint32_t count) override
        {
            data.insert(data.end(), static_cast<const uint8_t*>(source), static_cast<const uint8_t*>(source) + count);
            return count;
        }
        uint32_t read(void* destination, uint32_t count) override
        {
            // Near the end the read is cut short rather than refused: 16 bytes asked with 10 left
            // gives 10, and the next read gives 0. The unsigned subtraction relies on position
            // never passing the size.
            const size_t n = std::min<size_t>(count, data.size() - position);
            // An empty vector may hand out a null data pointer, which memcpy must not be given
            // even for zero bytes.
            if (n > 0)
                std::memcpy(destination, data.data() + position, n);
            position += n;
            return uint32_t(n);
        }
    };

    // A floor quad of two triangles facing up, with a degenerate triangle and a duplicated corner
    // in front of them: after cleaning, the source faces are 1 and 2.
    const Vec3 kQuadPoints[] = {{-1, 0, -1}, {-1, 0, 1}, {1, 0, 1}, {1, 0, -1}, {1, 0, 1}};
    // Face 0 uses corner 0 twice and so has no area. Face 1 names corner 4, which lies at the same
    // place as corner 2. The winding (0, 1, 4) gives edges (0,0,2) and (2,0,2), whose cross
    // product is (0,4,0), so it points up.
    const uint32_t kQuadTriangles[] = {0, 0, 1, 0, 1, 4, 0, 2, 3};

    // Cooks meshes with the engine's own cooking object and puts them into the manager's scene.
    // Tests may change the cooking parameters with setParams, and whatever they add through Add is
    // released at the end.
    class KitMeshTest : public PhysicsTest
    {
    protected:
        void SetUp() override
        {
            PhysicsTest::SetUp();
            m_Scene = PhysicsManager::GetScene();
            ASSERT_NE(nullptr, m_Scene);
            m_Physics = m_Scene->getPhysics();
            m_Cooking = GetPhysicsGlobals().cooking;
            ASSERT_NE(nullptr, m_Cooking);
            // The cooking object comes from the physics globals rather than from this fixture, so
            // a changed parameter would reach later tests if the saved ones were not put back in
            // TearDown.
            m_Saved = m_Cooking->getParams();
            m_Material = m_Physics->createMaterial(0.5f, 0.5f, 0);
        }
        void TearDown() override
        {
            // The actors go before the material because their shapes were created with it, and
            // both go before the base class takes its part down.
            for (RigidActor* actor : m_Actors)
                actor->release();
            m_Material->release();
            m_Cooking->setParams(m_Saved);
            PhysicsTest::TearDown();
        }
        // Cooks with the parameters the cooking object holds at the time of the call, so a test
        // that wants others calls setParams first. The check is an EXPECT because an ASSERT cannot
        // be used in a function that returns a value.
        Bytes CookQuad(uint32_t flags = 0)
        {
            TriangleMeshDesc desc;
            desc.points = kQuadPoints;
            desc.pointCount = 5;
            desc.triangles = kQuadTriangles;
            desc.triangleCount = 3;
            desc.flags = flags;
            Bytes bytes;
            EXPECT_TRUE(m_Cooking->cookTriangleMesh(desc, bytes));
            return bytes;
        }
        // Makes a static actor with a single shape and default rotation. The actor is noted in
        // m_Actors, which releases it in TearDown, so the returned shape is only borrowed by the
        // test.
        Shape* Add(const Geometry& geometry, const Vec3& position)
        {
            Pose pose;
            pose.p = position;
            RigidActor* actor = m_Physics->createRigidStatic(pose);
            Shape* shape = actor->createShape(geometry, &m_Material, 1, kShapeSimulation | kShapeSceneQuery);
            m_Scene->addActor(*actor);
            m_Actors.push_back(actor);
            return shape;
        }
        // Casts a ray of length 100 and answers true only for a blocking hit. When the raycast
        // finds nothing, hit keeps what an earlier call left in it, so it may be read only after a
        // true result.
        bool Ray(const Vec3& origin, const Vec3& direction, QueryHit& hit, uint16_t flags = kHitPosition | kHitNormal | kHitDistance | kHitUV)
        {
            QueryBlockBuffer buffer;
            if (!m_Scene->raycast(origin, direction, 100, buffer, flags))
                return false;
            hit = buffer.block;
            return buffer.hasBlock;
        }

        Scene* m_Scene = nullptr;
        Physics* m_Physics = nullptr;
        Cooking* m_Cooking = nullptr;
        CookingParams m_Saved;
        Material* m_Material = nullptr;
        std::vector<RigidActor*> m_Actors;
    };
}

TEST_F(KitMeshTest, CleanedTrianglesKeepTheirSourceFaces)
{
    Bytes bytes = CookQuad();
    TriangleMesh* mesh = m_Physics->createTriangleMesh(bytes);
    ASSERT_NE(nullptr, mesh);
    ASSERT_EQ(2u, mesh->getNbTriangles());
    // The remap leads from a cleaned triangle to its source: cleaned triangle 0 was source face 1,
    // since face 0 was dropped.
    EXPECT_EQ(1u, mesh->getTrianglesRemap()[0]);
    EXPECT_EQ(2u, mesh->getTrianglesRemap()[1]);
    // The duplicated corner became the first of its position.
    EXPECT_EQ(2u, mesh->getTriangles()[2]);
    mesh->release();

    // Without cleaning every source triangle stays.
    CookingParams params = m_Saved;
    params.meshPreprocessFlags |= kMeshDisableCleanMesh;
    // The parameters are read while cooking, so this has to come before CookQuad.
    m_Cooking->setParams(params);
    Bytes raw = CookQuad();
    mesh = m_Physics->createTriangleMesh(raw);
    ASSERT_NE(nullptr, mesh);
    EXPECT_EQ(3u, mesh->getNbTriangles());
    mesh->release();
}

TEST_F(KitMeshTest, RaysHitTrianglesWithTheirSourceFaceAndBarycentricCoordinates)
{
    Bytes bytes = CookQuad();
    TriangleMesh* mesh = m_Physics->createTriangleMesh(bytes);
    ASSERT_NE(nullptr, mesh);
    // The scale doubles x and z, so the quad covers -2 to 2 on both axes and stays at height 0.
    Add(Geometry::Triangles(mesh, Vec3{2, 1, 2}), Vec3{0, 0, 0});
    mesh->release();  // the shape keeps it
    // The creator's reference is gone, so the one left is the shape's, and it is what keeps this
    // pointer usable.
    EXPECT_EQ(1u, mesh->getReferenceCount());

    QueryHit hit;
    ASSERT_TRUE(Ray(Vec3{-1, 5, 1}, Vec3{0, -1, 0}, hit));
    EXPECT_FLOAT_EQ(5.0f, hit.distance);
    EXPECT_EQ(1u, hit.faceIndex);
    EXPECT_NEAR(0.0f, hit.normal.x, 1e-6f);
    EXPECT_NEAR(1.0f, hit.normal.y, 1e-6f);
    // (-1, 1) on the scaled triangle (-2,0,-2), (-2,0,2), (2,0,2): u weighs the second corner, v the third.
    EXPECT_NEAR(0.5f, hit.u, 1e-5f);
    // The first corner weighs the rest, 1 - 0.5 - 0.25 = 0.25. Check for x: 0.25 * -2 + 0.5 * -2 +
    // 0.25 * 2 = -1; for z: 0.25 * -2 + 0.5 * 2 + 0.25 * 2 = 1.
    EXPECT_NEAR(0.25f, hit.v, 1e-5f);

    // The diagonal z = x splits the quad: points with z above x lie on source face 1, and this
    // one, with x above z, on face 2.
    ASSERT_TRUE(Ray(Vec3{1, 5, -1}, Vec3{0, -1, 0}, hit));
    EXPECT_EQ(2u, hit.faceIndex);

    // From below only with both sides asked; the normal then faces the ray.
    EXPECT_FALSE(Ray(Vec3{-1, -5, 1}, Vec3{0, 1, 0}, hit));
    // Flags passed here replace the default set instead of adding to it, so the ones still needed
    // are listed again.
    ASSERT_TRUE(Ray(Vec3{-1, -5, 1}, Vec3{0, 1, 0}, hit, kHitPosition | kHitNormal | kHitDistance | kHitMeshBothSides));
    EXPECT_NEAR(-1.0f, hit.normal.y, 1e-6f);
}

TEST_F(KitMeshTest, FlippedNormalsTurnTheWinding)
{
    Bytes bytes = CookQuad(1);
    TriangleMesh* mesh = m_Physics->createTriangleMesh(bytes);
    ASSERT_NE(nullptr, mesh);
    // The flag is given to the cooker and read back from the mesh, so it has to survive in the
    // cooked bytes.
    EXPECT_TRUE(mesh->getFlipNormals());
    Add(Geometry::Triangles(mesh), Vec3{0, 0, 0});
    mesh->release();
    QueryHit hit;
    // With the winding turned, the front is underneath: without asking for both sides, the ray
    // from above meets a back face and the one from below a front.
    EXPECT_FALSE(Ray(Vec3{-0.5f, 5, 0.5f}, Vec3{0, -1, 0}, hit));
    EXPECT_TRUE(Ray(Vec3{-0.5f, -5, 0.5f}, Vec3{0, 1, 0}, hit));
}

TEST_F(KitMeshTest, DamagedBytesGiveNoMesh)
{
    const Bytes good = CookQuad();
    ASSERT_GT(good.data.size(), 40u);
    struct Damage
    {
        const char* name;
        // The lambdas in the table capture nothing, so they convert to plain function pointers.
        // Each edits the bytes in place.
        void (*apply)(std::vector<uint8_t>&);
        const char* text;  // in the kit's report
    };
    // The offsets follow the cooked layout: tag at 0, version at 4, kind at 8, vertex count at 20,
    // triangle count at 24, then the vertices from 28 at 12 bytes each. Five vertices end at 28 +
    // 60 = 88, where the first index begins. Valid indices are 0 to 4, so 5 is the smallest bad
    // one. A change of the layout must be followed here.
    const Damage kDamages[] = {
        {"cut", [](std::vector<uint8_t>& d) { d.resize(d.size() - 6); }, "more bytes than are left"},
        {"header", [](std::vector<uint8_t>& d) { d.resize(10); }, "header is cut short"},
        {"tag", [](std::vector<uint8_t>& d) { d[0] ^= 0xFF; }, "tag"},
        {"version", [](std::vector<uint8_t>& d) { d[4] = 9; }, "version"},
        {"kind", [](std::vector<uint8_t>& d) { d[8] = 2; }, "another kind"},
        {"vertex count", [](std::vector<uint8_t>& d) { d[20] = 0xFF, d[21] = 0xFF, d[22] = 0xFF; }, "more bytes than are left"},
        {"triangle count", [](std::vector<uint8_t>& d) { d[24] = 0xFF, d[25] = 0xFF; }, "more bytes than are left"},
        // The first triangle's first index, past the five vertices.
        {"index", [](std::vector<uint8_t>& d) { d[28 + 5 * 12] = 5; }, "past the vertices"},
    };
    for (const Damage& damage : kDamages)
    {
        SCOPED_TRACE(damage.name);
        Bytes bytes = good;
        bytes.position = 0;
        damage.apply(bytes.data);
        // The count is compared before and after, so a mesh that is refused but left registered
        // would be noticed.
        const uint32_t before = m_Physics->getNbTriangleMeshes();
        // The capture has to exist before the mesh is created. Exactly one message is expected, so
        // the reader should stop at the first fault it reports.
        LogMessageCapture log;
        EXPECT_EQ(nullptr, m_Physics->createTriangleMesh(bytes));
        EXPECT_EQ(before, m_Physics->getNbTriangleMeshes());
        ASSERT_EQ(1u, log.messages.size());
        EXPECT_NE(std::string::npos, log.messages[0].find(damage.text)) << log.messages[0];
    }
    // A convex reader refuses triangle bytes.
    Bytes other = good;
    EXPECT_EQ(nullptr, m_Physics->createConvexMesh(other));
}

TEST_F(KitMeshTest, HullsAreCookedFromPointsAndAnswerRays)
{
    // A cube's corners with inner points: the hull keeps the eight corners.
    std::vector<Vec3> points;
    // The three low bits of i choose the signs of x, y and z: i = 5, binary 101, gives (1, -1, 1).
    for (int i = 0; i < 8; ++i)
        points.push_back(Vec3{i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f});
    points.push_back(Vec3{0, 0, 0});
    points.push_back(Vec3{0.5f, 0.2f, -0.1f});
    ConvexMeshDesc desc;
    desc.points = points.data();
    desc.pointCount = uint32_t(points.size());
    Bytes bytes;
    ASSERT_TRUE(m_Cooking->cookConvexMesh(desc, bytes));
    ConvexMesh* hull = m_Physics->createConvexMesh(bytes);
    ASSERT_NE(nullptr, hull);
    EXPECT_EQ(8u, hull->getNbVertices());
    Add(Geometry::Convex(hull, Vec3{1, 2, 1}), Vec3{0, 0, 0});
    hull->release();
    QueryHit hit;
    ASSERT_TRUE(Ray(Vec3{0, 10, 0}, Vec3{0, -1, 0}, hit));
    // The scale of 2 lifts the hull's top to y = 2, so a ray from 10 travels 8.
    EXPECT_NEAR(8.0f, hit.distance, 0.01f);
    EXPECT_NEAR(1.0f, hit.normal.y, 0.01f);
    EXPECT_EQ(kNoFaceIndex, hit.faceIndex);

    // Inflation pushes the hull out by the skin width.
    CookingParams params = m_Saved;
    params.skinWidth = 0.5f;
    m_Cooking->setParams(params);
    desc.flags |= kConvexInflate;
    Bytes inflated;
    ASSERT_TRUE(m_Cooking->cookConvexMesh(desc, inflated));
    ConvexMesh* bigger = m_Physics->createConvexMesh(inflated);
    ASSERT_NE(nullptr, bigger);
    // The plain corners lie at 1 on each axis, so anything past 1.2 shows that the inflation took
    // place.
    EXPECT_GT(std::fabs(bigger->getVertices()[0].x), 1.2f);
    bigger->release();

    // Points on a plane make no hull.
    const Vec3 flat[] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}};
    desc.points = flat;
    desc.pointCount = 4;
    Bytes none;
    EXPECT_FALSE(m_Cooking->cookConvexMesh(desc, none));
}

TEST_F(KitMeshTest, OverlapsAndSweepsMeetTheTrianglesOfMeshes)
{
    Bytes bytes = CookQuad();
    TriangleMesh* mesh = m_Physics->createTriangleMesh(bytes);
    ASSERT_NE(nullptr, mesh);
    const Geometry floor = Geometry::Triangles(mesh, Vec3{2, 1, 2});
    Shape* shape = Add(floor, Vec3{0, 0, 0});
    // The shape added above keeps the mesh alive for floor, which the direct geometry queries use
    // until the end of the test.
    mesh->release();

    struct Touches : QueryHitCallback
    {
        QueryHit buffer[8];
        uint32_t count = 0;
        Touches() : QueryHitCallback(buffer, 8) {}
        bool processTouches(const QueryHit*, uint32_t n) override
        {
            // The counts add up over batches, so more touches than the buffer holds would still be
            // counted.
            count += n;
            return true;
        }
    };
    // The flat quad's box reaches up to 0; a sphere above it that reaches into that box but not
    // down to the plane does not touch it.
    const struct
    {
        Geometry geometry;
        Vec3 centre;
        // A shape counts once however many of its triangles are met. The last capsule lies across
        // the diagonal and meets both, yet 1 is expected. Its lowest point is 0.15 - 0.2 = -0.05,
        // below the plane, while the one before stays above it at 0.25 - 0.2 = 0.05.
        uint32_t touches;
    } kOverlaps[] = {
        {Geometry::Sphere(0.5f), Vec3{-1, 0.3f, 1}, 1},
        {Geometry::Sphere(0.5f), Vec3{-1, 0.6f, 1}, 0},
        {Geometry::Sphere(0.5f), Vec3{3, 0.3f, 0}, 0},  // beside the quad
        {Geometry::Box(0.3f, 0.3f, 0.3f), Vec3{1, -0.2f, -1}, 1},
        {Geometry::Capsule(0.2f, 1), Vec3{0, 0.25f, 0}, 0},
        {Geometry::Capsule(0.2f, 1), Vec3{0, 0.15f, 0}, 1},
    };
    for (const auto& overlap : kOverlaps)
    {
        Touches touches;
        QueryFilterData filter;
        filter.flags = kQueryStatic;
        m_Scene->overlap(overlap.geometry, Pose{Quat(), overlap.centre}, touches, filter);
        // The shape may be reported as a touch or as the block, so both are added up.
        EXPECT_EQ(overlap.touches, touches.count + (touches.hasBlock ? 1u : 0u)) << overlap.centre.x << " " << overlap.centre.y;
        // The same pair is asked without the scene, and both ways must agree. The identity pose
        // matches the actor at the origin.
        EXPECT_EQ(overlap.touches == 1, OverlapGeometry(overlap.geometry, Pose{Quat(), overlap.centre}, floor, Pose()));
    }

    // A sphere falling onto the quad meets its source face; from below only with both sides asked.
    QueryBlockBuffer down;
    ASSERT_TRUE(m_Scene->sweep(Geometry::Sphere(0.5f), Pose{Quat(), Vec3{-1, 5, 1}}, Vec3{0, -1, 0}, 10, down));
    ASSERT_TRUE(down.hasBlock);
    EXPECT_EQ(shape, down.block.shape);
    // The sphere stops with its centre one radius above the plane: 5 - 0.5 = 4.5.
    EXPECT_NEAR(4.5f, down.block.distance, 1e-3f);
    EXPECT_NEAR(1.0f, down.block.normal.y, 1e-3f);
    EXPECT_EQ(1u, down.block.faceIndex);
    QueryBlockBuffer up;
    EXPECT_FALSE(m_Scene->sweep(Geometry::Sphere(0.5f), Pose{Quat(), Vec3{1, -5, -1}}, Vec3{0, 1, 0}, 10, up));
    ASSERT_TRUE(m_Scene->sweep(Geometry::Sphere(0.5f), Pose{Quat(), Vec3{1, -5, -1}}, Vec3{0, 1, 0}, 10, up,
                               kHitPosition | kHitNormal | kHitDistance | kHitMeshBothSides));
    EXPECT_NEAR(4.5f, up.block.distance, 1e-3f);
    EXPECT_EQ(2u, up.block.faceIndex);
    EXPECT_NEAR(-1.0f, up.block.normal.y, 1e-3f);

    // The geometry sweep against the mesh alone: a sphere starting 0.2 into the quad answers minus
    // the depth and the normal pushing it out; one passing beside it misses.
    QueryHit hit;
    ASSERT_TRUE(SweepGeometry(Vec3{0, -1, 0}, 1, Geometry::Sphere(0.5f), Pose{Quat(), Vec3{-1, 0.3f, 1}}, floor, Pose(), hit,
                              kHitNormal | kHitDistance | kHitMTD));
    // The sphere's lowest point is 0.3 - 0.5 = -0.2, so it has to rise by 0.2 to be free.
    EXPECT_NEAR(-0.2f, hit.distance, 1e-3f);
    EXPECT_NEAR(1.0f, hit.normal.y, 1e-3f);
    EXPECT_FALSE(SweepGeometry(Vec3{0, -1, 0}, 10, Geometry::Sphere(0.5f), Pose{Quat(), Vec3{3, 5, 0}}, floor, Pose(), hit));

    // Hulls are targets of the geometry queries too.
    std::vector<Vec3> corners;
    for (int i = 0; i < 8; ++i)
        corners.push_back(Vec3{i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f});
    ConvexMeshDesc desc;
    desc.points = corners.data();
    desc.pointCount = 8;
    Bytes hullBytes;
    ASSERT_TRUE(m_Cooking->cookConvexMesh(desc, hullBytes));
    ConvexMesh* hull = m_Physics->createConvexMesh(hullBytes);
    ASSERT_NE(nullptr, hull);
    const Geometry tall = Geometry::Convex(hull, Vec3{1, 2, 1});
    ASSERT_TRUE(SweepGeometry(Vec3{0, -1, 0}, 10, Geometry::Sphere(0.5f), Pose{Quat(), Vec3{0, 5, 0}}, tall, Pose(), hit));
    // The scaled hull's top is at 2, so the centre stops at 2.5 after travelling 5 - 2.5 = 2.5.
    EXPECT_NEAR(2.5f, hit.distance, 0.01f);
    // The sphere's lowest point is 2.3 - 0.5 = 1.8, under the top at 2. From 2.7 it is 2.2, clear
    // of it.
    EXPECT_TRUE(OverlapGeometry(Geometry::Sphere(0.5f), Pose{Quat(), Vec3{0, 2.3f, 0}}, tall, Pose()));
    EXPECT_FALSE(OverlapGeometry(Geometry::Sphere(0.5f), Pose{Quat(), Vec3{0, 2.7f, 0}}, tall, Pose()));
    // No shape was made from this hull, so nothing else holds it and tall must not be used after
    // this.
    hull->release();
}

}  // namespace physics_kit_mesh_tests
