#include "GameScripts/Play/Damage/HomingMissile.h"

// Declared as the classes are built.
void DeclareHomingMissileClasses(managed::Image* image) { (void)image; }
