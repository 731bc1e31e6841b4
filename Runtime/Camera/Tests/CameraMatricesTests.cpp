// The camera's matrices, pixel rectangle, render validity and screen-space conversions.
#include <cmath>

#include "Runtime/Camera/Tests/CameraTestSupport.h"

namespace
{
    class CameraMatricesTest : public CameraFixture
    {
    protected:
        // The size goes into the service log that stands in for the screen. Cameras made earlier
        // see a change too, as the headless test relies on.
        void SetScreen(int width, int height)
        {
            GetCameraServiceLog().screenWidth = width;
            GetCameraServiceLog().screenHeight = height;
        }
    };
}

TEST_F(CameraMatricesTest, ADefaultCameraOnAFullHDScreen)
{
    SetScreen(1920, 1080);
    Camera* camera = NewCamera("Main Camera");
    const RectInt rect = camera->GetScreenViewportRectInt();
    EXPECT_EQ(rect.x, 0);
    EXPECT_EQ(rect.y, 0);
    EXPECT_EQ(rect.width, 1920);
    EXPECT_EQ(rect.height, 1080);
    EXPECT_FLOAT_EQ(camera->GetAspect(), 1.7777778f);
    const Matrix4x4f& m = camera->GetProjectionMatrix();
    // With a field of view of 60 degrees the vertical scale is 1 / tan(30) = 1.7320508, and
    // dividing by the aspect 1.7777778 gives 0.9742786 across.
    EXPECT_NEAR(m.Get(0, 0), 0.9742786f, 1e-6f);
    EXPECT_NEAR(m.Get(1, 1), 1.7320508f, 1e-6f);
    // Near 0.3 and far 1000 give -(1000 + 0.3) / (1000 - 0.3) = -1.0006002 here and -2 * 1000 *
    // 0.3 / 999.7 = -0.6001801 in the next entry.
    EXPECT_NEAR(m.Get(2, 2), -1.0006002f, 1e-6f);
    EXPECT_NEAR(m.Get(2, 3), -0.6001801f, 1e-6f);
    // The -1 copies the negated view depth into w, as view space looks along -z; the 0 beside it
    // keeps the projection a true perspective.
    EXPECT_EQ(m.Get(3, 2), -1.0f);
    EXPECT_EQ(m.Get(3, 3), 0.0f);
    EXPECT_EQ(m.Get(0, 2), 0.0f);
    EXPECT_EQ(camera->GetPixelWidth(), 1920);
    EXPECT_EQ(camera->GetPixelHeight(), 1080);
}

TEST_F(CameraMatricesTest, ViewportRectsAreClippedToTheTargetAndRounded)
{
    SetScreen(800, 600);
    Camera* camera = NewCamera("Corner");
    // The rect starts in the middle and is a full screen in size, so half of it hangs over. Only
    // 400 by 300 pixels from (400, 300) are left.
    camera->SetNormalizedViewportRect(Rectf(0.5f, 0.5f, 1, 1));
    const Rectf rect = camera->GetScreenViewportRect();
    EXPECT_EQ(rect, Rectf(400, 300, 400, 300));
    EXPECT_FLOAT_EQ(camera->GetAspect(), 400.0f / 300.0f);

    // Halves round up: 10.5 gives 11 and 2.5 gives 3, where rounding to even would give 2.
    // Negative values go to the nearest, -0.6 to -1, and a size of 0.4 becomes 0, an empty rect.
    const struct
    {
        Rectf in;
        int x, y, width, height;
    } rounding[] = {
        {Rectf(10.4f, 10.5f, 99.6f, 20.2f), 10, 11, 100, 20},
        {Rectf(0, 0, 0.4f, 0.6f), 0, 0, 0, 1},
        {Rectf(-0.6f, 2.5f, 1.0f, 1.0f), -1, 3, 1, 1},
    };
    for (const auto& c : rounding)
    {
        const RectInt r = RoundRectfToRectInt(c.in);
        EXPECT_EQ(r.x, c.x);
        EXPECT_EQ(r.y, c.y);
        EXPECT_EQ(r.width, c.width);
        EXPECT_EQ(r.height, c.height);
    }
}

