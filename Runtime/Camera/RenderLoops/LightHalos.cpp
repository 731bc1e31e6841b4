/*
 * Collects the halos in front of the current camera, turns them into strip vertices inside
 * geometry jobs and draws the result with one material. Lights reach the list through the
 * functions installed in LightingServices, which identify an entry by its handle. On a draw,
 * RenderLoopHalos calls HaloList::Render, which resolves the material and shader before
 * PrepareJobs allocates anything; RunHaloJob then fills the vertex memory through FillHaloJob. The
 * list pointer and the cached material id are file-wide state: the list must exist before halos
 * can be added, and destroying it resets both.
 */
#include "Runtime/Camera/RenderLoops/LightHalos.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Lighting/LightingServices.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoopServices.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/VertexData.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/Settings/GraphicsSettings.h"
#include "Runtime/Misc/Settings/SettingsServices.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/ShaderAsset/PrismRuntimeShader.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
    // Null before CreateHaloList and again after DestroyHaloList, so the service functions below
    // test it before use.
    HaloList* s_HaloList = nullptr;
    // The one material of every halo (instance id; 0 until the first draw makes it).
    int32_t s_HaloMaterial = 0;

    // Dropping the id at runtime clean-up makes the next draw ask the settings for a material
    // instead of looking up an id from the previous run.
    void ForgetHaloMaterial(void*) { s_HaloMaterial = 0; }
    RegisterRuntimeInitializeAndCleanup s_HaloMaterialRegistration(nullptr, &ForgetHaloMaterial, kRuntimeInitOrderDefault);

    // The records come first in the block, so that the release, which sees only the records, frees it.
    size_t HaloJobsOffset(int jobCount)
    {
        // Rounds the end of the records up to the alignment of HaloJobData, so that the second
        // array starts on a valid address. With an alignment of 8, for example, 20 bytes of
        // records would give offset 24. PrepareJobs uses this function for both the block size and
        // the jobs pointer, which keeps the two in step.
        const size_t bytes = sizeof(GeometryJobData) * size_t(jobCount);
        return (bytes + alignof(HaloJobData) - 1) / alignof(HaloJobData) * alignof(HaloJobData);
    }

    void RunHaloJob(GeometryJobData* record)
    {
        if (record == nullptr || record->vertexData == nullptr)
            return;
        // userData was set by closeJob in PrepareJobs and points into the same block as the
        // record, so it stays valid until ReleaseHaloJobs runs.
        const HaloJobData& job = *static_cast<const HaloJobData*>(record->userData);
        // Never more vertices than the chunk holds for this job.
        if (uint32_t(job.count) * kHaloVertexCount <= record->vertexCount)
            FillHaloJob(job, static_cast<HaloVertex*>(record->vertexData));
    }

    void ReleaseHaloJobs(GeometryJobData* records) { VELTO_FREE(kMemTempJobAlloc, records); }

    uint8_t HaloChannelToLinear(uint8_t channel)
    {
        // The clamp and the added 0.5 round to the nearest byte without leaving 0..255: a result
        // of 1.0 becomes 255.5 and is cut to 255.
        const float linear = GammaToLinearSpaceValue(float(channel) / 255.0f);
        return uint8_t(std::clamp(linear, 0.0f, 1.0f) * 255.0f + 0.5f);
    }

    HaloVertex MakeHaloVertex(const Vector3f& p, ColorRGBA32 color, float u, float v)
    {
        HaloVertex vertex;
        vertex.position[0] = p.x;
        vertex.position[1] = p.y;
        vertex.position[2] = p.z;
        vertex.color = color;
        vertex.uv[0] = u;
        vertex.uv[1] = v;
        return vertex;
    }

    // The rim R0..R8 as steps along the two axes, and their texture coordinates.
    const float kHaloRimSteps[9][2] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};
    // Each coordinate is (step + 1) / 2, so the step (1, -1) maps to (1, 0). The steps are not
    // normalised: the outline is a square with sides of twice the radius. The ninth point repeats
    // the first to close the ring.
    const float kHaloRimUV[9][2] = {{0, 0.5f}, {0, 0}, {0.5f, 0}, {1, 0}, {1, 0.5f}, {1, 1}, {0.5f, 1}, {0, 1}, {0, 0.5f}};

    // The world-space basis of a disc facing the camera: right and up across the forward direction
    // from the halo to the camera; false when no basis can be made.
    bool HaloFacingBasis(const Vector3f& position, const Vector3f& cameraPosition, Vector3f& forward, Vector3f& right, Vector3f& up)
    {
        const Vector3f toCamera = cameraPosition - position;
        const float length = Magnitude(toCamera);
        // A halo at the camera's own position has no facing direction; the outputs are left
        // untouched, and the caller's default axes stay in force.
        if (length < 0.00001f)
            return false;
        forward = toCamera / length;
        Vector3f side = Cross(Vector3f(0, 1, 0), forward);
        // Looking straight along the world Y axis makes the first cross product vanish, so the X
        // axis takes its place.
        if (Magnitude(side) < 0.00001f)
            side = Cross(Vector3f(1, 0, 0), forward);
        const float sideLength = Magnitude(side);
        if (sideLength < 0.00001f)
            return false;
        right = side / sideLength;
        up = Cross(forward, right);
        return true;
    }

    // Without a VR device no camera renders in stereo.
    bool HaloCameraInStereo(const Camera&) { return false; }
}

