#include "Modules/ParticleSystem/Curves/MinMaxCurve.h"
