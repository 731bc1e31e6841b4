#pragma once
// The script of the line, trail and projector test bundle, declared into "VeltoPlayerTests.dll" with
// the others (TrailScript.cpp).
namespace managed
{
    struct Image;
}

namespace PlayerTests
{
    void DeclareTrailScript(managed::Image* image);
}
