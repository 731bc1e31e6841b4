// The shape module's emission on its own: the shape transform, the finishing step (normalising,
// random and spherical direction, random offset, alignment, rotation axes), the group walk into
// spare capacity, the arc and radius modes with their phases, the analytic shapes' edge cases, the
// shapes that emit nothing, and the shape's part of the bounds estimate.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <vector>

#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/PlaybackSettings.h"
#include "Modules/ParticleSystem/Core/PlaybackState.h"
#include "Modules/ParticleSystem/ParticleModules/ShapeEmission.h"
#include "Modules/ParticleSystem/ParticleModules/ShapeModule.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

namespace
{
    constexpr float kPi = 3.14159265358979f;
    // Emission adds to the position already in the store, so a touched spare slot ends near 777
    // and an untouched one holds exactly 777. Whole numbers of this size are exact in a float,
    // which allows an equality check.
    constexpr float kSentinel = 777.0f;

    // A copy of one particle gathered from the store's separate component arrays. Results kept
    // this way survive the next Prepare, so a test can compare two emissions from the same store.
    struct Particle
    {
        Vector3f position;
        Vector3f velocity;
    };

    float Length(const Vector3f& v)
    {
        return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    }

    // Shared by all tests below: a test changes module or state directly, emits into store and
    // reads the arrays back. The random state lives in module and is not reseeded between
    // emissions, so consecutive EmitNew calls in one test continue one sequence.
    class ShapeEmissionTest : public ::testing::Test
    {
    protected:
        ShapeEmissionTest() : module(kMemParticles), store(kMemParticles), state(kMemParticles), settings(kMemParticles)
        {
            // A fixed seed makes the drawn samples repeatable, which the checks on spread and
            // reach depend on. OneSeedGivesOneSequence sets the same number again to restart the
            // sequence, so the two must stay equal.
            module.shapeRandom.SetSeed(12345u);
        }

        // n particles at the origin without velocity; the spare capacity up to a multiple of 32 holds
        // the sentinel in position x.
        void Prepare(size_t n)
        {
            // Rounds up to whole blocks of 32: 11 gives 42 / 32 * 32 = 32, 32 stays 32, and 33
            // gives 64.
            const size_t capacity = (n + 31) / 32 * 32;
            store.Reserve(capacity);
            // The store first takes its full capacity as its count, so the loops can write the
            // slots past n as ordinary elements. The Resize(n) at the end takes them out of the
            // count again but leaves their values for the test to inspect.
            store.Resize(capacity);
            for (int c = 0; c < 3; ++c)
                for (size_t i = 0; i < capacity; ++i)
                {
                    store.position[c][i] = c == 0 ? kSentinel : 0.0f;
                    store.velocity[c][i] = 0.0f;
                }
            // The counted particles must start at 0 because emission adds to the position. What is
            // read back is then the emitted point itself.
            for (size_t i = 0; i < n; ++i)
                store.position[0][i] = 0.0f;
            store.Resize(n);
        }

        // Emits n new particles from index 0 with the given timing pair and returns them.
        std::vector<Particle> EmitNew(size_t n, float s = 0.0f, float o = 0.0f, uint8_t axes = 0)
        {
            // Each call starts from a cleared store, so results of an earlier call do not add up.
            // The module's phases and random state do carry over from call to call.
            Prepare(n);
            // With o at 0, particle i lies i * s of a step before the step's end: s = 0.25 gives
            // 0, 0.25, 0.5 and so on. The default pair (0, 0) puts all particles at the end of the
            // step.
            const float timing[2] = {s, o};
            module.Emit(state, store, timing, Matrix4x4f::identity, 0, axes, n);
            std::vector<Particle> out;
            for (size_t i = 0; i < n; ++i)
                out.push_back({Vector3f(store.position[0][i], store.position[1][i], store.position[2][i]),
                               Vector3f(store.velocity[0][i], store.velocity[1][i], store.velocity[2][i])});
            return out;
        }

        // The particles' angles around z in degrees, in [0, 360).
        std::vector<float> AnglesOf(const std::vector<Particle>& particles)
        {
            std::vector<float> angles;
            for (const Particle& p : particles)
            {
                // atan2 returns -180 to 180 degrees, so a particle at -90 is reported as 270.
                float a = std::atan2(p.position.y, p.position.x) * 180.0f / kPi;
                if (a < -0.001f)
                    a += 360.0f;
                // Rounding can leave a particle that belongs at 0 a hair below it. Values from
                // -0.001 up to 0 become 0 here; adding 360 to them would turn a correct 0 into
                // almost 360 and fail the comparison.
                angles.push_back(a < 0.0f ? 0.0f : a);
            }
            return angles;
        }

        // One finishing step of a single batch whose four lanes share a point and a direction.
        void FinishOne(const Vector3f& point, const Vector3f& direction, const ShapeFinishSettings& finish,
                       const Vector3f& rotation = Vector3f(0.0f, 0.0f, 0.0f))
        {
            // The samples are written directly, past the shape's own sampling, so a test controls
            // the exact input of the finishing step. Differences between the four lanes can then
            // come only from the random draws.
            ShapeSampleBatch batch;
            for (int k = 0; k < 4; ++k)
                for (int c = 0; c < 3; ++c)
                {
                    batch.point[c][k] = point[c];
                    batch.direction[c][k] = direction[c];
                }
            // The rotation has to be set before the frame is built, since the frame takes the
            // module's transform. It stays on the module afterwards, but the default argument puts
            // it back to zero on the next call that gives none.
            module.m_Rotation = rotation;
            const ShapeEmitFrame frame = ShapeBuildEmitFrame(module, state, Matrix4x4f::identity);
            // Writes the four lanes from index 0, so the store must hold room for four particles.
            // Positions add up over repeated calls unless Prepare(4) runs in between.
            ShapeModule::FinishSamples(frame, store, 0, batch, module.shapeRandom, finish);
        }

        Vector3f PositionAt(size_t i) const
        {
            return Vector3f(store.position[0][i], store.position[1][i], store.position[2][i]);
        }
        Vector3f VelocityAt(size_t i) const
        {
            return Vector3f(store.velocity[0][i], store.velocity[1][i], store.velocity[2][i]);
        }

        ShapeModule module;
        ParticleStore store;
        PlaybackState state;
        PlaybackSettings settings;
    };