TEST_F(CameraMatricesTest, TheTargetTextureDecidesTheViewportSize)
{
    SetScreen(800, 600);
    Camera* camera = NewCamera("Offscreen");
    RenderTextureDouble* texture = CreateObjectOfType<RenderTextureDouble>();
    camera->SetTargetTexture(texture->GetInstanceID());
    // The second flag chooses between the texture's full size and its scaled one, here half in
    // each direction. The 800 by 600 screen no longer matters, so the aspect is 2.
    EXPECT_EQ(camera->GetScreenViewportRect(true, false), Rectf(0, 0, 256, 128));
    EXPECT_EQ(camera->GetScreenViewportRect(true, true), Rectf(0, 0, 128, 64));
    EXPECT_FLOAT_EQ(camera->GetAspect(), 2.0f);

    // An explicit surface that is not the back buffer gives its own size.
    RenderSurfaceBase surface;
    surface.width = 320;
    surface.height = 200;
    RenderSurfaceBase* colors[1] = {&surface};
    const int32_t textures[1] = {0};
    // The explicit buffers take the place of the target texture set above, so the size now comes
    // from the surface.
    camera->SetTargetBuffers(0, 1, colors, nullptr, textures);
    EXPECT_EQ(camera->GetScreenViewportRect(), Rectf(0, 0, 320, 200));
    // Only the surface is changed, without another SetTargetBuffers call, and the camera is
    // expected to report the new width. The surface therefore has to live as long as the camera
    // uses it.
    surface.isBackBuffer = 1;
    surface.width = 100;
    EXPECT_EQ(camera->GetScreenViewportRect(), Rectf(0, 0, 100, 200));
}

TEST_F(CameraMatricesTest, ValidityToRender)
{
    // Zero or negative near distances fail only in perspective, where the projection divides by
    // depth; an orthographic camera accepts -5. The last two viewports merely touch the target's
    // edge and share no pixel with it.
    const struct
    {
        const char* what;
        float nearClip, farClip, fov;
        bool orthographic;
        Rectf viewport;
        bool valid;
    } cases[] = {
        {"default", 0.3f, 1000, 60, false, Rectf(0, 0, 1, 1), true},
        {"near equals far", 1, 1, 60, false, Rectf(0, 0, 1, 1), false},
        {"field of view 0", 0.3f, 1000, 0, false, Rectf(0, 0, 1, 1), false},
        {"perspective near 0", 0, 1000, 60, false, Rectf(0, 0, 1, 1), false},
        {"orthographic near -5", -5, 10, 60, true, Rectf(0, 0, 1, 1), true},
        {"empty viewport", 0.3f, 1000, 60, false, Rectf(0, 0, 0, 1), false},
        {"viewport right of the target", 0.3f, 1000, 60, false, Rectf(1, 0, 1, 1), false},
        {"viewport below the target", 0.3f, 1000, 60, false, Rectf(0, -1, 1, 1), false},
    };
    Camera* camera = NewCamera("Check");
    // Every row sets all five values, so nothing is left over from the row before.
    for (const auto& c : cases)
    {
        camera->SetNear(c.nearClip);
        camera->SetFar(c.farClip);
        camera->SetFov(c.fov);
        camera->SetOrthographic(c.orthographic);
        camera->SetNormalizedViewportRect(c.viewport);
        EXPECT_EQ(camera->IsValidToRender(), c.valid) << c.what;
    }
}

