#include "GameScripts/Play/Damage/Grenade.h"

// Declared as the classes are built.
void DeclareGrenadeClasses(managed::Image* image) { (void)image; }
