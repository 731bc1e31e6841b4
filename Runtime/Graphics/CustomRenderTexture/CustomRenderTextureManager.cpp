/*
 * Drives custom render textures once per frame from lists of raw pointers. Changes made between
 * frames only put a texture on a list; Update then works the lists off in a fixed order: pending
 * refreshes, ticks, initialisations, updates. InitializeList and UpdateList choose the render
 * target for each face or slice, and InitializeFaceOrSlice and UpdateFaceOrSlice draw into
 * whatever target is then active. A double-buffered texture is drawn into its second buffer while
 * shaders read the texture itself, so copies from the second buffer to the texture carry results
 * forward. A device event calls ReinitializeAll, which queues the work again for the next Update.
 */
#include "Runtime/Graphics/CustomRenderTexture/CustomRenderTextureManager.h"

#include <algorithm>
#include <map>
#include <set>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/CustomRenderTexture/CustomRenderTexture.h"
#include "Runtime/Graphics/Texture/TextureCopy.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/ImageEffects.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/ShaderAsset/ScriptMapper.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
    // Null before CreateCustomRenderTextureManager and after DestroyCustomRenderTextureManager;
    // callers of the getter have to test it.
    CustomRenderTextureManager* s_CustomRenderTextureManager = nullptr;

    // A plain function, so that the same address can be given to Register and later to Unregister.
    void ReinitializeAllCustomRenderTextures()
    {
        if (s_CustomRenderTextureManager != nullptr)
            s_CustomRenderTextureManager->ReinitializeAll();
    }

    // Compares addresses and walks the whole list, so its cost grows with the number of textures.
    bool CustomListContains(const dynamic_array<CustomRenderTexture*>& list, const CustomRenderTexture* texture)
    {
        return std::find(list.begin(), list.end(), texture) != list.end();
    }

    void CustomListAppendUnique(dynamic_array<CustomRenderTexture*>& list, CustomRenderTexture* texture)
    {
        if (!CustomListContains(list, texture))
            list.push_back(texture);
    }

    // Keeps the order of the remaining entries, which matters for the realtime updates: they are
    // sorted only when marked dirty. Removing a texture that is not listed changes nothing.
    void CustomListRemove(dynamic_array<CustomRenderTexture*>& list, const CustomRenderTexture* texture)
    {
        list.erase(std::remove(list.begin(), list.end(), texture), list.end());
    }

    // Whether the texture is on the list exactly when it should be.
    void CustomListKeep(dynamic_array<CustomRenderTexture*>& list, CustomRenderTexture* texture, bool wanted)
    {
        if (wanted)
            CustomListAppendUnique(list, texture);
        else
            CustomListRemove(list, texture);
    }

    // How many custom render textures stand below the texture: 0 when it reads none, else one more
    // than the deepest of those it reads. A cycle counts as reading nothing further.
    int CustomDependencyDepth(const CustomRenderTexture& texture, std::map<int32_t, int>& depths, std::set<int32_t>& visiting)
    {
        const int32_t id = texture.GetInstanceID();
        // Depths are kept across calls that share the map, so a texture read by several others is
        // worked out once.
        if (auto found = depths.find(id); found != depths.end())
            return found->second;
        // The visiting set holds the textures on the current path, so finding the id there means a
        // cycle. If A reads B and B reads A, starting at A gives B depth 1 and A depth 2. Without
        // this test the recursion would not end.
        if (!visiting.insert(id).second)
            return 0;
        int depth = 0;
        // An input id that does not resolve to a custom render texture, such as an ordinary
        // texture, adds no depth.
        for (int32_t input : texture.GetInputs())
            if (const CustomRenderTexture* read = CustomRenderTexture::FromInstanceID(input))
                depth = std::max(depth, CustomDependencyDepth(*read, depths, visiting) + 1);
        visiting.erase(id);
        depths[id] = depth;
        return depth;
    }

    // The material's "_MainTex" (when its shader has one) is what a blit without a source of its
    // own must keep: the blit binds its source there.
    Texture* CustomBlitSource(Material& material)
    {
        const int32_t mainTex = ShaderPropertyNameToID("_MainTex");
        return material.HasPropertyFromScript(mainTex) ? material.GetTextureFromScript(mainTex) : nullptr;
    }

    // Draws into the active render target, so the caller must have set it to the right face or
    // slice before. Without a global pass context nothing is drawn.
    void CustomBlitIntoActiveTarget(Material& material, Texture* source, int face, int slice)
    {
        ShaderPassContext* context = GetGlobalPassContext();
        if (context == nullptr)
            return;
        BlitTextureWithMaterial(*context, source, RenderTexture::GetActive(0), slice, material, 0, 0, face, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
    }

    // A zone array must exist at its full size before the first batch sets it: a later, longer
    // batch could not grow it.
    void CustomEnsureZoneArray(Material& material, int32_t name, int type)
    {
        const SharedMaterialData* data = material.GetSharedMaterialData();
        if (data != nullptr)
        {
            // A negative index means the material has no such array yet. An array that is already
            // long enough is left alone, so the work is done once per material and name.
            const int index = data->properties.FindPropertyIndex(name, type);
            if (index >= 0 && ShaderPropertySheet::GetArraySize(data->properties.GetDescriptor(index)) >= kCustomRenderTextureMaxBatchZones)
                return;
        }
        if (type == kShaderPropertyFloat)
            material.SetFloatArray(name, nullptr, kCustomRenderTextureMaxBatchZones);
        else
            material.SetVectorArray(name, nullptr, kCustomRenderTextureMaxBatchZones);
    }

    // x tells the shader whether zones are in pixels (1) or not (0), y is the slice's position in
    // the depth and z is 1 for a 3D texture. Slice 2 of a 3D texture 8 deep gives y = 2 / 8 =
    // 0.25.
    Vector4f CustomParameters(const CustomRenderTexture& texture, int index)
    {
        return Vector4f(texture.GetUpdateZoneSpace() == kCustomRenderTextureZonesInPixels ? 1.0f : 0.0f, float(index) / float(texture.GetVolumeDepth()),
                        texture.GetDimension() == 3 ? 1.0f : 0.0f, 0.0f);
    }

    // Width, height, depth and the index of the face or slice being drawn, as floats. Slice 2 of a
    // 64 by 32 by 8 texture gives (64, 32, 8, 2).
    Vector4f CustomInfo(const CustomRenderTexture& texture, int index)
    {
        return Vector4f(float(texture.GetWidth()), float(texture.GetHeight()), float(texture.GetVolumeDepth()), float(index));
    }
}

