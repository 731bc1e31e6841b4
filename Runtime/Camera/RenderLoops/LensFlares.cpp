/*
 * Keeps one slot per flare-casting light and a brightness per slot and camera, and turns both into
 * textured quads when a camera draws. Lights take, fill and release slots through the lighting
 * services, while a FlareLayer registers its camera; an unregistered camera gets neither fade nor
 * draw. RenderFlares first runs UpdateVisibility, which casts occlusion rays on workers and waits
 * for them, then copies the visible slots into one temporary block for the geometry jobs. Slot
 * indices tie the parts together, so a released slot is marked free and never erased. Both steps
 * use the render manager's current camera, which must be set beforehand.
 */
#include "Runtime/Camera/RenderLoops/LensFlares.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/Lighting/LightingServices.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/RenderLoops/LightHalos.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Graphics/VertexData.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Misc/PhysicsModuleInterface.h"
#include "Runtime/Misc/RaycastInterface.h"
#include "Runtime/Misc/Settings/GraphicsSettings.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/ShaderAsset/PrismRuntimeShader.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

// RenderFlares draws with the halos' vertex declaration, so both structs must agree. Only the size
// is checked here; the order of the fields has to be kept equal by hand.
static_assert(sizeof(FlareVertex) == sizeof(HaloVertex), "flares are drawn with the halos' vertex layout");

namespace
{
    FlareManager* s_FlareManager = nullptr;
    // The material of every flare (instance id; 0 until the first draw makes it).
    int32_t s_FlareMaterial = 0;

    void StopLensFlares(void*)
    {
        s_FlareMaterial = 0;
        DestroyFlareManager();
    }
    RegisterRuntimeInitializeAndCleanup s_LensFlareRegistration(nullptr, &StopLensFlares, kRuntimeInitOrderDefault);

    // The number of flares one worker call handles: 25 used slots become three jobs of 10, 10 and
    // 5.
    enum { kFlaresPerOcclusionJob = 10 };
    // A directional light has no position to measure to, so its occlusion ray gets this fixed
    // length in world units.
    constexpr float kDirectionalFlareRayLength = 10000.0f;

    // The entry is a copy, so workers never read the manager's slot list. The brightness pointer
    // leads into the camera's array, where each slot has its own float, so no two jobs write the
    // same one.
    struct FlareOcclusionSlot
    {
        FlareEntry entry;
        float* brightness;
        Vector3f viewport;
    };

    struct FlareOcclusionJob
    {
        float farPlane;
        Vector3f cameraPosition;
        float dt;
        int count;
        FlareOcclusionSlot slots[kFlaresPerOcclusionJob];
    };

    // Without a raycast interface nothing hits, so flares count as unobstructed. The ray takes a
    // mask of layers to hit, hence the inversion: ignoring layers 0x4 tests all but that bit, and
    // the entry's default of 0xFFFFFFFF leaves an empty mask.
    bool FlareRayHits(const Vector3f& origin, const Vector3f& direction, float length, uint32_t ignoreLayers)
    {
        IRaycast* raycast = GetIRaycast();
        if (raycast == nullptr || length <= 0.0f)
            return false;
        RaycastRay ray;
        ray.origin[0] = origin.x;
        ray.origin[1] = origin.y;
        ray.origin[2] = origin.z;
        ray.direction[0] = direction.x;
        ray.direction[1] = direction.y;
        ray.direction[2] = direction.z;
        RaycastHit hit;
        return raycast->Raycast(ray, int32_t(~ignoreLayers), kQueryTriggerUseGlobal, hit, length);
    }

    // Each index is one batch. A flare that is off screen or blocked only gets target 0 and still
    // goes through the fade, so it dims over several frames instead of vanishing at once.
    void RunFlareOcclusionJob(void* userData, unsigned index)
    {
        FlareOcclusionJob& job = static_cast<FlareOcclusionJob*>(userData)[index];
        for (int i = 0; i < job.count; ++i)
        {
            FlareOcclusionSlot& slot = job.slots[i];
            const FlareEntry& entry = slot.entry;
            float target = 0.0f;
            if (IsFlareCandidate(slot.viewport, entry.directional, job.farPlane))
            {
                target = 1.0f;
                Vector3f direction;
                float length;
                if (entry.directional)
                {
                    // For a directional flare the position field holds the light's forward
                    // direction, so the ray runs against it, towards where the light comes from.
                    direction = -entry.position;
                    length = kDirectionalFlareRayLength;
                }
                else
                {
                    const Vector3f toLight = entry.position - job.cameraPosition;
                    length = Magnitude(toLight);
                    direction = length > 0.0f ? toLight / length : Vector3f(0, 0, 1);
                }
                // Normalised here because a directional entry's vector need not have unit length;
                // a zero vector skips the ray and leaves the flare visible.
                const float directionLength = Magnitude(direction);
                if (directionLength > 0.0f && FlareRayHits(job.cameraPosition, direction / directionLength, length, entry.ignoreLayers))
                    target = 0.0f;
                // The 2D physics module is never registered in this engine, so there is no second cast.
            }
            *slot.brightness = FadeFlareBrightness(*slot.brightness, target, entry.fadeSpeed, job.dt);
        }
    }