// ---- Shared with the lens flares -------------------------------------------------------------------

VertexChannelsInfo GetHaloVertexLayout()
{
    // The offsets must match HaloVertex: 12 bytes of position, 4 of colour and 8 of texture
    // coordinates make the 24-byte stride.
    VertexChannelsInfo layout = {};
    layout.channels[kShaderChannelVertex] = {0, 0, uint8_t(kChannelFormatFloat), 3};
    layout.channels[kShaderChannelColor] = {0, 12, uint8_t(kChannelFormatColor), 4};
    layout.channels[kShaderChannelTexCoord0] = {0, 16, uint8_t(kChannelFormatFloat), 2};
    return layout;
}

Material* GetHaloBuiltinMaterial(int builtinShaderType, int32_t& cachedInstanceID)
{
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return nullptr;
    settings->GetBuiltinShaderSettings(builtinShaderType).CreateMaterialIfNeeded(cachedInstanceID, 1);
    // Still 0 after the request means that no material could be made, so there is nothing to look
    // up.
    if (cachedInstanceID == 0)
        return nullptr;
    Material* material = PPtr<Material>(cachedInstanceID);
    if (material == nullptr)
    {
        // The material went away (an unload destroys unsaved objects): it is made anew next time.
        cachedInstanceID = 0;
        return nullptr;
    }
    return material;
}

// ---- The list -------------------------------------------------------------------------------------

HaloList::HaloList() : m_Halos(kMemRenderer) {}

int32_t HaloList::AddHalo()
{
    Halo halo;
    // New entries go to the end and deletion keeps the order, so the last handle is the highest
    // and one more is unique. A handle can come back: after 1, 2, 3, deleting 3 and adding gives 3
    // again, while deleting 2 and adding gives 4. Starting at 1 leaves 0 free for "no halo".
    halo.handle = m_Halos.empty() ? 1 : m_Halos.back().handle + 1;
    m_Halos.push_back(halo);
    return halo.handle;
}

void HaloList::DeleteHalo(int32_t handle)
{
    for (size_t i = 0; i < m_Halos.size(); ++i)
        if (m_Halos[i].handle == handle)
        {
            // Erasing in place rather than swapping with the last entry keeps the handles
            // ascending, which AddHalo relies on.
            m_Halos.erase(m_Halos.begin() + i);
            return;
        }
}

// The pointer refers to an element of the array, so it must not be kept across AddHalo or
// DeleteHalo, which may move the elements.
Halo* HaloList::FindHalo(int32_t handle)
{
    for (Halo& halo : m_Halos)
        if (halo.handle == handle)
            return &halo;
    return nullptr;
}

bool HaloList::ShouldRender(const CullResults* results) const { return !m_Halos.empty() && (results == nullptr || results->replacementShader == 0); }