// Resolves the names once, so that drawing works with ids. The strings must match the names the
// shaders declare.
CustomRenderTextureManager::CustomRenderTextureManager()
{
    m_IDs.centers = ShaderPropertyNameToID("CustomRenderTextureCenters");
    m_IDs.sizesAndRotations = ShaderPropertyNameToID("CustomRenderTextureSizesAndRotations");
    m_IDs.primitiveIDs = ShaderPropertyNameToID("CustomRenderTexturePrimitiveIDs");
    m_IDs.parameters = ShaderPropertyNameToID("CustomRenderTextureParameters");
    m_IDs.info = ShaderPropertyNameToID("_CustomRenderTextureInfo");
    m_IDs.self2D = ShaderPropertyNameToID("_SelfTexture2D");
    m_IDs.self3D = ShaderPropertyNameToID("_SelfTexture3D");
    m_IDs.selfCube = ShaderPropertyNameToID("_SelfTextureCube");
}

CustomRenderTextureManager::~CustomRenderTextureManager() = default;

CustomRenderTextureManager* GetCustomRenderTextureManager() { return s_CustomRenderTextureManager; }

// A second call keeps the existing manager, so the callback is registered once for it.
void CreateCustomRenderTextureManager()
{
    if (s_CustomRenderTextureManager != nullptr)
        return;
    s_CustomRenderTextureManager = VELTO_NEW(CustomRenderTextureManager, kMemRenderer);
    (void)GetGfxDeviceResourceCallbacks().second.Register(&ReinitializeAllCustomRenderTextures);
}

void DestroyCustomRenderTextureManager()
{
    if (s_CustomRenderTextureManager == nullptr)
        return;
    // Unregistered before the deletion, so that no device event can reach a manager that is being
    // destroyed.
    GetGfxDeviceResourceCallbacks().second.Unregister(&ReinitializeAllCustomRenderTextures);
    // The blit material and the depth state are forgotten, not destroyed: the object table and the
    // device own them.
    VELTO_DELETE(s_CustomRenderTextureManager, kMemRenderer);
    s_CustomRenderTextureManager = nullptr;
}

