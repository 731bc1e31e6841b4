/*
 * Collects a light's shadow map into a texture of the camera's size and sets the keywords and
 * built-in values with which receivers read shadows. RenderScreenSpaceShadowMap takes the material
 * of the graphics settings' shader and a pooled target, binds the map, chooses a pass and draws a
 * full-screen quad that carries the far-plane corners. It then gives the map back and switches the
 * keywords to the screen-space texture. The other public functions tell whether shadows and soft
 * filtering are allowed and upload the cascade data. The material's id and the flag for the
 * one-time warning are kept between calls and reset at clean-up.
 */
#include "Runtime/Camera/RenderLoops/ScreenSpaceShadows.h"

#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/DeviceMatrixUtility.h"
#include "Runtime/Camera/RenderLoops/ShadowMapRendering.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Misc/Settings/BuildSettings.h"
#include "Runtime/Misc/Settings/GraphicsSettings.h"
#include "Runtime/Misc/Settings/QualitySettings.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/ShaderAsset/PrismRuntimeShader.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
    // Slots of the built-in vectors and matrices the receivers read (the order of the device's name
    // tables).
    enum ScreenShadowBuiltinVector
    {
        kScreenShadowVecLightSplitsNear = 54,
        kScreenShadowVecLightSplitsFar = 55,
        // First of four slots in a row: sphere i goes to 56 + i, so 56 to 59 are taken and the
        // next value has to be 60.
        kScreenShadowVecSplitSpheres0 = 56,
        kScreenShadowVecSplitSqRadii = 60,
        kScreenShadowVecCascadeScales = 61,
    };
    enum ScreenShadowBuiltinMatrix
    {
        // Cascade i has its matrix in slot 6 + i.
        kScreenShadowMatWorldToShadow0 = 6,
    };

    // The built-in keyword the omni-directional stereo render sets.
    const int kScreenShadowKeywordStereoCubemapRender = 32;

    const char* const kScreenShadowMapTextureName = "_ShadowMapTexture";
    const char* const kScreenShadowODSTextureName = "_ODSWorldTexture";

    // The screen-space shadows material (instance id; 0 none) and whether the disabled setting was
    // reported.
    int32_t s_ScreenSpaceShadowsMaterial = 0;
    bool s_ScreenSpaceShadowsDisabledReported = false;

    void StartScreenSpaceShadows(void*)
    {
        // The names can only be looked up once their registry exists. The ids are not kept, as the
        // drawing code looks the names up again.
        if (!IsShaderPropertyNameRegistryCreated())
            return;
        (void)ShaderPropertyNameToID(kScreenShadowMapTextureName);
        (void)ShaderPropertyNameToID(kScreenShadowODSTextureName);
    }
    void StopScreenSpaceShadows(void*)
    {
        // Only the id is forgotten here; the material object itself is not destroyed. After a
        // restart a new material is requested and the warning can appear once more.
        s_ScreenSpaceShadowsMaterial = 0;
        s_ScreenSpaceShadowsDisabledReported = false;
    }
    // After the property-name registry.
    RegisterRuntimeInitializeAndCleanup s_ScreenSpaceShadowsRegistration(&StartScreenSpaceShadows, &StopScreenSpaceShadows, kRuntimeInitOrderDefault + 1);

    void ScreenShadowSetKeyword(ShaderKeywordSet& keywords, int keyword, bool on)
    {
        if (on)
            keywords.Enable(keyword);
        else
            keywords.Disable(keyword);
    }

    // Without a VR device no camera renders in stereo.
    bool ScreenShadowCameraInStereo(const Camera&) { return false; }

    // Each of the three exits of RenderScreenSpaceShadowMap calls this exactly once. A new exit
    // must do the same, or the map stays out of the pool; a second call would release it twice.
    void ScreenShadowGiveBackMap(const Camera& camera, RenderTexture* shadowMap)
    {
        if (shadowMap == nullptr || ScreenShadowCameraInStereo(camera))
            return;
        if (RenderBufferManager* pool = GetRenderBufferManager())
            pool->ReleaseTempBuffer(shadowMap);
    }

    // The material for the settings' shader, or null when the setting is off or has no usable shader.
    Material* GetScreenSpaceShadowsMaterial()
    {
        GraphicsSettings* settings = GetGraphicsSettingsPtr();
        if (settings == nullptr)
            return nullptr;
        const BuiltinShaderSettings& builtin = settings->GetBuiltinShaderSettings(GraphicsSettings::kScreenSpaceShadows);
        if (builtin.mode == 0)
            return nullptr;
        // The id is kept from call to call, so the material is normally made only once. An id that
        // is still 0 afterwards means that none could be made.
        builtin.CreateMaterialIfNeeded(s_ScreenSpaceShadowsMaterial, 1);
        if (s_ScreenSpaceShadowsMaterial == 0)
            return nullptr;
        Material* material = PPtr<Material>(s_ScreenSpaceShadowsMaterial);
        if (material == nullptr)
        {
            // The material went away (a scene unload destroys unsaved objects): make it anew next time.
            s_ScreenSpaceShadowsMaterial = 0;
            return nullptr;
        }
        // A material without a shader is refused because the caller dereferences GetShader()
        // without a check.
        return material->GetShader() != nullptr ? material : nullptr;
    }

    // Returns the index of the first pass whose ShadowmapFilter tag has the given value, or -1.
    // HasTag is asked first, so a pass without the tag cannot match through whatever GetTag
    // returns for it.
    int ScreenShadowFindFilterPass(const Prism::SubShader& subShader, const char* value)
    {
        const int32_t tag = ShaderTagRegistry::GetID("ShadowmapFilter");
        const int32_t wanted = ShaderTagRegistry::GetID(value);
        for (int i = 0; i < subShader.GetPassCount(); ++i)
            if (subShader.GetPass(i)->HasTag(tag) && subShader.GetPass(i)->GetTag(tag) == wanted)
                return i;
        return -1;
    }

    // The clip-space point (x, y, 0.95) through the inverse projection; zero for a point at infinity.
    Vector3f UnprojectScreenShadowCorner(const Matrix4x4f& inverse, float x, float y)
    {
        // The elements are stored column by column, so the row for x is made of elements 0, 4, 8
        // and 12.
        const float* m = inverse.m_Data;
        // The depth need not be that of the far plane, because the caller stretches the resulting
        // corner to the far distance.
        const float z = 0.95f;
        const float px = m[0] * x + m[4] * y + m[8] * z + m[12];
        const float py = m[1] * x + m[5] * y + m[9] * z + m[13];
        const float pz = m[2] * x + m[6] * y + m[10] * z + m[14];
        const float pw = m[3] * x + m[7] * y + m[11] * z + m[15];
        // Dividing by a w this close to zero would give huge or infinite coordinates.
        if (std::fabs(pw) <= 1e-7f)
            return Vector3f(0, 0, 0);
        return Vector3f(px / pw, py / pw, pz / pw);
    }

    // The stereo eye's corners from its own projection (implicit: the field of view and aspect).
    void ScreenShadowStereoFarCorners(const Camera& camera, const Matrix4x4f& eyeProjection, float farDistance, Vector3f outCorners[4])
    {
        // Counter-clockwise from the bottom left, the same order as the quad's corners, since
        // corner i is sent with quad vertex i.
        static const float kClipCorners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        if (camera.IsImplicitProjectionMatrix())
        {
            // Half the height of the far plane; the constant turns degrees into radians. A field
            // of view of 60, an aspect of 2 and a far distance of 100 give y = 57.7 and x = 115.5,
            // so the third corner is (115.5, 57.7, 100).
            const float y = farDistance * std::tan(camera.GetFov() * 0.5f * 0.017453292f);
            const float x = y * camera.GetAspect();
            for (int i = 0; i < 4; ++i)
                outCorners[i] = Vector3f(kClipCorners[i][0] * x, kClipCorners[i][1] * y, farDistance);
            return;
        }
        Matrix4x4f inverse;
        // With a zero matrix the unprojection sees w = 0 and returns zero, so a projection that
        // cannot be inverted yields four zero corners instead of undefined values.
        if (!InvertMatrix4x4Full(eyeProjection, inverse))
            inverse.SetZero();
        for (int i = 0; i < 4; ++i)
        {
            Vector3f corner = UnprojectScreenShadowCorner(inverse, kClipCorners[i][0], kClipCorners[i][1]);
            // The camera looks along negative z in view space; the shader gets depth as a positive
            // number.
            corner.z = -corner.z;
            // Scales the whole vector so that its depth becomes farDistance: (1, 0.5, 2) with a
            // far distance of 100 is multiplied by 50 and becomes (50, 25, 100). A zero depth is
            // left alone to avoid the division.
            if (corner.z != 0.0f)
                corner = corner * (farDistance / corner.z);
            outCorners[i] = corner;
        }
    }
}

