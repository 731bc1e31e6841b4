// The camera's matrices, its pixel rectangle on its target and the conversions between world, screen
// and viewport coordinates.
#include "Runtime/Camera/Camera.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/CameraServices.h"
#include "Runtime/GfxDevice/DynamicScaleManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    const float kDegreesToRadians = 3.14159265358979323846f / 180.0f;

    // With a last row of exactly 0, 0, 0, 1 the clip w of any point stays 1, so there is no
    // perspective divide. The comparison is exact: a matrix that is off by a rounding error counts
    // as perspective.
    bool IsOrthographicMatrix(const Matrix4x4f& m)
    {
        return m.Get(3, 0) == 0 && m.Get(3, 1) == 0 && m.Get(3, 2) == 0 && m.Get(3, 3) == 1;
    }

    // The size is half the view's height: size 5 with aspect 2 spans -10 to 10 across and -5 to 5
    // upwards.
    void SetOrthoProjection(Matrix4x4f& m, float size, float aspect, float nearValue, float farValue)
    {
        m.SetOrtho(-size * aspect, size * aspect, -size, size, nearValue, farValue);
    }

    // The field of view is vertical, and the camera looks down negative z, so clip w is -z. With
    // near 1 and far 3 the depth entries are -2 and -3: z = -1 gives -1 / 1 = -1, and z = -3 gives
    // 3 / 3 = 1.
    void SetPerspectiveProjection(Matrix4x4f& m, float fovDegrees, float aspect, float nearValue, float farValue)
    {
        const float half = fovDegrees * kDegreesToRadians * 0.5f;
        const float cotangent = std::cos(half) / std::sin(half);
        m.SetZero();
        m.Get(0, 0) = cotangent / aspect;
        m.Get(1, 1) = cotangent;
        m.Get(2, 2) = (nearValue + farValue) / (nearValue - farValue);
        m.Get(2, 3) = 2.0f * nearValue * farValue / (nearValue - farValue);
        m.Get(3, 2) = -1.0f;
    }

    // m * (v, 1) as four components.
    Vector4f Multiply4(const Matrix4x4f& m, const Vector3f& v, float w = 1.0f)
    {
        // The flat index runs down the columns, so m[12] to m[14] hold the translation. No divide
        // is made here; callers check w first and then divide.
        return Vector4f(m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * w, m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * w,
                        m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * w, m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * w);
    }

    // Rewrites only the two depth entries, so the scale and any off-centre shift in x and y are
    // kept. For near 1 and far 3 the perspective branch gives -2 and -3, as
    // SetPerspectiveProjection does; the orthographic one gives -1 and -2.
    void ReplaceNearFar(Matrix4x4f& m, float nearValue, float farValue)
    {
        if (!IsOrthographicMatrix(m))
        {
            m.Get(2, 2) = -(nearValue + farValue) / (farValue - nearValue);
            m.Get(2, 3) = -2.0f * nearValue * farValue / (farValue - nearValue);
        }
        else
        {
            m.Get(2, 2) = -2.0f / (farValue - nearValue);
            m.Get(2, 3) = -(nearValue + farValue) / (farValue - nearValue);
        }
    }

    // Zero stays 0, so in CalculateObliqueMatrix a plane without tilt along an axis picks the
    // middle of that axis instead of a corner.
    float Sign(float v) { return v > 0 ? 1.0f : (v < 0 ? -1.0f : 0.0f); }
}

// ---- Matrices -------------------------------------------------------------------------------------------

Matrix4x4f Camera::GetWorldToCameraMatrix() const
{
    // There is no dirty flag here: while implicit, the matrix is rebuilt on every call, so a moved
    // transform shows at once. The member is merely the last computed value.
    if (m_ImplicitWorldToCamera)
    {
        Matrix4x4f flip;
        // A transform faces along its positive z while camera space looks down negative z, hence
        // the flip. The transform's scale is left out so that a scaled object does not distort the
        // view; without a transform the camera sits at the origin.
        flip.SetScale(Vector3f(1, 1, -1));
        Transform* transform = GetTransformPtr();
        m_WorldToCameraMatrix = transform != nullptr ? flip * transform->GetWorldToLocalMatrixNoScale() : flip;
    }
    return m_WorldToCameraMatrix;
}

