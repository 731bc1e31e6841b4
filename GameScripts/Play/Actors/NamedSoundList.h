#pragma once
// The sound board's music track records ("Assembly-CSharp.dll", global namespace, serializable):
// NamedSoundList, a track's name (null until the data gives one) and its clips, a List<AudioClip>
// that GetClips makes empty on first read and hands out the same list from then on; and
// NamedSoundEntry, a name that starts out empty ("").
#include "Platform/ManagedRuntime/ManagedHandles.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace managed
{
    class ListObject;
}

class NamedSoundList : public managed::Object
{
public:
    managed::String* name;
    managed::ListObject* clips;  // List<AudioClip>
};
class NamedSoundEntry : public managed::Object
{
public:
    managed::String* name;
};

// Never null: a missing list is made (empty) and kept.
managed::ListObject* NamedSoundList_GetClips(NamedSoundList* self);
// Stores the list as given (null too).
void NamedSoundList_SetClips(NamedSoundList* self, managed::ListObject* clips);
void NamedSoundEntry_ctor(NamedSoundEntry* self);
// The class List<AudioClip>.
managed::Class* AudioClipListClass();

void DeclareNamedSoundListClasses(managed::Image* image);
