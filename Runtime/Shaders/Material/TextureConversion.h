#pragma once
// Converting one element of a texture into the format of another: the source is drawn into a pooled
// temporary render texture of the destination's size and format (a cube face by face through the
// "Hidden/ConvertTexture" blit material), whose levels are then copied on the device into the
// destination. Checks and messages follow the texture copies; the messages keep the scripting API's
// "Graphics.ConvertTexture".
class RenderTexture;
class Texture;

// True when the destination element was written on the device; false after logging why not.
[[nodiscard]] bool ConvertTexture(Texture* source, int sourceElement, Texture* destination, int destinationElement);

// The source element drawn into a temporary of the destination's size and converted format; null
// after logging why not. The caller gives it back to the temporary pool.
RenderTexture* ConvertTextureToTemporary(Texture* source, int sourceElement, Texture* destination, int destinationElement);