// Passes false to Update, so a second call within the same frame number does nothing.
void UpdateCustomRenderTexturesForFrame()
{
    CustomRenderTextureManager* manager = GetCustomRenderTextureManager();
    GfxDevice* device = GetGfxDevicePointer();
    if (manager == nullptr || device == nullptr || !IsPlayerLoopRendering() || !device->IsValidState())
        return;
    manager->Update(false);
}

// --- Membership ----------------------------------------------------------------------------------

void CustomRenderTextureManager::AddTexture(CustomRenderTexture& texture)
{
    // A texture added twice keeps its single entry and is not queued again.
    if (CustomListContains(m_AllTextures, &texture))
        return;
    // This must come first: OnTextureSettingsChanged and AddPendingRefresh ignore a texture that
    // is not on the all-textures list.
    m_AllTextures.push_back(&texture);
    OnTextureSettingsChanged(texture);
    AddPendingRefresh(texture);
    AddInitializationRequest(texture);
    // A realtime texture needs no request, since its place on the realtime list already has it
    // considered in each Update.
    if (texture.GetUpdateMode() != kCustomRenderTextureRealtime)
        AddUpdateRequest(texture);
}

// The lists hold bare pointers, so a texture has to be taken off before its memory goes. A new
// list of textures in the class must be added to this loop as well, or it would keep a dangling
// pointer.
void CustomRenderTextureManager::RemoveTexture(CustomRenderTexture& texture)
{
    for (dynamic_array<CustomRenderTexture*>* list :
         {&m_AllTextures, &m_InitializationRequests, &m_RealtimeInitializations, &m_RealtimeUpdates, &m_UpdateRequests, &m_PendingLists[0], &m_PendingLists[1]})
        CustomListRemove(*list, &texture);
}

void CustomRenderTextureManager::OnTextureSettingsChanged(CustomRenderTexture& texture)
{
    if (!CustomListContains(m_AllTextures, &texture))
        return;
    CustomListKeep(m_RealtimeInitializations, &texture, texture.GetInitializationMode() == kCustomRenderTextureRealtime);
    CustomListKeep(m_RealtimeUpdates, &texture, texture.GetUpdateMode() == kCustomRenderTextureRealtime);
    // Set even when the modes did not change, which costs one extra sort at the next Update.
    m_RealtimeOrderDirty = true;
}

// Adds to the list that ProcessPendingRefreshes is not reading, chosen by the opposite test of the
// flag: false means list 0 here and list 1 there.
void CustomRenderTextureManager::AddPendingRefresh(CustomRenderTexture& texture)
{
    if (CustomListContains(m_AllTextures, &texture))
        CustomListAppendUnique(m_PendingLists[m_PendingFlag ? 1 : 0], &texture);
}

// A texture initialised in realtime is on its own list and is initialised by each Update, so a
// request would make it draw twice.
void CustomRenderTextureManager::AddInitializationRequest(CustomRenderTexture& texture)
{
    if (texture.GetInitializationMode() != kCustomRenderTextureRealtime)
        CustomListAppendUnique(m_InitializationRequests, &texture);
}

void CustomRenderTextureManager::AddUpdateRequest(CustomRenderTexture& texture) { CustomListAppendUnique(m_UpdateRequests, &texture); }

// --- The frame -----------------------------------------------------------------------------------

void CustomRenderTextureManager::Update(bool force)
{
    TimeManager* time = GetTimeManagerPtr();
    const int frame = time != nullptr ? time->GetFrameCount() : 0;
    // The last frame starts at -1, so the first call gets through. Without a time manager the
    // frame stays 0, and after the first call only forced ones do any work.
    if (frame == m_LastFrame && !force)
        return;
    m_LastFrame = frame;
    if (!m_SharedResourcesCreated)
        CreateSharedResources();
    // Materials and dependencies are brought up to date before anything is drawn or sorted,
    // because the sort below reads the inputs of the textures.
    ProcessPendingRefreshes();
    const float deltaTime = time != nullptr ? time->GetDeltaTime() : 0.0f;
    // The delta time is handed out before UpdateList compares update periods with the time since
    // the last update.
    for (size_t i = 0; i < m_AllTextures.size(); ++i)
        m_AllTextures[i]->Tick(deltaTime);
    // Initialisations run before updates, so that a texture with both requests is updated from its
    // initial content and the update is not overwritten.
    InitializeList(m_InitializationRequests);
    InitializeList(m_RealtimeInitializations);
    // Requests are a new set each time and are always sorted. The realtime list keeps its sorted
    // order between frames, so it is sorted again only after a change marks it dirty.
    UpdateList(m_UpdateRequests, true);
    UpdateList(m_RealtimeUpdates, m_RealtimeOrderDirty);
    m_UpdateRequests.clear();
    m_InitializationRequests.clear();
    m_RealtimeOrderDirty = false;
}

