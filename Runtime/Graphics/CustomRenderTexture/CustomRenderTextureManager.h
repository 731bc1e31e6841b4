#pragma once
// The custom render texture manager: the one owner of the lists of custom render textures and the
// per-frame driver that refreshes their materials, initialises and updates them (requests first,
// then the realtime ones, each list in the order of their dependencies), with the blit material and
// depth state they share. The player loop's "UpdateCustomRenderTextures" step runs Update while the
// loop renders; a device event re-initialises every texture. Main thread only.
#include <cstdint>

#include "Runtime/Utilities/dynamic_array.h"

class CustomRenderTexture;
class Material;
struct DeviceDepthState;

class CustomRenderTextureManager
{
public:
    CustomRenderTextureManager();
    ~CustomRenderTextureManager();
    CustomRenderTextureManager(const CustomRenderTextureManager&) = delete;
    CustomRenderTextureManager& operator=(const CustomRenderTextureManager&) = delete;

    // The frame's work: nothing twice in one frame unless forced.
    void Update(bool force);
    void CreateSharedResources();
    void ProcessPendingRefreshes();
    void InitializeList(const dynamic_array<CustomRenderTexture*>& list);
    void InitializeFaceOrSlice(CustomRenderTexture& texture, int index);
    void UpdateList(dynamic_array<CustomRenderTexture*>& list, bool sort);
    void UpdateFaceOrSlice(CustomRenderTexture& texture, int index);
    // Creates the shared resources again and asks every texture for an initialisation and (unless
    // realtime) an update. The blit material and depth state it replaces are released.
    void ReinitializeAll();
    // Every texture comes after each one it reads, directly or through others; textures that read
    // none come first.
    static void SortByDependency(dynamic_array<CustomRenderTexture*>& list);

    // --- Membership ------------------------------------------------------------------------------
    // A new texture: on the all-textures list, in the realtime lists of its modes, its materials
    // pending a refresh, asked for an initialisation and (unless realtime) an update.
    void AddTexture(CustomRenderTexture& texture);
    // A destroyed texture leaves every list.
    void RemoveTexture(CustomRenderTexture& texture);
    // The realtime lists follow the texture's modes; the realtime order becomes dirty.
    void OnTextureSettingsChanged(CustomRenderTexture& texture);
    // The texture's materials and dependencies are refreshed at the next update.
    void AddPendingRefresh(CustomRenderTexture& texture);
    void AddInitializationRequest(CustomRenderTexture& texture);
    void AddUpdateRequest(CustomRenderTexture& texture);
    void SetRealtimeOrderDirty() { m_RealtimeOrderDirty = true; }

    const dynamic_array<CustomRenderTexture*>& GetAllTextures() const { return m_AllTextures; }
    const dynamic_array<CustomRenderTexture*>& GetInitializationRequests() const { return m_InitializationRequests; }
    const dynamic_array<CustomRenderTexture*>& GetRealtimeInitializations() const { return m_RealtimeInitializations; }
    const dynamic_array<CustomRenderTexture*>& GetRealtimeUpdates() const { return m_RealtimeUpdates; }
    const dynamic_array<CustomRenderTexture*>& GetUpdateRequests() const { return m_UpdateRequests; }
    bool IsRealtimeOrderDirty() const { return m_RealtimeOrderDirty; }
    bool AreSharedResourcesCreated() const { return m_SharedResourcesCreated; }
    // The blit material while it still exists.
    Material* GetBlitMaterial() const;
    const DeviceDepthState* GetDepthState() const { return m_DepthState; }
    int GetLastFrame() const { return m_LastFrame; }

    // Name ids of the properties the update and initialisation set.
    struct PropertyIDs
    {
        int32_t centers, sizesAndRotations, primitiveIDs, parameters, info, self2D, self3D, selfCube;
    };
    const PropertyIDs& GetPropertyIDs() const { return m_IDs; }

private:
    dynamic_array<CustomRenderTexture*> m_AllTextures;
    dynamic_array<CustomRenderTexture*> m_InitializationRequests;
    dynamic_array<CustomRenderTexture*> m_RealtimeInitializations;
    dynamic_array<CustomRenderTexture*> m_RealtimeUpdates;
    dynamic_array<CustomRenderTexture*> m_UpdateRequests;
    bool m_PendingFlag = false;
    dynamic_array<CustomRenderTexture*> m_PendingLists[2];
    bool m_SharedResourcesCreated = false;
    bool m_RealtimeOrderDirty = false;
    Material* m_BlitMaterial = nullptr;
    int32_t m_BlitMaterialID = 0;
    const DeviceDepthState* m_DepthState = nullptr;
    PropertyIDs m_IDs{};
    int m_LastFrame = -1;
};

// The manager, or null outside its lifetime.
CustomRenderTextureManager* GetCustomRenderTextureManager();
// Made at start-up (registering the device-event re-initialisation) and destroyed at clean-up.
void CreateCustomRenderTextureManager();
void DestroyCustomRenderTextureManager();
// The player-loop step: the frame's update while the loop renders and the device is usable.
void UpdateCustomRenderTexturesForFrame();