    // The slot's world position (or forward direction) from its light's transform.
    void RefreshFlarePosition(FlareEntry& entry)
    {
        // Without a transform the entry keeps the position it last had.
        if (entry.transform == nullptr)
            return;
        entry.position = entry.directional ? entry.transform->TransformDirection(Vector3f(0, 0, 1)) : entry.transform->GetPosition();
    }

    // Without a VR device no camera renders in stereo.
    bool FlareCameraInStereo(const Camera&) { return false; }

    // Writes nothing unless the record has room for four vertices per element, so the fill can't
    // run past the mapped vertices.
    void RunFlareGeometryJob(GeometryJobData* record)
    {
        if (record == nullptr || record->vertexData == nullptr)
            return;
        const FlareDrawRecord& flare = *static_cast<const FlareDrawRecord*>(record->userData);
        if (uint32_t(flare.elementCount) * 4 <= record->vertexCount)
            FillFlareGeometry(flare, static_cast<FlareVertex*>(record->vertexData));
    }

    // The records sit at the start of the block RenderFlares allocates, so this one free also
    // releases the flare records and elements behind them. No destructors run, so types placed in
    // the block must not own resources.
    void ReleaseFlareGeometry(GeometryJobData* records) { VELTO_FREE(kMemTempJobAlloc, records); }

    // Rounds up to the next multiple: 100 bytes at alignment 16 give 115 / 16 * 16 = 112.
    size_t AlignFlareBytes(size_t bytes, size_t alignment) { return (bytes + alignment - 1) / alignment * alignment; }

    // Clamps first, so over-bright colours saturate instead of wrapping, then rounds to nearest:
    // 0.5 becomes 127.5 + 0.5 = 128.
    uint8_t FlareChannel(float value) { return uint8_t(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f); }
    uint8_t FlareChannelToLinear(uint8_t channel) { return FlareChannel(GammaToLinearSpaceValue(float(channel) / 255.0f)); }

    FlareVertex MakeFlareVertex(const Vector3f& p, ColorRGBA32 color, float u, float v)
    {
        FlareVertex vertex;
        vertex.position[0] = p.x;
        vertex.position[1] = p.y;
        vertex.position[2] = p.z;
        vertex.color = color;
        vertex.uv[0] = u;
        vertex.uv[1] = v;
        return vertex;
    }

    // right = normalize(reference x forward) and up = forward x right; false when there is no basis.
    bool FlareBasis(const Vector3f& reference, const Vector3f& forward, Vector3f& right, Vector3f& up)
    {
        // The cross product vanishes when the reference is parallel to forward. In that case the
        // function returns before writing, so the caller's right and up keep their earlier values.
        const Vector3f side = Cross(reference, forward);
        const float length = Magnitude(side);
        if (length < 0.00001f)
            return false;
        right = side / length;
        up = Cross(forward, right);
        return true;
    }
}

const FlareAsset* ResolveNoFlareAsset(int32_t) { return nullptr; }

// ---- Fades and candidates -------------------------------------------------------------------------

float FadeFlareBrightness(float brightness, float target, float fadeSpeed, float dt)
{
    // The limits are 1 and 0 rather than the target, which fits targets of just those two values.
    // At speed 3 and dt 0.02, a brightness of 0.5 rises to 0.56 or falls to 0.47.
    if (target > brightness)
        return std::min(brightness + fadeSpeed * dt, 1.0f);
    if (target < brightness)
        return std::max(brightness - fadeSpeed * dt * 0.5f, 0.0f);
    return brightness;
}

// Viewport x and y run from 0 to 1 across the screen and z is the depth in front of the camera.
// With a far plane of 10, the point (0.5, 0.5, 20) passes only for a directional flare. Points
// exactly on an edge fail.
bool IsFlareCandidate(const Vector3f& viewportPoint, bool directional, float farPlane)
{
    // Only in front of the camera: a point behind it projects into the viewport mirrored.
    return (directional || viewportPoint.z < farPlane) && viewportPoint.z > 0.0f && viewportPoint.x > 0.0f && viewportPoint.x < 1.0f && viewportPoint.y > 0.0f &&
           viewportPoint.y < 1.0f;
}

