#pragma once
// The reflection probe component ("ReflectionProbe"): the stored settings of one probe, kept in the
// probe record the reflection probe manager reads. While the component is enabled on an active game
// object its record is in the manager's probe list (the manager follows the transform every frame);
// disabling, deactivating or destroying it takes the record out. A realtime probe that refreshes on
// awake asks for its refresh when it is enabled; one that refreshes every frame is refreshed by the
// manager. A realtime probe's own cube texture goes with the component.
#include <cstdint>

#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/Core/PPtr.h"

class Texture;

class ReflectionProbeComponent : public Behaviour
{
public:
    ReflectionProbeComponent(MemLabelId label, ObjectCreationMode mode);
    ~ReflectionProbeComponent() override;

    const TypeRecord* GetType() const override { return TYPEOF(ReflectionProbe); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(ReflectionProbe); }

    void Reset() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CleanupBeforeDelete() override;
    VELTO_DECLARE_OBJECT_TRANSFERS()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void AddToManager() override;
    void RemoveFromManager() override;

    // The record the manager reads (its texture ids follow the stored references).
    const ReflectionProbe& GetProbe() const { return m_Probe; }
    ReflectionProbe& GetProbe() { return m_Probe; }

    void SetMode(int mode) { m_Probe.mode = mode; }
    void SetType(int type) { m_Probe.type = type; }
    void SetRefreshMode(int refreshMode) { m_Probe.refreshMode = refreshMode; }
    void SetTimeSlicingMode(int timeSlicingMode) { m_Probe.timeSlicingMode = timeSlicingMode; }
    void SetResolution(int resolution) { m_Probe.resolution = resolution; }
    void SetImportance(int16_t importance) { m_Probe.importance = importance; }
    void SetBoxSize(const Vector3f& size) { m_Probe.boxSize = size; }
    void SetBoxOffset(const Vector3f& offset) { m_Probe.boxOffset = offset; }
    void SetIntensity(float intensity) { m_Probe.intensity = intensity; }
    void SetBoxProjection(bool on) { m_Probe.boxProjection = on ? 1 : 0; }
    void SetBakedTexture(Texture* texture);
    void SetCustomTexture(Texture* texture);
    int32_t GetBakedTextureInstanceID() const { return m_BakedTexture.GetInstanceID(); }
    int32_t GetCustomTextureInstanceID() const { return m_CustomTexture.GetInstanceID(); }

    // Queues a refresh of a realtime probe the way its time-slicing mode asks (the render id; 0 when
    // the manager is missing).
    int RenderProbe();

private:
    void SyncRecord();
    void ReleaseRealtimeTexture();

    ReflectionProbe m_Probe;
    PPtr<Texture> m_BakedTexture;
    PPtr<Texture> m_CustomTexture;
};

void ProvideReflectionProbeClassImplementation();
