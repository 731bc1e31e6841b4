#include "GameScripts/Play/Damage/BurstShot.h"

// Declared as the classes are built.
void DeclareBurstShotClasses(managed::Image* image) { (void)image; }