TEST_F(CameraMatricesTest, WorldAndScreenPoints)
{
    SetScreen(1920, 1080);
    Camera* camera = NewCamera("Main Camera", Vector3f(0, 0, -5));
    Vector3f screen;
    // The camera is at z -5, so this point has depth 0 and cannot be divided by it. The call
    // reports false and gives a zero vector.
    EXPECT_FALSE(camera->WorldToScreenPoint(Vector3f(3, 1, -5), screen)) << "a point on the camera plane";
    EXPECT_EQ(screen, Vector3f(0, 0, 0));
    ASSERT_TRUE(camera->WorldToScreenPoint(Vector3f(0, 0, 5), screen));
    EXPECT_NEAR(screen.x, 960.0f, 1e-3f);
    EXPECT_NEAR(screen.y, 540.0f, 1e-3f);
    // The screen z is the distance along the view, 5 - (-5) = 10, not a depth buffer value. That
    // is what lets ScreenToWorldPoint undo the conversion below.
    EXPECT_NEAR(screen.z, 10.0f, 1e-4f);

    // Back again, and to the viewport.
    const Vector3f world(2, -1, 20);
    const Vector3f back = camera->ScreenToWorldPoint(camera->WorldToScreenPoint(world));
    EXPECT_NEAR(back.x, 2.0f, 1e-3f);
    EXPECT_NEAR(back.y, -1.0f, 1e-3f);
    EXPECT_NEAR(back.z, 20.0f, 1e-3f);
    const Vector3f viewport = camera->WorldToViewportPoint(Vector3f(0, 0, 5));
    EXPECT_NEAR(viewport.x, 0.5f, 1e-5f);
    EXPECT_NEAR(viewport.y, 0.5f, 1e-5f);
    const Vector3f fromViewport = camera->ViewportToWorldPoint(Vector3f(0.5f, 0.5f, 10));
    // Viewport z counts from the camera as well: -5 + 10 = 5.
    EXPECT_NEAR(fromViewport.z, 5.0f, 1e-3f);

    const Ray ray = camera->ScreenPointToRay(Vector2f(960, 540));
    // The ray starts on the near plane, -5 + 0.3 = -4.7, not at the camera.
    EXPECT_NEAR(ray.origin.z, -4.7f, 1e-4f);
    EXPECT_NEAR(ray.direction.z, 1.0f, 1e-5f);

    // Orthographic: unprojection moves along forward.
    camera->SetOrthographic(true);
    // The top right corner lies half the view height, 5, above the centre and 5 * 1920 / 1080 =
    // 8.89 to the right. z is -5 + 3 = -2.
    const Vector3f ortho = camera->ScreenToWorldPoint(Vector3f(1920, 1080, 3));
    EXPECT_NEAR(ortho.x, 5.0f * 1920.0f / 1080.0f, 1e-3f);
    EXPECT_NEAR(ortho.y, 5.0f, 1e-3f);
    EXPECT_NEAR(ortho.z, -2.0f, 1e-3f);
    const Ray orthoRay = camera->ScreenPointToRay(Vector2f(0, 0));
    // Orthographic rays are parallel, so moving the pixel shifts the origin and leaves the
    // direction alone.
    EXPECT_NEAR(orthoRay.direction.z, 1.0f, 1e-6f);
    EXPECT_NEAR(orthoRay.origin.x, -5.0f * 1920.0f / 1080.0f, 1e-3f);
}

TEST_F(CameraMatricesTest, AnEmptyPixelRectGivesTheForwardRayWithoutAMessage)
{
    SetScreen(0, 0);
    Camera* camera = NewCamera("Headless", Vector3f(1, 2, 3));
    GfxLogCapture log;
    // With a rect of 0 by 0 pixels there is no position to convert, so the ray falls back to the
    // camera's own position and forward direction. A run without a screen must not fill the log.
    const Ray ray = camera->ScreenPointToRay(Vector2f(10, 10));
    EXPECT_EQ(ray.origin, Vector3f(1, 2, 3));
    EXPECT_EQ(ray.direction, Vector3f(0, 0, 1));
    EXPECT_EQ(log.Text(), "");

    // With a screen, a failing unprojection is reported.
    SetScreen(100, 100);
    camera->SetNear(0.3f);
    // A zero matrix has no inverse, which forces the unprojection to fail.
    camera->SetProjectionMatrix(Matrix4x4f().SetZero());
    const Vector3f failed = camera->ScreenToWorldPoint(Vector3f(1, 2, 3));
    // The zero vector is also a valid world point, so only the message tells a failure from a
    // result.
    EXPECT_EQ(failed, Vector3f(0, 0, 0));
    EXPECT_TRUE(log.Contains("Screen position out of view frustum (screen pos 1.000000, 2.000000, 3.000000) (Camera rect 0 0 100 100)"));
}