void CustomRenderTextureManager::CreateSharedResources()
{
    // Set before the attempt, so a shader or device that is not there yet is not looked for again
    // in each Update; ReinitializeAll makes another attempt.
    m_SharedResourcesCreated = true;
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader(core::string("Hidden/BlitCopy")) : nullptr;
    m_BlitMaterial = shader != nullptr ? Material::CreateMaterial(shader, kMaterialEngineHideFlags) : nullptr;
    // The id is kept beside the pointer so that GetBlitMaterial can find out whether the object
    // still exists without touching it.
    m_BlitMaterialID = m_BlitMaterial != nullptr ? m_BlitMaterial->GetInstanceID() : 0;
    GfxDepthState depth;
    depth.depthWrite = 0;
    depth.depthFunc = 8;
    GfxDevice* device = GetGfxDevicePointer();
    m_DepthState = device != nullptr ? device->CreateDepthState(depth) : nullptr;
}

void CustomRenderTextureManager::ProcessPendingRefreshes()
{
    // Runs at least twice when something is pending. With the flag false, new entries wait in list
    // 0 while the first round reads list 1; the flip then makes list 0 the one to read. The loop
    // ends when a round leaves nothing waiting on the other side.
    do
    {
        dynamic_array<CustomRenderTexture*>& list = m_PendingLists[m_PendingFlag ? 0 : 1];
        // Entries added meanwhile go to the other list and are taken in the next round.
        const dynamic_array<CustomRenderTexture*> taken = list;
        list.clear();
        for (CustomRenderTexture* texture : taken)
            texture->RefreshMaterialsAndDependencies();
        m_PendingFlag = !m_PendingFlag;
    } while (!m_PendingLists[m_PendingFlag ? 0 : 1].empty());
}

// Draws the initial content of each face or slice of the listed textures, then puts the previously
// active target back if anything was drawn.
void CustomRenderTextureManager::InitializeList(const dynamic_array<CustomRenderTexture*>& list)
{
    RenderTexture* previous = RenderTexture::GetActive(0);
    bool drew = false;
    for (CustomRenderTexture* texture : list)
    {
        const int dimension = texture->GetDimension();
        // Dimension 2 has one image, dimension 4 has six cube faces, and otherwise there is one
        // image per depth slice.
        const int count = dimension == 2 ? 1 : dimension == 4 ? 6 : texture->GetVolumeDepth();
        RenderTexture* second = texture->IsDoubleBuffered() ? texture->GetSecondBuffer() : nullptr;
        for (int i = 0; i < count; ++i)
        {
            // -1 stands for no particular face; for textures that are not cubes the slice alone
            // selects the image.
            const int face = dimension == 4 ? i : -1;
            const int slice = dimension == 3 ? i : 0;
            (void)RenderTexture::SetActive(second != nullptr ? second : texture, 0, face, slice, 0);
            InitializeFaceOrSlice(*texture, i);
            drew = true;
            // Both buffers get the initial content. UpdateList begins by copying the second buffer
            // over the texture, so initialising only the texture would lose the content at the
            // first update.
            if (second != nullptr)
            {
                (void)RenderTexture::SetActive(texture, 0, face, slice, 0);
                InitializeFaceOrSlice(*texture, i);
            }
        }
    }
    if (drew)
        (void)RenderTexture::SetActive(previous, 0, -1, 0, 0);
}

// Tries the material, then the texture, then a clear to the colour. A texture set to initialise
// from a material but having none falls through to the other two.
void CustomRenderTextureManager::InitializeFaceOrSlice(CustomRenderTexture& texture, int index)
{
    const int face = texture.GetDimension() == 4 ? index : -1;
    const int slice = texture.GetDimension() == 3 ? index : 0;
    Material* initMaterial = texture.GetInitializationMaterial();
    if (texture.GetInitializationSource() == kCustomRenderTextureInitFromMaterial && initMaterial != nullptr)
    {
        initMaterial->SetVectorUnsaved(m_IDs.parameters, CustomParameters(texture, index));
        initMaterial->SetVectorUnsaved(m_IDs.info, CustomInfo(texture, index));
        CustomBlitIntoActiveTarget(*initMaterial, CustomBlitSource(*initMaterial), face, slice);
        return;
    }
    if (Texture* initTexture = texture.GetInitializationTexture())
    {
        if (Material* blit = GetBlitMaterial())
        {
            blit->SetColorFromScript(ShaderPropertyNameToID("_Color"), texture.GetInitializationColor());
            blit->SetTextureFromScript(ShaderPropertyNameToID("_MainTex"), initTexture);
            CustomBlitIntoActiveTarget(*blit, initTexture, face, slice);
        }
        return;
    }
    const Vector4f& color = texture.GetInitializationColor();
    const float clearColor[4] = {color.x, color.y, color.z, color.w};
    GetGfxDevice().Clear(1, clearColor, 1.0f, 0);
}