// ---- The manager ----------------------------------------------------------------------------------

FlareManager& GetFlareManager()
{
    if (s_FlareManager == nullptr)
        s_FlareManager = VELTO_NEW(FlareManager, kMemRenderer);
    return *s_FlareManager;
}

FlareManager* GetFlareManagerIfCreated() { return s_FlareManager; }

// Calling it twice is harmless. All camera registrations go with the manager, so a manager made
// later draws nothing for a camera until AddCamera is called for it again.
void DestroyFlareManager()
{
    if (s_FlareManager != nullptr)
        VELTO_DELETE(s_FlareManager, kMemRenderer);
    s_FlareManager = nullptr;
    s_FlareMaterial = 0;
}

int FlareManager::AddFlare()
{
    for (size_t i = 0; i < m_Flares.size(); ++i)
        if (!m_Flares[i].used)
        {
            // Only the used flag and the fades are reset. The other fields still hold the previous
            // light's values until the slot is filled.
            m_Flares[i].used = true;
            for (auto& [camera, brightness] : m_CameraBrightness)
                brightness[i] = 0.0f;
            return int(i);
        }
    // Growing the vector can move the entries, so a pointer from GetFlare must not be kept across
    // this call.
    m_Flares.push_back(FlareEntry());
    // Every camera's array grows along with the slot list; this is what keeps the indexing in the
    // reuse branch above in range.
    for (auto& [camera, brightness] : m_CameraBrightness)
        brightness.push_back(0.0f);
    return int(m_Flares.size() - 1);
}

// A released slot is still returned, so callers that care must look at its used flag.
FlareEntry* FlareManager::GetFlare(int slot) { return slot >= 0 && size_t(slot) < m_Flares.size() ? &m_Flares[size_t(slot)] : nullptr; }

// The entry stays in place because other lights hold indices into the same list. Its old transform
// pointer is left behind but not followed, as UpdateVisibility skips unused slots.
void FlareManager::ReleaseFlare(int slot)
{
    if (FlareEntry* entry = GetFlare(slot))
        entry->used = false;
}

void FlareManager::AddCamera(int32_t cameraInstanceID)
{
    std::vector<float>& brightness = m_CameraBrightness[cameraInstanceID];
    // Swapping with an empty vector gives the old storage back, which clearing would not do.
    // Registering a camera again therefore restarts all its fades from 0.
    std::vector<float>().swap(brightness);
    brightness.assign(m_Flares.size(), 0.0f);
}

void FlareManager::RemoveCamera(int32_t cameraInstanceID) { m_CameraBrightness.erase(cameraInstanceID); }

const std::vector<float>* FlareManager::GetCameraBrightness(int32_t cameraInstanceID) const
{
    // A lookup with find, because indexing the map would register the camera as a side effect.
    auto found = m_CameraBrightness.find(cameraInstanceID);
    return found != m_CameraBrightness.end() ? &found->second : nullptr;
}

