#pragma once
// The game data's two-run driver, declared into "VeltoPlayerTests.dll" with the others
// (DataRunScript.cpp).
namespace managed
{
    struct Image;
}

namespace PlayerTests
{
    void DeclareDataRunScript(managed::Image* image);
}