TEST_F(CameraMatricesTest, RaycastsNeedADistanceAndADirection)
{
    Camera* camera = NewCamera("Picker");
    // A zero distance or a zero direction ends the call before it reaches the physics service,
    // which is why the count stays 0.
    EXPECT_EQ(camera->RaycastTry(Ray(Vector3f(0, 0, 0), Vector3f(0, 0, 1)), 0), nullptr);
    EXPECT_EQ(camera->RaycastTry(Ray(Vector3f(0, 0, 0), Vector3f(0, 0, 0)), 10), nullptr);
    EXPECT_EQ(GetCameraServiceLog().raycasts, 0);
    // A direction of length 2 is accepted. The service is asked once, and null here means that
    // nothing was hit.
    EXPECT_EQ(camera->RaycastTry(Ray(Vector3f(0, 0, 0), Vector3f(0, 0, 2)), 10), nullptr);
    EXPECT_EQ(GetCameraServiceLog().raycasts, 1);
    // Resetting takes the physics interface away; the call must then give null as well, not call
    // through a missing function.
    ResetCameraServices();
    EXPECT_EQ(camera->RaycastTry(Ray(Vector3f(0, 0, 0), Vector3f(0, 0, 1)), 10), nullptr) << "no physics interface";
}

TEST_F(CameraMatricesTest, ExplicitProjectionsNearFarAndTheSkybox)
{
    SetScreen(1000, 1000);
    Camera* camera = NewCamera("Explicit");
    // Taken while the projection is still implicit, as the value to compare with later.
    const Matrix4x4f implicitSkybox = camera->GetSkyboxProjectionMatrix(0.3f);

    // A plain explicit perspective reports its own planes.
    Matrix4x4f perspective;
    // Planes 2 and 50 differ from the camera's 0.3 and 1000, so the result must come from the
    // matrix. Its depth entries are -52 / 48 = -1.0833 and -200 / 48 = -4.1667, and -4.1667 /
    // (-1.0833 - 1) gives back 2.
    perspective.SetPerspective(60, 1, 2, 50);
    camera->SetProjectionMatrix(perspective);
    EXPECT_NEAR(camera->GetProjectionNear(), 2.0f, 1e-3f);
    EXPECT_NEAR(camera->GetProjectionFar(), 50.0f, 1e-2f);
    // A jitter term reports the stored planes.
    Matrix4x4f jittered = perspective;
    // The depth entries still describe 2 and 50, yet the off-centre term is enough to make the
    // camera report its stored planes.
    jittered.Get(0, 2) = 0.01f;
    camera->SetProjectionMatrix(jittered);
    EXPECT_EQ(camera->GetProjectionNear(), 0.3f);
    EXPECT_EQ(camera->GetProjectionFar(), 1000.0f);

    // An oblique matrix leaves the skybox projection on the camera's settings.
    camera->ResetProjectionMatrix();
    const Matrix4x4f oblique = camera->CalculateObliqueMatrix(Vector4f(0, 0.2f, -1, -3));
    EXPECT_NE(oblique.Get(2, 1), 0.0f);
    camera->SetProjectionMatrix(oblique);
    EXPECT_TRUE(CompareApproximately(camera->GetSkyboxProjectionMatrix(0.3f), implicitSkybox));
    EXPECT_FALSE(camera->IsImplicitProjectionMatrix());
    camera->ResetProjectionMatrix();
    EXPECT_TRUE(camera->IsImplicitProjectionMatrix());

    // The oblique matrix puts the plane's points on the near clip plane (clip z = -w).
    const Vector3f onPlane(0, 0, -3);  // camera space: (0, 0.2, -1, -3) . (0, 0, -3, 1) = 0
    // The product is written out by hand: x and y are 0, so the first two columns drop out, and w
    // is 1, so the last column is added as it is.
    const Vector4f clip(oblique.Get(0, 2) * onPlane.z + oblique.Get(0, 3), oblique.Get(1, 2) * onPlane.z + oblique.Get(1, 3),
                        oblique.Get(2, 2) * onPlane.z + oblique.Get(2, 3), oblique.Get(3, 2) * onPlane.z + oblique.Get(3, 3));
    EXPECT_NEAR(clip.z, -clip.w, 1e-4f);
}