// Works in three steps: batches are filled on the calling thread, where transforms and the camera
// are read, then workers cast the rays and fade, then the fence is awaited. An unregistered camera
// leaves everything untouched, positions included.
void FlareManager::UpdateVisibility()
{
    RenderManager* manager = GetRenderManager();
    Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    if (camera == nullptr)
        return;
    auto found = m_CameraBrightness.find(camera->GetInstanceID());
    if (found == m_CameraBrightness.end())
        return;
    // The jobs get raw pointers into this array, so it takes its final size before the first
    // pointer is made and must not be resized until the fence is synced.
    std::vector<float>& brightness = found->second;
    // A slot added since the camera's array was made starts at 0.
    brightness.resize(m_Flares.size(), 0.0f);

    const TimeManager* time = GetTimeManagerPtr();
    // While the world is not playing, a whole second passes per call. At the default speed of 3 a
    // flare then switches at once: 0 + 3 is capped at 1, and 1 - 1.5 is floored at 0.
    const float dt = IsWorldPlayingThisFrame() && time != nullptr ? time->GetDeltaTime() : 1.0f;
    const Vector3f cameraPosition = camera->GetPosition();
    std::vector<FlareOcclusionJob> jobs;
    for (size_t i = 0; i < m_Flares.size(); ++i)
    {
        FlareEntry& entry = m_Flares[i];
        if (!entry.used)
            continue;
        RefreshFlarePosition(entry);
        // Opens a new batch when there is none or the last is full. Growing the list may move
        // earlier batches, which is fine because nothing points into them until they are
        // scheduled.
        if (jobs.empty() || jobs.back().count == kFlaresPerOcclusionJob)
        {
            FlareOcclusionJob job;
            job.farPlane = camera->GetFar();
            job.cameraPosition = cameraPosition;
            job.dt = dt;
            job.count = 0;
            jobs.push_back(job);
        }
        FlareOcclusionSlot& slot = jobs.back().slots[jobs.back().count++];
        // Copied after the refresh above, so the worker sees this frame's position.
        slot.entry = entry;
        slot.brightness = &brightness[i];
        // A directional light shines from the opposite of its forward direction: its flare sits
        // where the light comes from.
        slot.viewport = camera->WorldToViewportPoint(entry.directional ? cameraPosition - entry.position : entry.position);
    }
    if (jobs.empty())
        return;

    // The rays run on workers while the physics scene keeps still: transforms are brought in once,
    // then the automatic synchronisation stays off until the jobs are done.
    IPhysics* physics = GetIPhysics();
    bool autoSync = false;
    if (physics != nullptr)
    {
        autoSync = physics->GetAutoSyncTransforms();
        if (autoSync)
            physics->AutoSyncTransforms();
        physics->SetAutoSyncTransforms(false);
    }
    JobFence fence;
    ScheduleJobForEach(fence, &RunFlareOcclusionJob, jobs.data(), int(jobs.size()));
    // The wait has to come before the return, since the workers use the local job list, and before
    // the physics setting is restored, since they are still casting rays until then.
    SyncFence(fence);
    if (physics != nullptr)
        physics->SetAutoSyncTransforms(autoSync);
}

