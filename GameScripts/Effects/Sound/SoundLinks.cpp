/*
 * Finds or adds the Follower on a sound's game object, writes its flags and then attaches it, and
 * reads two volumes from the data store's save.
 */
#include "GameScripts/Effects/Sound/SoundLinks.h"

#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Data/SaveData.h"
#include "GameScripts/Play/Actors/Follower.h"

namespace
{
    namespace ve = VeltoEngine;

    Follower* SoundFollowerOf(ve::GameObject* sound)
    {
        Follower* follower = ve::GameObject_GetComponent<Follower>(sound);
        // The engine's own liveness test: a destroyed follower counts as missing too and is
        // replaced.
        if (!ve::Object_op_Implicit(follower))
            follower = ve::GameObject_AddComponent<Follower>(sound);
        return follower;
    }
}

void SoundFollowAttached(ve::GameObject* sound, ve::Transform* parent, ve::Transform* moved)
{
    Follower* follower = SoundFollowerOf(sound);
    // A follower found on the sound may carry flags from an earlier use, so they are all written
    // before attaching.
    follower->followPosition = true;
    follower->followRotation = false;
    follower->smooth = false;
    follower->despawnWhenLost = false;
    follower->releaseSoundWhenTargetOff = true;
    Follower_Attach(follower, parent, moved);
}

void SoundFollowAtPoint(ve::GameObject* sound, ve::Transform* parent, ve::Transform* moved)
{
    Follower* follower = SoundFollowerOf(sound);
    follower->releaseSoundWhenTargetOff = true;
    Follower_Attach(follower, parent, moved);
}

void SoundFollowerDestroy(ve::GameObject* sound)
{
    Follower* follower = ve::GameObject_GetComponent<Follower>(sound);
    if (ve::Object_op_Implicit(follower))
        ve::Object_Destroy(follower);
}

bool SoundBoardSavedVolumes(float& musicVolume, float& effectsVolume)
{
    DataStore* store = DataStore::GetInstance();
    // Neither output is written on this path, so the caller's values stand.
    if (!ve::Object_op_Implicit(store) || store->save == nullptr)
        return false;
    // Level 2 is music and level 1 effects, the reverse of the parameter order.
    musicVolume = store->save->optionLevel2;
    effectsVolume = store->save->optionLevel1;
    return true;
}
