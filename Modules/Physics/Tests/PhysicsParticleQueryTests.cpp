// The particle queries of the ray-cast interface, called as the particle modules call them with
// groups built in the test: collisions with their points, normals and forces, triggers, and the
// same answers from several threads at once.
#include <cstring>
#include <thread>
#include <vector>

#include "Modules/Physics/Tests/PhysicsTestSupport.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Misc/PhysicsModuleInterface.h"
#include "Runtime/Misc/RaycastInterface.h"

namespace physics_particle_query_tests
{

namespace
{
    const TypeRecord* kTransform = TYPEOF(Transform);
    const TypeRecord* kBody = TYPEOF(Rigidbody);
    const TypeRecord* kBox = TYPEOF(BoxCollider);

    // Groups of four lanes from (index, from, to, radius) particles.
    struct Particle
    {
        int32_t index;
        Vector3f from, to;
        float radius;
    };
    std::vector<ParticleGroup> Groups(const std::vector<Particle>& particles)
    {
        std::vector<ParticleGroup> groups((particles.size() + 3) / 4);
        for (ParticleGroup& group : groups)
            for (int lane = 0; lane < 4; ++lane)
            {
                const int32_t none = 1 << 30;
                std::memcpy(&group.rows[0][lane], &none, 4);
            }
        for (size_t i = 0; i < particles.size(); ++i)
        {
            ParticleGroup& group = groups[i / 4];
            const int lane = int(i % 4);
            std::memcpy(&group.rows[0][lane], &particles[i].index, 4);
            const float values[7] = {particles[i].from.x, particles[i].from.y, particles[i].from.z, particles[i].to.x,
                                     particles[i].to.y,   particles[i].to.z,   particles[i].radius};
            for (int row = 0; row < 7; ++row)
                group.rows[row + 1][lane] = values[row];
        }
        return groups;
    }

    Vector3f V(const float v[3]) { return Vector3f(v[0], v[1], v[2]); }

