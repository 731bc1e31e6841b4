#pragma once
// The LOD group component: up to eight levels of detail of one object, each naming the renderers
// that draw it and the screen-relative height above which it is used. While it is enabled and its
// game object is active it holds a slot of the LOD group manager, and it writes its slot and each
// listed renderer's LOD mask into the renderers' scene nodes, so that culling never looks at it.
#include <cstdint>

#include "Runtime/Camera/Renderer.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Serialize/PPtrTransfer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Utilities/dynamic_array.h"

enum { kMaximumLODLevels = 8 };

// Fade modes: none, cross-fade between neighbouring levels, tree-style fade inside a level.
enum LODFadeMode : int32_t
{
    kLODFadeNone = 0,
    kLODFadeCrossFade = 1,
    kLODFadeSpeedTree = 2,
};

// One renderer of a level, stored as "LODRenderer" { "renderer" }.
struct LODRenderer
{
    PPtr<Renderer> renderer;

    static const char* GetTypeString() { return "LODRenderer"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(renderer, "renderer");
    }
};

struct LOD
{
    float screenRelativeHeight = 0;
    float fadeTransitionWidth = 0;
    dynamic_array<LODRenderer> renderers{kMemRenderer};

    static const char* GetTypeString() { return "LOD"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(screenRelativeHeight, "screenRelativeHeight");
        transfer.Transfer(fadeTransitionWidth, "fadeTransitionWidth");
        transfer.Transfer(renderers, "renderers");
        transfer.Align();
    }
};

class LODGroup : public Component
{
public:
    LODGroup(MemLabelId label, ObjectCreationMode mode);
    ~LODGroup() override;

    const TypeRecord* GetType() const override { return TYPEOF(LODGroup); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(LODGroup); }

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CleanupBeforeDelete() override;
    void CheckConsistency() override;
    void Reset() override;
    void ResetWithContext() override;
    VELTO_DECLARE_OBJECT_TRANSFERS()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Deactivate(int operation) override;
    bool HasEnabledState() const override { return true; }
    bool GetEnabled() const override { return m_Enabled; }
    void SetEnabled(bool enabled) override;

    // Takes a slot (only while enabled) and registers the renderers; a no-op without a transform.
    void Register();
    void Unregister();
    // Recomputes the manager's record and registers the renderers again (registered groups only).
    void UpdateGroup();
    void RegisterRenderers();
    void ClearRenderers();
    // The group's slot and the mask of its levels that list the renderer (bit i: level i).
    void GetRendererLODMask(const Renderer& renderer, uint32_t& groupIndex, uint8_t& mask) const;
    void RemoveRenderer(Renderer& renderer);

    // The world position of the local reference point and the world size.
    Vector3f GetWorldReferencePoint() const;
    float GetWorldSize() const;

    const Vector3f& GetLocalReferencePoint() const { return m_LocalReferencePoint; }
    void SetLocalReferencePoint(const Vector3f& point) { m_LocalReferencePoint = point; }
    float GetSize() const { return m_Size; }
    void SetSize(float size) { m_Size = size; }
    int32_t GetFadeMode() const { return m_FadeMode; }
    void SetFadeMode(int32_t mode) { m_FadeMode = mode; }
    bool GetAnimateCrossFading() const { return m_AnimateCrossFading; }
    void SetAnimateCrossFading(bool animate) { m_AnimateCrossFading = animate; }
    int GetLODCount() const { return int(m_LODs.size()); }
    const LOD& GetLOD(int index) const { return m_LODs[size_t(index)]; }
    dynamic_array<LOD>& GetLODs() { return m_LODs; }
    uint32_t GetLODGroupIndex() const { return m_LODGroupIndex; }
    void SetLODGroupIndex(uint32_t index) { m_LODGroupIndex = index; }
    const dynamic_array<Renderer*>& GetRegisteredRenderers() const { return m_RegisteredRenderers; }

private:
    Vector3f m_LocalReferencePoint;
    float m_Size;
    int32_t m_FadeMode;
    bool m_AnimateCrossFading;
    dynamic_array<LOD> m_LODs;
    uint32_t m_LODGroupIndex;
    bool m_Enabled;
    dynamic_array<Renderer*> m_RegisteredRenderers;
};

// The scene node fields the LOD groups keep: the manager index, the group index (low 28 bits of the
// flag word) and the LOD mask. Nothing for a renderer outside the scene.
void SetRendererSceneLODData(Renderer& renderer, uint32_t managerIndex, uint32_t groupIndex, uint8_t mask);
void OrRendererSceneLODMask(Renderer& renderer, uint8_t mask);
// The manager and group index only, the mask kept.
void SetRendererSceneLODIndex(Renderer& renderer, uint32_t managerIndex, uint32_t groupIndex);

void ProvideLODGroupClassImplementation();