Matrix4x4f Camera::GetCameraToWorldMatrix() const
{
    Matrix4x4f inverse;
    // A full inverse is needed because a matrix given to SetWorldToCameraMatrix need not be a
    // plain rotation and translation.
    InvertMatrix4x4Full(GetWorldToCameraMatrix(), inverse);
    return inverse;
}

// From here on the transform no longer moves the view, until ResetWorldToCameraMatrix.
void Camera::SetWorldToCameraMatrix(const Matrix4x4f& matrix)
{
    m_WorldToCameraMatrix = matrix;
    m_ImplicitWorldToCamera = false;
}

void Camera::ResetWorldToCameraMatrix() { m_ImplicitWorldToCamera = true; }

// Rebuilt lazily, so whoever changes the field of view, size, aspect or clip planes has to mark
// the projection dirty or the old matrix is returned. The reference points at the member, which
// later calls may rewrite.
const Matrix4x4f& Camera::GetProjectionMatrix() const
{
    if (m_ImplicitProjection && m_DirtyProjection)
    {
        if (m_Orthographic)
            SetOrthoProjection(m_ProjectionMatrix, m_OrthographicSize, m_Aspect, m_NearClip, m_FarClip);
        else
            SetPerspectiveProjection(m_ProjectionMatrix, m_FieldOfView, m_Aspect, m_NearClip, m_FarClip);
        m_DirtyProjection = false;
    }
    return m_ProjectionMatrix;
}

// Has its own implicit and dirty flags because SetProjectionMatrix can make the other projection
// explicit while this one still follows the camera's lens values.
const Matrix4x4f& Camera::GetBaseProjectionMatrix() const
{
    if (m_ImplicitBaseProjection && m_DirtyBaseProjection)
    {
        if (m_Orthographic)
            SetOrthoProjection(m_BaseProjectionMatrix, m_OrthographicSize, m_Aspect, m_NearClip, m_FarClip);
        else
            SetPerspectiveProjection(m_BaseProjectionMatrix, m_FieldOfView, m_Aspect, m_NearClip, m_FarClip);
        m_DirtyBaseProjection = false;
    }
    return m_BaseProjectionMatrix;
}

void Camera::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_ProjectionMatrix = matrix;
    m_ImplicitProjection = false;
    // Without jitter (m20 and m21 zero) the matrix is the non-jittered projection too.
    if (matrix.Get(2, 0) == 0 && matrix.Get(2, 1) == 0)
    {
        m_BaseProjectionMatrix = matrix;
        m_ImplicitBaseProjection = false;
        m_NonJitteredProjection = matrix;
        m_NonJitteredProjectionSet = true;
    }
}

void Camera::ResetProjectionMatrix()
{
    m_ImplicitProjection = true;
    m_ImplicitBaseProjection = true;
    m_NonJitteredProjectionSet = false;
    // Without this the custom matrix could live on in the cache: the getters rebuild only when
    // both the implicit and the dirty flag are set.
    MarkProjectionDirty();
}

Matrix4x4f Camera::GetWorldToClipMatrix() const { return GetProjectionMatrix() * GetWorldToCameraMatrix(); }

// While implicit it is recomputed on each call and follows the view and projection. After
// SetCullingMatrix, culling uses its own matrix and rendering keeps the others, until
// ResetCullingMatrix.
const Matrix4x4f& Camera::GetCullingMatrix() const
{
    if (m_ImplicitCullingMatrix)
        m_CullingMatrix = GetWorldToClipMatrix();
    return m_CullingMatrix;
}