void CustomRenderTextureManager::UpdateList(dynamic_array<CustomRenderTexture*>& list, bool sort)
{
    if (sort)
        SortByDependency(list);
    RenderTexture* previous = RenderTexture::GetActive(0);
    bool drew = false;
    for (CustomRenderTexture* texture : list)
    {
        // Goes by the texture's mode and not by the list, so a requested realtime texture waits
        // for its period too. With a period of 0.5, a texture last updated 0.3 ago is skipped and
        // one updated 0.5 ago is drawn.
        if (texture->GetUpdateMode() == kCustomRenderTextureRealtime && texture->GetUpdatePeriod() > texture->GetTimeSinceUpdate())
            continue;
        texture->ResetTimeSinceUpdate();
        RenderTexture* second = texture->IsDoubleBuffered() ? texture->GetSecondBuffer() : nullptr;
        // Brings the last result, which was left in the second buffer, into the texture, where the
        // shader reads it as its own previous content. It must happen before the second buffer is
        // drawn over.
        if (second != nullptr)
            (void)CopyTexture(second, texture);
        const int dimension = texture->GetDimension();
        int first = 0, end = 1;
        if (dimension == 4)
            end = 6;
        else if (dimension == 3)
            texture->GetUpdatedSliceRange(first, end);
        for (int index = first; index < end; ++index)
        {
            // Bit n of the mask stands for face n: a mask of 5 (binary 101) updates faces 0 and 2.
            if (dimension == 4 && (texture->GetCubemapFaceMask() & (1u << index)) == 0)
                continue;
            (void)RenderTexture::SetActive(second != nullptr ? second : texture, 0, dimension == 4 ? index : -1, dimension == 3 ? index : 0, 0);
            UpdateFaceOrSlice(*texture, index);
            drew = true;
        }
        // Counts updates of the whole texture, not of its faces or slices.
        texture->IncrementUpdateCount();
    }
    if (drew)
        (void)RenderTexture::SetActive(previous, 0, -1, 0, 0);
}

