#include "Modules/ParticleSystem/Curves/PolynomialCurves.h"
