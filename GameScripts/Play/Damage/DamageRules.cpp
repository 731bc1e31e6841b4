#include "GameScripts/Play/Damage/DamageRules.h"

// Declared as the classes are built.
void DeclareDamageRulesClasses(managed::Image* image) { (void)image; }