void Camera::SetCullingMatrix(const Matrix4x4f& matrix)
{
    m_CullingMatrix = matrix;
    m_ImplicitCullingMatrix = false;
}

void Camera::ResetCullingMatrix() { m_ImplicitCullingMatrix = true; }

Matrix4x4f Camera::GetNonJitteredProjectionMatrix() const { return m_NonJitteredProjectionSet ? m_NonJitteredProjection : GetProjectionMatrix(); }

// The projection used for rendering is untouched; ResetProjectionMatrix drops this matrix again.
void Camera::SetNonJitteredProjectionMatrix(const Matrix4x4f& matrix)
{
    m_NonJitteredProjection = matrix;
    m_NonJitteredProjectionSet = true;
}

Matrix4x4f Camera::GetSkyboxProjectionMatrix(float nearValue) const
{
    // Works on a copy, so the cached base projection keeps its own near plane.
    Matrix4x4f m = GetBaseProjectionMatrix();
    ReplaceNearFar(m, nearValue, m_FarClip);
    return m;
}

// Builds into a local matrix and leaves the cached projection and its dirty flag alone.
Matrix4x4f Camera::CalculateProjectionMatrix(float nearValue, float farValue, float fov, float aspect) const
{
    Matrix4x4f m;
    if (m_Orthographic)
        SetOrthoProjection(m, m_OrthographicSize, m_Aspect, nearValue, farValue);
    else
        SetPerspectiveProjection(m, fov, aspect, nearValue, farValue);
    return m;
}

// A custom matrix has its near plane read back from the sum of its last two rows. With rows (0, 0,
// -2, -3) and (0, 0, -1, 0) the sum is (0, 0, -3, -3), and 3 / 3 gives near 1. If any of the
// tested off-diagonal entries is set, as in an off-centre projection, the camera's own near clip
// is returned.
float Camera::GetProjectionNear() const
{
    const Matrix4x4f& m = GetProjectionMatrix();
    if (m_ImplicitProjection || m.Get(0, 1) != 0 || m.Get(0, 2) != 0 || m.Get(1, 0) != 0 || m.Get(1, 2) != 0 || m.Get(2, 0) != 0 || m.Get(2, 1) != 0)
        return m_NearClip;
    const Vector4f r2 = m.GetRow(2), r3 = m.GetRow(3);
    return -(r3.w + r2.w) / Magnitude(Vector3f(r3.x + r2.x, r3.y + r2.y, r3.z + r2.z));
}

// The far plane comes from the difference of the rows: for the same matrix (0, 0, 1, 3), so 3 / 1
// gives far 3.
float Camera::GetProjectionFar() const
{
    const Matrix4x4f& m = GetProjectionMatrix();
    if (m_ImplicitProjection || m.Get(0, 1) != 0 || m.Get(0, 2) != 0 || m.Get(1, 0) != 0 || m.Get(1, 2) != 0 || m.Get(2, 0) != 0 || m.Get(2, 1) != 0)
        return m_FarClip;
    const Vector4f r2 = m.GetRow(2), r3 = m.GetRow(3);
    return (r3.w - r2.w) / Magnitude(Vector3f(r3.x - r2.x, r3.y - r2.y, r3.z - r2.z));
}

// Copies the members as they stand, without bringing implicit ones up to date. That is enough,
// because the saved flags make the getters compute those again after a restore.
Camera::SavedMatrices Camera::GetSavedMatrices() const
{
    SavedMatrices saved;
    saved.worldToCamera = m_WorldToCameraMatrix;
    saved.projection = m_ProjectionMatrix;
    saved.baseProjection = m_BaseProjectionMatrix;
    saved.implicitWorldToCamera = m_ImplicitWorldToCamera;
    saved.implicitProjection = m_ImplicitProjection;
    saved.implicitBaseProjection = m_ImplicitBaseProjection;
    return saved;
}

