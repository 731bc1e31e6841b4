// Corners of stretched billboards (along the motion relative to the camera, the camera inverse
// and its degenerate cases) and of horizontal and vertical billboards, against corners worked
// out here in world space.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "Modules/ParticleSystem/Rendering/BillboardCorners.h"

namespace stretched_billboard_tests
{

namespace
{
    constexpr float kTolerance = 1e-4f;
    constexpr float kPi = 3.14159265f;

    void ExpectNear(const Vector3f& expected, const Vector3f& actual, float tolerance, const std::string& what)
    {
        EXPECT_NEAR(expected.x, actual.x, tolerance) << what;
        EXPECT_NEAR(expected.y, actual.y, tolerance) << what;
        EXPECT_NEAR(expected.z, actual.z, tolerance) << what;
    }

    void ExpectFinite(const Vector3f& v, const std::string& what)
    {
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) << what;
    }

    Vector3f Unit(const Vector3f& v)
    {
        return v / std::sqrt(Dot(v, v));
    }

    // A camera turned by yaw about world y, then pitch about its own x, placed at a position and
    // uniformly scaled; the system simulates in world space.
    ParticleRenderContext CameraContext(float yaw, float pitch, const Vector3f& position, float scale = 1.0f)
    {
        const float cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
        const Vector3f right(cy, 0.0f, -sy);
        const Vector3f up(sy * sp, cp, cy * sp);
        const Vector3f z(sy * cp, -sp, cy * cp);
        ParticleRenderContext context;
        context.cameraToWorld.SetPositionAndAxes(position, right * scale, up * scale, z * scale);
        context.worldToCamera.SetBasisTransposed(right / scale, up / scale, z / scale);
        const Vector3f translation = context.worldToCamera.MultiplyVector3(position) * -1.0f;
        for (int row = 0; row < 3; ++row)
            context.worldToCamera.Get(row, 3) = translation[row];
        context.simToCamera = context.worldToCamera;
        return context;
    }

    // The camera axes scaled per world component as (x·sx, y·sz, z·sy).
    ScaledCameraAxes ScaledAxesOf(const ParticleRenderContext& context)
    {
        const Vector3f s = context.emitterScale;
        const auto scaled = [&](const Vector3f& v) { return Vector3f(v.x * s.x, v.y * s.z, v.z * s.y); };
        return ScaledCameraAxes{scaled(context.cameraToWorld.GetAxisX()), scaled(context.cameraToWorld.GetAxisY()),
                                scaled(context.cameraToWorld.GetAxisZ())};
    }

    // The scaled axes are the billboard writers' and are checked with them; here they take the
    // values the writers define.
    StretchSetup SetupFor(const ParticleRenderContext& context, const ParticleRendererSettings& settings, bool pivoted)
    {
        StretchSetup setup;
        PrepareStretchSetup(context, settings, pivoted, setup);
        setup.axes = ScaledAxesOf(context);
        return setup;
    }

    struct Quad
    {
        Vector3f corners[4];
        Vector3f o0;
        Vector3f o1;
    };

    struct StretchParticle
    {
        Vector3f position;
        Vector3f velocity;
        float sizeY;
        float halfWidth;
        float ageFraction;
    };

    Quad StretchQuad(const ParticleRenderContext& context, const ParticleRendererSettings& settings, bool pivoted, const StretchParticle& particle)
    {
        const StretchSetup setup = SetupFor(context, settings, pivoted);
        Quad quad;
        StretchQuadCorners(setup, context, settings, particle.position, particle.velocity, particle.sizeY, particle.halfWidth, particle.ageFraction,
                           quad.corners, quad.o0, quad.o1);
        return quad;
    }

    void ExpectQuad(const Vector3f expected[4], const Quad& quad, float tolerance, const std::string& what)
    {
        for (int j = 0; j < 4; ++j)
            ExpectNear(expected[j], quad.corners[j], tolerance, what + ", corner " + std::to_string(j));
    }
}

