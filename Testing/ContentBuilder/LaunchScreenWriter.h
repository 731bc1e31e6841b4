#pragma once
// The launch screen of --launch-screen <style>: the bundle folder's launch images and the player
// settings' loading indicator style. "LaunchImage-800-667h@2x.png" (the headless screen's first
// match: 375 x 667 points at scale 2) is 60 x 100 pixels, its upper half kLaunchImageTop and its lower
// half kLaunchImageBottom; "LaunchImage.png", later in every candidate list, is all
// kLaunchImageFallback, so that a picture showing it tells that the lookup's order went wrong.
#include <cstdint>
#include <string>

namespace contentbuilder
{
    inline constexpr uint8_t kLaunchImageTop[3] = {220, 60, 40};
    inline constexpr uint8_t kLaunchImageBottom[3] = {40, 90, 220};
    inline constexpr uint8_t kLaunchImageFallback[3] = {30, 200, 60};

    // Writes both images into the bundle folder; false with the reason in error.
    [[nodiscard]] bool WriteLaunchImages(const std::string& bundleFolder, std::string& error);
}
