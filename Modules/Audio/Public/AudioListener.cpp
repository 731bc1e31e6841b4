/*
 * Keeps the kit's listener 0 in step with a transform and moves the game object's script filters
 * onto the manager's FX_IgnoreVolume group. Enabling enters the listener in the manager, applies
 * the filters and takes a first pose; after that the manager drives Update and FixedUpdate, and
 * the object's update mode decides which of the two calls UpdatePose. The pose feeds both the kit
 * and the listener matrix in the manager's spatializer data. When the manager closes the kit it
 * calls ReleaseFilterUnits, and after a restart it calls ApplyFilters again.
 */
#include "Modules/Audio/Public/AudioListener.h"

#include <cstring>

#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Public/AudioErrors.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/Core/MessageHandler.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    const char kListenerPath[] = "Modules/Audio/Public/AudioListener";
#define LISTENER_CHECK(call) AUDIO_CHECK_AT(kListenerPath, call)

    void OnListenerDidAddComponent(Component* receiver, int, MessageData&) { static_cast<AudioListener*>(receiver)->ApplyFilters(); }

    FMOD_VECTOR ListenerVector(const Vector3f& v) { return FMOD_VECTOR{v.x, v.y, v.z}; }

}

Vector3f AudioListenerDirection(const Vector3f& v)
{
    const float length = Magnitude(v);
    // A vector too short to normalise becomes zero, because dividing by a length near 0 would send
    // infinities or NaN to the kit.
    return length > 1e-5f ? v / length : Vector3f::zero;
}

int GetAudioUpdateMode(const GameObject& gameObject)
{
    const TypeRecord* rigidbody = TYPEOF(Rigidbody);
    // The walk starts at the object's own transform, so a Rigidbody on the object itself counts as
    // well as one on an ancestor. Without a transform the loop does not run and the answer is the
    // dynamic mode.
    for (Transform* at = static_cast<Transform*>(gameObject.GetTransformComponent()); at != nullptr; at = at->GetParent())
        if (at->GetGameObject().QueryComponent(rigidbody) != nullptr)
            return kAudioUpdateFixed;
    return kAudioUpdateDynamic;
}

float AudioInverseDeltaTime()
{
    TimeManager* time = GetTimeManagerPtr();
    const float delta = time != nullptr ? time->GetDeltaTime() : 0.0f;
    // A step of 0.02 s gives 50. A delta of 0, as when time stands still, gives 0, so velocities
    // become zero instead of dividing by zero.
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
    // Forgets the pose from an earlier enabling. Otherwise a listener moved while disabled would
    // start with a velocity made from that whole jump.
    m_HasPose = false;
    // Must come before UpdatePose, which copies the matrix of the manager's active listener; the
    // newly added one has to be in the list by then.
    manager->AddListener(this);
    ApplyFilters();
    UpdatePose(0.0f);
}

void AudioListener::ApplyFilters()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->GetChannelGroup_FX_IgnoreVolume() == nullptr || GetGameObjectPtr() == nullptr)
        return;
    ForEachScriptFilter(GetGameObject(), [this](AudioCustomFilter* filter, FMOD::DSP* dsp) {
        if (filter->m_OwnerSource != nullptr)
        {
            WarningStringObject("GameObject has both an AudioSource and an AudioListener attached. While built-in filters like lowpass are instantiated "
                                "separately, the custom script DSP filter components may only be used by either the AudioSource or AudioListener at a "
                                "time. In this case it was attached to the AudioSource firstly, so it remains connected to that.",
                                GetInstanceID());
            return true;
        }
        filter->m_OwnerListener = this;
        // Taking the unit out of its present place first lets this method run repeatedly on the
        // same filters, as happens after each added component and after a kit restart.
        LISTENER_CHECK(dsp->remove());
        LISTENER_CHECK(GetAudioManager().GetChannelGroup_FX_IgnoreVolume()->addDSP(dsp, 0));
        return true;
    });
}

void AudioListener::ReleaseFilterUnits()
{
    if (GetGameObjectPtr() == nullptr)
        return;
    GameObject& go = GetGameObject();
    for (size_t i = 0; i < go.GetComponentCount(); ++i)
    {
        Component* component = go.GetComponentPtrAtIndex(i);
        if (MonoBehaviour::IsObjectMonoBehaviour(component))
            if (AudioCustomFilter* filter = static_cast<MonoBehaviour*>(component)->GetAudioCustomFilter())
                filter->Cleanup();
    }
}

void AudioListener::InitializeClass()
{
    GetMessageHandlerTable().RegisterHandler(TYPEOF(AudioListener), kOnDidAddComponentMessage, &OnListenerDidAddComponent, nullptr);
}

void AudioListener::CleanupBeforeDelete()
{
    // Gone without being disabled first: the manager forgets it all the same.
    RemoveFromManager();
    Behaviour::CleanupBeforeDelete();
}

void AudioListener::RemoveFromManager()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveListener(this);
}

void AudioListener::Update()
{
    // Worked out on the first step and then kept, so a Rigidbody added later does not change which
    // step moves this listener.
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
    // A move of 0.5 units in a 0.02 s step gives 0.5 * 50 = 25 units per second. m_Position must
    // still hold the previous pose here, which is why it is stored at the end.
    m_Velocity = m_HasPose ? (position - m_Position) * inverseDeltaTime : Vector3f::zero;
    m_Matrix = transform->GetWorldToLocalMatrix();
    const Vector3f forward = AudioListenerDirection(transform->TransformDirection(Vector3f(0, 0, 1)));
    const Vector3f up = AudioListenerDirection(transform->TransformDirection(Vector3f(0, 1, 0)));
    AudioManager* manager = GetAudioManagerPtr();
    if (manager != nullptr && manager->GetFMODSystem() != nullptr)
    {
        const FMOD_VECTOR p = ListenerVector(position), v = ListenerVector(m_Velocity), f = ListenerVector(forward), u = ListenerVector(up);
        (void)manager->GetFMODSystem()->set3DListenerAttributes(0, &p, &v, &f, &u);
        // The spatializer matrix comes from the active listener, whichever listener is being
        // updated. The manager stores plain clients, hence the cast, which gives null for an empty
        // list or another kind of client.
        if (AudioListener* front = dynamic_cast<AudioListener*>(manager->GetActiveListener()))
            std::memcpy(manager->GetSpatializerData().listenerMatrix, front->m_Matrix.GetPtr(), sizeof(float) * 16);
    }
    m_Position = position;
    m_HasPose = true;
}

void ProvideAudioListenerClassImplementation()
{
    EngineClassImplementation behaviour;
    // AudioBehaviour gets a size but a factory that produces nothing, while AudioListener below is
    // registered as a concrete class.
    behaviour.factory = &ProduceNothing;
    behaviour.size = int32_t(sizeof(Behaviour));
    ProvideEngineClassImplementation(ClassID::AudioBehaviour, behaviour);
    ProvideEngineClassImplementation(ClassID::AudioListener, ConcreteClassImplementation<AudioListener>(&AudioListener::InitializeClass));
}
