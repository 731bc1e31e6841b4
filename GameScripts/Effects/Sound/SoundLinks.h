#pragma once
// What the sound board takes from the libraries below it: the play library's Follower, which
// keeps a pooled sound riding with its parent and hands it back when the parent is switched off,
// and the data library's save, whose two volumes the board starts with.
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"

// The sound's follower (added when missing) set to ride at the parent's position (no rotation, no
// smoothing, no hand-back to the prefab pool) and to release the sound when the parent is
// switched off; the offset between the two is kept (zero when the sound stands on the parent).
void SoundFollowAttached(VeltoEngine::GameObject* sound, VeltoEngine::Transform* parent, VeltoEngine::Transform* moved);
// The sound's follower (added when missing; its other settings stay) set to release the sound
// when the parent is switched off, attached at the current parent-to-sound offset.
void SoundFollowAtPoint(VeltoEngine::GameObject* sound, VeltoEngine::Transform* parent, VeltoEngine::Transform* moved);
// Destroys the sound object's follower when it has one.
void SoundFollowerDestroy(VeltoEngine::GameObject* sound);

// The current save's music and effects volumes; false without a data store or a save.
[[nodiscard]] bool SoundBoardSavedVolumes(float& musicVolume, float& effectsVolume);