    // Compares each component on its own, so a failure shows which one is off. A tolerance of 0
    // asks for equal values, with -0 and 0 counted as equal.
    void ExpectNear(const Vector3f& expected, const Vector3f& actual, float tolerance, const char* what)
    {
        EXPECT_NEAR(expected.x, actual.x, tolerance) << what;
        EXPECT_NEAR(expected.y, actual.y, tolerance) << what;
        EXPECT_NEAR(expected.z, actual.z, tolerance) << what;
    }

    // The neutral settings: no random or spherical direction, no offset and no flags. Tests copy
    // them and switch on a single effect, so that its result is seen alone.
    ShapeFinishSettings NoFinishing()
    {
        return ShapeFinishSettings{0.0f, 0.0f, 0.0f, 0u};
    }

    // ---- emission -----------------------------------------------------------------------------------

    TEST_F(ShapeEmissionTest, DefaultConeStartsOnItsUnitDiscAndLeavesWithinTwentyFiveDegrees)
    {
        const std::vector<Particle> particles = EmitNew(1000);
        float widest = 0.0f, farthest = 0.0f;
        for (const Particle& p : particles)
        {
            // The default cone emits from its base disc, so z is exactly 0 and needs no tolerance.
            EXPECT_EQ(0.0f, p.position.z);
            const float r = std::sqrt(p.position.x * p.position.x + p.position.y * p.position.y);
            EXPECT_LE(r, 1.0001f);
            EXPECT_NEAR(1.0f, Length(p.velocity), 1e-5f);
            // Rounding can push the quotient slightly above 1, where acos has no value and returns
            // NaN. The min keeps a particle that leaves straight ahead at angle 0.
            const float angle = std::acos(std::min(1.0f, p.velocity.z / Length(p.velocity))) * 180.0f / kPi;
            // The tilt reaches 25 degrees at the rim (r = 1). At r = 0.5 it is atan(0.5 * 0.4663),
            // about 13.1 degrees.
            EXPECT_LE(angle, 25.01f);
            // The tilt grows with the distance from the centre.
            EXPECT_NEAR(std::atan(r * std::tan(25.0f * kPi / 180.0f)) * 180.0f / kPi, angle, 0.01f);
            widest = std::max(widest, angle);
            farthest = std::max(farthest, r);
        }
        // The upper limits above would also hold if all particles sat at the centre. These two
        // lines show that the samples reach the rim: a tilt over 24 degrees needs r above about
        // 0.955.
        EXPECT_GT(widest, 24.0f);
        EXPECT_GT(farthest, 0.99f);
    }

    TEST_F(ShapeEmissionTest, ShapeAndStateScalesStretchPointsAndVelocitiesStayUnit)
    {
        // The module's scale and the state's scale multiply per axis, here to (2, 3, 1). Giving
        // them different axes shows that neither is dropped.
        module.m_Scale = Vector3f(2.0f, 1.0f, 1.0f);
        state.shapeScale = Vector3f(1.0f, 3.0f, 1.0f);
        const float sinA = std::sin(25.0f * kPi / 180.0f), cosA = std::cos(25.0f * kPi / 180.0f);
        float reachX = 0.0f, reachY = 0.0f;
        for (const Particle& p : EmitNew(500))
        {
            // Dividing by the combined scale takes the point back to the unit disc, where the
            // radius limit of 1 applies.
            const float x = p.position.x / 2.0f, y = p.position.y / 3.0f;
            EXPECT_LE(x * x + y * y, 1.0002f);
            reachX = std::max(reachX, std::fabs(p.position.x));
            reachY = std::max(reachY, std::fabs(p.position.y));
            // The shape direction (sin α · point / R, cos α) through the scaled columns, normalised.
            Vector3f expected(sinA * p.position.x, sinA * p.position.y, cosA);
            // The scale widens the direction as well as the point. A rim particle at p.x = 2, p.y
            // = 0 has the expected vector (0.845, 0, 0.906) with length about 1.239, a tilt of
            // about 43 degrees where the unscaled cone has 25.
            const float l = Length(expected);
            ExpectNear(Vector3f(expected.x / l, expected.y / l, expected.z / l), p.velocity, 1e-4f, "direction");
        }
        // The full reaches are 2 and 3. Coming close to both shows that each scale acts on its own
        // axis.
        EXPECT_GT(reachX, 1.9f);
        EXPECT_GT(reachY, 2.8f);
    }

    TEST_F(ShapeEmissionTest, RotationTurnsAboutXThenYThenZ)
    {
        // The turn in degrees and the directions in which the shape's own z and y axes must point
        // after it.
        struct Case
        {
            Vector3f degrees;
            Vector3f shapeZ;
            Vector3f shapeY;
        };
        // The second row settles the order of x and y. The x turn takes z to (0, -1, 0) and y to
        // (0, 0, 1); the y turn then leaves the first and takes the second to (1, 0, 0). Turning
        // about y first would send z to (1, 0, 0) instead.
        const Case cases[] = {
            {Vector3f(90.0f, 0.0f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f)},
            {Vector3f(90.0f, 90.0f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f)},
            {Vector3f(0.0f, 0.0f, 90.0f), Vector3f(0.0f, 0.0f, 1.0f), Vector3f(-1.0f, 0.0f, 0.0f)},
        };
        for (const Case& c : cases)
        {
            module.m_Rotation = c.degrees;
            const ShapeEmitFrame frame = ShapeBuildEmitFrame(module, state, Matrix4x4f::identity);
            // The first index picks the column, which is the image of one shape axis, and the
            // second its component.
            ExpectNear(c.shapeZ, Vector3f(frame.shapeColumns[2][0], frame.shapeColumns[2][1], frame.shapeColumns[2][2]), 1e-6f, "z");
            ExpectNear(c.shapeY, Vector3f(frame.shapeColumns[1][0], frame.shapeColumns[1][1], frame.shapeColumns[1][2]), 1e-6f, "y");
        }

        // A straight cone turned by +90° about x emits along −y.
        module.m_Rotation = Vector3f(90.0f, 0.0f, 0.0f);
        // With an opening angle of 0 every direction is the cone's own axis, so the velocities
        // show the rotation alone.
        module.angle = 0.0f;
        for (const Particle& p : EmitNew(8))
            ExpectNear(Vector3f(0.0f, -1.0f, 0.0f), p.velocity, 1e-6f, "cone");
    }