void FlareManager::RenderFlares(const Matrix4x4f& view, FlareAssetResolver resolve)
{
    Material* material = GetHaloBuiltinMaterial(GraphicsSettings::kLensFlare, s_FlareMaterial);
    if (material == nullptr)
        return;
    Shader* shader = material->GetShader();
    Prism::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    RenderManager* manager = GetRenderManager();
    Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    // The draw below uses pass 0 of the active subshader, so a shader without any pass ends here,
    // before the fades are advanced.
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0 || runtime->GetActiveSubShader().GetPassCount() < 1 || camera == nullptr)
        return;

    Matrix4x4f inverseView;
    InvertMatrix4x4Full(view, inverseView);
    const RenderSettings* settings = GetRenderSettings();
    // A density of 0 turns the fog factor into exp(0) = 1, so flares that use fog stay unchanged
    // while fog is off.
    const float fogDensity = settings != nullptr && settings->m_Fog ? settings->m_FogDensity : 0.0f;
    // A directional flare is placed at twice the near distance, which puts it beyond the near
    // plane.
    const float doubledNear = 2.0f * camera->GetNear();

    // Must come before the brightness is read, as it also refreshes the positions copied below.
    // Each call advances the fades by one full time step, so drawing the same camera twice in a
    // frame fades twice as fast.
    UpdateVisibility();
    if (m_Flares.empty())
        return;
    const std::vector<float>* brightness = GetCameraBrightness(camera->GetInstanceID());
    if (brightness == nullptr)
        return;

    // The drawable flares in slot order, with their asset and texture.
    struct Drawable
    {
        size_t slot;
        const FlareAsset* asset;
        Texture* texture;
    };
    std::vector<Drawable> drawables;
    size_t elementTotal = 0;
    for (size_t i = 0; i < m_Flares.size() && i < brightness->size(); ++i)
    {
        // Fully faded slots are dropped before their asset is resolved, so they cost neither a
        // lookup nor vertices.
        if (!m_Flares[i].used || (*brightness)[i] <= 0.0f || resolve == nullptr)
            continue;
        const FlareAsset* asset = resolve(m_Flares[i].flare);
        Texture* texture = asset != nullptr ? static_cast<Texture*>(PPtr<Texture>(asset->texture)) : nullptr;
        if (texture == nullptr)
            continue;
        drawables.push_back({i, asset, texture});
        elementTotal += asset->elements.size();
    }
    if (drawables.empty())
        return;

    // One block: the geometry records, the flare records, then every flare's elements.
    const size_t count = drawables.size();
    // The offsets are aligned relative to the block's start, which is itself aligned to 16 bytes.
    // All three parts share one allocation so that one release callback can free them.
    const size_t flaresOffset = AlignFlareBytes(sizeof(GeometryJobData) * count, alignof(FlareDrawRecord));
    const size_t elementsOffset = AlignFlareBytes(flaresOffset + sizeof(FlareDrawRecord) * count, alignof(FlareElement));
    // Room for at least one element is reserved, so the element pointer stays inside the block
    // even when every flare's list is empty.
    uint8_t* block = static_cast<uint8_t*>(VELTO_MALLOC_ALIGNED(kMemTempJobAlloc, elementsOffset + sizeof(FlareElement) * std::max<size_t>(elementTotal, 1), 16));
    if (block == nullptr)
        return;
    GeometryJobData* records = reinterpret_cast<GeometryJobData*>(block);
    FlareDrawRecord* flares = reinterpret_cast<FlareDrawRecord*>(block + flaresOffset);
    FlareElement* elements = reinterpret_cast<FlareElement*>(block + elementsOffset);
    const bool stereo = FlareCameraInStereo(*camera);
    const bool linear = GetActiveColorSpace() == kLinearColorSpace;
    // Running vertex sums with one extra entry for the total: flares of 3 and 5 elements give 0,
    // 12, 32. Any run of flares then gets its vertex count from a single subtraction.
    std::vector<uint32_t> firstVertex(count + 1, 0);
    size_t elementAt = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const Drawable& drawable = drawables[i];
        const FlareEntry& entry = m_Flares[drawable.slot];
        // The block is raw memory, so each object is constructed in place before its fields are
        // set.
        FlareDrawRecord* flare = new (&flares[i]) FlareDrawRecord();
        flare->view = view;
        flare->inverseView = inverseView;
        flare->brightness = entry.brightness * (*brightness)[drawable.slot];
        flare->color = entry.color;
        flare->textureLayout = drawable.asset->textureLayout;
        flare->fogDensity = fogDensity;
        flare->doubledNear = doubledNear;
        flare->directional = entry.directional;
        flare->useFog = drawable.asset->useFog;
        flare->stereo = stereo;
        flare->linearColorSpace = linear;
        flare->position = entry.position;
        float texelX = 0.0f, texelY = 0.0f;
        drawable.texture->GetTexelSize(texelX, texelY);
        // Half a texel is taken off the image cells' edges so that filtering does not pull in the
        // neighbouring image.
        flare->halfTexelX = texelX * 0.5f;
        flare->halfTexelY = texelY * 0.5f;
        flare->elementCount = int(drawable.asset->elements.size());
        // The elements are copied into the block, so the jobs never read the asset's own list. The
        // cursor runs on across flares, each owning the next stretch.
        flare->elements = &elements[elementAt];
        for (const FlareElement& element : drawable.asset->elements)
            new (&elements[elementAt++]) FlareElement(element);
        GeometryJobData* record = new (&records[i]) GeometryJobData();
        record->vertexCount = uint32_t(flare->elementCount) * 4;
        record->vertexStride = sizeof(FlareVertex);
        record->userData = flare;
        firstVertex[i + 1] = firstVertex[i] + record->vertexCount;
    }

    GfxDevice& device = GetGfxDevice();
    DynamicVBOChunkHandle chunk;
    // The release callback is handed over with the records and frees the block, so the code below
    // reads only the drawable list and the vertex sums.
    device.ScheduleDynamicVBOGeometryJobs(&RunFlareGeometryJob, &ReleaseFlareGeometry, nullptr, records, int(count), kPrimitiveQuads, &chunk);

    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    // Outside stereo the vertices are already in view space, so the view matrix must be identity
    // or they would be transformed twice. Stereo vertices are in world space and need the device's
    // own view matrix.
    if (!stereo)
        device.SetViewMatrix(Matrix4x4f::identity);
    device.SetWorldMatrix(Matrix4x4f::identity);
    device.EndDynamicVBOGeometryJobs();
    DynamicVBO* vbo = device.GetDynamicVBO();
    ShaderPassContext* context = GetGlobalPassContext();
    // Quads without native support were turned into indexed triangles counted from the chunk's start.
    const bool nativeQuads = GetGraphicsCaps().hasNativeQuad;
    const ShaderTexturePropertyNames textureName(ShaderPropertyNameToID("_FlareTexture"));
    // A missing buffer or context skips the draws but still reaches the matrix restore at the end.
    for (size_t start = 0; start < count && vbo != nullptr && context != nullptr;)
    {
        // Only neighbours in slot order are merged, which keeps the drawing order: textures A, A,
        // B, A take three draws.
        size_t end = start + 1;
        while (end < count && drawables[end].texture == drawables[start].texture)
            ++end;
        const uint32_t vertices = firstVertex[end] - firstVertex[start];
        if (vertices != 0)
        {
            Texture& texture = *drawables[start].texture;
            float texelX = 0.0f, texelY = 0.0f;
            texture.GetTexelSize(texelX, texelY);
            // Set before the pass, because the pass is set up from this context.
            context->properties.SetTextureById(textureName, int32_t(texture.GetTextureID().id), texture.GetDataWidth(), texture.GetDataHeight(), texelX, texelY);
            if (material->SetPassWithShader(*runtime->GetActiveSubShader().GetPass(0), *context, shader, 0) != -1)
            {
                DynamicVBOChunkRange range;
                range.vertexStride = sizeof(FlareVertex);
                range.vertexCount = vertices;
                if (nativeQuads)
                    range.firstVertexByte = firstVertex[start] * uint32_t(sizeof(FlareVertex));
                else
                {
                    // Indices are 16-bit and there are six per quad. A run starting at vertex 12
                    // with 20 vertices begins at index byte 12 / 4 * 6 * 2 = 36 and has 30
                    // indices.
                    range.indexSize = 2;
                    range.firstIndexByte = firstVertex[start] / 4 * 6 * 2;
                    range.indexCount = vertices / 4 * 6;
                }
                vbo->DrawChunk(chunk, device.GetVertexDeclaration(GetHaloVertexLayout()), &range, 1);
            }
        }
        start = end;
    }
    if (!stereo)
        device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

