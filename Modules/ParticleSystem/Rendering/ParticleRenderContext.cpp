// A renderer's render context for one camera pass: on the main thread the job's settings copy, the
// camera and simulation-space matrices, the depth plane, the size limits and the texture-sheet
// values; inside the job the camera-space velocity, the draw order, the colours and frames, the
// plane axes of horizontal and vertical billboards and the vertex-normal terms.
#include "Modules/ParticleSystem/Rendering/ParticleRenderContext.h"

#include <cmath>

#include "Modules/ParticleSystem/Core/ParticleBounds.h"
#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/PlaybackSettings.h"
#include "Modules/ParticleSystem/Core/PlaybackState.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Modules/ParticleSystem/Rendering/ParticleSystemRenderer.h"
#include "Runtime/Camera/CameraRenderInfo.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    constexpr uint32_t kContextTileMask = 0xFFFu;
    constexpr uint32_t kContextChannelMask = 0x3Fu;
    constexpr int32_t kContextSheetSpriteMode = 1;
    constexpr float kContextDegreesToRadians = 0.017453292f;
    // Billboards bend their normals by the corner direction of a unit quad's diagonal.
    constexpr float kContextBillboardBend = 0.70710677f;
    constexpr float kContextPlaneEpsilon = 1e-5f;

    // The rotation of the system's own transform; none without a game object.
    Matrix4x4f ContextLocalBasis(const ParticleSystem& system)
    {
        Matrix4x4f basis = Matrix4x4f::identity;
        GameObject* go = system.GetGameObjectPtr();
        Transform* transform = go != nullptr ? static_cast<Transform*>(go->GetTransformComponent()) : nullptr;
        if (transform == nullptr)
            return basis;
        const Quaternionf q = transform->GetRotation();
        const float length2 = SqrMagnitude(q);
        if (length2 > 1e-30f)
            basis.SetTR(Vector3f(0.0f, 0.0f, 0.0f), q / std::sqrt(length2));
        return basis;
    }

    Vector3f ContextRotate(const Matrix4x4f& m, const Vector3f& v) { return m.MultiplyVector3(v); }
}

void SetParticleSheetContext(ParticleRenderContext& context, bool enabled, int32_t tilesX, int32_t tilesY, int32_t uvChannelMask)
{
    const ParticleSheetSettings& sheet = context.sheet;
    const uint32_t channels = uint32_t(uvChannelMask) & kContextChannelMask;
    uint32_t word = (uint32_t(tilesX) & kContextTileMask) | ((uint32_t(tilesY) & kContextTileMask) << 12) | (channels << 24);
    // Without a channel to write the sheet into, the writers neither animate nor mirror it.
    if (channels != 0 && enabled)
    {
        if (tilesX > 1 || tilesY > 1 || sheet.mode == kContextSheetSpriteMode)
            word |= kParticleSheetActiveBit;
        if (sheet.flipU > 0.0f || sheet.flipV > 0.0f)
            word |= kParticleSheetMirrorBit;
    }
    context.sheetWord = word;
    context.invTilesX = 1.0f / float(tilesX);
    context.invTilesY = 1.0f / float(tilesY);
    context.frameCount = sheet.mode == kContextSheetSpriteMode ? float(sheet.spriteFrameCount) : float(tilesX) * float(tilesY);
}