bool GraphicsCapsSupportShadows()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return caps.hasShadowSampling && caps.hasShadowSupport2 && caps.shadowSupportLevel != 0;
}

// The build, the device and the current quality level must all allow shadows. The level count is
// tested before GetCurrent, as an empty list has no current level.
bool CheckShadowsEnabled(bool requirePositiveDistance)
{
    const BuildSettings* build = GetBuildSettingsPtr();
    if (build == nullptr || !build->HasShadows() || !GraphicsCapsSupportShadows())
        return false;
    const QualitySettings* quality = GetQualitySettingsPtr();
    if (quality == nullptr || quality->GetLevelCount() == 0 || quality->GetCurrent().shadows == 0)
        return false;
    // A distance of 0 passes only when the caller does not require a positive one.
    return quality->GetShadowDistance() > 0.0f || !requirePositiveDistance;
}

bool IsSoftShadowFilterAllowed(bool hasShadows, bool hasSoftShadows, int qualityShadows, float shadowDistance)
{
    if (!hasShadows || !hasSoftShadows)
        return false;
    // Quality value 0 means no shadows and 1 means shadows without soft filtering, so only values
    // above 1 allow it.
    return !GetGraphicsCaps().isLowestFeatureLevel && qualityShadows > 1 && shadowDistance > 0.0f;
}

