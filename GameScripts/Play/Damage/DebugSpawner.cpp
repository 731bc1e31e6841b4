#include "GameScripts/Play/Damage/DebugSpawner.h"

// Declared as the classes are built.
void DeclareDebugSpawnerClasses(managed::Image* image) { (void)image; }
