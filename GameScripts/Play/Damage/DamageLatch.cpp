#include "GameScripts/Play/Damage/DamageLatch.h"

// Declared as the classes are built.
void DeclareDamageLatchClasses(managed::Image* image) { (void)image; }