// Leaves exactly one of the depth, screen and cube keywords enabled. screenSpace is tested first
// and wins over the light type; otherwise light type 2 gets the cube keyword and the other types
// get depth.
void SetupShadowKeywordFlags(ShaderPassContext& context, int lightType, int shadowType, int projection, bool screenSpace, bool softAllowed)
{
    ShaderKeywordSet& keywords = context.keywords;
    ScreenShadowSetKeyword(keywords, kShaderKeywordShadowsSoft, shadowType == 2 && softAllowed);
    ScreenShadowSetKeyword(keywords, kShaderKeywordShadowsSplitSpheres, projection == 1 && shadowType != 0 && lightType == 1);
    // The keyword set is reused, so what an earlier call enabled has to go before one of the three
    // is chosen.
    keywords.Disable(kShaderKeywordShadowsDepth);
    keywords.Disable(kShaderKeywordShadowsScreen);
    keywords.Disable(kShaderKeywordShadowsCube);
    if (screenSpace)
        keywords.Enable(kShaderKeywordShadowsScreen);
    else if (lightType == 2)
        keywords.Enable(kShaderKeywordShadowsCube);
    else
        keywords.Enable(kShaderKeywordShadowsDepth);
}

// Treats the shadow keywords as one run of consecutive ids. A keyword added to the enumeration
// between these two ends is cleared as well.
void ClearShadowKeywordFlags(ShaderPassContext& context)
{
    for (int keyword = kShaderKeywordShadowsDepth; keyword <= kShaderKeywordShadowsSingleCascade; ++keyword)
        context.keywords.Disable(keyword);
}

void SetShadowCascadeShaderParams(const Matrix4x4f matrices[4], int cascadeCount, const float splits[5], const Vector4f spheres[4],
                                  ShaderPassContext& context)
{
    BuiltinShaderParamValues& builtins = GetGfxDevice().GetBuiltinParamValues();
    // Starts at 1: the first cascade's matrix is not written here, although its scale is used
    // further down.
    for (int i = 1; i < 4; ++i)
        builtins.SetMatrix(kScreenShadowMatWorldToShadow0 + i, matrices[i]);
    // The five split distances bound four ranges, and cascade i reaches from splits[i] to splits[i
    // + 1]. Splits of 0.3, 10, 25, 50 and 100 give near values 0.3, 10, 25, 50 and far values 10,
    // 25, 50, 100, so cascade 1 covers 10 to 25.
    builtins.SetVector(kScreenShadowVecLightSplitsNear, Vector4f(splits[0], splits[1], splits[2], splits[3]));
    builtins.SetVector(kScreenShadowVecLightSplitsFar, Vector4f(splits[1], splits[2], splits[3], splits[4]));
    for (int i = 0; i < 4; ++i)
        builtins.SetVector(kScreenShadowVecSplitSpheres0 + i, spheres[i]);
    // The w components are uploaded as they come. Nothing here squares them, so the caller has to
    // store the value the receivers compare with.
    builtins.SetVector(kScreenShadowVecSplitSqRadii, Vector4f(spheres[0].w, spheres[1].w, spheres[2].w, spheres[3].w));

    // How much larger a texel of each cascade is than one of the first, from the scale of the
    // matrices' first column.
    float lengths[4];
    for (int i = 0; i < 4; ++i)
    {
        const float* column = matrices[i].m_Data;
        // The small addend keeps the divisions below finite when the matrix of a cascade is all
        // zero.
        lengths[i] = std::sqrt(column[0] * column[0] + column[1] * column[1] + column[2] * column[2]) + 0.000001f;
    }
    // A larger area per cascade means a smaller matrix scale: lengths of 0.1 for the first and
    // 0.05 for the second give 2, a texel twice as large.
    builtins.SetVector(kScreenShadowVecCascadeScales, Vector4f(1.0f, lengths[0] / lengths[1], lengths[0] / lengths[2], lengths[0] / lengths[3]));

    ScreenShadowSetKeyword(context.keywords, kShaderKeywordShadowsSingleCascade, cascadeCount <= 1);
}