void Camera::RestoreSavedMatrices(const SavedMatrices& saved)
{
    m_WorldToCameraMatrix = saved.worldToCamera;
    m_ProjectionMatrix = saved.projection;
    m_BaseProjectionMatrix = saved.baseProjection;
    m_ImplicitWorldToCamera = saved.implicitWorldToCamera;
    m_ImplicitProjection = saved.implicitProjection;
    m_ImplicitBaseProjection = saved.implicitBaseProjection;
    // The lens values may have changed since the save, so implicit projections are rebuilt from
    // the current ones. Explicit matrices are not affected, as the dirty flag only counts together
    // with the implicit one.
    MarkProjectionDirty();
}

// ---- Viewport -------------------------------------------------------------------------------------------

void Camera::GetTargetSize(bool, bool useDynamicScale, int& width, int& height) const
{
    // The first match wins: target texture, colour surface other than the back buffer, back
    // buffer, then the screen. The size stays 0 by 0 when the hook that should supply it is not
    // set.
    const CameraServices& services = GetCameraServices();
    width = 0;
    height = 0;
    // An id that no longer resolves to a render texture is treated like no texture, and the colour
    // buffer decides.
    if (Object* texture = m_TargetTexture != 0 ? PPtrResolveInstanceID(m_TargetTexture, TYPEOF(RenderTexture)) : nullptr)
    {
        if (services.getRenderTextureSize)
            services.getRenderTextureSize(*texture, useDynamicScale, width, height);
        return;
    }
    const RenderSurfaceBase* color = m_TargetColorBuffers[0];
    if (color != nullptr && !color->isBackBuffer)
    {
        width = color->width;
        height = color->height;
        if (useDynamicScale)
        {
            const DynamicScaleManager& scale = GetDynamicScaleManager();
            width = scale.GetSurfaceWidth(*color);
            height = scale.GetSurfaceHeight(*color);
        }
        return;
    }
    // Stereo eye textures come from a VR device, which this system has none of.
    if (color != nullptr)
    {
        width = color->width;
        height = color->height;
        return;
    }
    if (services.getScreenSize)
        services.getScreenSize(0, width, height);
}

// The normalized rectangle is scaled to the target and then clipped to it. On 800 by 600, (0.5, 0,
// 1, 1) becomes (400, 0, 800, 600) and is cut to (400, 0, 400, 600).
Rectf Camera::GetScreenViewportRect(bool useStereo, bool useDynamicScale) const
{
    int width = 0, height = 0;
    GetTargetSize(useStereo, useDynamicScale, width, height);
    const float w = float(width), h = float(height);
    const Rectf& n = m_NormalizedViewPortRect;
    return IntersectRects(Rectf(n.x * w, n.y * h, n.width * w, n.height * h), Rectf(0, 0, w, h));
}

// Dynamic scale is left out because GetScaledPixelWidth applies it to this result; asking for it
// here would scale twice.
int Camera::GetPixelWidth() const { return RoundRectfToRectInt(GetScreenViewportRect(true, false)).width; }

int Camera::GetPixelHeight() const { return RoundRectfToRectInt(GetScreenViewportRect(true, false)).height; }

namespace
{
    int ScaledPixels(int pixels, bool allowed, float scale)
    {
        if (!allowed || !GetGraphicsCaps().hasDynamicResolution || scale == 1.0f)
            return pixels;
        // Rounds up and never goes below one pixel: 101 pixels at scale 0.5 give 50.5, so 51.
        return std::max(1, int(std::ceil(float(pixels) * scale)));
    }
}

int Camera::GetScaledPixelWidth() const { return ScaledPixels(GetPixelWidth(), m_AllowDynamicResolution, GetDynamicScaleManager().GetWidthScale()); }

int Camera::GetScaledPixelHeight() const { return ScaledPixels(GetPixelHeight(), m_AllowDynamicResolution, GetDynamicScaleManager().GetHeightScale()); }