HaloJobTable HaloList::PrepareJobs(const Matrix4x4f& view, const Vector3f& cameraPosition, uint32_t cullingMask, bool stereo, bool linearColorSpace)
{
    HaloJobTable table;
    if (m_Halos.empty())
        return table;
    // Rounds up, for the case that no halo is culled: 65 halos give (65 + 63) / 64 = 2 jobs.
    // Culling can leave some of these jobs unused.
    const int capacity = int((m_Halos.size() + kHalosPerJob - 1) / kHalosPerJob);
    const size_t bytes = HaloJobsOffset(capacity) + sizeof(HaloJobData) * size_t(capacity);
    void* block = VELTO_MALLOC_ALIGNED(kMemTempJobAlloc, bytes, 16);
    if (block == nullptr)
        return table;
    table.records = static_cast<GeometryJobData*>(block);
    table.jobs = reinterpret_cast<HaloJobData*>(static_cast<uint8_t*>(block) + HaloJobsOffset(capacity));
    for (int i = 0; i < capacity; ++i)
    {
        // The block is raw memory, so both arrays are constructed in place; this also sets each
        // job's count to 0, which the filling below starts from.
        new (&table.records[i]) GeometryJobData();
        new (&table.jobs[i]) HaloJobData();
        table.jobs[i].cameraPosition = cameraPosition;
        table.jobs[i].stereo = stereo;
        table.jobs[i].linearColorSpace = linearColorSpace;
    }

    // Seals the job being filled: its record gets the vertex count, stride and data pointer, and
    // jobCount moves on to the next slot. A job with 3 halos asks for 3 * 21 = 63 vertices.
    auto closeJob = [&table]() {
        GeometryJobData& record = table.records[table.jobCount];
        const HaloJobData& job = table.jobs[table.jobCount];
        record.vertexCount = uint32_t(job.count) * kHaloVertexCount;
        record.vertexStride = kHaloVertexStride;
        record.userData = &table.jobs[table.jobCount];
        table.vertexCount += record.vertexCount;
        ++table.jobCount;
    };
    for (Halo& halo : m_Halos)
    {
        // An entry without a transform keeps its last world position. Positions are refreshed
        // before culling, so skipped entries are up to date as well.
        if (halo.transform != nullptr)
            halo.worldPosition = halo.transform->GetPosition();
        halo.viewPosition = view.MultiplyPoint3(halo.worldPosition);
        // Too close (nearer than its size) or behind the camera, or on a layer the camera skips.
        if (halo.viewPosition.z > -halo.size || (halo.layerMask & cullingMask) == 0)
            continue;
        // The job gets a copy, so later changes to the list do not reach geometry that is still
        // being built.
        HaloJobData& job = table.jobs[table.jobCount];
        job.halos[job.count++] = halo;
        if (job.count == kHalosPerJob)
            closeJob();
    }
    // Closes a partly filled last job. The capacity test comes first because, when each job was
    // filled exactly, jobCount equals capacity and there is no further element to read.
    if (table.jobCount < capacity && table.jobs[table.jobCount].count > 0)
        closeJob();
    // With no visible halo there is no record to hand to the device, so the block is freed here
    // and the caller gets an empty table.
    if (table.jobCount == 0)
        FreeHaloJobTable(table);
    return table;
}

void FreeHaloJobTable(HaloJobTable& table)
{
    if (table.records != nullptr)
        VELTO_FREE(kMemTempJobAlloc, table.records);
    // Clearing the table makes a second call harmless and leaves no pointer into the freed block.
    table = HaloJobTable();
}