// Returns a pass index inside the active subshader. Pass 0 is the default: it serves hard shadows
// with an ordinary projection and stands in for a variant that is not found.
int ChooseScreenSpaceShadowPass(const Shader& shader, bool soft, bool inverseProjection)
{
    const Prism::RuntimeShader* runtime = shader.GetRuntimeShader();
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
        return 0;
    const Prism::SubShader& subShader = runtime->GetSubShader(shader.GetActiveSubShaderIndex());
    int pass = -1;
    if (soft && inverseProjection)
    {
        pass = ScreenShadowFindFilterPass(subShader, "PCF_SOFT_FORCE_INV_PROJECTION_IN_PS");
        // A shader without the combined variant still gets soft filtering, at the cost of the
        // inverse projection. The hard variant has no such second choice and falls back to pass 0.
        if (pass < 0)
            pass = ScreenShadowFindFilterPass(subShader, "PCF_SOFT");
    }
    else if (soft)
        pass = ScreenShadowFindFilterPass(subShader, "PCF_SOFT");
    else if (inverseProjection)
        pass = ScreenShadowFindFilterPass(subShader, "HardShadow_FORCE_INV_PROJECTION_IN_PS");
    // Turns the -1 of a failed or skipped search into the default pass.
    return pass >= 1 ? pass : 0;
}

// Decides the filter of the collection pass only. The soft keyword that the receivers get at the
// end of RenderScreenSpaceShadowMap depends on the shadow type alone.
bool IsScreenSpaceSoftFilterWanted(int shadowType)
{
    if (shadowType != 2)
        return false;
    const BuildSettings* build = GetBuildSettingsPtr();
    const QualitySettings* quality = GetQualitySettingsPtr();
    // The quality level is read below, so a missing build or quality record or an empty level list
    // ends here with a hard filter.
    if (build == nullptr || quality == nullptr || quality->GetLevelCount() == 0)
        return false;
    if (!IsSoftShadowFilterAllowed(build->HasShadows(), build->HasSoftShadows(), quality->GetCurrent().shadows, quality->GetShadowDistance()))
        return false;
    return GetGraphicsCaps().permitsSoftShadowFilter;
}

bool WantsInverseProjectionVariant(const Camera& camera)
{
    // A projection built from field of view and aspect is fully described by the far corners, so
    // the ordinary pass will do.
    if (camera.IsImplicitProjectionMatrix())
        return false;
    const Matrix4x4f& projection = camera.GetProjectionMatrix();
    // An orthographic matrix has 0, 0, 0, 1 in its last row and gives false. A custom perspective
    // matrix usually has -1 in the third place and gives true.
    return projection.Get(3, 0) != 0.0f || projection.Get(3, 1) != 0.0f || projection.Get(3, 2) != 0.0f || projection.Get(3, 3) != 1.0f;
}

void CalculateScreenSpaceShadowFarCorners(const Camera& camera, Vector3f outCorners[4])
{
    // Has to stay in the order of the quad's corners in RenderScreenSpaceShadowMap, because the
    // two arrays are read with the same index.
    static const float kViewportCorners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const float farDistance = camera.GetProjectionFar();
    const Matrix4x4f worldToCamera = camera.GetWorldToCameraMatrix();
    for (int i = 0; i < 4; ++i)
    {
        // The point goes from the viewport to world space and back into camera space, so the
        // result follows whatever projection the camera uses.
        const Vector3f world = camera.ViewportToWorldPoint(Vector3f(kViewportCorners[i][0], kViewportCorners[i][1], farDistance));
        Vector3f view = worldToCamera.MultiplyPoint3(world);
        view.z = -view.z;
        outCorners[i] = view;
    }
}

