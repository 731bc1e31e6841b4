// The zone list and its sampling: which zones affect a box and what they blow there, the sums per
// mode, and the zones reaching the particles as their wind sources.
#include <cmath>

#include "Modules/ParticleSystem/Core/ParticleUpdateContext.h"
#include "Modules/ParticleSystem/ParticleModules/ForceModules.h"
#include "Modules/ParticleSystem/ParticleSystemServices.h"
#include "Modules/Wind/Tests/WindTestSupport.h"
#include "Modules/Wind/WindLayer.h"

namespace
{
    // A quarter turn about y: the forward axis (0, 0, 1) becomes (1, 0, 0).
    const Quaternionf kWindQuarterTurnY(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f));

    void ExpectWindNear(const Vector3f& expected, const Vector3f& actual, const char* what)
    {
        EXPECT_NEAR(expected.x, actual.x, 1e-5f) << what;
        EXPECT_NEAR(expected.y, actual.y, 1e-5f) << what;
        EXPECT_NEAR(expected.z, actual.z, 1e-5f) << what;
    }
}

using WindZoneTest = WindFixture;

TEST_F(WindZoneTest, AnEmptyListBlowsNothingInEitherMode)
{
    ASSERT_NE(nullptr, GetWindZoneList());
    EXPECT_TRUE(GetWindZoneList()->empty());
    const AABB box(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(1.0f, 1.0f, 1.0f));
    ExpectWindNear(Vector3f::zero, SumWindForce(box, kWindZoneDirectional), "directional");
    ExpectWindNear(Vector3f::zero, SumWindForce(box, kWindZoneSpherical), "spherical");
}

