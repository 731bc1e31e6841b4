#pragma once
// CustomRenderTexture: a render texture whose content a material draws on the GPU. It is first
// initialised (cleared to a colour, filled from a texture or drawn with an initialisation material),
// then updated by drawing its update zones with its update material: once on request, or every frame
// when realtime, no more often than its period. A double-buffered texture keeps a hidden second
// buffer that the update draws into while the shader reads the texture's previous content. Textures
// that read each other are updated in the order of their dependencies. The class is not in the type
// registry (it has no stored form); objects come from CustomRenderTexture::Produce, and they join the
// manager's lists when made and leave them when destroyed.
#include <cstdint>
#include <set>

#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Utilities/dynamic_array.h"

class Material;

// One rectangle (or box, for a volume) the update draws, in the texture's zone space.
struct CustomRenderTextureUpdateZone
{
    Vector3f center = Vector3f(0.5f, 0.5f, 0.5f);
    Vector3f size = Vector3f(1.0f, 1.0f, 1.0f);
    float rotation = 0.0f;
    int32_t pass = -1;   // -1: the texture's shader pass
    bool swap = false;   // the texture's previous content is refreshed before this zone is drawn
};

// Consecutive drawn zones that share one draw call.
struct CustomRenderTextureDrawBatch
{
    int32_t pass = -1;
    int32_t zoneCount = 0;
    bool swap = false;
};

enum
{
    kCustomRenderTextureRealtime = 1,          // update and initialisation mode: every frame
    kCustomRenderTextureInitFromMaterial = 1,  // initialisation source: the initialisation material
    kCustomRenderTextureZonesInPixels = 1,     // update zone space: pixels (0: normalized)
    kCustomRenderTextureMaxBatchZones = 16,
};

class CustomRenderTexture : public RenderTexture
{
public:
    CustomRenderTexture(MemLabelId label, ObjectCreationMode mode);
    ~CustomRenderTexture() override;

    // A new texture under the label: a new instance id, reset, awoken and entered in the manager's
    // lists (when the manager exists).
    static CustomRenderTexture* Produce(MemLabelId label = kMemBaseObject);
    // True only for objects whose exact type is CustomRenderTexture.
    static bool IsCustomRenderTexture(const Object* object);
    static CustomRenderTexture* FromInstanceID(int32_t instanceID);

    const TypeRecord* GetType() const override;
    static const TypeRecord* GetClassTypeRecord();
    void CleanupBeforeDelete() override;

    // --- The per-frame steps the manager runs ---------------------------------------------------
    // Adds the frame time, makes the surfaces, rebuilds the zone arrays and the second buffer as
    // needed, and refreshes changed materials (asking for an update unless realtime).
    void Tick(float deltaTime);
    bool HaveMaterialsChanged() const;
    // Stores the materials' hashes and recomputes which custom render textures this one reads.
    void RefreshMaterialsAndDependencies();
    // Reader reads read: read enters reader's inputs and reader read's dependents (never itself).
    static void AddDependency(CustomRenderTexture& reader, CustomRenderTexture& read);
    void ClearDependencies();
    void RebuildUpdateZoneArrays();
    void AddUpdateZone(const Vector3f& center, const Vector4f& sizeAndRotation, uint32_t primitiveID, int32_t pass, bool swap);
    void AddWrappedZoneCopies(int zoneIndex);
    void UpdateDoubleBuffer();
    void CreateSecondBuffer();
    // The slices of a volume the update passes cover: [begin, end); begin == end for none.
    void GetUpdatedSliceRange(int& begin, int& end) const;

