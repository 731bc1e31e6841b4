#include "GameScripts/Play/Damage/ShockwaveField.h"

// Declared as the classes are built.
void DeclareShockwaveFieldClasses(managed::Image* image) { (void)image; }
