#pragma once
// The player's --save-frame: the main display's picture written as a PNG file.
#include <string>

// Reads the main display's picture as the display shows it (8-bit RGBA, alpha 255, at the surface's
// pixel size), encodes it as PNG with the top row first and writes it under a temporary name in the
// same folder, then renames it to file. False with the reason in error (nothing left behind).
[[nodiscard]] bool WriteMainDisplayPNG(const std::string& file, std::string& error);