    TEST_F(ShapeEmissionTest, EmitterBasisCarriesPointsAndDirectionsButNotTheirLength)
    {
        // Emitter basis: a turn of 90° about z with scale 2; the box emits along its z.
        module.type = kShapeBox;
        // The shape's own position also goes through the emitter basis: the box centre (1, 0, 0)
        // lands at (0, 2, 0), which is why p.y is checked around 2.
        module.m_Position = Vector3f(1.0f, 0.0f, 0.0f);
        Matrix4x4f emitter = Matrix4x4f::identity;
        // Get takes the row and then the column. Column 0 becomes (0, 2, 0) and column 1 (-2, 0,
        // 0), so the shape's x maps to 2y and its y to -2x.
        emitter.Get(0, 0) = 0.0f;
        emitter.Get(1, 0) = 2.0f;
        emitter.Get(0, 1) = -2.0f;
        emitter.Get(1, 1) = 0.0f;
        emitter.Get(2, 2) = 2.0f;
        emitter.Get(0, 3) = 50.0f; // the translation column is not read
        // EmitNew passes an identity matrix, so this test prepares the store and calls Emit
        // itself.
        Prepare(4);
        const float timing[2] = {0.0f, 0.0f};
        module.Emit(state, store, timing, emitter, 0, 0, 4);
        for (size_t i = 0; i < 4; ++i)
        {
            const Vector3f p = PositionAt(i);
            // Shape point (1 ± 0.5, ±0.5, ±0.5) → (−2y, 2x, 2z).
            EXPECT_GE(p.y, 1.0f - 1e-5f);
            EXPECT_LE(p.y, 3.0f + 1e-5f);
            // The shape's y of at most 0.5 becomes an x of at most 1. If the translation column
            // were used, x would lie near 50 and fail here.
            EXPECT_LE(std::fabs(p.x), 1.0f + 1e-5f);
            // The unit direction is not normalised again after the basis, so the basis scale of 2
            // shows up as a velocity of length 2.
            ExpectNear(Vector3f(0.0f, 0.0f, 2.0f), VelocityAt(i), 1e-6f, "velocity through the basis");
        }
    }

    TEST_F(ShapeEmissionTest, FinishingStepDirectionsAndOffsets)
    {
        Prepare(4);
        // A zero direction leaves along the shape's own z: (0, −1, 0) after a turn of 90° about x.
        FinishOne(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f), NoFinishing(), Vector3f(90.0f, 0.0f, 0.0f));
        ExpectNear(Vector3f(0.0f, -1.0f, 0.0f), VelocityAt(0), 1e-6f, "zero direction");