bool Camera::IsValidToRender() const
{
    const Rectf& r = m_NormalizedViewPortRect;
    // The tests are written as negated comparisons so that a NaN fails them too.
    if (!(r.width > 0.00001f && r.height > 0.00001f))
        return false;
    // The rectangle must overlap the unit square; merely touching its edge, as with x = 1, is not
    // enough.
    if (!(r.x < 1 && r.x + r.width > 0 && r.y < 1 && r.y + r.height > 0))
        return false;
    if (!(m_FarClip > m_NearClip))
        return false;
    // With near 0 a perspective matrix maps all depths to the same value. An orthographic camera
    // has no such limit, so its near plane may be zero or negative.
    if (!m_Orthographic && !(m_NearClip > 0))
        return false;
    // The sign is ignored, so a negative size or angle passes; only values close to zero, which
    // would make the projection divide by about zero, are refused.
    const float extent = m_Orthographic ? std::fabs(m_OrthographicSize) : std::fabs(m_FieldOfView);
    return extent >= 0.000001f;
}

// ---- Conversions ----------------------------------------------------------------------------------------

bool Camera::WorldToScreenPoint(const Vector3f& p, Vector3f& out) const
{
    const RectInt r = GetScreenViewportRectInt();
    const Vector4f clip = Multiply4(GetWorldToClipMatrix(), p);
    // A w near zero means the point lies in the plane through the eye, where the divide has no
    // meaning. A point behind a perspective camera still succeeds, with a negative z.
    if (std::fabs(clip.w) <= 0.0000001f)
    {
        out = Vector3f(0, 0, 0);
        return false;
    }
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    const Vector3f position = cameraToWorld.GetPosition();
    const Vector3f forward = -cameraToWorld.GetAxisZ();
    // Maps -1..1 to the pixel rectangle: 0.5 on a width of 800 starting at 0 gives 1.5 * 800 * 0.5
    // = 600. The third component is the distance along the view direction in world units, which is
    // also what ScreenToWorldPoint expects as z.
    out = Vector3f(float(r.x) + (clip.x / clip.w + 1.0f) * float(r.width) * 0.5f, float(r.y) + (clip.y / clip.w + 1.0f) * float(r.height) * 0.5f,
                   Dot(p - position, forward));
    return true;
}

// Failure shows only as the zero vector; use the overload returning bool to tell it apart.
Vector3f Camera::WorldToScreenPoint(const Vector3f& p) const
{
    Vector3f out;
    WorldToScreenPoint(p, out);
    return out;
}

Vector3f Camera::ScreenToViewportPoint(const Vector3f& s) const
{
    // ViewportToWorldPoint undoes this mapping, so both must ask for the rectangle with the same
    // flags.
    const Rectf v = GetScreenViewportRect(true, true);
    return Vector3f((s.x - v.x) / v.width, (s.y - v.y) / v.height, s.z);
}

Vector3f Camera::WorldToViewportPoint(const Vector3f& p) const { return ScreenToViewportPoint(WorldToScreenPoint(p)); }

Vector3f Camera::ViewportToWorldPoint(const Vector3f& v) const
{
    const Rectf r = GetScreenViewportRect(true, true);
    return ScreenToWorldPoint(Vector3f(r.x + v.x * r.width, r.y + v.y * r.height, v.z));
}

