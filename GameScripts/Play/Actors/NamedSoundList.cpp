/*
 * Makes a track's clip list on first request and describes the two sound records to the managed
 * runtime. Getter and setter share the one `clips` field, so a list handed out earlier goes stale
 * as soon as the setter stores another. Registration uses thin wrappers that pass the list as a
 * plain object and declares List<AudioClip> beside them.
 */
#include "GameScripts/Play/Actors/NamedSoundList.h"

#include "GameScripts/Play/Pool/PlayManaged.h"
#include "ManagedApi/AudioModule/AudioModule.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

managed::Class* AudioClipListClass() { return playmanaged::ListClassOf(managed::ClassOf<VeltoEngine::AudioClip>()); }

managed::ListObject* NamedSoundList_GetClips(NamedSoundList* self)
{
    // Null means never read or last set to null; both get a new empty list, stored before it is
    // returned so that clips added by the caller are kept.
    if (self->clips == nullptr)
        self->clips = static_cast<managed::ListObject*>(managed::ObjectNew(AudioClipListClass()));
    return self->clips;
}

void NamedSoundList_SetClips(NamedSoundList* self, managed::ListObject* clips) { self->clips = clips; }

void NamedSoundEntry_ctor(NamedSoundEntry* self) { self->name = managed::StringEmpty(); }

namespace
{
    // The managed forms: the list travels as a reference whose declared type is List<AudioClip>.
    managed::Object* SoundListGetClips(NamedSoundList* self) { return NamedSoundList_GetClips(self); }
    void SoundListSetClips(NamedSoundList* self, managed::Object* clips) { NamedSoundList_SetClips(self, static_cast<managed::ListObject*>(clips)); }
}

void DeclareNamedSoundListClasses(managed::Image* image)
{
    using namespace managed;
    auto list = DeclareClass<NamedSoundList>(image, "", "NamedSoundList", nullptr, kClassPublic | kClassSerializable);
    list.Field("name", &NamedSoundList::name);
    // The C++ type does not tell the element class, so it is declared explicitly here, and again
    // for the getter's result and the setter's parameter.
    list.FieldOf("clips", &NamedSoundList::clips, TypeRef{AudioClipListClass()});
    list.InstanceMethod<&SoundListGetClips>("GetClips").Returns(AudioClipListClass());
    list.InstanceMethod<&SoundListSetClips>("SetClips").Param(0, AudioClipListClass(), "clips");

    auto entry = DeclareClass<NamedSoundEntry>(image, "", "NamedSoundEntry", nullptr, kClassPublic | kClassSerializable);
    entry.Field("name", &NamedSoundEntry::name);
    entry.InstanceMethod<&NamedSoundEntry_ctor>(".ctor");
}
