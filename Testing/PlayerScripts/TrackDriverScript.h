#pragma once
// The track's run driver of the player's process tests, declared into "VeltoPlayerTests.dll" with
// the others (TrackDriverScript.cpp).
namespace managed
{
    struct Image;
}

namespace PlayerTests
{
    void DeclareTrackDriverScript(managed::Image* image);
}
