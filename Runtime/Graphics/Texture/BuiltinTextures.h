#pragma once
// The small textures the engine makes in code once the graphics device exists: constant colours,
// the normal-map default, lookup tables for lights, halos and specular response, random rotations,
// the level-of-detail dither mask and one default texture per dimension. They are hidden, never
// saved, and bound to the device's built-in texture properties.
#include <cstdint>

class Texture;
class Texture2D;

// Makes every built-in texture once (nothing without a device); a second call does nothing.
void CreateBuiltinTextures();
// Forgets the textures (their objects stay with the object registry) so that creation runs again.
void CleanupBuiltinTextures();

Texture2D* GetWhiteTexture();
Texture2D* GetBlackTexture();
Texture2D* GetAttenuationTexture();
Texture2D* GetHaloTexture();
// "VeltoBlackCube"; null while the cube maps cannot be made.
Texture* GetBlackCubeTexture();
// The built-in texture of the name ("VeltoGrey", ...); null when absent or not made.
Texture2D* GetBuiltinTexture(const char* name);
// The default texture of a dimension (0 to 6); 0 when there is none. A set flag asks for the 2D one.
int32_t GetBuiltinDefaultTextureID(int dimension, int flags);

// Hands the creation and clean-up to the render-settings class's post-initialisation and clean-up.
void ProvideBuiltinTextureCallbacks();
