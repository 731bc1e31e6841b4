#pragma once
// VeltoEngine.PlayerPrefs and PlayerPrefsException of the core module: the setters call the engine's
// "Try" calls and raise PlayerPrefsException when the store refuses the value.
namespace managed
{
    struct Image;
}

void DeclarePlayerPrefsClasses(managed::Image* image);