// Takes over shadowMap, which may be null, and gives it back on every path. The returned target is
// not released here, so that is left to the caller; null means that nothing was collected.
RenderTexture* RenderScreenSpaceShadowMap(Camera& camera, const SharedLightData& light, RenderTexture* shadowMap, int shadowType, int projection,
                                          ShaderPassContext& context, uint32_t activeFlags)
{
    // 1. The material of the settings' shader.
    Material* material = GetScreenSpaceShadowsMaterial();
    if (material == nullptr)
    {
        // Without this flag the warning would be logged at every call, which can mean every frame.
        if (!s_ScreenSpaceShadowsDisabledReported)
        {
            s_ScreenSpaceShadowsDisabledReported = true;
            PostLogMessage("Screenspace cascaded shadow map support is disabled in graphics settings", 0, __FILE__, __LINE__, kLogModeWarning);
        }
        ScreenShadowGiveBackMap(camera, shadowMap);
        return nullptr;
    }
    Shader& shader = *material->GetShader();
    const bool stereo = ScreenShadowCameraInStereo(camera);

    // 2. The collection pass samples the map itself.
    ShaderKeywordSet& keywords = context.keywords;
    for (int keyword = kShaderKeywordShadowsDepth; keyword <= kShaderKeywordShadowsSplitSpheres; ++keyword)
        keywords.Disable(keyword);
    keywords.Enable(kShaderKeywordShadowsDepth);
    ScreenShadowSetKeyword(keywords, kShaderKeywordShadowsSplitSpheres, shadowType != 0 && projection == 1);

    // 3. The target: the camera's full size in pixels.
    RenderBufferManager* pool = GetRenderBufferManager();
    RenderTexture* target = nullptr;
    if (pool != nullptr)
        target = pool->GetTempBuffer(camera.GetPixelWidth(), camera.GetPixelHeight(), 0, 0, 0, 1, 1, 0);
    if (target == nullptr)
    {
        // The map was handed over to this call: it goes back even though nothing is collected.
        ScreenShadowGiveBackMap(camera, shadowMap);
        // The keywords were already switched for the collection pass, so unlike after the first
        // exit the context does not come back unchanged.
        return nullptr;
    }
    target->SetName("Screenspace ShadowMap");

    // 4. Lit everywhere until the collection says otherwise.
    GfxDevice& device = GetGfxDevice();
    // Has to be taken before the matrices change below. As a local it lives until the function
    // returns, after the quads are drawn.
    DeviceMVPMatricesState savedMatrices(device);
    const bool array = target->GetDimension() == 5;
    (void)RenderTexture::SetActive(target, 0, -1, array ? -1 : 0, activeFlags);
    const float clearColor[4] = {1, 0, 1, 0};
    device.Clear(1, clearColor, 1.0f, 0);
    LoadFullScreenOrthoMatrix(device, -1.0f, 100.0f);
    // The quad's vertices are given directly in the 0 to 1 range, so no object transform may move
    // them.
    device.SetWorldMatrix(Matrix4x4f::identity);

    // 5. The map, and the omni-directional stereo world texture (the camera has none here).
    context.properties.SetTexture(ShaderTexturePropertyNames(ShaderPropertyNameToID(kScreenShadowMapTextureName)),
                                  shadowMap != nullptr ? ResolveMaterialTexture(shadowMap->GetInstanceID()) : nullptr);
    if (keywords.IsEnabled(kScreenShadowKeywordStereoCubemapRender))
        context.properties.SetTexture(ShaderTexturePropertyNames(ShaderPropertyNameToID(kScreenShadowODSTextureName)), nullptr);

    // 6. The light's command buffers before the mask.
    const bool wasInsideCommandBuffer = context.insideCommandBuffer;
    context.insideCommandBuffer = true;
    ExecuteLightCommandBuffers(light, kLightEventBeforeScreenspaceMask, kShadowPassAll, context);
    // Puts back the earlier value instead of false, so a call made from within a command buffer
    // keeps its flag.
    context.insideCommandBuffer = wasInsideCommandBuffer;

    // 7 to 9. The pass.
    const bool soft = IsScreenSpaceSoftFilterWanted(shadowType);
    const bool inverseProjection = WantsInverseProjectionVariant(camera);
    // The index counts within the active subshader, so SetPass is given the same subshader.
    const int pass = ChooseScreenSpaceShadowPass(shader, soft, inverseProjection);
    (void)material->SetPass(pass, context, shader.GetActiveSubShaderIndex());

    // 10. The far-plane corners of each eye.
    const int stereoMode = device.GetSinglePassStereoMode();
    // Every stereo mode needs both sets of corners, including the modes that draw only one quad.
    // If the camera itself is not in stereo, both sets are equal.
    const int eyeCount = stereoMode != 0 ? 2 : 1;
    Vector3f corners[2][4];
    Matrix4x4f ortho;
    // Maps x and y from 0 to 1 onto the whole target, so the unit quad fills it; its depth of 0.1
    // lies within -1 to 100.
    ortho.SetOrtho(0, 1, 0, 1, -1, 100);
    for (int eye = 0; eye < eyeCount; ++eye)
    {
        if (stereo)
            ScreenShadowStereoFarCorners(camera, device.GetStereoMatrix(eye, kStereoMatrixCameraProjection), camera.GetProjectionFar(), corners[eye]);
        else
            CalculateScreenSpaceShadowFarCorners(camera, corners[eye]);
        // Stereo draws read the eyes' own matrices: they get the full-screen quad's too.
        if (stereo || stereoMode != 0)
        {
            device.SetStereoMatrix(eye, kStereoMatrixProjection, ortho);
            device.SetStereoMatrix(eye, kStereoMatrixView, Matrix4x4f::identity);
            device.SetStereoMatrix(eye, kStereoMatrixWorldToCamera, Matrix4x4f::identity);
        }
    }

    // 11. One quad per drawn eye.
    device.SuspendSinglePassStereo();
    // Mode 1 draws a quad for each eye. The other modes draw a single quad, and modes 2 and 3 send
    // the second eye's corners along with it.
    const int drawnEyes = stereoMode == 1 ? 2 : 1;
    const int activeEye = device.GetStereoActiveEye();
    static const float kQuadCorners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int eye = 0; eye < drawnEyes; ++eye)
    {
        float uStart = 0.0f, uWidth = 1.0f;
        if (stereoMode == 1)
        {
            // The active eye is given as a bit mask: 1 for the first eye and 2 for the second.
            device.SetStereoActiveEye(1 << eye);
            // Both eyes share one texture side by side: the second eye starts at 0.5 with a width
            // of 0.5, so its u runs from 0.5 to 1.
            uStart = 0.5f * float(eye);
            uWidth = 0.5f;
        }
        device.ImmediateBegin(kPrimitiveQuads, 0xFFFFFFFFu);
        for (int i = 0; i < 4; ++i)
        {
            const Vector3f& corner = corners[eye][i];
            device.ImmediateTexCoord(0, uStart + uWidth * kQuadCorners[i][0], kQuadCorners[i][1], 0.0f);
            // Interpolated over the quad, the four corners give each pixel its own point on the
            // far plane, from which its view position can be rebuilt with the depth.
            device.ImmediateTexCoord(1, corner.x, corner.y, corner.z);
            if (stereoMode == 2 || stereoMode == 3)
            {
                // Filled whenever the stereo mode is not 0, as eyeCount is 2 then.
                const Vector3f& second = corners[1][i];
                device.ImmediateTexCoord(2, second.x, second.y, second.z);
            }
            // The vertex comes last because in immediate mode it takes the texture coordinates set
            // before it.
            device.ImmediateVertex(kQuadCorners[i][0], kQuadCorners[i][1], 0.1f);
        }
        device.ImmediateEnd();
    }
    // Only mode 1 changed the active eye in the loop, so only then is the saved one put back.
    if (stereoMode == 1)
        device.SetStereoActiveEye(activeEye);
    device.ResumeSinglePassStereo();

    // 12. The map is collected.
    ScreenShadowGiveBackMap(camera, shadowMap);

    // 13. The receivers read the screen-space texture.
    ScreenShadowSetKeyword(keywords, kShaderKeywordShadowsSoft, shadowType == 2);
    ScreenShadowSetKeyword(keywords, kShaderKeywordShadowsSplitSpheres, projection == 1 && shadowType != 0);
    // The collection pass had this keyword enabled; left on, it would be active together with the
    // screen keyword.
    keywords.Disable(kShaderKeywordShadowsDepth);
    keywords.Disable(kShaderKeywordShadowsCube);
    keywords.Enable(kShaderKeywordShadowsScreen);

    // 14. The light's command buffers after the mask.
    ExecuteLightCommandBuffers(light, kLightEventAfterScreenspaceMask, kShadowPassAll, context);
    return target;
}
