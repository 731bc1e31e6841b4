#pragma once
// The audio module's managed classes, "VeltoEngine.AudioModule.dll": AudioSettings, whose static
// event tells scripts that the audio configuration changed, and the hooks the native audio side
// calls on it by name (InvokeOnAudioConfigurationChanged, InvokeOnAudioManagerUpdate).
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"

namespace VeltoEngine
{
    // AudioSettings.AudioConfigurationChangeHandler: a delegate taking deviceWasChanged (bool).
    managed::Class* AudioConfigurationChangeHandlerClass();  // null before the image is declared

    // The event OnAudioConfigurationChanged (add/remove as the event's accessors do; null does nothing).
    void AudioSettings_add_OnAudioConfigurationChanged(managed::Delegate* handler);
    void AudioSettings_remove_OnAudioConfigurationChanged(managed::Delegate* handler);
    // Raises the event when it has handlers; a handler's exception leaves to the caller (the native
    // invocation logs it).
    void AudioSettings_InvokeOnAudioConfigurationChanged(bool deviceWasChanged);
    // Run once per audio update; nothing to do until scripts can attach audio extensions.
    void AudioSettings_InvokeOnAudioManagerUpdate();
}

// Compiles "VeltoEngine.AudioModule.dll" in, before or after the runtime starts; later calls do
// nothing. The audio module registers it when its layer is installed.
void RegisterAudioModuleImage();
