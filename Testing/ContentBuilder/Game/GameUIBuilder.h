#pragma once
// The UI objects the game's screens are built of, added to a scene description by index: rects
// placed in pixels of the 750 x 1334 reference screen, flat-coloured images, labels in the game's
// font and buttons whose click calls a method of a component on another object. The links that
// wire a button run once the scene's objects are made.
#include <algorithm>
#include <cstdint>
#include <string>

#include "Testing/ContentBuilder/Game/GameBundleParts.h"
#include "Testing/ContentBuilder/Game/GameScene.h"

namespace VeltoEngine
{
    enum class TextAnchor : int32_t;
}

namespace contentbuilder
{
    class GameUIBuilder
    {
    public:
        // A button's target: none (the click only shows on its graphic), or the button's own object.
        static constexpr int kNoReceiver = -1;
        static constexpr int kOwnObject = -2;

        GameUIBuilder(GameSceneDescription& scene, const GameAssetSet& assets) : m_Scene(scene), m_Assets(assets) {}

        // An empty rect anchored at the parent's bottom left (or centre), its centre at the place.
        int Rect(int parent, const std::string& name, float x, float y, float width, float height, bool active = true, bool centred = false);
        // A flat-coloured image without a sprite; it takes the pointer only when asked.
        int Image(int parent, const std::string& name, float x, float y, float width, float height, const float colour[4], bool raycast = false,
                  bool active = true, bool centred = false);
        // A text in the game's font, which does not take the pointer.
        int Text(int parent, const std::string& name, float x, float y, float width, float height, bool active = true);
        // Words in the game's font over a rect of the parent (placed as Text places it), centred in
        // it at the size, in the colour (null: white); they do not take the pointer.
        int Words(int parent, const std::string& name, float x, float y, float width, float height, const std::string& words, int32_t size = 28,
                  const float* colour = nullptr);
        // The same words placed in the rect with the alignment.
        int Words(int parent, const std::string& name, float x, float y, float width, float height, const std::string& words, int32_t size,
                  const float* colour, VeltoEngine::TextAnchor alignment);
        // A text in the game's font (placed as Text places it) whose words the game's code writes, at
        // the size with the alignment in its rect: a figure beside its words.
        int Figure(int parent, const std::string& name, float x, float y, float width, float height, int32_t size, VeltoEngine::TextAnchor alignment,
                   bool active = true);
        // Words centred over the whole of the parent's rect: a button's caption, a panel's instruction.
        int Caption(int parent, const std::string& words, int32_t size = 28, const float* colour = nullptr);

        // A button over its own image whose click calls the method of the class's component on the
        // target object (an index, kOwnObject or kNoReceiver): without an argument, or with the int
        // argument when it is not negative.
        int Button(int parent, const std::string& name, float x, float y, float width, float height, const float colour[4], int target,
                   const char* targetClass, const char* method, int32_t intArgument = -1);

        // A left-to-right slider from minimum to maximum at the value over its own image (its handle
        // the child "<name>Handle"), whose every change calls the method, without an argument, of the
        // class's component on the target object.
        int Slider(int parent, const std::string& name, float x, float y, float width, float height, float minimum, float maximum, float value,
                   int target, const char* targetClass, const char* method);

        // Adds an event trigger to the object (which takes the pointer) whose pointer press calls
        // the press method and whose release calls the release method, without an argument, of the
        // class's component on the target object.
        void PressAndRelease(int index, int target, const char* targetClass, const char* pressMethod, const char* releaseMethod);

        GameSceneObject& At(int index) { return m_Scene.objects[size_t(index)]; }

    protected:
        GameSceneDescription& m_Scene;
        const GameAssetSet& m_Assets;
    };

    // A selected control turns this share of the way from its graphic's colour to the gold, channel
    // by channel; a channel the graphic lacks (0.02 or less) stays as it is, and none rises above
    // eight times its own value. Pressed, it shows that highlight at kGamePressedShade.
    inline constexpr float kGameHighlightGold[3] = {1.0f, 0.8f, 0.2f};
    inline constexpr float kGameHighlightShare = 0.7f;
    inline constexpr float kGamePressedShade = 0.6f;
    // A graphic's channel (0 to 1) as its control shows it while highlighted.
    inline float GameHighlightedChannel(float own, int channel)
    {
        if (own <= 0.02f)
            return own;
        return std::min(own * 8.0f, std::max(0.0f, own + (kGameHighlightGold[channel] - own) * kGameHighlightShare));
    }
    // An 8-bit colour as its control shows it while highlighted.
    inline void GameHighlightedColour(const int colour[3], int shown[3])
    {
        for (int c = 0; c < 3; ++c)
            shown[c] = int(GameHighlightedChannel(float(colour[c]) / 255.0f, c) * 255.0f + 0.5f);
    }

    // The tints of a control over a graphic of the colour (red, green, blue, 0 to 1): normal is its
    // own look (white), highlighted (selected by the keyboard or under the pointer) the tint that
    // shows GameHighlightedChannel, pressed that tint at kGamePressedShade; they multiply the
    // graphic's colour.
    struct GameSelectionTints
    {
        float highlighted[3];
        float pressed[3];
    };
    GameSelectionTints GameSelectionTintsOf(const float graphic[3]);
    // Gives every selectable control of the made objects (buttons, sliders, scroll bars, toggles)
    // a colour block of those tints for its target graphic's colour, its other states the
    // toolkit's defaults (the graphic on its own object when it has no
    // target), so every screen shows where the selection stands.
    void GiveGameSelectionColours(const GameSceneObjects& made);
}