// Draws all zone batches of one face or slice into the active target, which UpdateList sets before
// the call. Without a material it draws nothing.
void CustomRenderTextureManager::UpdateFaceOrSlice(CustomRenderTexture& texture, int index)
{
    Material* material = texture.GetMaterial();
    if (material == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    RectInt viewport;
    viewport.width = texture.GetWidth();
    viewport.height = texture.GetHeight();
    device.SetViewport(viewport);

    const int dimension = texture.GetDimension();
    const bool doubleBuffered = texture.IsDoubleBuffered();
    material->SetVectorUnsaved(m_IDs.info, CustomInfo(texture, index));
    material->SetVectorUnsaved(m_IDs.parameters, CustomParameters(texture, index));
    // At most one of the three slots gets the texture, the one that fits its dimension. A texture
    // with a single buffer is itself the target, so all three are set to null rather than letting
    // the shader read what it is drawing into.
    material->SetTextureFromScript(m_IDs.self2D, doubleBuffered && dimension == 2 ? &texture : nullptr);
    material->SetTextureFromScript(m_IDs.selfCube, doubleBuffered && dimension == 4 ? &texture : nullptr);
    material->SetTextureFromScript(m_IDs.self3D, doubleBuffered && dimension == 3 ? &texture : nullptr);
    if (m_DepthState != nullptr)
        device.SetDepthState(m_DepthState);

    CustomEnsureZoneArray(*material, m_IDs.centers, kShaderPropertyVector);
    CustomEnsureZoneArray(*material, m_IDs.sizesAndRotations, kShaderPropertyVector);
    CustomEnsureZoneArray(*material, m_IDs.primitiveIDs, kShaderPropertyFloat);
    ShaderPassContext* context = GetGlobalPassContext();
    RenderTexture* second = doubleBuffered ? texture.GetSecondBuffer() : nullptr;
    const dynamic_array<CustomRenderTextureDrawBatch>& batches = texture.GetDrawBatches();
    size_t offset = 0;
    for (size_t b = 0; b < batches.size(); ++b)
    {
        const CustomRenderTextureDrawBatch& batch = batches[b];
        // Lets the zones of this batch read what the earlier batches drew. The first batch needs
        // no copy, because UpdateList has just made one.
        if (b > 0 && batch.swap && second != nullptr)
            (void)CopyTexture(second, &texture);
        // -1 in a batch means the pass chosen on the texture.
        const int pass = batch.pass == -1 ? texture.GetShaderPass() : batch.pass;
        const int count = batch.zoneCount;
        // The zone arrays hold the zones of all batches one after another, and offset is where
        // this batch starts. After a first batch of 3 zones, a second one of 2 reads entries 3 and
        // 4.
        material->SetVectorArray(m_IDs.centers, texture.GetZoneCenters().data() + offset, count);
        material->SetVectorArray(m_IDs.sizesAndRotations, texture.GetZoneSizesAndRotations().data() + offset, count);
        // The ids reach the shader bit for bit, through the float array.
        material->SetFloatArray(m_IDs.primitiveIDs, reinterpret_cast<const float*>(texture.GetZonePrimitiveIDs().data() + offset), count);
        // There is no vertex buffer: the vertex shader builds two triangles per zone from the
        // vertex index, so 2 zones give 12 vertices. The batch is skipped when the pass cannot be
        // set.
        if (context != nullptr && material->SetPass(pass, *context, 0) != -1)
            device.DrawNullGeometry(kPrimitiveTriangles, count * 6, 1);
        // Advances even when the draw was skipped, so that later batches still find their own
        // zones.
        offset += size_t(count);
    }
}

void CustomRenderTextureManager::ReinitializeAll()
{
    // Taken before CreateSharedResources overwrites the pointer and the id it is found by.
    Material* previous = GetBlitMaterial();
    CreateSharedResources();
    // The material made before is the manager's own: it goes. The depth state is the device's
    // cached state of that description, shared and kept by the device.
    if (previous != nullptr && previous != m_BlitMaterial)
        DeleteEngineObject(previous);
    for (CustomRenderTexture* texture : m_AllTextures)
    {
        if (Material* material = texture->GetMaterial())
        {
            // Sets the zone arrays at their full size again, whatever length they have now, for
            // the reason given at CustomEnsureZoneArray.
            material->SetVectorArray(m_IDs.centers, nullptr, kCustomRenderTextureMaxBatchZones);
            material->SetVectorArray(m_IDs.sizesAndRotations, nullptr, kCustomRenderTextureMaxBatchZones);
            material->SetFloatArray(m_IDs.primitiveIDs, nullptr, kCustomRenderTextureMaxBatchZones);
        }
        // Only queues the work; the drawing waits for the next Update that is not turned away for
        // its frame number.
        AddInitializationRequest(*texture);
        if (texture->GetUpdateMode() != kCustomRenderTextureRealtime)
            AddUpdateRequest(*texture);
    }
}

// Looks the id up and compares the result with the stored pointer. A destroyed material no longer
// resolves to that pointer, so the caller gets null instead of a dangling pointer.
Material* CustomRenderTextureManager::GetBlitMaterial() const
{
    Object* object = m_BlitMaterialID != 0 ? ResolveInstanceID(m_BlitMaterialID) : nullptr;
    return object == m_BlitMaterial ? m_BlitMaterial : nullptr;
}

// If C reads B and B reads A, their depths are 2, 1 and 0 and the order becomes A, B, C. Inputs
// that are not on the list still count towards the depth.
void CustomRenderTextureManager::SortByDependency(dynamic_array<CustomRenderTexture*>& list)
{
    std::map<int32_t, int> depths;
    std::set<int32_t> visiting;
    for (CustomRenderTexture* texture : list)
        (void)CustomDependencyDepth(*texture, depths, visiting);
    // A stable sort, so textures of equal depth keep their order on the list. The loop above has
    // stored a depth for each entry, so the lookups here add none.
    std::stable_sort(list.begin(), list.end(), [&depths](const CustomRenderTexture* a, const CustomRenderTexture* b) {
        return depths[a->GetInstanceID()] < depths[b->GetInstanceID()];
    });
}
