#pragma once
// What the camera call tests share: a render that draws nothing and logs that it ran, and matrices
// compared element by element.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mono/Tests/ScriptComponentFixtures.h"

class NothingDrawn : public Camera::PerformRenderFunction
{
public:
    void Perform(Camera&, int, CullResults&) override { script_fixtures::Log().push_back("render"); }
};

inline bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (a.Get(r, c) != b.Get(r, c))
                return false;
    return true;
}
