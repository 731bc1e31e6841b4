#pragma once
// The run flow's driver, declared into "VeltoPlayerTests.dll" with the others (DirectorRunScript.cpp).
namespace managed
{
    struct Image;
}

namespace PlayerTests
{
    void DeclareDirectorRunScript(managed::Image* image);
}
