// The deferred reflections (see DeferredReflections.h).
#include "Runtime/Camera/RenderLoops/DeferredReflections.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoops/DeferredLights.h"
#include "Runtime/Camera/RenderLoops/PerDrawCaches.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodeDrawing.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Misc/Assets/BuiltinResourceManager.h"
#include "Runtime/Misc/Settings/GraphicsSettings.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/Material/ProceduralDrawing.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
    // Camera command-buffer events around the reflections.
    enum { kReflectionsEventBefore = 21, kReflectionsEventAfter = 22 };
    // The camera stack's built-in temporary of the reflections texture.
    enum { kReflectionsBuiltinTexture = 14 };
    // Handed as plain numbers to the device, material and texture calls, so each value has to
    // match the numbering those calls use.
    enum
    {
        kReflectionsCompareEqual = 3,
        kReflectionsCompareLessEqual = 4,
        kReflectionsCompareGreater = 5,
        kReflectionsCompareAlways = 8,
        kReflectionsStencilKeep = 0,
        kReflectionsStencilZero = 1,
        kReflectionsStencilInvert = 5,
        kReflectionsCullOff = 0,
        kReflectionsCullFront = 1,
        kReflectionsCullBack = 2,
        kReflectionsFilterPoint = 0,
        kReflectionsLinear = 1,
    };
    // The second probe's position vector carries the probe's blend distance in w.
    enum { kReflectionsBlendVector = kBuiltinVecSpecCube1HDR + 3 };

    // Instance ID of the kept material, with 0 for not made yet. Holding an ID instead of a
    // pointer lets GetDeferredBuiltinMaterial notice that the material has gone and make it anew.
    int32_t s_DeferredReflectionsMaterial = 0;
    Mesh* s_ReflectionsBox = nullptr;

    void StartDeferredReflections(void*) {}
    // Forgets the cached material and mesh without destroying either. After a restart both are
    // looked up again, so no pointer from the previous run is kept.
    void StopDeferredReflections(void*)
    {
        s_DeferredReflectionsMaterial = 0;
        s_ReflectionsBox = nullptr;
    }
    RegisterRuntimeInitializeAndCleanup s_DeferredReflectionsRegistration(&StartDeferredReflections, &StopDeferredReflections, kRuntimeInitOrderDefault + 1);

    int32_t ReflectionsPropertyID(const char* name) { return ShaderPropertyNameToID(name); }

    // Looks the mesh up on first use and keeps it. While the resources are not ready or the mesh
    // is missing, the result is null and the next call tries again, so callers have to check for
    // null.
    Mesh* ReflectionsBoxMesh()
    {
        if (s_ReflectionsBox == nullptr)
        {
            BuiltinResourceManager& resources = GetBuiltinResourceManager();
            if (resources.IsReady())
                s_ReflectionsBox = dynamic_cast<Mesh*>(resources.GetResource(TYPEOF(Mesh), "Cube.fbx"));
        }
        return s_ReflectionsBox;
    }

    void SetReflectionsBuiltinTexture(BuiltinShaderParamValues& builtins, int index, int32_t textureID)
    {
        AssignTexturePropertyValue(builtins.textures[index], textureID, kTexDimCube, 0, 0, GetBuiltinTextureParamName(index));
        // The texture slot is written directly in the array, so the block is marked as changed by
        // hand; without the flag the new cubemap could go unnoticed.
        builtins.dirty = true;
    }

    // The first specular cube's values: cubemap, decode values, box, position; and the blend vector.
    void SetReflectionsProbeValues(BuiltinShaderParamValues& builtins, int32_t cubeTextureID, const Vector4f& hdrDecode, const Vector4f& boxMax,
                                   const Vector4f& boxMin, const Vector4f& position, const Vector4f& blend)
    {
        SetReflectionsBuiltinTexture(builtins, kBuiltinTexSpecCube0, cubeTextureID);
        builtins.SetVector(kBuiltinVecSpecCube0HDR, hdrDecode);
        builtins.SetVector(kBuiltinVecSpecCube0HDR + 1, boxMax);
        builtins.SetVector(kBuiltinVecSpecCube0HDR + 2, boxMin);
        builtins.SetVector(kBuiltinVecSpecCube0HDR + 3, position);
        builtins.SetVector(kReflectionsBlendVector, blend);
    }

    void BindReflectionsTarget(RenderTexture* texture, RenderSurfaceBase* depthSurface)
    {
        // A null texture stands for the color surface the device has bound at this moment, so the
        // result then depends on what was bound before the call.
        RenderSurfaceBase* color = texture != nullptr ? texture->GetColorSurface() : GetGfxDevice().GetActiveRenderColorSurface(0);
        RenderTexture* textures[1] = {texture};
        (void)RenderTexture::SetRenderTargetSurfaces(1, &color, depthSurface, textures, 0, -1, 0, 0);
    }

    // The reflections texture: the camera stack's built-in temporary, or without a stack one of the
    // temporary pool.
    RenderTexture* AcquireReflectionsTexture(const Camera& camera, RenderTexture* cameraTarget)
    {
        // Follows the camera target's size so that the color texture matches the depth surface it
        // is bound with; the camera's pixel size serves when there is no target.
        const int width = cameraTarget != nullptr ? cameraTarget->GetWidth() : camera.GetPixelWidth();
        const int height = cameraTarget != nullptr ? cameraTarget->GetHeight() : camera.GetPixelHeight();
        const int format = GetCameraTargetColorFormat(camera.IsHDRActive(), true, true);
        RenderTexture* texture = nullptr;
        const RenderManager* manager = GetRenderManager();
        if (CameraStackRenderingState* stack = manager != nullptr ? manager->GetCurrentStackState() : nullptr)
        {
            const int32_t id = GetTemporaryBuiltinRenderTexture(*stack, kReflectionsBuiltinTexture, width, height, 0, format, 0, kReflectionsLinear, 0, 1);
            texture = id != 0 ? dynamic_cast<RenderTexture*>(FindRegisteredObject(id)) : nullptr;
        }
        else if (RenderBufferManager* pool = GetRenderBufferManager())
            texture = pool->GetTempBuffer(width, height, 0, format, 0, kReflectionsLinear, 1, 0);
        if (texture == nullptr)
            return nullptr;
        texture->SetName("Deferred Reflections");
        texture->SetFilterMode(kReflectionsFilterPoint);
        return RenderTexture::EnsureCreated(texture);
    }

    // Null when the settings are absent or the deferred reflections slot has mode 0. Rendering and
    // composing both ask here, so switching the slot off stops both steps.
    Material* GetDeferredReflectionsMaterial()
    {
        GraphicsSettings* settings = GetGraphicsSettingsPtr();
        if (settings == nullptr || settings->GetBuiltinShaderSettings(GraphicsSettings::kDeferredReflections).mode == 0)
            return nullptr;
        return GetDeferredBuiltinMaterial(GraphicsSettings::kDeferredReflections, s_DeferredReflectionsMaterial);
    }

    // Returns the vertex channels the draw calls need; a negative result means that the pass could
    // not be applied and nothing may be drawn with it.
    int ApplyReflectionsPass(Material& material, int pass, ShaderPassContext& passContext)
    {
        return material.SetPass(pass, passContext, material.GetShader()->GetActiveSubShaderIndex());
    }

    int32_t BlackCubeTextureID()
    {
        const Texture* cube = GetBlackCubeTexture();
        return cube != nullptr ? int32_t(cube->GetTextureID().id) : 0;
    }
}

