/*
 * Ties one reflection probe's stored settings to the manager that renders probes. The settings
 * live directly in a ReflectionProbe record, while the baked and custom textures are held as
 * object references whose ids are copied into that record by SyncRecord. Serialization fills the
 * fields, AwakeAfterLoad syncs them, and AddToManager lists the record and may ask for a first
 * refresh. Teardown runs the other way: the record leaves the manager before the realtime texture
 * is deleted.
 */
#include "Runtime/Camera/RenderLoops/ReflectionProbeComponent.h"

#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Serialize/BitFieldTransfer.h"
#include "Runtime/Serialize/MathTypeTransfers.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/PPtrTransfer.h"

ReflectionProbeComponent::ReflectionProbeComponent(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

ReflectionProbeComponent::~ReflectionProbeComponent()
{
    // A probe destroyed while listed must not stay in the manager's list.
    if (ReflectionProbes* probes = GetReflectionProbes())
        probes->RemoveProbe(m_Probe);
}

// The destructor repeats the removal, and disabling may already have done it, so RemoveProbe has
// to accept a record that is no longer listed.
void ReflectionProbeComponent::CleanupBeforeDelete()
{
    if (ReflectionProbes* probes = GetReflectionProbes())
        probes->RemoveProbe(m_Probe);
    // Comes after the removal, so the manager's list never holds a record whose texture is already
    // deleted.
    ReleaseRealtimeTexture();
    Behaviour::CleanupBeforeDelete();
}

void ReflectionProbeComponent::ReleaseRealtimeTexture()
{
    if (m_Probe.realtimeTexture != nullptr)
    {
        DeleteEngineObject(m_Probe.realtimeTexture);
        m_Probe.realtimeTexture = nullptr;
        // The rendered mark describes the texture's contents, so it is cleared along with the
        // pointer.
        m_Probe.realtimeRendered = 0;
    }
}

void ReflectionProbeComponent::Reset()
{
    Behaviour::Reset();
    // The record's defaults are the component's; what the manager owns stays.
    RenderTexture* realtime = m_Probe.realtimeTexture;
    // Saved together with the texture: restoring one without the other would leave the mark
    // describing the wrong contents.
    const uint8_t rendered = m_Probe.realtimeRendered;
    m_Probe = ReflectionProbe();
    m_Probe.realtimeTexture = realtime;
    m_Probe.realtimeRendered = rendered;
    m_BakedTexture = PPtr<Texture>();
    m_CustomTexture = PPtr<Texture>();
    // The fresh record has lost its instance id and game object, and the texture references have
    // just been emptied, so all four copies are renewed.
    SyncRecord();
}

// Must run after any change to the two references, because the record holds only their instance
// ids and does not follow them by itself.
void ReflectionProbeComponent::SyncRecord()
{
    m_Probe.instanceID = GetInstanceID();
    m_Probe.gameObject = GetGameObjectPtr();
    m_Probe.bakedTexture = m_BakedTexture.GetInstanceID();
    m_Probe.customTexture = m_CustomTexture.GetInstanceID();
}

void ReflectionProbeComponent::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    // Transfer writes the texture references but not the record's ids, so they are brought up to
    // date before the base class continues the awake.
    SyncRecord();
    Behaviour::AwakeAfterLoad(mode);
}