// A moving particle's quad: the head at the particle, the tail behind it along its world motion by
// the velocity scale times the speed plus the length scale times sx times the size, and the width
// (the half width after the size limits, 0 once expired) across the plane through the camera, the
// head and the tail, as seen on the screen.
TEST(StretchedBillboardTests, QuadRunsBackAlongTheMotionAndAcrossTheView)
{
    struct Case
    {
        const char* name;
        float yaw, pitch;
        Vector3f cameraPosition;
        Vector3f emitterScale;
        float velocityScale, lengthScale;
        StretchParticle particle;
        float length;
        float halfWidth;
    };
    const Case cases[] = {
        {"length 2, width 1", 0.0f, 0.0f, Vector3f(0, 0, 0), Vector3f(1, 1, 1), 0.0f, 2.0f, {Vector3f(0, 0, 5), Vector3f(1, 0, 0), 1.0f, 0.5f, 0.0f}, 2.0f, 0.5f},
        {"turned, moved camera", 0.6f, -0.3f, Vector3f(2, 1, -3), Vector3f(1, 1, 1), 0.0f, 2.0f,
         {Vector3f(4, 1.5f, 3), Vector3f(1.2f, 1.6f, 0), 1.0f, 0.5f, 0.0f}, 2.0f, 0.5f},
        {"velocity scale alone", 0.0f, 0.0f, Vector3f(0, 0, 0), Vector3f(1, 1, 1), 0.5f, 0.0f, {Vector3f(0, 0, 5), Vector3f(4, 0, 0), 1.0f, 0.5f, 0.0f}, 2.0f, 0.5f},
        {"velocity and length scale add", 0.0f, 0.0f, Vector3f(0, 0, 0), Vector3f(1, 1, 1), 0.5f, 2.0f, {Vector3f(0, 0, 5), Vector3f(4, 0, 0), 1.0f, 0.5f, 0.0f}, 4.0f, 0.5f},
        {"length follows the size, width the limits", 0.0f, 0.0f, Vector3f(0, 0, 0), Vector3f(1, 1, 1), 0.0f, 2.0f,
         {Vector3f(0, 0, 5), Vector3f(0, 2, 0), 3.0f, 0.1f, 0.0f}, 6.0f, 0.1f},
        {"only sx stretches, the width takes the scaled axes", 0.0f, 0.0f, Vector3f(0, 0, 0), Vector3f(2, 3, 1), 0.0f, 2.0f,
         {Vector3f(0, 0, 5), Vector3f(0, 1, 0), 1.0f, 0.5f, 0.0f}, 4.0f, 0.5f},
        {"age 99.9 is drawn", 0.3f, 0.2f, Vector3f(0, 0, 0), Vector3f(1, 1, 1), 0.0f, 2.0f, {Vector3f(1, 0, 6), Vector3f(0, 0.5f, 0), 1.0f, 0.5f, 99.9f}, 2.0f, 0.5f},
        {"expired: full length, no width", 0.3f, 0.2f, Vector3f(0, 0, 0), Vector3f(1, 1, 1), 0.0f, 2.0f,
         {Vector3f(1, 0, 6), Vector3f(0, 0.5f, 0), 1.0f, 0.5f, 100.0f}, 2.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        ParticleRenderContext context = CameraContext(c.yaw, c.pitch, c.cameraPosition);
        context.emitterScale = c.emitterScale;
        ParticleRendererSettings settings;
        settings.m_VelocityScale = c.velocityScale;
        settings.m_LengthScale = c.lengthScale;
        const Quad quad = StretchQuad(context, settings, true, c.particle);

        const Vector3f camera = c.cameraPosition;
        const Vector3f head = c.particle.position;
        const Vector3f tail = head - Unit(c.particle.velocity) * c.length;
        const Vector3f across = Cross(tail - camera, head - camera);
        const Vector3f right = context.cameraToWorld.GetAxisX();
        const Vector3f up = context.cameraToWorld.GetAxisY();
        const float nx = Dot(across, right), ny = Dot(across, up);
        const float n = std::sqrt(nx * nx + ny * ny);
        const ScaledCameraAxes axes = ScaledAxesOf(context);
        const Vector3f width = (axes.right * nx + axes.up * ny) * (c.halfWidth / n);

        const Vector3f expected[4] = {head + width, tail + width, tail - width, head - width};
        // The stretch direction is normalised with the 8-bit estimate.
        ExpectQuad(expected, quad, 0.01f, c.name);
        ExpectNear(width, quad.o0, kTolerance, c.name);
        ExpectNear(width, quad.o1, kTolerance, c.name);
    }
}

// No motion relative to the camera leaves no length and no width: the quad collapses onto the
// particle. The camera's velocity counts scaled by the camera velocity scale and sx.
TEST(StretchedBillboardTests, QuadCollapsesWithoutMotionRelativeToTheCamera)
{
    struct Case
    {
        const char* name;
        Vector3f velocity;
        Vector3f cameraVelocity;
        float cameraVelocityScale;
        float sx;
        bool collapses;
    };
    const Case cases[] = {
        {"at rest, camera at rest", Vector3f(0, 0, 0), Vector3f(0, 0, 0), 1.0f, 1.0f, true},
        {"moving at the camera's velocity", Vector3f(1, 0, 0), Vector3f(1, 0, 0), 1.0f, 1.0f, true},
        {"camera velocity scaled by the scale and sx", Vector3f(1, 0, 0), Vector3f(1, 0, 0), 0.25f, 4.0f, true},
        {"camera velocity scale 0 ignores the camera", Vector3f(1, 0, 0), Vector3f(1, 0, 0), 0.0f, 1.0f, false},
    };
    for (const Case& c : cases)
    {
        ParticleRenderContext context = CameraContext(0.0f, 0.0f, Vector3f(0, 0, 0));
        context.cameraVelocity = c.cameraVelocity;
        context.emitterScale = Vector3f(c.sx, 1.0f, 1.0f);
        ParticleRendererSettings settings;
        settings.m_CameraVelocityScale = c.cameraVelocityScale;
        const Vector3f position(0.5f, -0.5f, 4.0f);
        const Quad quad = StretchQuad(context, settings, false, {position, c.velocity, 1.0f, 0.5f, 0.0f});
        if (c.collapses)
        {
            const Vector3f expected[4] = {position, position, position, position};
            ExpectQuad(expected, quad, kTolerance, c.name);
        }
        else
        {
            const float length = std::sqrt(SqrMagnitude(quad.corners[0] - quad.corners[1]));
            EXPECT_NEAR(2.0f * c.sx, length, kTolerance) << c.name;
        }
    }
}

// The pivoted set moves head and tail forward along the motion by 2·pivot y times the size y and
// sideways by 2·pivot x times the half width; the plain set ignores the pivot.
TEST(StretchedBillboardTests, PivotMovesTheQuadAlongAndAcrossTheMotion)
{
    const ParticleRenderContext context = CameraContext(0.0f, 0.0f, Vector3f(0, 0, 0));
    ParticleRendererSettings settings;
    settings.m_Pivot = Vector3f(0.25f, 0.5f, 0.7f);
    const StretchParticle particle{Vector3f(0, 0, 5), Vector3f(1, 0, 0), 2.0f, 0.5f, 0.0f};

    const Quad pivoted = StretchQuad(context, settings, true, particle);
    const Vector3f movedCorners[4] = {Vector3f(2, 0.75f, 5), Vector3f(-2, 0.75f, 5), Vector3f(-2, -0.25f, 5), Vector3f(2, -0.25f, 5)};
    ExpectQuad(movedCorners, pivoted, kTolerance, "pivoted");
    ExpectNear(Vector3f(0, 0.5f, 0), pivoted.o0, kTolerance, "pivoted width");

    const Quad plain = StretchQuad(context, settings, false, particle);
    const Vector3f plainCorners[4] = {Vector3f(0, 0.5f, 5), Vector3f(-4, 0.5f, 5), Vector3f(-4, -0.5f, 5), Vector3f(0, -0.5f, 5)};
    ExpectQuad(plainCorners, plain, kTolerance, "plain");
}

// The camera inverse brings the particle to camera space and back for a camera of any scale; a
// camera whose axes are singular takes the pseudo-inverse (the particle's part along the missing
// axis is lost) and one without axes puts every corner at the camera, never a non-finite corner.
TEST(StretchedBillboardTests, CameraInverseHandlesScaledAndDegenerateCameras)
{
    const Vector3f velocity(1, 0, 0);
    for (const float scale : {1.0f, 2.5f, 1e-3f, 1e-7f})
    {
        const ParticleRenderContext context = CameraContext(0.4f, 0.7f, Vector3f(1, 2, 3), scale);
        const Vector3f position(-2, 4, 9);
        const Quad quad = StretchQuad(context, ParticleRendererSettings(), false, {position, velocity, 1.0f, 0.5f, 0.0f});
        const std::string what = "camera scale " + std::to_string(scale);
        ExpectNear(position, (quad.corners[0] + quad.corners[3]) * 0.5f, 1e-3f, what);
        for (const Vector3f& corner : quad.corners)
            ExpectFinite(corner, what);
    }

    ParticleRenderContext flat;
    flat.cameraToWorld.SetPositionAndAxes(Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 0));
    const Quad flatQuad = StretchQuad(flat, ParticleRendererSettings(), false, {Vector3f(1, 2, 3), velocity, 1.0f, 0.5f, 0.0f});
    const Vector3f flatCorners[4] = {Vector3f(1, 2, 0), Vector3f(-1, 2, 0), Vector3f(-1, 2, 0), Vector3f(1, 2, 0)};
    ExpectQuad(flatCorners, flatQuad, kTolerance, "singular camera");

    ParticleRenderContext empty;
    empty.cameraToWorld.SetPositionAndAxes(Vector3f(1, 1, 1), Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    const Quad emptyQuad = StretchQuad(empty, ParticleRendererSettings(), false, {Vector3f(1, 2, 3), velocity, 1.0f, 0.5f, 0.0f});
    const Vector3f emptyCorners[4] = {Vector3f(1, 1, 1), Vector3f(1, 1, 1), Vector3f(1, 1, 1), Vector3f(1, 1, 1)};
    ExpectQuad(emptyCorners, emptyQuad, kTolerance, "camera without axes");
}

// The 8-bit estimate of the reciprocal square root, scaled: exact at powers of 4, within 0.6%
// everywhere over the float range, and a factor 4 in the value halves it exactly.
TEST(StretchedBillboardTests, ReciprocalSqrtEstimateIsEightBitAccurate)
{
    for (int k = -60; k <= 60; ++k)
        EXPECT_EQ(std::ldexp(1.0f, -k), StretchReciprocalSqrt(std::ldexp(1.0f, 2 * k))) << "4^" << k;

    float worst = 0.0f;
    for (int exponent = -100; exponent <= 100; exponent += 7)
        for (uint32_t step = 0; step < 4096; ++step)
        {
            const float value = std::ldexp(1.0f + static_cast<float>(step) / 4096.0f, exponent);
            const float estimate = StretchReciprocalSqrt(value);
            worst = std::fmax(worst, static_cast<float>(std::fabs(estimate * std::sqrt(static_cast<double>(value)) - 1.0)));
            ASSERT_EQ(estimate * 0.5f, StretchReciprocalSqrt(value * 4.0f)) << value;
        }
    EXPECT_LT(worst, 0.006f);
}

namespace
{
    struct PlaneQuad
    {
        Vector3f corners[4];
        Vector3f o0;
        Vector3f o1;
    };

    PlaneQuadAngles AnglesOf(float rotation)
    {
        PlaneQuadAngles angles;
        angles.cosRotation = std::cos(rotation);
        angles.sinRotation = std::sin(rotation);
        angles.cosCorner = std::cos(rotation + kPi / 4.0f);
        angles.sinCorner = std::sin(rotation + kPi / 4.0f);
        return angles;
    }

    // A plane whose axes are the world directions right and up, handed over in camera space.
    ParticleRenderContext PlaneContext(float yaw, float pitch, const Vector3f& worldRight, const Vector3f& worldUp)
    {
        ParticleRenderContext context = CameraContext(yaw, pitch, Vector3f(3, -1, 2));
        context.planeRight = context.worldToCamera.MultiplyVector3(worldRight);
        context.planeUp = context.worldToCamera.MultiplyVector3(worldUp);
        return context;
    }

    PlaneQuad PlaneQuadOf(const ParticleRenderContext& context, const Vector3f& position, float halfX, float halfY, const PlaneQuadAngles& angles,
                          const Vector3f& pivot)
    {
        PlaneQuad quad;
        PlaneQuadCornersAt(context, ScaledAxesOf(context), position, halfX, halfY, angles, pivot.x, pivot.y, pivot.z, quad.corners, quad.o0, quad.o1);
        return quad;
    }

    // The normal offsets are the two half diagonals.
    void ExpectDiagonalOffsets(const PlaneQuad& quad, const std::string& what)
    {
        ExpectNear((quad.corners[0] - quad.corners[2]) * 0.5f, quad.o0, kTolerance, what + ", o0");
        ExpectNear((quad.corners[1] - quad.corners[3]) * 0.5f, quad.o1, kTolerance, what + ", o1");
    }
}

// A horizontal billboard of size 1 lies flat in the world's x-z plane with its corners at ±0.3536
// from the particle (0.7071 of its size), wherever the camera looks.
TEST(StretchedBillboardTests, HorizontalQuadLiesFlatWhateverTheCamera)
{
    const float d = 0.35355339f;
    const Vector3f position(1, 2, 3);
    const Vector3f expected[4] = {position + Vector3f(-d, 0, d), position + Vector3f(d, 0, d), position + Vector3f(d, 0, -d), position + Vector3f(-d, 0, -d)};
    for (const float yaw : {0.0f, 0.8f, -2.0f})
    {
        const ParticleRenderContext context = PlaneContext(yaw, 0.5f, Vector3f(-1, 0, 0), Vector3f(0, 0, 1));
        const PlaneQuad quad = PlaneQuadOf(context, position, 0.5f, 0.5f, AnglesOf(0.0f), Vector3f(0, 0, 0));
        const std::string what = "yaw " + std::to_string(yaw);
        for (int j = 0; j < 4; ++j)
            ExpectNear(expected[j], quad.corners[j], kTolerance, what + ", corner " + std::to_string(j));
        ExpectDiagonalOffsets(quad, what);
    }
}

// A vertical billboard turned by π/2 moves its corners a quarter turn within its plane: each
// corner goes where the next one was.
TEST(StretchedBillboardTests, VerticalQuadTurnsWithinItsPlane)
{
    const ParticleRenderContext context = PlaneContext(0.3f, -0.2f, Unit(Vector3f(1, 0, 1)), Vector3f(0, 1, 0));
    const Vector3f position(-1, 0.5f, 4);
    const PlaneQuad upright = PlaneQuadOf(context, position, 0.5f, 0.5f, AnglesOf(0.0f), Vector3f(0, 0, 0));
    const PlaneQuad turned = PlaneQuadOf(context, position, 0.5f, 0.5f, AnglesOf(kPi / 2.0f), Vector3f(0, 0, 0));
    for (int j = 0; j < 4; ++j)
    {
        ExpectNear(upright.corners[(j + 1) % 4], turned.corners[j], kTolerance, "corner " + std::to_string(j));
        EXPECT_NEAR(position.y - 0.35355339f * (j < 2 ? -1.0f : 1.0f), upright.corners[j].y, kTolerance) << "upright corner " << j;
    }
    ExpectDiagonalOffsets(turned, "turned");
}

// The pivot lies along the camera axes: x along right, and (z, y) turned by the rotation along up
// and the camera z axis; an expired particle (no extents) collapses onto its pivot point.
TEST(StretchedBillboardTests, PlanePivotFollowsTheCameraAxes)
{
    struct Case
    {
        const char* name;
        float rotation;
        float half;
        Vector3f cameraSpaceShift;  // for the pivot (0.1, 0.2, 0.3)
    };
    const Case cases[] = {
        {"rotation 0", 0.0f, 0.5f, Vector3f(0.1f, 0.3f, 0.2f)},
        {"rotation pi/2", kPi / 2.0f, 0.5f, Vector3f(0.1f, -0.2f, 0.3f)},
        {"expired", 0.0f, 0.0f, Vector3f(0.1f, 0.3f, 0.2f)},
    };
    const ParticleRenderContext context = PlaneContext(1.1f, 0.4f, Vector3f(-1, 0, 0), Vector3f(0, 0, 1));
    const Vector3f position(2, 2, 2);
    for (const Case& c : cases)
    {
        const PlaneQuad plain = PlaneQuadOf(context, position, c.half, c.half, AnglesOf(c.rotation), Vector3f(0, 0, 0));
        const PlaneQuad moved = PlaneQuadOf(context, position, c.half, c.half, AnglesOf(c.rotation), Vector3f(0.1f, 0.2f, 0.3f));
        const Vector3f shift = context.cameraToWorld.MultiplyVector3(c.cameraSpaceShift);
        for (int j = 0; j < 4; ++j)
            ExpectNear(plain.corners[j] + shift, moved.corners[j], kTolerance, std::string(c.name) + ", corner " + std::to_string(j));
        if (c.half == 0.0f)
            ExpectNear(position + shift, moved.corners[0], kTolerance, c.name);
    }
}

// Through the shared sine polynomial the plane corners match the library's sine and cosine to the
// polynomial's accuracy.
TEST(StretchedBillboardTests, PlaneCornersThroughTheSharedPolynomial)
{
    const ParticleRenderContext context = PlaneContext(0.5f, 0.1f, Vector3f(-1, 0, 0), Vector3f(0, 0, 1));
    const ScaledCameraAxes axes = ScaledAxesOf(context);
    const Vector3f position(0, 1, 0);
    for (const float rotation : {0.0f, 0.7f, kPi / 2.0f, -2.5f, 7.0f})
    {
        PlaneQuad quad;
        PlaneQuadCorners(context, axes, position, 0.5f, 0.25f, rotation, 0.1f, 0.2f, 0.3f, quad.corners, quad.o0, quad.o1);
        const PlaneQuad expected = PlaneQuadOf(context, position, 0.5f, 0.25f, AnglesOf(rotation), Vector3f(0.1f, 0.2f, 0.3f));
        for (int j = 0; j < 4; ++j)
            ExpectNear(expected.corners[j], quad.corners[j], kTolerance, "rotation " + std::to_string(rotation) + ", corner " + std::to_string(j));
    }
}

}
