#include "Modules/ParticleSystem/Rendering/ParticleSystemRenderer.h"

#include <limits>

#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Rendering/ParticleGeometryJob.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Serialize/MathTypeTransfers.h"
#include "Runtime/Serialize/ObjectTransfer.h"

ParticleSystemRenderer::ParticleSystemRenderer(MemLabelId label, ObjectCreationMode mode)
    : Renderer(kRendererTypeParticleSystem, label, mode)
{
    for (int i = 0; i < 4; ++i)
    {
        m_MeshIndexLists[i].set_memory_label(kMemDynamicArray);
        new (&m_MeshUserNodes[i]) ListNode<Component>(this);
    }
    ApplyDefaults();
}

ParticleSystemRenderer::~ParticleSystemRenderer() = default;

void ParticleSystemRenderer::ApplyDefaults()
{
    const uint8_t defaultStreams[] = {0, 1, 3, 4};
    ParticleRendererSettings& s = m_Settings;
    s.m_RenderMode = kParticleRenderBillboard;
    s.m_SortMode = kParticleSortNone;
    s.m_MinParticleSize = 0.0f;
    s.m_MaxParticleSize = 0.5f;
    s.m_CameraVelocityScale = 0.0f;
    s.m_VelocityScale = 0.0f;
    s.m_LengthScale = 2.0f;
    s.m_SortingFudge = 0.0f;
    s.m_NormalDirection = 1.0f;
    s.m_RenderAlignment = kParticleAlignView;
    s.m_Pivot = Vector3f(0.0f, 0.0f, 0.0f);
    s.m_UseCustomVertexStreams = false;
    s.m_EnableGPUInstancing = true;
    for (uint8_t& b : s.m_VertexStreams)
        b = 0;
    for (int i = 0; i < 4; ++i)
        s.m_VertexStreams[i] = defaultStreams[i];
    s.m_VertexStreams[4] = kParticleStreamEnd;
    s.m_MaskInteraction = kParticleMaskNone;
    s.m_VertexStreamHash = 0;
    const float inf = std::numeric_limits<float>::infinity();
    s.m_MeshBoundsMin = Vector3f(inf, inf, inf);
    s.m_MeshBoundsMax = Vector3f(-inf, -inf, -inf);
}

void ParticleSystemRenderer::CleanupBeforeDelete() { Renderer::CleanupBeforeDelete(); }
void ParticleSystemRenderer::AwakeAfterLoad(AwakeFromLoadMode mode) { Renderer::AwakeAfterLoad(mode); }
void ParticleSystemRenderer::CheckConsistency() { Renderer::CheckConsistency(); }
void ParticleSystemRenderer::Reset() { ApplyDefaults(); }
void ParticleSystemRenderer::ResetWithContext()
{
    Renderer::ResetWithContext();
    ApplyDefaults();
}
void ParticleSystemRenderer::BecameVisible() { Renderer::BecameVisible(); }
void ParticleSystemRenderer::BecameInvisible() { Renderer::BecameInvisible(); }
int ParticleSystemRenderer::FillRenderNode(RenderNodeQueue& queue, const RenderNodeAddContext& context)
{
    return Renderer::FillRenderNode(queue, context);
}
void ParticleSystemRenderer::SetParticleRenderingFlag(bool on) { SetRenderingFlag(on); }
void ParticleSystemRenderer::RefreshSceneNode() { NotifySceneNodeChanged(); }
void ParticleSystemRenderer::ResolveMeshes() {}
void ParticleSystemRenderer::UpdateMaskInteractionProperty() {}
void ParticleSystemRenderer::InitializeClass() {}
void ParticleSystemRenderer::CleanupClass() {}

ParticleSystem* ParticleSystemRenderer::GetParticleSystem() const
{
    GameObject* go = GetGameObjectPtr();
    return go != nullptr ? go->QueryComponent<ParticleSystem>() : nullptr;
}

template<class TransferFunction>
void ParticleSystemRenderer::Transfer(TransferFunction& transfer)
{
    Renderer::Transfer(transfer);
    transfer.SetVersion(5);
}

VELTO_IMPLEMENT_OBJECT_TRANSFERS(ParticleSystemRenderer)

void ProvideParticleSystemRendererClassImplementation()
{
    ProvideEngineClassImplementation(ClassID::ParticleSystemRenderer,
                                     ConcreteClassImplementation<ParticleSystemRenderer>(&ParticleSystemRenderer::InitializeClass,
                                                                                         &ParticleSystemRenderer::CleanupClass));
}