// Strict ordering for std::sort: lower importance first, then the longer box diagonal. Diagonals
// are compared squared, not as volumes: a 10 x 1 x 1 box (102) comes before a 5 x 5 x 5 box (75).
// Equal probes may end up in either order, since the sort is not stable.
bool CompareReflectionProbes(const CulledReflectionProbe& a, const CulledReflectionProbe& b)
{
    if (a.data.importance != b.data.importance)
        return a.data.importance < b.data.importance;
    const Vector3f sizeA = a.bounds.m_Extent * 2.0f, sizeB = b.bounds.m_Extent * 2.0f;
    return SqrMagnitude(sizeA) > SqrMagnitude(sizeB);
}

void RenderDeferredReflections(RenderLoopContext& context, CullResults& results, RenderTexture* cameraTarget, RenderSurfaceBase* depthSurface,
                               RenderTexture*& reflections)
{
    // Cleared before the early returns, so a caller sees null when nothing was rendered, and
    // ComposeDeferredReflections does nothing for null.
    reflections = nullptr;
    Material* material = GetDeferredReflectionsMaterial();
    if (material == nullptr || context.camera == nullptr)
        return;
    Camera& camera = *context.camera;
    GfxDevice& device = GetGfxDevice();
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    ShaderPassContext& passContext = GetRenderLoopPassContext();

    // 1. The texture, cleared, with the camera target's depth and stencil.
    RenderTexture* texture = AcquireReflectionsTexture(camera, cameraTarget);
    if (texture == nullptr)
        return;
    // Handed out before any drawing: from here on the caller gets the cleared texture even when
    // neither a default reflection nor a probe is drawn.
    reflections = texture;
    BindReflectionsTarget(texture, depthSurface);
    const float clear[4] = {0, 0, 0, 0};
    // Must leave depth and stencil alone: the draws below test against the scene depth and the
    // drawn bit that the G-buffer pass left there.
    device.Clear(1, clear, 1.0f, 0);
    device.SetBackfaceMode(false);
    ExecuteDeferredCameraEvent(context, kReflectionsEventBefore, passContext);

    // 2. The camera's forward axis and near distance; the states below.
    const Matrix4x4f worldToCamera = camera.GetWorldToCameraMatrix();
    // The third row of the view matrix is the camera's backward axis in world space, hence the
    // minus signs. It is normalized because the matrix may carry scale, and a near-zero row falls
    // back to +Z to avoid dividing by zero.
    Vector3f forward(-worldToCamera.Get(2, 0), -worldToCamera.Get(2, 1), -worldToCamera.Get(2, 2));
    const float length = Magnitude(forward);
    forward = length < 1e-5f ? Vector3f(0, 0, 1) : forward / length;
    const Vector3f cameraPosition = camera.GetPosition();
    const float nearDistance = camera.GetNear();
    const float farDistance = camera.GetFar();
    // Passes where stencil & 128 equals 128: a pixel holding 128 + 64 + 3 = 195 passes, an
    // untouched 0 does not. The write mask of 0 keeps the stencil unchanged, so this one state
    // serves many draws.
    const DeviceStencilState* drawnPixels =
        CreateDeferredStencilState(device, kReflectionsCompareEqual, kDeferredStencilDrawn, 0, kReflectionsStencilKeep, kReflectionsStencilKeep,
                                   kReflectionsStencilKeep);
    static const int32_t kSrcBlend = ReflectionsPropertyID("_SrcBlend");
    static const int32_t kDstBlend = ReflectionsPropertyID("_DstBlend");
    static const int32_t kLightAsQuad = ReflectionsPropertyID("_LightAsQuad");

    // 3. The default reflection: an infinite box over every G-buffer pixel.
    const ReflectionProbeBlendEntry& fallback = results.defaultReflectionBlend.probes[0];
    const int32_t blackCube = BlackCubeTextureID();
    // A missing or black default cubemap would add nothing to the cleared texture, so its quad is
    // skipped; the shader values are still set, with the black cube in the slot.
    const bool ownDefault = fallback.textureID != 0 && fallback.textureID != blackCube;
    const float infinity = std::numeric_limits<float>::infinity();
    // The infinite bounds put every point inside the box. The zero position has w = 0, which turns
    // box projection off, and the blend distance is 1.
    SetReflectionsProbeValues(builtins, ownDefault ? fallback.textureID : blackCube, fallback.hdrDecode, Vector4f(infinity, infinity, infinity, 1.0f),
                              Vector4f(-infinity, -infinity, -infinity, 1.0f), Vector4f(0, 0, 0, 0), Vector4f(0, 0, 0, 1));
    material->SetFloatFromScript(kSrcBlend, 1.0f);
    material->SetFloatFromScript(kDstBlend, 0.0f);
    material->SetFloatFromScript(kLightAsQuad, 1.0f);
    // Relies on the seven ambient vectors having consecutive slots from kBuiltinVecSHAr on, in the
    // same order as the scene's array.
    for (int i = 0; i < 7; ++i)
        builtins.SetVector(kBuiltinVecSHAr + i, context.sceneSettings.ambientShaderConstants[i]);
    if (ownDefault)
    {
        const int channels = ApplyReflectionsPass(*material, 0, passContext);
        // Raster, depth and stencil states are set after the pass is applied, and the same order
        // is kept for each draw below, so that the pass's own states do not replace them.
        SetDeferredRasterAndDepth(device, kReflectionsCullOff, kReflectionsCompareAlways);
        device.SetStencilState(drawnPixels, kDeferredStencilDrawn);
        if (channels >= 0)
            DrawFullScreenQuad(device, camera, nearDistance * 1.001f);
    }

    // 4. Least important first, larger boxes under smaller ones; blended over each other.
    std::vector<CulledReflectionProbe> probes(results.visibleReflectionProbes.begin(), results.visibleReflectionProbes.end());
    std::sort(probes.begin(), probes.end(), CompareReflectionProbes);
    // Material values persist, so the blend factors set here hold for the whole probe loop; only
    // _LightAsQuad changes from probe to probe.
    material->SetFloatFromScript(kSrcBlend, 5.0f);
    material->SetFloatFromScript(kDstBlend, 10.0f);

    // 5. Each probe: a full-screen quad when its box spans the depth range, else its box.
    Mesh* box = ReflectionsBoxMesh();
    for (const CulledReflectionProbe& probe : probes)
    {
        const ReflectionProbeData& data = probe.data;
        const Vector3f& center = probe.bounds.m_Center;
        const Vector3f& extents = probe.bounds.m_Extent;
        // Full size of the box grown by the blend distance on each side: extents of 5 with a
        // distance of 1 give 12. The box values passed to the shader below keep the ungrown
        // extents, so the mesh also covers the zone where the probe fades out.
        const Vector3f scaled = (extents + Vector3f(data.blendDistance, data.blendDistance, data.blendDistance)) * 2.0f;
        // The whole diagonal, twice the distance from the center to a corner, so the plane tests
        // below err towards "reaches". A 10-unit cube has 17.32, though its corners are only 8.66
        // away.
        const float diagonal = Magnitude(scaled);
        Matrix4x4f boxMatrix;
        // Scale plus a translation in elements 12 to 14, without rotation: the drawn box stays
        // aligned to the world axes, like the bounds it comes from.
        boxMatrix.SetScale(scaled);
        boxMatrix.m_Data[12] = center.x;
        boxMatrix.m_Data[13] = center.y;
        boxMatrix.m_Data[14] = center.z;
        const Vector3f position = data.probeMatrix.GetPosition();
        // Position w switches box projection on or off. The blend distance is kept at 0.001 or
        // more, so the shader never receives zero for a hard-edged probe.
        SetReflectionsProbeValues(builtins, int32_t(data.textureID.id), data.hdrDecode,
                                  Vector4f(center.x + extents.x, center.y + extents.y, center.z + extents.z, 1.0f),
                                  Vector4f(center.x - extents.x, center.y - extents.y, center.z - extents.z, 1.0f),
                                  Vector4f(position.x, position.y, position.z, data.boxProjection != 0 ? 1.0f : 0.0f),
                                  Vector4f(0, 0, 0, std::max(data.blendDistance, 0.001f)));
        // Distance of the center along the view axis, negative behind the camera. With near 0.3,
        // far 1000 and a diagonal of 17.32, a center at depth 10 reaches near (-7.32), one at 30
        // reaches neither plane (12.68 to 47.32), and one at 990 reaches far (1007.32).
        const float depth = Dot(center - cameraPosition, forward);
        const bool reachesFar = depth + diagonal >= farDistance * 0.999f;
        const bool reachesNear = depth - diagonal <= nearDistance * 1.001f;
        if (reachesFar && reachesNear)
        {
            material->SetFloatFromScript(kLightAsQuad, 1.0f);
            const int channels = ApplyReflectionsPass(*material, 0, passContext);
            SetDeferredRasterAndDepth(device, kReflectionsCullOff, kReflectionsCompareAlways);
            device.SetStencilState(drawnPixels, kDeferredStencilDrawn);
            if (channels >= 0)
                DrawFullScreenQuad(device, camera, nearDistance * 1.001f);
            continue;
        }
        // Without the built-in box the states are set and nothing is drawn.
        material->SetFloatFromScript(kLightAsQuad, 0.0f);
        if (reachesNear)
        {
            // The camera is inside the box: its far side is drawn where the scene is in front of it.
            const int channels = ApplyReflectionsPass(*material, 0, passContext);
            // The near plane may cut away the front faces here, so only the back faces can be
            // relied on to cover the box's pixels.
            SetDeferredRasterAndDepth(device, kReflectionsCullFront, kReflectionsCompareGreater);
            device.SetStencilState(drawnPixels, kDeferredStencilDrawn);
            if (channels >= 0 && box != nullptr)
                DrawMeshWithMatrix(uint32_t(channels), *box, -1, boxMatrix, 0);
            continue;
        }
        // Marking needs both sides of the box unclipped, because it counts front and back faces;
        // that is why only boxes clear of both planes take this path.
        if (!reachesFar)
        {
            // The pre-pass marks bit 4 where the scene lies inside the box (without the stencil-write
            // shader the box is drawn over the G-buffer pixels without the mark).
            bool marked = false;
            if (Material* stencilWrite = Material::GetStencilWriteMaterial(); stencilWrite != nullptr && stencilWrite->GetShader() != nullptr)
            {
                marked = true;
                const int channels = stencilWrite->SetPass(0, passContext, stencilWrite->GetShader()->GetActiveSubShaderIndex());
                // Color writes are off for the marking draw only. No line restores the blend
                // state; the reflection pass is applied again before the next color draw.
                GfxBlendState noColor;
                for (GfxRenderTargetBlendState& target : noColor.renderTargets)
                    target.writeMask = 0;
                device.SetBlendState(device.CreateBlendState(noColor));
                SetDeferredRasterAndDepth(device, kReflectionsCullOff, kReflectionsCompareLessEqual);
                // Each face hidden behind the scene flips bit 16. Scene in front of the box hides
                // both faces (0, 16, 0: unmarked), scene inside hides only the back face (16:
                // marked), scene behind hides none. Culling has to be off so that both faces
                // count.
                device.SetStencilState(CreateDeferredStencilState(device, kReflectionsCompareAlways, 0xFF, kDeferredStencilVolumeMark, kReflectionsStencilKeep,
                                                                  kReflectionsStencilKeep, kReflectionsStencilInvert),
                                       kDeferredStencilDrawn);
                if (channels >= 0 && box != nullptr)
                    DrawMeshWithMatrix(uint32_t(channels), *box, -1, boxMatrix, 0);
            }
            const int channels = ApplyReflectionsPass(*material, 0, passContext);
            SetDeferredRasterAndDepth(device, kReflectionsCullBack, kReflectionsCompareLessEqual);
            // 128 + 16 = 144: the pixel has to be drawn by the G-buffer and marked.
            const uint8_t inside = kDeferredStencilDrawn | kDeferredStencilVolumeMark;
            if (marked)
                device.SetStencilState(CreateDeferredStencilState(device, kReflectionsCompareEqual, inside, kDeferredStencilVolumeMark,
                                                                  kReflectionsStencilZero, kReflectionsStencilZero, kReflectionsStencilZero),
                                       inside);
            else
                device.SetStencilState(drawnPixels, kDeferredStencilDrawn);
            if (channels >= 0 && box != nullptr)
                DrawMeshWithMatrix(uint32_t(channels), *box, -1, boxMatrix, 0);
            continue;
        }
        // Reaching only the far plane: the near faces are drawn, front faces in front of the scene.
        const int channels = ApplyReflectionsPass(*material, 0, passContext);
        // No marking here, since the far plane may clip the back faces and upset the count. Little
        // of the scene can lie behind such a box, so testing the near faces is enough.
        SetDeferredRasterAndDepth(device, kReflectionsCullBack, kReflectionsCompareLessEqual);
        device.SetStencilState(drawnPixels, kDeferredStencilDrawn);
        if (channels >= 0 && box != nullptr)
            DrawMeshWithMatrix(uint32_t(channels), *box, -1, boxMatrix, 0);
    }

    // 6. The stencil test off again.
    GfxStencilState disabled;
    // Otherwise later draws, starting with the command buffers of the event below, would still be
    // limited by the last probe's stencil test.
    device.SetStencilState(device.CreateStencilState(disabled), 0);
    ExecuteDeferredCameraEvent(context, kReflectionsEventAfter, passContext);
}