template<class TransferFunction>
void ReflectionProbeComponent::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.Transfer(m_Probe.type, "m_Type");
    transfer.Transfer(m_Probe.mode, "m_Mode");
    transfer.Transfer(m_Probe.refreshMode, "m_RefreshMode");
    transfer.Transfer(m_Probe.timeSlicingMode, "m_TimeSlicingMode");
    transfer.Transfer(m_Probe.resolution, "m_Resolution");
    // Stored as 32 bits but held in 16, so the value passes through a local. It starts from the
    // record to give a writing transfer the current value.
    int32_t importance = m_Probe.importance;
    transfer.Transfer(importance, "m_Importance");
    // Clamps instead of letting the cast wrap: a stored 40000 becomes 32767, where a plain
    // narrowing would give -25536.
    m_Probe.importance = int16_t(importance < -32768 ? -32768 : importance > 32767 ? 32767 : importance);
    transfer.Transfer(m_Probe.boxSize, "m_BoxSize");
    transfer.Transfer(m_Probe.boxOffset, "m_BoxOffset");
    transfer.Transfer(m_Probe.nearClip, "m_NearClip");
    transfer.Transfer(m_Probe.farClip, "m_FarClip");
    transfer.Transfer(m_Probe.shadowDistance, "m_ShadowDistance");
    // The mask is signed in the record but transferred as an unsigned bit field; the casts keep
    // all 32 bits.
    uint32_t cullingMask = uint32_t(m_Probe.cullingMask);
    BitFieldTransfer cullingField{cullingMask};
    transfer.Transfer(cullingField, "m_CullingMask");
    m_Probe.cullingMask = int32_t(cullingMask);
    transfer.Transfer(m_Probe.clearFlags, "m_ClearFlags");
    transfer.Transfer(m_Probe.backgroundColor, "m_BackGroundColor");
    transfer.Transfer(m_Probe.intensity, "m_IntensityMultiplier");
    transfer.Transfer(m_Probe.blendDistance, "m_BlendDistance");
    transfer.Transfer(m_Probe.hdr, "m_HDR");
    transfer.Transfer(m_Probe.boxProjection, "m_BoxProjection");
    transfer.Transfer(m_Probe.dynamicObjects, "m_RenderDynamicObjects");
    // Closes the run of small flags, so the references that follow start on an aligned position.
    // Moving it would change the stored layout.
    transfer.Align();
    transfer.Transfer(m_CustomTexture, "m_CustomBakedTexture");
    transfer.Transfer(m_BakedTexture, "m_BakedTexture");
}

VELTO_INSTANTIATE_TRANSFER_FUNCTION(ReflectionProbeComponent)
VELTO_IMPLEMENT_OBJECT_TRANSFERS(ReflectionProbeComponent)

void ReflectionProbeComponent::AddToManager()
{
    ReflectionProbes* probes = GetReflectionProbes();
    if (probes == nullptr)
        return;
    SyncRecord();
    // Listed before the refresh request below, and after the sync, so the manager gets a record
    // with current ids.
    probes->AddProbe(m_Probe);
    if (m_Probe.mode == kReflectionProbeRealtime && m_Probe.refreshMode == kReflectionProbeRefreshOnAwake)
        (void)RenderProbe();
}

// The realtime texture and its rendered mark are left alone, so a disabled probe keeps its last
// cube texture until CleanupBeforeDelete.
void ReflectionProbeComponent::RemoveFromManager()
{
    if (ReflectionProbes* probes = GetReflectionProbes())
        probes->RemoveProbe(m_Probe);
    // A refresh in flight is dropped with the queued steps; the next enable asks again.
    m_Probe.refreshPending = 0;
    m_Probe.refreshRequested = 0;
}

void ReflectionProbeComponent::SetBakedTexture(Texture* texture)
{
    m_BakedTexture = PPtr<Texture>(texture);
    SyncRecord();
}

void ReflectionProbeComponent::SetCustomTexture(Texture* texture)
{
    m_CustomTexture = PPtr<Texture>(texture);
    SyncRecord();
}

int ReflectionProbeComponent::RenderProbe()
{
    ReflectionProbes* probes = GetReflectionProbes();
    if (probes == nullptr)
        return 0;
    // Covers callers that reach this without going through AddToManager.
    SyncRecord();
    return probes->RequestRefresh(m_Probe, m_Probe.timeSlicingMode, 0, false);
}

void ProvideReflectionProbeClassImplementation()
{
    ProvideEngineClassImplementation(ClassID::ReflectionProbe, ConcreteClassImplementation<ReflectionProbeComponent>());
}