// ---- The geometry ---------------------------------------------------------------------------------

void GetFlareElementUV(int32_t layout, int32_t m, float hx, float hy, float& uStart, float& uEnd, float& vStart, float& vEnd)
{
    // Negative indices fall back to the first image. The caller keeps the index within the layout:
    // 0 to 4 for layout 0 and 0 to 10 for layout 1.
    m = std::max(m, 0);
    if (layout == 0)
    {
        if (m == 0)
        {
            uStart = hx;
            uEnd = 1.0f - hx;
            vStart = hy;
            vEnd = 0.5f - hy;
        }
        else
        {
            // The four small images fill the second half of v, two per row. Index 4 gives k = 3,
            // so its cell starts at u 0.5 and v 0.75, before the mirroring below.
            const int k = m - 1;
            const float u = float(k % 2) * 0.5f, v = 0.5f + float(k / 2) * 0.25f;
            uStart = u + hx;
            uEnd = u + 0.5f - hx;
            vStart = v + hy;
            vEnd = v + 0.25f - hy;
        }
    }
    else if (layout == 1)
    {
        if (m == 0)
        {
            uStart = 0.0f;
            uEnd = 1.0f - hx;
            vStart = 0.0f;
            vEnd = 0.5f - hy;
        }
        else if (m == 1 || m == 2)
        {
            const float v = m == 1 ? 0.5f : 0.75f;
            uStart = 0.0f;
            uEnd = 0.5f - hx;
            vStart = v + hy;
            vEnd = v + 0.25f - hy;
        }
        else
        {
            // Indices 3 to 10 lie in the right half, two per row in four rows. Index 6 gives k =
            // 3, so its cell starts at u 0.75 and v 0.625.
            const int k = m - 3;
            const float u = 0.5f + float(k % 2) * 0.25f, v = 0.5f + float(k / 2) * 0.125f;
            uStart = u + hx;
            uEnd = u + 0.25f - hx;
            vStart = v + hy;
            vEnd = v + 0.125f - hy;
        }
    }
    else
    {
        // Layout 5 is a grid of 4 by 4 with cells of 0.25, where index 6 starts at u 0.5 and v
        // 0.25. The lower limit of 1 keeps a negative layout from dividing by zero or less.
        const int cells = std::max(layout - 1, 1);
        const float cell = 1.0f / float(cells);
        const float u = float(m % cells) * cell, v = float(m / cells) * cell;
        uStart = u + hx;
        uEnd = u + cell - hx;
        vStart = v + hy;
        vEnd = v + cell - hy;
    }
    // The cells above are counted from v = 0; mirroring makes the start the larger value, so a
    // cell from 0.5 to 0.75 becomes 0.5 down to 0.25.
    vStart = 1.0f - vStart;
    vEnd = 1.0f - vEnd;
}