    // --- Settings (each change that moves the texture between the manager's lists or changes its
    // dependencies marks the realtime order dirty) ---------------------------------------------
    void SetMaterial(Material* material);
    Material* GetMaterial() const;
    void SetInitializationMaterial(Material* material);
    Material* GetInitializationMaterial() const;
    void SetInitializationTexture(Texture* texture);
    Texture* GetInitializationTexture() const;
    void SetShaderPass(int pass) { m_ShaderPass = pass; }
    int GetShaderPass() const { return m_ShaderPass; }
    void SetInitializationSource(int source);
    int GetInitializationSource() const { return m_InitSource; }
    void SetInitializationMode(int mode);
    int GetInitializationMode() const { return m_InitializationMode; }
    void SetInitializationColor(const Vector4f& color) { m_InitColor = color; }
    const Vector4f& GetInitializationColor() const { return m_InitColor; }
    void SetUpdateMode(int mode);
    int GetUpdateMode() const { return m_UpdateMode; }
    void SetUpdatePeriod(float seconds) { m_UpdatePeriod = seconds; }
    float GetUpdatePeriod() const { return m_UpdatePeriod; }
    float GetTimeSinceUpdate() const { return m_TimeSinceUpdate; }
    void SetUpdateZoneSpace(int space);
    int GetUpdateZoneSpace() const { return m_UpdateZoneSpace; }
    void SetUpdateZones(const CustomRenderTextureUpdateZone* zones, size_t count);
    const dynamic_array<CustomRenderTextureUpdateZone>& GetUpdateZones() const { return m_UpdateZones; }
    void SetWrapUpdateZones(bool wrap);
    bool GetWrapUpdateZones() const { return m_WrapUpdateZones; }
    void SetCubemapFaceMask(uint32_t mask) { m_CubemapFaceMask = mask; }
    uint32_t GetCubemapFaceMask() const { return m_CubemapFaceMask; }
    void SetDoubleBuffered(bool doubleBuffered) { m_DoubleBuffered = doubleBuffered; }
    bool IsDoubleBuffered() const { return m_DoubleBuffered; }
    // The second buffer while it still exists.
    RenderTexture* GetSecondBuffer() const;
    int GetUpdateCount() const { return m_UpdateCount; }
    void IncrementUpdateCount() { ++m_UpdateCount; }
    void ResetTimeSinceUpdate() { m_TimeSinceUpdate = 0.0f; }

    // The derived zone arrays and batches (valid after the next tick once the zones changed).
    const dynamic_array<CustomRenderTextureDrawBatch>& GetDrawBatches() const { return m_DrawBatches; }
    const dynamic_array<Vector4f>& GetZoneCenters() const { return m_ZoneCenters; }
    const dynamic_array<Vector4f>& GetZoneSizesAndRotations() const { return m_ZoneSizesAndRotations; }
    const dynamic_array<uint32_t>& GetZonePrimitiveIDs() const { return m_ZonePrimitiveIDs; }
    bool AreZonesDirty() const { return m_ZonesDirty; }
    const std::set<int32_t>& GetInputs() const { return m_Inputs; }
    const std::set<int32_t>& GetDependents() const { return m_Dependents; }

private:
    void ReleaseSecondBuffer();
    // The manager's realtime lists follow a change of mode, zones or materials.
    void OnUpdateSettingsChanged();

    int32_t m_UpdateCount = 0;
    PPtr<Material> m_Material;
    int32_t m_ShaderPass = 0;
    uint32_t m_MaterialHash = 0;
    int32_t m_InitSource = 0;
    PPtr<Material> m_InitMaterial;
    uint32_t m_InitMaterialHash = 0;
    int32_t m_InitializationMode = 0;
    Vector4f m_InitColor = Vector4f(1.0f, 1.0f, 1.0f, 1.0f);
    int32_t m_InitTexture = 0;  // instance id of the initialisation texture
    int32_t m_UpdateMode = 0;
    float m_UpdatePeriod = 0.0f;
    float m_TimeSinceUpdate = 0.0f;
    int32_t m_UpdateZoneSpace = 0;
    dynamic_array<CustomRenderTextureDrawBatch> m_DrawBatches;
    dynamic_array<CustomRenderTextureUpdateZone> m_UpdateZones;
    dynamic_array<Vector4f> m_ZoneCenters;
    dynamic_array<Vector4f> m_ZoneSizesAndRotations;
    dynamic_array<uint32_t> m_ZonePrimitiveIDs;
    bool m_ZonesDirty = true;
    uint32_t m_CubemapFaceMask = 0x3F;
    bool m_DoubleBuffered = false;
    RenderTexture* m_SecondBuffer = nullptr;
    int32_t m_SecondBufferID = 0;
    bool m_WrapUpdateZones = false;
    std::set<int32_t> m_Inputs;
    std::set<int32_t> m_Dependents;
};