// Runs after RenderDeferredReflections, with the texture it handed out, and draws that texture
// over the light buffer with the material's second pass. A shader with fewer than two passes
// leaves the light buffer untouched.
void ComposeDeferredReflections(RenderLoopContext& context, RenderTexture* reflections, RenderTexture* lightBuffer, RenderSurfaceBase* depthSurface)
{
    Material* material = GetDeferredReflectionsMaterial();
    if (material == nullptr || reflections == nullptr || context.camera == nullptr || material->GetPassCount() < 2)
        return;
    Camera& camera = *context.camera;
    GfxDevice& device = GetGfxDevice();
    ShaderPassContext& passContext = GetRenderLoopPassContext();
    const bool hdr = camera.IsHDRActive();
    // The factors depend on HDR because the light buffer's contents are combined differently in
    // the two modes; both are set anew, since the probe loop left its own pair in the shared
    // material.
    material->SetFloatFromScript(ReflectionsPropertyID("_SrcBlend"), hdr ? 1.0f : 2.0f);
    material->SetFloatFromScript(ReflectionsPropertyID("_DstBlend"), hdr ? 1.0f : 0.0f);
    material->SetTextureFromScript(ReflectionsPropertyID("_CameraReflectionsTexture"), reflections);
    // Set back to 1 because the last probe may have been drawn as a box and left 0 here.
    material->SetFloatFromScript(ReflectionsPropertyID("_LightAsQuad"), 1.0f);
    BindReflectionsTarget(lightBuffer, depthSurface);
    // Unlike the probe draws, no raster, depth or stencil state is set after this, so the pass
    // runs with its own.
    const int channels = ApplyReflectionsPass(*material, 1, passContext);
    if (channels >= 0)
        DrawFullScreenQuad(device, camera, camera.GetNear() * 1.001f);
}
