#pragma once
// The script of the player's process test of native-plugin messages, declared into
// "VeltoPlayerTests.dll" with the others (PluginMessageScript.cpp).
namespace managed
{
    struct Image;
}

namespace PlayerTests
{
    void DeclarePluginMessageScript(managed::Image* image);
}