TEST_F(WindZoneTest, ASphericalZoneReachesOnlyBoxesStrictlyInsideItsRadius)
{
    // The zone sits at the origin; the box's nearest face is 4 away along x (squared distance 16).
    const AABB far(Vector3f(5.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    struct Case
    {
        const char* what;
        float radius;
        bool affects;
    } cases[] = {
        {"radius 0", 0.0f, false},
        {"squared distance equal to radius squared", 4.0f, false},
        {"radius short of the box", 3.0f, false},
        {"radius just past the box", 4.01f, true},
    };
    for (const Case& c : cases)
    {
        WindZone& zone = AddZone(kWindZoneSpherical, Vector3f::zero, 2.0f, c.radius);
        WindSample sample;
        EXPECT_EQ(c.affects, SampleWindZone(zone, far, sample)) << c.what;
        if (c.affects)
        {
            // The full main strength, not scaled by how far into the radius the box is.
            EXPECT_EQ(2.0f, sample.strength) << c.what;
            // Toward (5, 0.5, 0): a quarter of the box's height of 2 above its centre.
            ExpectWindNear(Normalize(Vector3f(5.0f, 0.5f, 0.0f)), sample.direction, c.what);
        }
        zone.node.RemoveFromList();
    }
    // A zone at the box's own centre (squared distance 0) with radius 0 still affects nothing.
    WindZone& inside = AddZone(kWindZoneSpherical, Vector3f(5.0f, 0.0f, 0.0f), 2.0f, 0.0f);
    WindSample sample;
    EXPECT_FALSE(SampleWindZone(inside, far, sample));
}

TEST_F(WindZoneTest, ABoxStraddlingASphericalZoneIsBlownTowardAQuarterOfItsHeightAboveItsCentre)
{
    WindZone& zone = AddZone(kWindZoneSpherical, Vector3f::zero, 3.0f, 10.0f);
    // Centre (1, 0, 0), height 8: the point is (1, 2, 0).
    const AABB box(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(2.0f, 4.0f, 2.0f));
    WindSample sample;
    ASSERT_TRUE(SampleWindZone(zone, box, sample));
    ExpectWindNear(Vector3f(1.0f, 2.0f, 0.0f) / std::sqrt(5.0f), sample.direction, "toward (1, 2, 0)");
    EXPECT_EQ(3.0f, sample.strength);
}

TEST_F(WindZoneTest, ADirectionalZoneBlowsAlongItsForwardAxisWherever)
{
    WindZone& zone = AddZone(kWindZoneDirectional, Vector3f(100.0f, 0.0f, 0.0f), 1.5f, 0.0f, kWindQuarterTurnY);
    WindSample sample;
    ASSERT_TRUE(SampleWindZone(zone, AABB(Vector3f(-50.0f, 9.0f, 3.0f), Vector3f(1.0f, 1.0f, 1.0f)), sample));
    ExpectWindNear(Vector3f(1.0f, 0.0f, 0.0f), sample.direction, "the turned forward axis");
    EXPECT_EQ(1.5f, sample.strength);

    // A zone whose game object is gone (or never had a transform) affects nothing.
    WindZone orphan;
    orphan.mainStrength = 1.0f;
    EXPECT_FALSE(SampleWindZone(orphan, AABB(), sample));
}

TEST_F(WindZoneTest, TheSumCountsOnlyZonesOfTheRequestedMode)
{
    AddZone(kWindZoneDirectional, Vector3f::zero, 2.0f);
    AddZone(kWindZoneDirectional, Vector3f::zero, 1.0f, 0.0f, kWindQuarterTurnY);
    AddZone(kWindZoneSpherical, Vector3f(0.0f, 0.0f, -5.0f), 4.0f, 20.0f);
    // Mode 2 samples as spherical but is neither of the requested modes.
    AddZone(2, Vector3f(0.0f, 0.0f, -5.0f), 8.0f, 20.0f);
    const AABB box(Vector3f::zero, Vector3f(0.5f, 0.0f, 0.5f));
    ExpectWindNear(Vector3f(1.0f, 0.0f, 2.0f), SumWindForce(box, kWindZoneDirectional), "the two directional zones");
    ExpectWindNear(Vector3f(0.0f, 0.0f, 4.0f), SumWindForce(box, kWindZoneSpherical), "the one spherical zone of mode 1");
}

TEST_F(WindZoneTest, TheParticlesExternalForcesSnapshotTheListedZones)
{
    InstallWindLayer();
    WindZone& directional = AddZone(kWindZoneDirectional, Vector3f(1.0f, 2.0f, 3.0f), 2.0f, 0.0f, kWindQuarterTurnY);
    WindZone orphan;  // no transform: no place in the world, no source
    GetWindZoneList()->push_back(orphan.node);
    WindZone& spherical = AddZone(kWindZoneSpherical, Vector3f(-4.0f, 0.0f, 0.0f), 3.0f, 7.0f);

    ParticleUpdateContext context;
    ExternalForcesModule::PrepareWindSources(context);
    ExternalForcesModule::CollectWindSources(context);
    ASSERT_EQ(2u, context.windSourceCount);
    ASSERT_NE(nullptr, context.windSources);
    ExpectWindNear(Vector3f(1.0f, 2.0f, 3.0f), context.windSources[0].position, "directional position");
    ExpectWindNear(Vector3f(1.0f, 0.0f, 0.0f), context.windSources[0].direction, "directional forward axis");
    EXPECT_EQ(directional.mode, context.windSources[0].kind);
    EXPECT_EQ(2.0f, context.windSources[0].strength);  // no pulse
    ExpectWindNear(Vector3f(-4.0f, 0.0f, 0.0f), context.windSources[1].position, "spherical position");
    EXPECT_EQ(spherical.mode, context.windSources[1].kind);
    EXPECT_EQ(7.0f, context.windSources[1].radius);
    EXPECT_EQ(3.0f, context.windSources[1].strength);
    ExternalForcesModule::ReleaseWindSources(context);

    // With the pulse, the strength moves with the wind time as the particles' own formula says.
    directional.pulseMagnitude = 1.0f;
    directional.pulseFrequency = 0.5f;
    ExternalForcesModule::PrepareWindSources(context);
    ExternalForcesModule::CollectWindSources(context);
    ASSERT_EQ(2u, context.windSourceCount);
    EXPECT_EQ(ExternalForcesModule::PulsedStrength(2.0f, 1.0f, 0.5f, context.windTime), context.windSources[0].strength);
    ExternalForcesModule::ReleaseWindSources(context);

    // An emptied list leaves the particles without wind.
    directional.node.RemoveFromList();
    spherical.node.RemoveFromList();
    orphan.node.RemoveFromList();
    ExternalForcesModule::PrepareWindSources(context);
    ExternalForcesModule::CollectWindSources(context);
    EXPECT_EQ(0u, context.windSourceCount);
    EXPECT_EQ(nullptr, context.windSources);
    ResetParticleSystemServices();
}