    class ParticleQueryTest : public PhysicsTest
    {
    protected:
        // The particle jobs bring moved transforms into the scene before they start.
        IRaycast& Raycast()
        {
            Manager().SyncTransforms();
            return *GetIRaycast();
        }
        ParticleCollisionParams Params(float force = 0)
        {
            ParticleCollisionParams params;
            params.maxCandidates = 64;
            params.colliderForce = force;
            return params;
        }
    };
}

TEST_F(ParticleQueryTest, ParticlesMeetCollidersAndPushTheirBodies)
{
    ASSERT_NE(nullptr, GetIRaycast());
    GameObject& wall = Make("Wall", Vector3f(0, 0, 0), {kTransform, kBox});
    GameObject& crate = Make("Crate", Vector3f(0, 5, 0), {kTransform, kBody, kBox});
    Get<Rigidbody>(crate).SetUseGravity(false);
    GameObject& held = Make("Held", Vector3f(0, 10, 0), {kTransform, kBody, kBox});
    Get<Rigidbody>(held).SetIsKinematic(true);
    GameObject& ghost = Make("Ghost", Vector3f(0, 15, 0), {kTransform, kBox});
    Get<BoxCollider>(ghost).SetIsTrigger(true);

    const std::vector<ParticleGroup> groups = Groups({
        {0, Vector3f(-2, 0, 0), Vector3f(0, 0, 0), 0.1f},       // into the wall from the left
        {1, Vector3f(0.2f, 0.1f, 0), Vector3f(0.3f, 0.1f, 0), 0.1f},  // starting inside the wall
        {2, Vector3f(-2, 5, 0), Vector3f(0, 5, 0), 0.1f},       // into the crate's body
        {3, Vector3f(-2, 10, 0), Vector3f(0, 10, 0), 0.1f},     // into the kinematic body
        {4, Vector3f(-2, 15, 0), Vector3f(0, 15, 0), 0.1f},     // through the trigger
        {5, Vector3f(-2, 30, 0), Vector3f(0, 30, 0), 0.1f},     // past everything
    });
    std::vector<ParticleCollision> collisions;
    std::vector<ParticleForce> forces;
    Raycast().QueryParticleCollisions(0.1f, groups.data(), groups.size(), 6, Params(2), collisions, forces);
    ASSERT_EQ(4u, collisions.size());

    const ParticleCollision& left = collisions[0];
    EXPECT_EQ(0, left.particleIndex);
    EXPECT_EQ(Get<BoxCollider>(wall).GetInstanceID(), left.collider);
    EXPECT_EQ(Get<BoxCollider>(wall).GetInstanceID(), left.body);
    EXPECT_NEAR(-1.0f, left.normal[0], 1e-3f);
    // The particle's centre where its full radius reaches the face at -0.5 (the shrunken sphere's
    // contact moved back by the shrinking).
    EXPECT_NEAR(-0.6f, left.point[0], 2e-3f);
    EXPECT_NEAR(1.0f, left.direction[0], 1e-6f);

    // Starting inside: the normal turned round, the point pushed out along it.
    const ParticleCollision& inside = collisions[1];
    EXPECT_EQ(1, inside.particleIndex);
    EXPECT_LT(Dot(V(inside.normal), Vector3f(0, 1, 0)) + Dot(V(inside.normal), Vector3f(1, 0, 0)), 0.0f);
    EXPECT_GT(Magnitude(V(inside.point) - Vector3f(0.2f, 0.1f, 0)), 0.05f);

    EXPECT_EQ(2, collisions[2].particleIndex);
    EXPECT_EQ(Get<Rigidbody>(crate).GetInstanceID(), collisions[2].body);
    EXPECT_EQ(3, collisions[3].particleIndex);
    // Only the crate's body takes a force: 2 along the move (no speed, size or angle factors).
    ASSERT_EQ(1u, forces.size());
    EXPECT_EQ(&Get<Rigidbody>(crate), forces[0].body);
    EXPECT_NEAR(2.0f, forces[0].force[0], 1e-4f);

    Raycast().ApplyParticleForces(forces);
    Step();
    EXPECT_GT(Get<Rigidbody>(crate).GetVelocity().x, 0.0f);

    // Without candidates asked for, nothing is queried.
    collisions.clear();
    ParticleCollisionParams none = Params();
    none.maxCandidates = 0;
    Raycast().QueryParticleCollisions(0.1f, groups.data(), groups.size(), 6, none, collisions, forces);
    EXPECT_TRUE(collisions.empty());
}

TEST_F(ParticleQueryTest, TriggerQueriesMarkTheParticlesThatTouch)
{
    GameObject& zone = Make("Zone", Vector3f(0, 0, 0), {kTransform, kBox});
    Get<BoxCollider>(zone).SetIsTrigger(true);
    std::vector<ParticleGroup> groups = Groups({
        {0, Vector3f(-2, 0, 0), Vector3f(0, 0, 0), 0.1f},
        {1, Vector3f(-2, 3, 0), Vector3f(0, 3, 0), 0.1f},
    });
    groups[0].SetResult(1, 7);
    Object* colliders[] = {&Get<BoxCollider>(zone)};
    Raycast().QueryParticleTriggers(groups.data(), groups.size(), 2, colliders, 1);
    EXPECT_EQ(1, groups[0].Result(0));
    EXPECT_EQ(0, groups[0].Result(1));

    // A group far from every collider keeps its values.
    std::vector<ParticleGroup> far = Groups({{0, Vector3f(50, 50, 50), Vector3f(51, 50, 50), 0.1f}});
    far[0].SetResult(0, 7);
    Raycast().QueryParticleTriggers(far.data(), far.size(), 1, colliders, 1);
    EXPECT_EQ(7, far[0].Result(0));
}

TEST_F(ParticleQueryTest, SeveralThreadsAnswerAsOneThreadDoes)
{
    for (int i = 0; i < 20; ++i)
        Make("Box", Vector3f(float(i) * 1.5f, 0, 0), {kTransform, kBox});
    std::vector<Particle> particles;
    for (int i = 0; i < 200; ++i)
        particles.push_back({i, Vector3f(float(i % 40) * 0.75f, 3, 0.1f * float(i % 7)), Vector3f(float(i % 40) * 0.75f, -1, 0.1f * float(i % 7)), 0.05f});
    const std::vector<ParticleGroup> groups = Groups(particles);
    std::vector<ParticleCollision> alone;
    std::vector<ParticleForce> forces;
    Raycast().QueryParticleCollisions(0.02f, groups.data(), groups.size(), particles.size(), Params(), alone, forces);
    ASSERT_FALSE(alone.empty());

    IRaycast& raycast = Raycast();
    std::vector<ParticleCollision> results[3];
    std::vector<std::thread> threads;
    for (auto& result : results)
        threads.emplace_back([&, params = Params()] {
            std::vector<ParticleForce> none;
            for (int repeat = 0; repeat < 20; ++repeat)
            {
                result.clear();
                raycast.QueryParticleCollisions(0.02f, groups.data(), groups.size(), particles.size(), params, result, none);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (const auto& result : results)
    {
        ASSERT_EQ(alone.size(), result.size());
        for (size_t i = 0; i < alone.size(); ++i)
        {
            EXPECT_EQ(alone[i].particleIndex, result[i].particleIndex);
            EXPECT_EQ(alone[i].collider, result[i].collider);
            EXPECT_EQ(0, std::memcmp(alone[i].point, result[i].point, sizeof(alone[i].point)));
        }
    }
}

}  // namespace physics_particle_query_tests
