#pragma once
// The audio listener (class 81): the ears of the scene. While enabled on an active game object it is
// known to the audio manager (the newest is the active one) and moves the kit's listener 0 every
// frame to its transform.
#include <vector>

#include "Modules/Audio/Public/AudioClients.h"
#include "Modules/Audio/Public/AudioExtensionProperties.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/Behaviour.h"

class GameObject;

class AudioListener : public Behaviour, public AudioListenerClient, public AudioExtensionPropertyHolder
{
public:
    AudioListener(MemLabelId label, ObjectCreationMode mode);
    ~AudioListener() override;

    const TypeRecord* GetType() const override { return TYPEOF(AudioListener); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(AudioListener); }
    VELTO_DECLARE_OBJECT_TRANSFERS()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void CleanupBeforeDelete() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // AudioListenerClient.
    void Update() override;
    void FixedUpdate() override;
    // Puts the script filters of the game object on the manager's "FX_IgnoreVol" group, unless a
    // source of the object has them.
    void ApplyFilters() override;
    void ReleaseFilterUnits() override;
    static void InitializeClass();

    const Vector3f& GetPosition() const { return m_Position; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    const Matrix4x4f& GetMatrix() const { return m_Matrix; }

    // Takes the transform's pose: the velocity from the move since the last pose times the inverse
    // delta time (zero on the frame the listener was added); moves the kit's listener 0.
    void UpdatePose(float inverseDeltaTime);

private:
    Vector3f m_Position = Vector3f::zero;
    Vector3f m_Velocity = Vector3f::zero;
    Matrix4x4f m_Matrix = Matrix4x4f::identity;
    int m_UpdateMode = 0;  // 0 not yet known, else kAudioUpdateFixed or kAudioUpdateDynamic
    bool m_HasPose = false;
};

enum
{
    kAudioUpdateFixed = 1,    // the object or an ancestor has a Rigidbody: moved in the fixed step
    kAudioUpdateDynamic = 2,  // moved in the frame update
};
// How listeners and sources on the game object follow it.
int GetAudioUpdateMode(const GameObject& gameObject);
// A direction sent to the kit: normalised when its length is above 1e-5, otherwise zero.
Vector3f AudioListenerDirection(const Vector3f& direction);
// The time manager's inverse delta time of the running step (0 without one).
float AudioInverseDeltaTime();

void ProvideAudioListenerClassImplementation();