TEST_F(CameraMatricesTest, FrustumCornersAndTheFarPlaneWidth)
{
    SetScreen(200, 100);
    Camera* camera = NewCamera("Frustum");
    Vector3f corners[4];
    camera->CalculateFrustumCorners(Rectf(0, 0, 1, 1), 10, 2, corners);
    // At depth 10 this is 5.77, and the aspect of 2 makes the half width 11.55. The corners run
    // bottom left, top left, top right, bottom right.
    const float halfHeight = 10.0f * std::tan(30.0f * 3.14159265f / 180.0f);
    EXPECT_NEAR(corners[0].x, -2 * halfHeight, 1e-3f);
    EXPECT_NEAR(corners[0].y, -halfHeight, 1e-3f);
    EXPECT_NEAR(corners[1].y, halfHeight, 1e-3f);
    EXPECT_NEAR(corners[2].x, 2 * halfHeight, 1e-3f);
    EXPECT_NEAR(corners[3].y, -halfHeight, 1e-3f);
    for (const Vector3f& corner : corners)
        EXPECT_NEAR(corner.z, 10.0f, 1e-4f);
    // The full width is 2 * aspect * far * tan(30) = 4 * 1000 * 0.577, about 2309, hence the wide
    // tolerance.
    EXPECT_NEAR(camera->GetFarPlaneWidth(), 4.0f * 1000.0f * std::tan(30.0f * 3.14159265f / 180.0f), 0.5f);

    const Vector3f cameraPoint = camera->ViewportToCameraPoint(Vector3f(0.5f, 0.5f, 10));
    EXPECT_NEAR(cameraPoint.x, 0.0f, 1e-4f);
    // Depth ahead of the camera is positive here, while the view space of the oblique test has
    // points ahead at negative z.
    EXPECT_EQ(cameraPoint.z, 10.0f);
}

TEST_F(CameraMatricesTest, SavedMatricesComeBackAndPreviousFramesFollowTheCurrent)
{
    SetScreen(640, 480);
    Camera* camera = NewCamera("Saved");
    // Saved before any change, while both matrices are still implicit.
    const Camera::SavedMatrices saved = camera->GetSavedMatrices();
    Matrix4x4f view;
    view.SetTranslate(Vector3f(1, 2, 3));
    camera->SetWorldToCameraMatrix(view);
    camera->SetProjectionMatrix(Matrix4x4f::identity);
    camera->RestoreSavedMatrices(saved);
    // Restoring must bring back the implicit state and not only the values; otherwise the camera
    // would stop following its transform and settings.
    EXPECT_TRUE(camera->IsImplicitWorldToCameraMatrix());
    EXPECT_TRUE(camera->IsImplicitProjectionMatrix());

    // Added to the manager, both view-projections are the current one.
    EXPECT_TRUE(CompareApproximately(camera->GetPreviousViewProjectionMatrix(), camera->GetCurrentViewProjectionMatrix()));
    EXPECT_TRUE(CompareApproximately(camera->GetCurrentViewProjectionMatrix(), camera->GetWorldToClipMatrix()));
    // Makes the current matrix differ from the previous one, so that the copy on the next line has
    // a visible effect.
    camera->SetCurrentViewProjectionMatrix(Matrix4x4f::identity);
    camera->CopyCurrentToPreviousViewProjection();
    EXPECT_TRUE(camera->GetPreviousViewProjectionMatrix().IsIdentity());
}
