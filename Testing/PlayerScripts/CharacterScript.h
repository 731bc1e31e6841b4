#pragma once
// The script of the character test bundle, declared into "VeltoPlayerTests.dll" with the others
// (CharacterScript.cpp).
namespace managed
{
    struct Image;
}

namespace PlayerTests
{
    void DeclareCharacterScript(managed::Image* image);
}
