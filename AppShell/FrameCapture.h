#pragma once
// The player's --save-frame: the main display's picture written as a PNG file.
#include <cstdint>
#include <string>
#include <vector>

// Reads the main display's picture as the display shows it (8-bit RGBA, alpha 255, at the surface's
// pixel size), encodes it as PNG with the top row first and writes it under a temporary name in the
// same folder, then renames it to file. False with the reason in error (nothing left behind).
[[nodiscard]] bool WriteMainDisplayPNG(const std::string& file, std::string& error);
// Encodes an 8-bit RGBA picture whose rows run bottom first (as a GL read-back has them) as PNG with
// the top row first and writes it as WriteMainDisplayPNG does.
[[nodiscard]] bool WritePicturePNG(int width, int height, const std::vector<uint8_t>& pixels, const std::string& file, std::string& error);