void HaloList::Render(const CullResults* results, ShaderPassContext& context, const Matrix4x4f& view)
{
    if (!ShouldRender(results))
        return;
    Material* material = GetHaloBuiltinMaterial(GraphicsSettings::kLightHalo, s_HaloMaterial);
    if (material == nullptr)
        return;
    Shader* shader = material->GetShader();
    Prism::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    // Pass 0 of the active subshader is fetched below, so a shader without it ends the draw before
    // any job memory is allocated.
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0 || runtime->GetActiveSubShader().GetPassCount() < 1)
        return;
    RenderManager* manager = GetRenderManager();
    Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    if (camera == nullptr)
        return;
    const bool stereo = HaloCameraInStereo(*camera);
    HaloJobTable table = PrepareJobs(view, camera->GetPosition(), camera->GetCullingMask(), stereo, GetActiveColorSpace() == kLinearColorSpace);
    if (table.jobCount == 0)
        return;

    GfxDevice& device = GetGfxDevice();
    DynamicVBOChunkHandle chunk;
    // From here the block belongs to the geometry jobs, with ReleaseHaloJobs as their release
    // function; Render must not call FreeHaloJobTable on it.
    device.ScheduleDynamicVBOGeometryJobs(&RunHaloJob, &ReleaseHaloJobs, nullptr, table.records, table.jobCount, kPrimitiveTriangleStrip, &chunk);

    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    // The discs are built in camera space.
    if (!stereo)
        device.SetViewMatrix(Matrix4x4f::identity);
    // The vertices already hold final camera-space or world-space positions, so an object
    // transform left over from an earlier draw would displace them.
    device.SetWorldMatrix(Matrix4x4f::identity);
    if (material->SetPassWithShader(*runtime->GetActiveSubShader().GetPass(0), context, shader, 0) != -1)
    {
        // The jobs write into the chunk, so they are ended before it is drawn.
        device.EndDynamicVBOGeometryJobs();
        if (DynamicVBO* vbo = device.GetDynamicVBO())
            vbo->DrawChunk(chunk, device.GetVertexDeclaration(GetHaloVertexLayout()), nullptr, 0);
    }
    // Puts back the matrices saved above, so that later draws do not inherit the identity ones.
    if (!stereo)
        device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

// ---- The geometry ---------------------------------------------------------------------------------

ColorRGBA32 HaloDrawColor(const Halo& halo, float viewZ, bool linearColorSpace)
{
    // The fade runs before the colour space conversion, so it scales the stored channel values;
    // alpha fades too but is never converted.
    ColorRGBA32 color = halo.color;
    if (viewZ > -2.0f * halo.size)
    {
        // 1 at one size in front, 256 at two sizes: the disc fades out as it comes closer.
        const int f = std::clamp(int(std::floor(-255.0f * viewZ / halo.size - 255.0f + 0.5f)) + 1, 0, 256);
        // The shift divides by 256, so f = 256 leaves a channel unchanged. For size 2 at depth -3,
        // f = floor(382.5 - 255 + 0.5) + 1 = 129, and a channel of 255 becomes 255 * 129 >> 8 =
        // 128.
        color = ColorRGBA32(uint8_t(color.r * f >> 8), uint8_t(color.g * f >> 8), uint8_t(color.b * f >> 8), uint8_t(color.a * f >> 8));
    }
    if (linearColorSpace)
        color = ColorRGBA32(HaloChannelToLinear(color.r), HaloChannelToLinear(color.g), HaloChannelToLinear(color.b), color.a);
    return color;
}

