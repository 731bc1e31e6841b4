/*
 * Supplies the direction maths for the kit's data: the fixed visibility directions, the sky face
 * of a direction and its nine SH basis values.
 */
#include "Platform/GIKit/KitLayouts.h"

#include <cmath>

namespace Enlighten
{
    void GetVisibilityDirection(int index, float direction[3])
    {
        // A golden-angle spiral: even coverage, the same on every machine.
        const double kGoldenAngle = 2.39996322972865332;
        // Equal steps in z cut the sphere into bands of equal area. Index 0 gives 0.984375 and
        // index 63 gives -0.984375, so the radius never reaches 0.
        const double z = 1.0 - (2.0 * index + 1.0) / kVisibilityDirectionCount;
        const double radius = std::sqrt(1.0 - z * z);
        const double angle = kGoldenAngle * index;
        direction[0] = float(radius * std::cos(angle));
        // The spiral's axis is stored as y.
        direction[1] = float(z);
        direction[2] = float(radius * std::sin(angle));
    }

    int GetSkyFace(const float direction[3])
    {
        const float ax = std::fabs(direction[0]), ay = std::fabs(direction[1]), az = std::fabs(direction[2]);
        // Ties go to x first, then y: (1, 1, 0) is face 0.
        if (ax >= ay && ax >= az)
            return direction[0] >= 0 ? 0 : 1;
        if (ay >= az)
            return direction[1] >= 0 ? 2 : 3;
        return direction[2] >= 0 ? 4 : 5;
    }

    void EvaluateSH9(const float d[3], float basis[9])
    {
        const float x = d[0], y = d[1], z = d[2];
        basis[0] = 0.282095f;
        basis[1] = 0.488603f * y;
        basis[2] = 0.488603f * z;
        basis[3] = 0.488603f * x;
        basis[4] = 1.092548f * x * y;
        basis[5] = 1.092548f * y * z;
        basis[6] = 0.315392f * (3.0f * z * z - 1.0f);
        basis[7] = 1.092548f * x * z;
        basis[8] = 0.546274f * (x * x - y * y);
    }
}