// Takes some point on the pixel's line of sight and slides it to the wanted distance, so the fixed
// clip depth of that first point drops out of the result. On false `out` is not written.
bool Camera::Unproject(const Vector3f& s, const RectInt& r, float depth, Vector3f& out) const
{
    Matrix4x4f inverse;
    InvertMatrix4x4Full(GetWorldToClipMatrix(), inverse);
    const Vector3f ndc((s.x - float(r.x)) * 2.0f / float(r.width) - 1.0f, (s.y - float(r.y)) * 2.0f / float(r.height) - 1.0f, 0.95f);
    const Vector4f q = Multiply4(inverse, ndc);
    if (std::fabs(q.w) <= 0.0000001f)
        return false;
    const Vector3f p(q.x / q.w, q.y / q.w, q.z / q.w);
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    const Vector3f position = cameraToWorld.GetPosition();
    const Vector3f forward = -cameraToWorld.GetAxisZ();
    // The distance of that point along the view direction. It is divided by below, so values near
    // zero are refused, and the negated test catches NaN as well.
    const float t = Dot(p - position, forward);
    if (!(std::fabs(t) >= 0.000001f))
        return false;
    // Orthographic lines of sight are parallel, so the point moves along the view direction by the
    // missing distance. In perspective they meet at the eye, so the offset from the eye is scaled:
    // a point at distance 5 wanted at 10 has its offset doubled.
    if (inverse.Get(3, 0) == 0 && inverse.Get(3, 1) == 0 && inverse.Get(3, 2) == 0 && inverse.Get(3, 3) == 1)
        out = p + forward * (depth - t);
    else
        out = position + (p - position) * (depth / t);
    return true;
}

bool Camera::TryScreenToWorldPoint(const Vector3f& s, Vector3f& out) const { return Unproject(s, GetScreenViewportRectInt(), s.z, out); }

Vector3f Camera::ScreenToWorldPoint(const Vector3f& s) const
{
    const RectInt r = GetScreenViewportRectInt();
    Vector3f out;
    if (Unproject(s, r, s.z, out))
        return out;
    // Failure is logged as an error and answered with the zero vector; TryScreenToWorldPoint does
    // the same conversion silently.
    PostLogMessageFormat(__FILE__, __LINE__, kLogModeError, GetInstanceID(),
                         "Screen position out of view frustum (screen pos %f, %f, %f) (Camera rect %d %d %d %d)", s.x, s.y, s.z, r.x, r.y,
                         r.width, r.height);
    return Vector3f(0, 0, 0);
}

Ray Camera::ScreenPointToRay(const Vector2f& s) const
{
    const RectInt r = GetScreenViewportRectInt();
    Vector3f nearPoint;
    // The ray starts on the near plane, not at the eye. In perspective its direction comes from a
    // second point on the same line, 1000 units deeper, so the far clip plane plays no part.
    if (Unproject(Vector3f(s.x, s.y, 0), r, m_NearClip, nearPoint))
    {
        if (m_Orthographic)
            return Ray(nearPoint, -GetCameraToWorldMatrix().GetAxisZ());
        Vector3f farPoint;
        if (Unproject(Vector3f(s.x, s.y, 0), r, m_NearClip + 1000.0f, farPoint))
            return Ray(nearPoint, Normalize(farPoint - nearPoint));
    }
    // Nothing is logged for an empty rectangle at the origin; the fallback ray along world z is
    // returned either way.
    if (r.x > 0 || r.y > 0 || r.width > 0 || r.height > 0)
        PostLogMessageFormat(__FILE__, __LINE__, kLogModeError, GetInstanceID(),
                             "Screen position out of view frustum (screen pos %f, %f) (Camera rect %d %d %d %d)", s.x, s.y, r.x, r.y, r.width, r.height);
    return Ray(GetPosition(), Vector3f(0, 0, 1));
}

Vector3f Camera::ViewportToCameraPoint(const Vector3f& v) const
{
    Matrix4x4f inverse;
    InvertMatrix4x4Full(GetProjectionMatrix(), inverse);
    const Vector3f ndc(2.0f * v.x - 1.0f, 2.0f * v.y - 1.0f, 2.0f * (v.z - m_NearClip) / m_FarClip - 1.0f);
    const Vector4f q = Multiply4(inverse, ndc);
    if (std::fabs(q.w) <= 0.0000001f)
        return Vector3f(0, 0, v.z);
    return Vector3f(q.x / q.w, q.y / q.w, v.z);
}