void ParticleSystemRenderer::PrepareRenderContext(ParticleSystem& system, const CameraRenderInfo& camera, ParticleStore& store,
                                                  ParticleRenderContext& context, ParticleRendererSettings& settings)
{
    const ParticleModuleBlock& modules = system.GetModules();
    const PlaybackState& state = system.GetState();
    if (m_Settings.m_RenderMode == kParticleRenderMesh)
        EnsureAxisOfRotationForRenderer(store);

    // The job's copy; a shape that aligns its particles to their direction draws them in the
    // system's frame for this pass, whatever the renderer's own alignment.
    settings = m_Settings;
    if (modules.shape.enabled && modules.shape.alignToDirection)
        settings.m_RenderAlignment = kParticleAlignLocal;

    context = ParticleRenderContext();
    if (system.GetSettings().moveWithTransform != kParticleSimulationWorld)
        context.simToWorld = state.simulationMatrix;
    if (settings.m_RenderAlignment == kParticleAlignLocal)
        context.localBasis = ContextLocalBasis(system);

    const Matrix4x4f depthMatrix = camera.viewMatrix * context.simToWorld;
    for (int column = 0; column < 4; ++column)
        context.depthPlane[column] = depthMatrix.Get(2, column);

    // Size limits as a multiple of the depth in perspective, fixed in orthographic passes. A limit
    // that does not come out finite is none: 0 for the minimum, -1 for the maximum.
    const float scale = camera.viewWidth;
    float minLimit;
    float maxLimit;
    if (camera.orthographic)
    {
        minLimit = scale * settings.m_MinParticleSize;
        maxLimit = scale * settings.m_MaxParticleSize;
    }
    else
    {
        minLimit = settings.m_MinParticleSize * -scale / camera.farDistance;
        maxLimit = settings.m_MaxParticleSize * -scale / camera.farDistance;
    }
    minLimit = std::isfinite(minLimit) ? minLimit : 0.0f;
    maxLimit = std::isfinite(maxLimit) ? maxLimit : -1.0f;
    (camera.orthographic ? context.minSizeOffset : context.minSizeSlope) = minLimit;
    (camera.orthographic ? context.maxSizeOffset : context.maxSizeSlope) = maxLimit;

    context.worldToCamera = camera.worldToCamera;
    (void)InvertMatrix4x4Full(context.worldToCamera, context.cameraToWorld);
    context.simToCamera = context.worldToCamera * context.simToWorld;
    context.cameraVelocity = camera.velocity;
    context.emitterScale = state.emitterScale;

    // The texture sheet: the module prepares its sprite table for this renderer first, then the
    // tile counts, the sheet values and the table the writers read. Releasing the renderer's own
    // sheet to take the sprites' texture back also drops the renderer's mask flag, which goes back
    // in.
    UVModule& uv = system.GetModules().uv;
    if (uv.ApplySpritesToRenderer(*this) && m_Settings.m_MaskInteraction != kParticleMaskNone)
        UpdateMaskInteractionProperty();
    int32_t tilesX = 1;
    int32_t tilesY = 1;
    GetTextureSheetTiles(modules, tilesX, tilesY);
    ParticleSheetSettings& sheet = context.sheet;
    sheet.mode = uv.mode;
    sheet.flipU = uv.flipU;
    sheet.flipV = uv.flipV;
    sheet.spriteFrames = uv.spriteFrames.data();
    sheet.spriteFrameCount = uint32_t(uv.spriteFrames.size());
    SetParticleSheetContext(context, uv.enabled, tilesX, tilesY, uv.uvChannelMask);
}

void PrepareParticleJobAttributes(const ParticleModuleBlock& modules, ParticleRenderScratch& scratch, const ParticleStore& store,
                                  ParticleRenderContext& context, const ParticleRendererSettings& settings)
{
    const Matrix4x4f& toCamera = context.worldToCamera;
    context.cameraVelocity = ContextRotate(toCamera, context.cameraVelocity);

    if (settings.m_SortMode != kParticleSortNone)
    {
        Matrix4x4f cameraToSim;
        (void)InvertAffineMatrix4x4(context.simToCamera, cameraToSim);
        SortParticles(context.simToCamera, cameraToSim, store, settings.m_SortMode, scratch);
    }

    ParticleRenderColorOutput output;
    output.colors = scratch.colors;
    output.frames = (context.sheetWord & kParticleSheetActiveBit) != 0 ? scratch.frames : nullptr;
    ComputeRenderColors(modules, store, output);

    // The quad axes of horizontal billboards lie in the world's x-z plane; vertical ones stand on
    // the world's up axis, turned towards the view. Normals come from the world-space axes and,
    // like the axes, go to camera space.
    Vector3f right(-1.0f, 0.0f, 0.0f);
    Vector3f up(0.0f, 0.0f, 1.0f);
    Vector3f normal(0.0f, 0.0f, 1.0f);
    if (settings.m_RenderMode == kParticleRenderVerticalBillboard)
    {
        up = Vector3f(0.0f, 1.0f, 0.0f);
        const float c02 = toCamera.Get(0, 2);
        const float c22 = toCamera.Get(2, 2);
        const float h = std::sqrt(c02 * c02 + c22 * c22);
        right = h > kContextPlaneEpsilon ? Vector3f(c22, 0.0f, -c02) / h : Vector3f(0.0f, 0.0f, 0.0f);
        normal = ContextRotate(toCamera, NormalizeSafe(Cross(right, up)));
    }
    else if (settings.m_RenderMode == kParticleRenderHorizontalBillboard)
        normal = ContextRotate(toCamera, NormalizeSafe(Cross(up, right)));
    context.planeRight = ContextRotate(toCamera, right);
    context.planeUp = ContextRotate(toCamera, up);

    const float angle = settings.m_NormalDirection * 90.0f * kContextDegreesToRadians;
    context.baseNormal = ContextRotate(context.cameraToWorld, normal * std::sin(angle));
    context.normalBend = std::cos(angle) * (settings.m_RenderMode == kParticleRenderBillboard ? kContextBillboardBend : 1.0f);
}