// The output needs room for 21 vertices per halo and is not checked here; RunHaloJob compares the
// counts before calling.
void FillHaloJob(const HaloJobData& job, HaloVertex* output)
{
    HaloVertex* out = output;
    for (int i = 0; i < job.count; ++i)
    {
        const Halo& halo = job.halos[i];
        const float r = halo.size;
        const ColorRGBA32 color = HaloDrawColor(halo, halo.viewPosition.z, job.linearColorSpace);
        Vector3f center;
        Vector3f rim[9];
        if (!job.stereo)
        {
            const Vector3f& p = halo.viewPosition;
            // Halos that pass the culling have negative z, so adding to z brings the centre nearer
            // to the camera than the rim: size 3 at z -10 puts it at -9.001.
            center = Vector3f(p.x, p.y, p.z + 0.333f * r);
            for (int k = 0; k < 9; ++k)
                rim[k] = Vector3f(p.x + kHaloRimSteps[k][0] * r, p.y + kHaloRimSteps[k][1] * r, p.z);
        }
        else
        {
            const Vector3f& p = halo.worldPosition;
            Vector3f forward(0, 0, 1), right(1, 0, 0), up(0, 1, 0);
            (void)HaloFacingBasis(p, job.cameraPosition, forward, right, up);
            // Away from the camera, as the camera-space centre moves towards the far side there.
            center = p - 0.333f * r * forward;
            for (int k = 0; k < 9; ++k)
                rim[k] = p + (kHaloRimSteps[k][0] * r) * right + (kHaloRimSteps[k][1] * r) * up;
        }
        // C, C, R0, C, R1, ..., C, R8, C, C: the doubled centres join neighbouring discs.
        *out++ = MakeHaloVertex(center, color, 0.5f, 0.5f);
        // Each rim point is followed by the centre again, so a triangle with area arises only from
        // two neighbouring rim points and the centre. Nine rim points give 8 such triangles, and
        // the rest collapse to nothing. The count is 1 + 9 * 2 + 2 = 21, which must stay equal to
        // kHaloVertexCount.
        for (int k = 0; k < 9; ++k)
        {
            *out++ = MakeHaloVertex(center, color, 0.5f, 0.5f);
            *out++ = MakeHaloVertex(rim[k], color, kHaloRimUV[k][0], kHaloRimUV[k][1]);
        }
        *out++ = MakeHaloVertex(center, color, 0.5f, 0.5f);
        *out++ = MakeHaloVertex(center, color, 0.5f, 0.5f);
    }
}

// ---- Life and services ----------------------------------------------------------------------------

HaloList* GetHaloList() { return s_HaloList; }

void CreateHaloList()
{
    // A repeated call keeps the existing list and its entries.
    if (s_HaloList == nullptr)
        s_HaloList = VELTO_NEW(HaloList, kMemRenderer);
}

void DestroyHaloList()
{
    if (s_HaloList != nullptr)
        VELTO_DELETE(s_HaloList, kMemRenderer);
    s_HaloList = nullptr;
    // The material goes with the list: a new list makes its own from the settings' shader.
    s_HaloMaterial = 0;
}

void RenderLoopHalos(RenderLoopContext& context)
{
    HaloList* list = GetHaloList();
    // The replacement shader is tested here because Render is passed null culling results and so
    // cannot detect it itself.
    if (list == nullptr || context.replacementShaderInUse != 0 || !list->ShouldRender(nullptr))
        return;
    // Cameras render in mono here (no VR device), so the halos are drawn once with the view matrix.
    list->Render(nullptr, GetRenderLoopPassContext(), context.viewMatrix);
}

void FillHaloLightingServices(LightingServices& lighting)
{
    lighting.addHalo = []() -> int32_t {
        HaloList* list = GetHaloList();
        // Without a list the light receives 0, a handle that AddHalo does not give to an entry, so
        // later set and remove calls with it find nothing.
        return list != nullptr ? list->AddHalo() : 0;
    };
    lighting.removeHalo = [](int32_t handle) {
        if (HaloList* list = GetHaloList())
            list->DeleteHalo(handle);
    };
    lighting.setHalo = [](int32_t handle, Transform& transform, ColorRGBA32 color, float size, uint32_t layerMask) {
        HaloList* list = GetHaloList();
        Halo* halo = list != nullptr ? list->FindHalo(handle) : nullptr;
        if (halo == nullptr)
            return;
        // Only the address is stored, and PrepareJobs reads through it at each later draw. The
        // transform must therefore outlive the entry, or the halo must be removed first.
        halo->transform = &transform;
        halo->color = color;
        halo->size = size;
        halo->layerMask = layerMask;
    };
}

void FillHaloSettingsServices(SettingsServices& settings)
{
    // These two functions bound the list's life; outside it the lighting functions and the draw do
    // nothing.
    settings.createLightHalos = &CreateHaloList;
    settings.destroyLightHalos = &DestroyHaloList;
}

void FillHaloRenderLoopServices(RenderLoopServices& loops) { loops.renderHalos = &RenderLoopHalos; }