// Places the light in view space once, then strings every element along the line from it through
// the screen centre, all at the light's depth. It writes exactly four vertices per element,
// matching the count RenderFlares reserved.
void FillFlareGeometry(const FlareDrawRecord& record, FlareVertex* output)
{
    Vector3f p;
    // A direction is transformed without the view's translation, so the flare sits at a fixed
    // distance from the camera wherever the camera is.
    if (record.directional)
        p = record.view.MultiplyVector3(-record.position * record.doubledNear);
    else
        p = record.view.MultiplyPoint3(record.position);
    const float ex = p.x, ey = p.y, d = p.z;
    const float length = std::sqrt(ex * ex + ey * ey);
    // The unit direction from the screen centre to the light, used to turn rotating elements. A
    // light at the centre has no direction, so the x axis is taken.
    const float gx = length > 0.00001f ? ex / length : 1.0f;
    const float gy = length > 0.00001f ? ey / length : 0.0f;
    float b = record.brightness;
    // Squared exponential fog: density 0.01 at depth 100 gives exp(-1), about 0.37 of the
    // brightness.
    if (record.useFog)
        b *= std::exp(-(record.fogDensity * d) * (record.fogDensity * d));
    const float encoded = LinearToGammaSpaceValue(b);
    // The fourth column of the inverse view is the camera's world position and the second its up
    // axis. Only the stereo branch uses them.
    const Vector3f cameraPosition(record.inverseView.m_Data[12], record.inverseView.m_Data[13], record.inverseView.m_Data[14]);
    const Vector3f cameraUp(record.inverseView.m_Data[4], record.inverseView.m_Data[5], record.inverseView.m_Data[6]);

    FlareVertex* out = output;
    for (int i = 0; i < record.elementCount; ++i)
    {
        const FlareElement& element = record.elements[i];
        float u0, u1, v0, v1;
        GetFlareElementUV(record.textureLayout, element.imageIndex, record.halfTexelX, record.halfTexelY, u0, u1, v0, v1);
        // Half the quad's side, scaled with depth so that the size on screen does not change with
        // distance. Size 1 at depth 50 gives 0.5, a quad one unit wide.
        float s = element.size * d * 0.01f;
        if (element.zoom)
            s *= b;
        // When rotating, one diagonal points at the light. The factor 1.4 is close to the square
        // root of 2, the ratio of half diagonal to half side, so a turned quad keeps about the
        // same size. For direction (1, 0) the corners lie 1.4 s to the left, below, right and
        // above.
        const float a = element.rotate ? 1.4f * s * gx : s;
        const float c = element.rotate ? 1.4f * s * gy : s;

        ColorRGBAf color = element.color;
        if (element.useLightColor)
        {
            color = ColorRGBAf(color.r * record.color.r, color.g * record.color.g, color.b * record.color.b, color.a * record.color.a);
            // A light-coloured element without fade keeps its full colour while the flare dims,
            // and disappears only when the slot's brightness reaches 0 and RenderFlares drops it.
            if (element.fade)
                color = ColorRGBAf(color.r * encoded, color.g * encoded, color.b * encoded, color.a * encoded);
        }
        else
            color = ColorRGBAf(color.r * encoded, color.g * encoded, color.b * encoded, color.a * encoded);
        ColorRGBA32 packed(FlareChannel(color.r), FlareChannel(color.g), FlareChannel(color.b), FlareChannel(color.a));
        // The products above are formed in gamma space, so in a linear project the colour channels
        // are converted last. Alpha is coverage, not colour, and stays as it is.
        if (record.linearColorSpace)
            packed = ColorRGBA32(FlareChannelToLinear(packed.r), FlareChannelToLinear(packed.g), FlareChannelToLinear(packed.b), packed.a);

        // Position 0 gives the light's own place, 1 the screen centre, and 1.5 gives -0.5, half
        // the distance out on the opposite side.
        const float along = 1.0f - element.position;
        const Vector3f center(ex * along, ey * along, d);
        if (!record.stereo)
        {
            *out++ = MakeFlareVertex(Vector3f(center.x - a, center.y - c, d), packed, u1, v0);
            *out++ = MakeFlareVertex(Vector3f(center.x + c, center.y - a, d), packed, u0, v0);
            *out++ = MakeFlareVertex(Vector3f(center.x + a, center.y + c, d), packed, u0, v1);
            *out++ = MakeFlareVertex(Vector3f(center.x - c, center.y + a, d), packed, u1, v1);
            continue;
        }
        // In stereo each quad is built in world space and turned towards the camera's position, so
        // one set of vertices can serve under a view matrix applied later.
        const Vector3f world = record.inverseView.MultiplyPoint3(center);
        const Vector3f toCamera = cameraPosition - world;
        const float distance = Magnitude(toCamera);
        const Vector3f forward = distance > 0.0f ? toCamera / distance : Vector3f(0, 0, 1);
        Vector3f right(1, 0, 0), up(0, 1, 0);
        if (element.rotate)
        {
            // World up gives no basis when looking straight up or down, so the x axis takes over
            // as reference.
            if (!FlareBasis(Vector3f(0, 1, 0), forward, right, up))
                (void)FlareBasis(Vector3f(1, 0, 0), forward, right, up);
        }
        else
            (void)FlareBasis(cameraUp, forward, right, up);
        *out++ = MakeFlareVertex(world - a * right - c * up, packed, u0, v0);
        *out++ = MakeFlareVertex(world + c * right - a * up, packed, u1, v0);
        *out++ = MakeFlareVertex(world + a * right + c * up, packed, u1, v1);
        *out++ = MakeFlareVertex(world - c * right + a * up, packed, u0, v1);
    }
}