        // Spherical direction 1 aims away from the shape origin; at the origin along z.
        ShapeFinishSettings spherical = NoFinishing();
        spherical.sphericalDirectionAmount = 1.0f;
        Prepare(4);
        FinishOne(Vector3f(3.0f, 0.0f, 4.0f), Vector3f(0.0f, 1.0f, 0.0f), spherical);
        // The point (3, 0, 4) has length 5, which gives (0.6, 0, 0.8). At the full amount nothing
        // of the sampled direction (0, 1, 0) is left.
        ExpectNear(Vector3f(0.6f, 0.0f, 0.8f), VelocityAt(0), 1e-5f, "spherical");
        Prepare(4);
        FinishOne(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), spherical);
        // A point at the origin has no outward direction to take. The result is z even though the
        // sampled direction was x, so the fallback does not return to the sample.
        ExpectNear(Vector3f(0.0f, 0.0f, 1.0f), VelocityAt(0), 1e-6f, "spherical at the origin");

        // A random offset of 0.5 moves every lane by exactly 0.5, in different directions.
        ShapeFinishSettings offset = NoFinishing();
        offset.randomPositionAmount = 0.5f;
        Prepare(4);
        FinishOne(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(0.0f, 0.0f, 1.0f), offset);
        // A set drops equal values, so a size of 4 below means that the four lanes, which share
        // one input point, each drew their own offset.
        std::set<float> xs;
        for (size_t k = 0; k < 4; ++k)
        {
            const Vector3f p = PositionAt(k);
            EXPECT_NEAR(0.5f, Length(Vector3f(p.x - 1.0f, p.y - 2.0f, p.z - 3.0f)), 1e-5f);
            xs.insert(p.x);
        }
        EXPECT_EQ(4u, xs.size());

        // A full random direction gives unit velocities spread over the sphere.
        ShapeFinishSettings random = NoFinishing();
        random.randomDirectionAmount = 1.0f;
        Prepare(4);
        FinishOne(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f), random);
        std::set<float> zs;
        for (size_t k = 0; k < 4; ++k)
        {
            EXPECT_NEAR(1.0f, Length(VelocityAt(k)), 1e-5f);
            zs.insert(VelocityAt(k).z);
        }
        EXPECT_EQ(4u, zs.size());
    }

    TEST_F(ShapeEmissionTest, AlignToDirectionTurnsOnlyParticlesWith3DRotation)
    {
        ShapeFinishSettings align = NoFinishing();
        align.flags = kShapeFinishAlignToDirection;

        // Without 3D rotation the store has no x and y rotation to turn.
        Prepare(4);
        // This case comes before the loop, which gives the same store its 3D rotation arrays. The
        // check after it shows that aligning does not create the arrays by itself.
        FinishOne(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f), align);
        EXPECT_FALSE(store.has3DRotation);

        // The angles in radians that aligning to the direction must add about x and y.
        struct Case
        {
            Vector3f direction;
            float addX;
            float addY;
        };
        // Facing -z is the rest pose and adds nothing, and facing +z is half a turn about y. For
        // +y the atan2 of -1 and negative zero is -pi/2, so that row expects a quarter turn about
        // both axes.
        const Case cases[] = {
            {Vector3f(0.0f, 0.0f, -1.0f), 0.0f, 0.0f},
            {Vector3f(0.0f, 0.0f, 1.0f), 0.0f, kPi},
            {Vector3f(0.0f, 1.0f, 0.0f), -kPi / 2.0f, std::atan2(-1.0f, -0.0f)},
        };
        for (const Case& c : cases)
        {
            Prepare(4);
            store.Ensure3DRotation();
            for (int a = 0; a < 3; ++a)
                for (size_t i = 0; i < 4; ++i)
                    store.rotation[a][i] = 0.25f;
            // The rotations start at 0.25 rather than 0, so the checks can tell an angle that is
            // added from one that replaces the start rotation.
            FinishOne(Vector3f(0.0f, 0.0f, 0.0f), c.direction, align);
            EXPECT_NEAR(0.25f + c.addX, store.rotation[0][0], 1e-6f);
            EXPECT_NEAR(0.25f + c.addY, store.rotation[1][0], 1e-6f);
            EXPECT_EQ(0.25f, store.rotation[2][0]);

            // Without the flag nothing turns.
            FinishOne(Vector3f(0.0f, 0.0f, 0.0f), c.direction, NoFinishing());
            // A second alignment would add the angle again. The third row is the one that can show
            // it: x would go on from 0.25 - pi/2 to 0.25 - pi. In the other rows the x angle is 0.
            EXPECT_NEAR(0.25f + c.addX, store.rotation[0][0], 1e-6f);
        }
    }

    TEST_F(ShapeEmissionTest, RotationAxesFallBackFromDirectionToOffsetToUp)
    {
        ShapeFinishSettings axes = NoFinishing();
        axes.flags = kShapeFinishSetAxisOfRotation;
        // The expected axis is perpendicular to z and to the vector it is taken from.
        struct Case
        {
            Vector3f point;
            Vector3f direction;
            Vector3f axis;
        };
        // The first row crosses z with the direction: z × x = y. In the next two the direction is
        // parallel to z and that product vanishes, so the offset from the origin takes its place:
        // z × y = -x. In the last row the offset is zero too, which leaves up.
        const Case cases[] = {
            {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f)},
            {Vector3f(0.0f, 3.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f), Vector3f(-1.0f, 0.0f, 0.0f)},
            {Vector3f(0.0f, 3.0f, 0.0f), Vector3f(0.0f, 0.0f, -1.0f), Vector3f(-1.0f, 0.0f, 0.0f)},
            {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f), Vector3f(0.0f, 1.0f, 0.0f)},
        };
        for (const Case& c : cases)
        {
            Prepare(4);
            store.EnsureAxisOfRotation();
            FinishOne(c.point, c.direction, axes);
            ExpectNear(c.axis, Vector3f(store.axisOfRotation[0][0], store.axisOfRotation[1][0], store.axisOfRotation[2][0]), 1e-6f, "axis");
        }

        // Without the caller's request the axes stay as initialised.
        Prepare(4);
        store.EnsureAxisOfRotation();
        // Any value the fallback chain would not produce for this input serves here. For the
        // direction x the flag would give an axis with x = 0.
        store.axisOfRotation[0][0] = 0.5f;
        FinishOne(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), NoFinishing());
        EXPECT_EQ(0.5f, store.axisOfRotation[0][0]);

        // The emission passes the request for every shape, the rectangle included.
        module.type = kShapeRectangle;
        Prepare(8);
        store.EnsureAxisOfRotation();
        for (size_t i = 0; i < 8; ++i)
            store.axisOfRotation[0][i] = 0.5f;
        // The rectangle emits along z, so its axes have to come from each particle's offset, as in
        // the second row above.
        const float timing[2] = {0.0f, 0.0f};
        module.Emit(state, store, timing, Matrix4x4f::identity, 0, 1, 8);
        for (size_t i = 0; i < 8; ++i)
            EXPECT_NE(0.5f, store.axisOfRotation[0][i]);
    }

    TEST_F(ShapeEmissionTest, GroupsFromTheFirstNewParticleReachIntoSpareCapacityOnly)
    {
        // Eleven particles in a capacity of 32: indices 0 to 5 stand for particles that are
        // already alive, 6 to 10 are the new ones, and 11 to 31 are spare.
        Prepare(11);
        for (size_t i = 0; i < 6; ++i)
            store.position[0][i] = 5.0f;
        const float timing[2] = {0.0f, 0.0f};
        module.Emit(state, store, timing, Matrix4x4f::identity, 6, 0, 5);
        for (size_t i = 0; i < 6; ++i)
            EXPECT_EQ(5.0f, store.position[0][i]) << i;
        // Groups 6..9 and 10..13: lanes 11 to 13 lie in the spare capacity, which held the sentinel.
        for (size_t i = 6; i < 14; ++i)
        {
            // Read through data() because lanes 11 to 13 lie past the particle count. The start
            // value is taken off first, 0 for the new particles and 777 for the spare slots, which
            // leaves the emitted x.
            const float x = store.position[0].data()[i] - (i < 11 ? 0.0f : kSentinel);
            EXPECT_LE(std::fabs(x), 1.0f) << i;
            EXPECT_NE(0.0f, x) << i;
            EXPECT_NEAR(1.0f, Length(Vector3f(store.velocity[0].data()[i], store.velocity[1].data()[i], store.velocity[2].data()[i])), 1e-5f) << i;
        }
        // Five particles from index 6 need two groups of four, which end at 13. The next slot must
        // still hold the sentinel exactly, as a third group would have changed it.
        EXPECT_EQ(kSentinel, store.position[0].data()[14]);
        // Writing into the spare lanes must not raise the count, or three unwanted particles would
        // come alive.
        EXPECT_EQ(11u, store.GetParticleCount());
    }

    TEST_F(ShapeEmissionTest, OldFormsAndSourcelessMeshShapesLeaveParticlesAsInitialised)
    {
        const int32_t types[] = {kShapeSphereShellOld, kShapeHemisphereShellOld, kShapeConeShellOld, kShapeConeVolumeShellOld,
                                 kShapeCircleEdgeOld, kShapeMesh, kShapeMeshRenderer, kShapeSkinnedMeshRenderer};
        for (int32_t type : types)
        {
            module.type = type;
            // A copy of the generator taken before the emission. The comparison below shows that a
            // shape without emission draws no random numbers, so it does not shift the sequence
            // for a later shape.
            const RandomX4 before = module.shapeRandom;
            for (const Particle& p : EmitNew(6))
            {
                ExpectNear(Vector3f(0.0f, 0.0f, 0.0f), p.position, 0.0f, "position");
                ExpectNear(Vector3f(0.0f, 0.0f, 0.0f), p.velocity, 0.0f, "velocity");
            }
            EXPECT_EQ(before.w[0], module.shapeRandom.w[0]) << type;
        }
    }

    TEST_F(ShapeEmissionTest, OneSeedGivesOneSequence)
    {
        module.type = kShapeSphere;
        const std::vector<Particle> first = EmitNew(12);
        module.shapeRandom.SetSeed(12345u);
        const std::vector<Particle> again = EmitNew(12);
        for (size_t i = 0; i < first.size(); ++i)
            ExpectNear(first[i].position, again[i].position, 0.0f, "same seed");
        // Without a new seed the generator goes on from where the last emission left it, so the
        // points differ.
        const std::vector<Particle> next = EmitNew(12);
        EXPECT_NE(first[0].position.x, next[0].position.x);
    }

    // ---- arc and radius -----------------------------------------------------------------------------

    class ShapeArcTest : public ShapeEmissionTest
    {
    protected:
        // A thin circle, so each particle's angle is its arc position.
        ShapeArcTest()
        {
            // The circle has thickness 0, so all particles lie on its rim and the angle around z
            // is the one thing that varies.
            module.type = kShapeCircle;
            module.radiusThickness = 0.0f;
            // The cycle length is the divisor for the playback time when a speed is given as a
            // curve; see PhasesGrowByTheUpperSpeed.
            settings.lengthInSec = 10.0f;
        }
        // One step keeps the old phase as the previous one and then adds speed times seconds.
        // Emission spreads its particles between the two phases, so Advance has to run before
        // EmitNew for the timing pair to have an effect.
        void Advance(float seconds) { module.AdvancePhases(settings, state, seconds); }
    };

    void ExpectAngles(const std::vector<float>& expected, const std::vector<float>& actual, const char* what)
    {
        // Stops this helper before the loop would read past the shorter list. The calling test
        // goes on.
        ASSERT_EQ(expected.size(), actual.size()) << what;
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR(expected[i], actual[i], 0.01f) << what << " particle " << i;
    }

    TEST_F(ShapeArcTest, RandomSpreadSnapsToQuarterTurns)
    {
        module.arc.spread = 0.25f;
        std::set<int> seen;
        for (float a : AnglesOf(EmitNew(200)))
        {
            const float quarter = a / 90.0f;
            EXPECT_NEAR(std::round(quarter), quarter, 0.0002f) << a;
            // A particle just short of a full turn rounds to quarter 4, which is the same place as
            // quarter 0. The modulo counts both as one.
            seen.insert(int(std::round(quarter)) % 4);
        }
        EXPECT_EQ(4u, seen.size());
    }

    TEST_F(ShapeArcTest, LoopAndPingPongFollowThePhasesOfTheStep)
    {
        module.arc.value = 90.0f;
        module.arc.mode = MultiModeParameter::kModeLoop;
        Advance(0.1f);
        EXPECT_FLOAT_EQ(0.1f, module.arcPhase);
        // The phase counts turns: 0.1 is 36 degrees, and the step covers 0 to 36. A particle 0.25
        // of the step before its end is therefore at 36 - 9 = 27 degrees.
        EXPECT_EQ(0.0f, module.arcPhasePrevious);
        // Timing (0.25, 0): fractions 0, 0.25, 0.5, 0.75, 1 of the step before its end.
        ExpectAngles({36.0f, 27.0f, 18.0f, 9.0f, 0.0f}, AnglesOf(EmitNew(5, 0.25f, 0.0f)), "loop after 0.1 s");
        // After 0.3 s the newest get 108°, wrapped to 18°; fractions 0.2 apart step back 14.4°.
        Advance(0.2f);
        // The step runs from 36 to 108 degrees. The raw angles are 108, 93.6, 79.2, 64.8 and 50.4;
        // the first two lie past the arc of 90 and wrap to 18 and 3.6, the others stay.
        ExpectAngles({18.0f, 3.6f, 79.2f, 64.8f, 50.4f}, AnglesOf(EmitNew(5, 0.2f, 0.0f)), "loop after 0.3 s");

        // Ping-pong at 0.3 turn: u = 1.2 folds back to 0.8 of the arc.
        module.arc.mode = MultiModeParameter::kModePingPong;
        ExpectAngles({72.0f, 72.0f}, AnglesOf(EmitNew(2)), "ping-pong");

        // Fast-forward timing (0, 0) places every particle at the current phase.
        module.arc.mode = MultiModeParameter::kModeLoop;
        ExpectAngles({18.0f, 18.0f, 18.0f}, AnglesOf(EmitNew(3)), "fast-forward");
    }

    TEST_F(ShapeArcTest, BurstSpreadShares360AmongAllAndPartialArcsBetweenEnds)
    {
        // On a full circle 0 and 360 are the same point, so four particles divide it into four
        // steps of 90. A partial arc has two separate ends that both get a particle, so 180
        // degrees divide into three steps of 60.
        module.arc.mode = MultiModeParameter::kModeBurstSpread;
        ExpectAngles({0.0f, 90.0f, 180.0f, 270.0f}, AnglesOf(EmitNew(4)), "360");
        ExpectAngles({0.0f}, AnglesOf(EmitNew(1)), "one");
        module.arc.value = 180.0f;
        ExpectAngles({0.0f, 60.0f, 120.0f, 180.0f}, AnglesOf(EmitNew(4)), "180");
        // Any mode above ping-pong spreads too.
        module.arc.mode = 7;
        ExpectAngles({0.0f, 60.0f, 120.0f, 180.0f}, AnglesOf(EmitNew(4)), "mode 7");

        module.type = kShapeSingleSidedEdge;
        module.radius.value = 2.0f;
        module.radius.mode = MultiModeParameter::kModeBurstSpread;
        // The edge runs from -radius to +radius and has separate ends like a partial arc: three
        // particles over a length of 4 are 2 apart.
        const std::vector<Particle> edge = EmitNew(3);
        EXPECT_NEAR(-2.0f, edge[0].position.x, 1e-6f);
        EXPECT_NEAR(0.0f, edge[1].position.x, 1e-6f);
        EXPECT_NEAR(2.0f, edge[2].position.x, 1e-6f);
    }

    TEST_F(ShapeArcTest, PhasesGrowByTheUpperSpeed)
    {
        // The phase grows by the upper of the two constants: three steps of 0.5 s at 3 give 4.5,
        // and the previous phase is the 3.0 of the second step. The phase is stored without
        // wrapping, and a negative speed runs it below zero.
        module.arc.speed.Reset(kMinMaxCurveTwoScalars, 3.0f);
        module.arc.speed.minScalar = 0.5f;
        module.radius.speed.Reset(kMinMaxCurveScalar, -2.0f);
        for (int i = 0; i < 3; ++i)
            Advance(0.5f);
        EXPECT_FLOAT_EQ(4.5f, module.arcPhase);
        EXPECT_FLOAT_EQ(3.0f, module.arcPhasePrevious);
        EXPECT_FLOAT_EQ(-3.0f, module.radiusPhase);

        // A curve speed is evaluated at the playback time over the cycle length.
        module.arc.speed.Reset(kMinMaxCurveCurve, 2.0f);  // ramp 0 to 1, times 2
        state.playbackTime = 2.5f;                        // a quarter of the 10 s cycle
        // Cleared so that the next check sees one step alone. The curve is read at 2.5 / 10 =
        // 0.25, which gives a speed of 0.5 and a phase of 0.5 after 1 s.
        module.arcPhase = 0.0f;
        Advance(1.0f);
        EXPECT_NEAR(0.5f, module.arcPhase, 1e-5f);

        // Speed 0 in loop mode keeps every particle at one angle: 1.25 turns wraps to 90°.
        module.arc.speed.Reset(kMinMaxCurveScalar, 0.0f);
        module.arc.mode = MultiModeParameter::kModeLoop;
        module.arcPhase = 1.25f;
        // This step adds nothing but copies 1.25 into the previous phase. Without it the previous
        // phase would still be 0, and the timing pair would fan the five particles out between the
        // two.
        Advance(0.5f);
        ExpectAngles({90.0f, 90.0f, 90.0f, 90.0f, 90.0f}, AnglesOf(EmitNew(5, 0.2f, 0.0f)), "speed 0");
    }

    TEST_F(ShapeArcTest, EmptyRangesPlaceAtTheirStartInEveryMode)
    {
        // Phases other than 0, so that the loop and ping-pong modes have something to wrap around
        // a range of length 0. The result must still be the start of the range and not a NaN.
        module.arcPhase = 0.3f;
        module.radiusPhase = 0.7f;
        module.radiusPhasePrevious = 0.2f;
        for (int32_t mode = 0; mode <= 3; ++mode)
        {
            module.type = kShapeCircle;
            module.radius.value = 1.0f;
            module.arc.value = 0.0f;
            module.arc.mode = mode;
            // The spread is set as well, so that its snapping also has to cope with an empty arc.
            module.arc.spread = 0.5f;
            for (const Particle& p : EmitNew(5, 0.25f, 0.0f))
                ExpectNear(Vector3f(1.0f, 0.0f, 0.0f), p.position, 1e-6f, "arc 0");

            module.type = kShapeSingleSidedEdge;
            module.radius.value = 0.0f;
            module.radius.mode = mode;
            for (const Particle& p : EmitNew(5, 0.25f, 0.0f))
                ExpectNear(Vector3f(0.0f, 0.0f, 0.0f), p.position, 0.0f, "radius 0");
        }
    }

    TEST_F(ShapeArcTest, EdgeLoopSweepsInLengthUnits)
    {
        module.type = kShapeSingleSidedEdge;
        module.radius.value = 2.0f;
        module.radius.mode = MultiModeParameter::kModeLoop;
        module.radiusPhase = 2.5f;          // E = 0.5 after the wrap at 2
        module.radiusPhasePrevious = 1.5f;  // E = 1.5
        // With s = 1 the second particle lies a whole step back, which puts it at the previous
        // phase.
        const std::vector<Particle> p = EmitNew(2, 1.0f, 0.0f);
        // The phase wraps at the radius, and the wrapped E maps onto the edge as 2E - radius: 0.5
        // gives -1 and 1.5 gives 1.
        EXPECT_NEAR(2.0f * 0.5f - 2.0f, p[0].position.x, 1e-5f);
        EXPECT_NEAR(2.0f * 1.5f - 2.0f, p[1].position.x, 1e-5f);
        ExpectNear(Vector3f(0.0f, 1.0f, 0.0f), p[0].velocity, 0.0f, "edge direction");
    }

    // ---- primitive shapes ---------------------------------------------------------------------------

    TEST_F(ShapeEmissionTest, PrimitiveShapesKeepTheirPointsAndDirections)
    {
        // set changes the module from its defaults and check runs on each emitted particle. The
        // name labels any failure.
        struct Case
        {
            const char* name;
            std::function<void(ShapeModule&)> set;
            std::function<void(const Particle&)> check;
        };
        const float ring = 1.0f, tube = 0.2f;
        const Case cases[] = {
            {"sphere surface", [](ShapeModule& m) { m.type = kShapeSphere; m.radiusThickness = 0.0f; },
             [](const Particle& p) {
                 EXPECT_NEAR(1.0f, Length(p.position), 1e-3f);
                 // Position and velocity both have length 1 here, so a dot product of 1 means that
                 // the particle leaves straight outwards.
                 EXPECT_NEAR(1.0f, p.position.x * p.velocity.x + p.position.y * p.velocity.y + p.position.z * p.velocity.z, 1e-3f);
             }},
            {"sphere volume", [](ShapeModule& m) { m.type = kShapeSphere; m.radius.value = 2.0f; },
             [](const Particle& p) {
                 // The inner limit is a tenth of the radius, 0.2 for a radius of 2.
                 // ThicknessesSetTheInnerLimits derives the tenth.
                 EXPECT_GE(Length(p.position), 0.2f - 1e-4f);
                 EXPECT_LE(Length(p.position), 2.0f + 1e-4f);
             }},
            {"hemisphere", [](ShapeModule& m) { m.type = kShapeHemisphere; },
             [](const Particle& p) { EXPECT_GE(p.position.z, 0.0f); EXPECT_GE(p.velocity.z, 0.0f); }},
            {"straight cone", [](ShapeModule& m) { m.angle = 0.0f; },
             [](const Particle& p) { ExpectNear(Vector3f(0.0f, 0.0f, 1.0f), p.velocity, 0.0f, "along z"); }},
            {"flat cone", [](ShapeModule& m) { m.angle = 90.0f; },
             [](const Particle& p) { EXPECT_NEAR(0.0f, p.velocity.z, 1e-6f); }},
            {"cone rim", [](ShapeModule& m) { m.radiusThickness = 0.0f; m.radius.value = 2.0f; },
             [](const Particle& p) {
                 EXPECT_NEAR(2.0f, Length(p.position), 1e-4f);
                 // The tilt depends on the distance relative to the radius. At the rim of a cone
                 // of radius 2 it is still 25 degrees, not more.
                 EXPECT_NEAR(25.0f * kPi / 180.0f, std::acos(p.velocity.z), 1e-4f);
             }},
            {"filled cone", [](ShapeModule& m) { m.radiusThickness = 1.0f; },
             [](const Particle& p) { EXPECT_GE(Length(p.position), std::sqrt(0.001f) - 1e-5f); }},
            {"cone random direction stays inside", [](ShapeModule& m) { m.randomDirectionAmount = 1.0f; },
             [](const Particle& p) { EXPECT_GE(p.velocity.z, std::cos(25.0f * kPi / 180.0f) - 1e-5f); }},
            {"cone volume of length 0", [](ShapeModule& m) { m.type = kShapeConeVolume; m.length = 0.0f; },
             [](const Particle& p) {
                 EXPECT_EQ(0.0f, p.position.z);
                 const float r = std::sqrt(p.position.x * p.position.x + p.position.y * p.position.y);
                 // A volume of length 0 collapses to its base, so its directions must follow the
                 // same law as the plain cone.
                 EXPECT_NEAR(std::atan(r * std::tan(25.0f * kPi / 180.0f)), std::acos(p.velocity.z), 1e-3f);
             }},
            {"cone volume", [](ShapeModule& m) { m.type = kShapeConeVolume; m.length = 2.0f; },
             [](const Particle& p) {
                 EXPECT_GE(p.position.z, 0.0f);
                 EXPECT_LE(p.position.z, 2.0f + 1e-4f);
                 // The point lies on the line from its base point along its direction.
                 const float t = p.position.z / p.velocity.z;
                 // Stepping back t along the direction must end on the base disc. A rim particle
                 // at height 1 has x = 1.4663 and t = 1.1034, so bx = 1.4663 - 1.1034 * 0.4226 =
                 // 1.
                 const float bx = p.position.x - t * p.velocity.x, by = p.position.y - t * p.velocity.y;
                 EXPECT_LE(bx * bx + by * by, 1.0001f);
             }},
            {"box", [](ShapeModule& m) { m.type = kShapeBox; },
             [](const Particle& p) {
                 for (int a = 0; a < 3; ++a)
                     EXPECT_LE(std::fabs(p.position[a]), 0.5f);
                 ExpectNear(Vector3f(0.0f, 0.0f, 1.0f), p.velocity, 0.0f, "box direction");
             }},
            {"box shell", [](ShapeModule& m) { m.type = kShapeBoxShell; },
             [](const Particle& p) {
                 // Counts the axes on which the point touches a face: one for a point on a face,
                 // two on an edge, three at a corner. The shell needs at least one and the edge
                 // shape at least two.
                 int onFace = 0;
                 for (int a = 0; a < 3; ++a)
                     onFace += std::fabs(p.position[a]) >= 0.5f - 1e-6f;
                 EXPECT_GE(onFace, 1);
             }},
            {"box edge", [](ShapeModule& m) { m.type = kShapeBoxEdge; },
             [](const Particle& p) {
                 int onFace = 0;
                 for (int a = 0; a < 3; ++a)
                     onFace += std::fabs(p.position[a]) >= 0.5f - 1e-6f;
                 EXPECT_GE(onFace, 2);
             }},
            {"thick box shell", [](ShapeModule& m) { m.type = kShapeBoxShell; m.boxThickness = Vector3f(1.0f, 1.0f, 1.0f); },
             [](const Particle& p) {
                 for (int a = 0; a < 3; ++a)
                     EXPECT_LE(std::fabs(p.position[a]), 0.5f);
             }},
            {"circle ring", [](ShapeModule& m) { m.type = kShapeCircle; m.radiusThickness = 0.5f; m.radius.value = 2.0f; },
             [](const Particle& p) {
                 const float r = Length(p.position);
                 // A thickness of 0.5 leaves out the inner half of the radius, so the ring runs
                 // from 1 to 2.
                 EXPECT_GE(r, 1.0f - 1e-4f);
                 EXPECT_LE(r, 2.0f + 1e-4f);
                 EXPECT_EQ(0.0f, p.position.z);
                 ExpectNear(Vector3f(p.position.x / r, p.position.y / r, 0.0f), p.velocity, 1e-4f, "outwards");
             }},
            {"edge", [](ShapeModule& m) { m.type = kShapeSingleSidedEdge; m.radius.value = 2.0f; },
             [](const Particle& p) {
                 EXPECT_LE(std::fabs(p.position.x), 2.0f);
                 EXPECT_EQ(0.0f, p.position.y);
                 ExpectNear(Vector3f(0.0f, 1.0f, 0.0f), p.velocity, 0.0f, "edge direction");
             }},
            {"donut", [](ShapeModule& m) { m.type = kShapeDonut; },
             [&](const Particle& p) {
                 // The distance from the z axis minus the ring radius, taken together with z,
                 // gives the distance from the tube's centre line. The point (1.1, 0, 0.1) has an
                 // offset of about 0.141, inside the tube of 0.2.
                 const float fromAxis = std::sqrt(p.position.x * p.position.x + p.position.y * p.position.y);
                 const float offset = std::sqrt((fromAxis - ring) * (fromAxis - ring) + p.position.z * p.position.z);
                 EXPECT_GE(offset, 0.001f * tube - 1e-5f);
                 EXPECT_LE(offset, tube + 1e-5f);
             }},
            {"rectangle", [](ShapeModule& m) { m.type = kShapeRectangle; },
             [](const Particle& p) {
                 EXPECT_EQ(0.0f, p.position.z);
                 EXPECT_LE(std::fabs(p.position.x), 0.5f);
                 EXPECT_LE(std::fabs(p.position.y), 0.5f);
                 ExpectNear(Vector3f(0.0f, 0.0f, 1.0f), p.velocity, 0.0f, "rectangle direction");
             }},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // Back to the defaults, so each case states just what it changes. Without this the
            // radius 2 of the sphere volume would carry over into the hemisphere.
            module.Reset();
            c.set(module);
            for (const Particle& p : EmitNew(200))
            {
                c.check(p);
                // The first failure ends the whole test, so one broken shape does not report the
                // same error for up to 200 particles. The cases after it do not run.
                if (::testing::Test::HasFailure())
                    return;
            }
        }
    }

    TEST_F(ShapeEmissionTest, ThicknessesSetTheInnerLimits)
    {
        // A sphere with τ = 1 fills down to ∛0.001 = 0.1 of the radius; a circle with τ = 1 reaches
        // its centre.
        module.type = kShapeSphere;
        float nearest = 1.0f;
        for (const Particle& p : EmitNew(2000))
            nearest = std::min(nearest, Length(p.position));
        // Both sides are needed: the first check finds points inside the inner limit, the second
        // shows that a thickness of 1 does fill the sphere towards its centre.
        EXPECT_GE(nearest, 0.1f - 1e-4f);
        EXPECT_LT(nearest, 0.3f);

        module.type = kShapeBoxShell;
        module.boxThickness = Vector3f(1.0f, 1.0f, 1.0f);
        int inside = 0;
        for (const Particle& p : EmitNew(200))
            inside += std::fabs(p.position.x) < 0.49f && std::fabs(p.position.y) < 0.49f && std::fabs(p.position.z) < 0.49f;
        EXPECT_GT(inside, 50);
    }

    // ---- bounds -------------------------------------------------------------------------------------

    class ShapeBoundsTest : public ShapeEmissionTest
    {
    protected:
        // The box is six floats, the minimum x, y, z and then the maximum. It is passed by value
        // because ComputeBounds changes it in place, so the caller's list stays as it was. d0 is
        // the travel measured from the origin and d1 the travel from the shape.
        std::vector<float> Bounds(float d0, float d1, const Vector3f& shapeScale = Vector3f(1.0f, 1.0f, 1.0f),
                                  std::vector<float> incoming = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f})
        {
            const float distances[2] = {d0, d1};
            module.ComputeBounds(incoming.data(), shapeScale, distances);
            return incoming;
        }
    };

    void ExpectBox(const std::vector<float>& expected, const std::vector<float>& actual, const char* what)
    {
        // The expected numbers are rounded to three decimals, hence the tolerance of 0.001.
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(expected[size_t(i)], actual[size_t(i)], 1e-3f) << what << " component " << i;
    }

    TEST_F(ShapeBoundsTest, ShapeExtentThroughItsTransformWidenedByTravel)
    {
        // Sideways a rim particle travels 5 * sin 25° = 2.113 beyond the radius of 1. Along z the
        // limit is the full 5, because a particle at the centre goes straight ahead.
        ExpectBox({-3.113f, -3.113f, 0.0f, 3.113f, 3.113f, 5.0f}, Bounds(0.0f, 5.0f), "default cone");

        // The cone volume reaches its full length along the axis, where particles near the centre go.
        module.type = kShapeConeVolume;
        // No travel is given here, so the 5 along z comes from the default length of the cone
        // volume.
        ExpectBox({-3.113f, -3.113f, 0.0f, 3.113f, 3.113f, 5.0f}, Bounds(0.0f, 0.0f), "cone volume");

        module.type = kShapeBox;
        module.m_Scale = Vector3f(2.0f, 2.0f, 2.0f);
        // The half size 0.5 times 2 times (1, 1, 3) gives (1, 1, 3).
        ExpectBox({-1.0f, -1.0f, -3.0f, 1.0f, 1.0f, 3.0f}, Bounds(0.0f, 0.0f, Vector3f(1.0f, 1.0f, 3.0f)), "scaled box");

        module.m_Scale = Vector3f(1.0f, 1.0f, 1.0f);
        module.randomDirectionAmount = 0.5f;
        // With a random share a particle may leave to any side, so the travel of 4 widens the half
        // size of 0.5 in all directions, to 4.5. The reach of 2 around the origin from d0 already
        // lies inside.
        ExpectBox({-4.5f, -4.5f, -4.5f, 4.5f, 4.5f, 4.5f}, Bounds(-2.0f, 4.0f), "random direction");

        module.randomDirectionAmount = 0.0f;
        module.type = kShapeSingleSidedEdge;
        // The edge has no extent in y and z, so the box gets 0.1 on each side there. Travel along
        // +y then adds 2 to the upper end.
        ExpectBox({-1.0f, -0.1f, -0.1f, 1.0f, 2.1f, 0.1f}, Bounds(0.0f, 2.0f), "edge");

        // Rotated: the edge turned 90° about z lies along y and travels along −x; the start-speed
        // term at the origin keeps z = 0 inside.
        module.m_Rotation = Vector3f(0.0f, 0.0f, 90.0f);
        module.m_Position = Vector3f(0.0f, 0.0f, 1.0f);
        // The position is added after the turn. It moves z to 0.9 to 1.1, and keeping the origin
        // inside then lowers the minimum to 0.
        ExpectBox({-2.1f, -1.0f, 0.0f, 0.1f, 1.0f, 1.1f}, Bounds(0.0f, 2.0f), "turned edge");
    }

    TEST_F(ShapeBoundsTest, SourcelessMeshesAndOldFormsStayFinite)
    {
        module.type = kShapeMesh;
        // Without a mesh the shape counts as a single point at the origin that may send particles
        // to any side.
        ExpectBox({-3.0f, -3.0f, -3.0f, 3.0f, 3.0f, 3.0f}, Bounds(0.0f, 3.0f), "sourceless mesh");
        // The start-speed term d0 is taken at the origin.
        ExpectBox({-1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f}, Bounds(1.0f, 0.0f), "d0 at the origin");

        // An old form keeps the incoming box (through the transform) and gains no travel.
        module.type = kShapeConeShellOld;
        module.m_Scale = Vector3f(2.0f, 1.0f, 1.0f);
        const std::vector<float> old = Bounds(0.0f, 5.0f, Vector3f(1.0f, 1.0f, 1.0f), {-1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f});
        // The incoming box of ±1 is stretched to ±2 in x by the scale. The d1 of 5 leaves no
        // trace, which matches an old form emitting nothing.
        ExpectBox({-2.0f, -1.0f, -1.0f, 2.0f, 1.0f, 1.0f}, old, "old form");

        // A mirrored state scale keeps min below max.
        module.type = kShapeBox;
        module.m_Scale = Vector3f(1.0f, 1.0f, 1.0f);
        // The box spans x from 0.5 to 1.5, and the state scale of -1 mirrors the position too,
        // giving -0.5 to -1.5. The ends have swapped order, so minimum and maximum have to be
        // sorted again.
        module.m_Position = Vector3f(1.0f, 0.0f, 0.0f);
        // (The start-speed term at the origin keeps 0 inside.)
        ExpectBox({-1.5f, -0.5f, -0.5f, 0.0f, 0.5f, 0.5f}, Bounds(0.0f, 0.0f, Vector3f(-1.0f, 1.0f, 1.0f)), "mirrored");
    }
}
