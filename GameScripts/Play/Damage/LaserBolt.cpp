#include "GameScripts/Play/Damage/LaserBolt.h"

// Declared as the classes are built.
void DeclareLaserBoltClasses(managed::Image* image) { (void)image; }
