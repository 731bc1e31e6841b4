#pragma once
// The frame-blending driver of the game bundle's "PostMotion" play-test scene, declared into
// "VeltoPlayerTests.dll" with the others (PostMotionDriverScript.cpp).
namespace managed
{
    struct Image;
}

namespace PlayerTests
{
    // Its one line, at Awake: "PostMotionDriver: frame blending 0.5".
    inline constexpr const char* kPostMotionDriverPrefix = "PostMotionDriver: frame blending ";
    void DeclarePostMotionDriverScript(managed::Image* image);
}