// ---- The component --------------------------------------------------------------------------------

FlareLayer::FlareLayer(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

FlareLayer::~FlareLayer() = default;

template<class TransferFunction>
void FlareLayer::Transfer(TransferFunction& transfer)
{
    // The layer stores no fields of its own; the registered camera id is runtime state and is not
    // serialised.
    Behaviour::Transfer(transfer);
}

VELTO_INSTANTIATE_TRANSFER_FUNCTION(FlareLayer)
VELTO_IMPLEMENT_OBJECT_TRANSFERS(FlareLayer)

void FlareLayer::AddToManager()
{
    GameObject* go = GetGameObjectPtr();
    Camera* camera = go != nullptr ? go->QueryComponent<Camera>() : nullptr;
    if (camera == nullptr)
        return;
    // Remembered so that removal works without the camera. If there is no camera on the object,
    // the id stays 0 and removal does nothing.
    m_RegisteredCamera = camera->GetInstanceID();
    GetFlareManager().AddCamera(m_RegisteredCamera);
}

void FlareLayer::RemoveFromManager()
{
    // By the id it registered: the camera component may already be gone.
    if (m_RegisteredCamera == 0)
        return;
    if (FlareManager* manager = GetFlareManagerIfCreated())
        manager->RemoveCamera(m_RegisteredCamera);
    // Zero marks the layer as unregistered, so a second removal returns early.
    m_RegisteredCamera = 0;
}

void RenderCameraFlareLayer(Camera& camera, const Matrix4x4f& view)
{
    GameObject* go = camera.GetGameObjectPtr();
    FlareLayer* layer = go != nullptr ? go->QueryComponent<FlareLayer>() : nullptr;
    if (layer == nullptr || !layer->GetEnabled())
        return;
    // The argument only selects the layer; RenderFlares draws for the render manager's current
    // camera, so the caller has to have made this camera current.
    GetFlareManager().RenderFlares(view);
}

void ProvideFlareLayerClassImplementation() { ProvideEngineClassImplementation(ClassID::FlareLayer, ConcreteClassImplementation<FlareLayer>()); }

// ---- Services -------------------------------------------------------------------------------------

void FillFlareLightingServices(LightingServices& lighting)
{
    // Taking a slot makes the manager if needed. A new slot has no transform and no flare
    // reference until it is filled, so it draws nothing useful before that.
    lighting.acquireFlareSlot = []() -> int32_t { return GetFlareManager().AddFlare(); };
    // Lights released at shutdown find no manager and make none.
    lighting.releaseFlareSlot = [](int32_t slot) {
        if (FlareManager* manager = GetFlareManagerIfCreated())
            manager->ReleaseFlare(slot);
    };
    lighting.fillFlareSlot = [](int32_t slot, const LightFlareSlot& data) {
        FlareManager* manager = GetFlareManagerIfCreated();
        FlareEntry* entry = manager != nullptr ? manager->GetFlare(slot) : nullptr;
        if (entry == nullptr)
            return;
        entry->color = data.color;
        entry->flare = data.flareInstanceID;
        entry->transform = data.transform;
        entry->directional = data.infinite;
        entry->brightness = data.brightness;
        entry->fadeSpeed = data.fadeSpeed;
        entry->layerMask = data.layerMask;
        entry->ignoreLayers = data.ignoredLayers;
        // Filling also marks the slot as used, so writing to a released slot brings it back into
        // service.
        entry->used = true;
        // Comes last because it reads the transform and the directional flag set above.
        RefreshFlarePosition(*entry);
    };
}

void FillFlareCameraServices(CameraServices& camera) { camera.renderFlareLayer = &RenderCameraFlareLayer; }