void Camera::CalculateFrustumCorners(const Rectf& viewport, float z, int eye, Vector3f out[4]) const
{
    Matrix4x4f inverse;
    // Eyes 0 and 1 use their stereo projection; any other value uses the camera's own.
    InvertMatrix4x4Full(eye == 2 || eye < 0 || eye > 1 ? GetProjectionMatrix() : m_StereoProjectionMatrices[eye], inverse);
    const float uv[4][2] = {{viewport.x, viewport.y},
                            {viewport.x, viewport.y + viewport.height},
                            {viewport.x + viewport.width, viewport.y + viewport.height},
                            {viewport.x + viewport.width, viewport.y}};
    for (int i = 0; i < 4; ++i)
    {
        const Vector4f q = Multiply4(inverse, Vector3f(2.0f * uv[i][0] - 1.0f, 2.0f * uv[i][1] - 1.0f, 0.95f));
        if (std::fabs(q.w) <= 0.0000001f)
        {
            out[i] = Vector3f(0, 0, 0);
            continue;
        }
        // Camera space looks down negative z, so the sign is turned to give corners with z
        // pointing forward. Scaling then puts the corner at the wanted depth: (2, 1, 4) with z = 8
        // becomes (4, 2, 8).
        Vector3f corner(q.x / q.w, q.y / q.w, -q.z / q.w);
        out[i] = corner.z != 0 ? corner * (z / corner.z) : corner;
    }
}

// Measures between the two ends of the rectangle's bottom edge, unprojected to the far clip
// distance. A 90 degree field of view with aspect 2 and far 100 gives 400.
float Camera::GetFarPlaneWidth() const
{
    const RectInt r = GetScreenViewportRectInt();
    const Vector3f left = ScreenToWorldPoint(Vector3f(float(r.x), float(r.y), m_FarClip));
    const Vector3f right = ScreenToWorldPoint(Vector3f(float(r.x + r.width), float(r.y), m_FarClip));
    return Magnitude(right - left);
}

// Takes a plane in camera space and returns a projection whose near plane is that plane; the
// camera's own matrix is not changed. Only the depth row is replaced, so points keep their place
// on screen.
Matrix4x4f Camera::CalculateObliqueMatrix(const Vector4f& p) const
{
    Matrix4x4f m = GetProjectionMatrix();
    Matrix4x4f inverse;
    InvertMatrix4x4Full(m, inverse);
    const Vector4f corner(Sign(p.x), Sign(p.y), 1.0f, 1.0f);
    const Vector4f q(Dot(inverse.GetRow(0), corner), Dot(inverse.GetRow(1), corner), Dot(inverse.GetRow(2), corner), Dot(inverse.GetRow(3), corner));
    // q is the camera-space point of the far corner on the plane's side. This factor makes the new
    // depth row give exactly 1 there, so the corner stays on the far plane. The plane must not
    // pass through q, since the product is a divisor.
    const float k = 2.0f / Dot(p, q);
    m.Get(2, 0) = k * p.x - m.Get(3, 0);
    m.Get(2, 1) = k * p.y - m.Get(3, 1);
    m.Get(2, 2) = k * p.z - m.Get(3, 2);
    m.Get(2, 3) = k * p.w - m.Get(3, 3);
    return m;
}

GameObject* Camera::RaycastTry(const Ray& ray, float distance) const
{
    const CameraServices& services = GetCameraServices();
    if (distance < 1.1920929e-7f || services.raycastClosest == nullptr)
        return nullptr;
    const float length = Magnitude(ray.direction);
    // A direction this short cannot be normalized, so it hits nothing.
    if (length <= 0.00001f)
        return nullptr;
    // A layer must be in both masks, and layer 2 is always left out: masks 0111 and 1110 share
    // 0110, which leaves 0010.
    const uint32_t mask = m_CullingMask & m_EventMask & ~(1u << 2);
    // Normalizing makes the distance count in world units and not in multiples of the direction's
    // length.
    return services.raycastClosest(Ray(ray.origin, ray.direction / length), distance, mask);
}

GameObject* Camera::RaycastTry2D(const Ray&, float) const
{
    // The 2D physics interface does not exist in this system.
    return nullptr;
}
