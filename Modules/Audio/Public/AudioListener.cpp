#include "Modules/Audio/Public/AudioListener.h"

#include <cstring>

#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    FMOD_VECTOR Kit(const Vector3f& v) { return FMOD_VECTOR{v.x, v.y, v.z}; }

    // A direction of length above 1e-5, normalised; otherwise zero.
    Vector3f Direction(const Vector3f& v)
    {
        const float length = Magnitude(v);
        return length > 1e-5f ? v / length : Vector3f::zero;
    }
}

int GetAudioUpdateMode(const GameObject& gameObject)
{
    const TypeRecord* rigidbody = TYPEOF(Rigidbody);
    for (Transform* at = static_cast<Transform*>(gameObject.GetTransformComponent()); at != nullptr; at = at->GetParent())
        if (at->GetGameObject().QueryComponent(rigidbody) != nullptr)
            return kAudioUpdateFixed;
    return kAudioUpdateDynamic;
}

float AudioInverseDeltaTime()
{
    TimeManager* time = GetTimeManagerPtr();
    const float delta = time != nullptr ? time->GetDeltaTime() : 0.0f;
    return delta > 0.0f ? 1.0f / delta : 0.0f;
}

AudioListener::AudioListener(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

AudioListener::~AudioListener() = default;

template<class TransferFunction>
void AudioListener::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
}

VELTO_IMPLEMENT_OBJECT_TRANSFERS(AudioListener)

void AudioListener::AddToManager()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return;
    m_HasPose = false;
    manager->AddListener(this);
    UpdatePose(0.0f);
}

void AudioListener::RemoveFromManager()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveListener(this);
}

void AudioListener::Update()
{
    if (m_UpdateMode == 0)
        m_UpdateMode = GetAudioUpdateMode(GetGameObject());
    if (m_UpdateMode == kAudioUpdateDynamic)
        UpdatePose(AudioInverseDeltaTime());
}

void AudioListener::FixedUpdate()
{
    if (m_UpdateMode == 0)
        m_UpdateMode = GetAudioUpdateMode(GetGameObject());
    if (m_UpdateMode == kAudioUpdateFixed)
        UpdatePose(AudioInverseDeltaTime());
}

void AudioListener::UpdatePose(float inverseDeltaTime)
{
    Transform* transform = static_cast<Transform*>(GetGameObject().GetTransformComponent());
    if (transform == nullptr)
        return;
    const Vector3f position = transform->GetPosition();
    m_Velocity = m_HasPose ? (position - m_Position) * inverseDeltaTime : Vector3f::zero;
    m_Matrix = transform->GetWorldToLocalMatrix();
    const Vector3f forward = Direction(transform->TransformDirection(Vector3f(0, 0, 1)));
    const Vector3f up = Direction(transform->TransformDirection(Vector3f(0, 1, 0)));
    AudioManager* manager = GetAudioManagerPtr();
    if (manager != nullptr && manager->GetFMODSystem() != nullptr)
    {
        const FMOD_VECTOR p = Kit(position), v = Kit(m_Velocity), f = Kit(forward), u = Kit(up);
        (void)manager->GetFMODSystem()->set3DListenerAttributes(0, &p, &v, &f, &u);
        if (AudioListener* front = dynamic_cast<AudioListener*>(manager->GetActiveListener()))
            std::memcpy(manager->GetSpatializerData().listenerMatrix, front->m_Matrix.GetPtr(), sizeof(float) * 16);
    }
    m_Position = position;
    m_HasPose = true;
}

void ProvideAudioListenerClassImplementation()
{
    EngineClassImplementation behaviour;
    behaviour.factory = &ProduceNothing;
    behaviour.size = int32_t(sizeof(Behaviour));
    ProvideEngineClassImplementation(ClassID::AudioBehaviour, behaviour);
    ProvideEngineClassImplementation(ClassID::AudioListener, ConcreteClassImplementation<AudioListener>());
}
