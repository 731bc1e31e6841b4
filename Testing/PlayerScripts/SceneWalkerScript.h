#pragma once
// The game bundle's scene walker, declared into "VeltoPlayerTests.dll" with the others
// (SceneWalkerScript.cpp).
namespace managed
{
    struct Image;
}

namespace PlayerTests
{
    void DeclareSceneWalkerScript(managed::Image* image);
}
