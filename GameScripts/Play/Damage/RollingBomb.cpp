#include "GameScripts/Play/Damage/RollingBomb.h"

// Declared as the classes are built.
void DeclareRollingBombClasses(managed::Image* image) { (void)image; }
