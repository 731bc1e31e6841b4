#pragma once
// The log viewer's object of --log-viewer: a "LogViewer" game object carrying the message receiver
// and the viewer (LogViewerMessageReceiver first, so that it hears the viewer's start), whose
// pictures are twenty generated 32 x 32 icons and five 32 x 32 backgrounds in "sharedassets0.assets".
// Every picture is one colour with a one-pixel border at half that colour (LogViewerImageColour); the
// bar background's colour is what the viewer's toolbar shows. The pictures name no scroller skin: the
// viewer then scrolls with the bundle's built-in skin (a scene's reference to that skin would load it
// with the scene, on the loading thread, before its class is bound, and the GUI would find no
// built-in skin at all).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class GameObject;
class MonoScript;
class Object;
class PreloadData;
class Texture2D;
struct TypeRecord;

namespace serializedwriter
{
    class SerializedFileWriter;
}

namespace contentbuilder
{
    inline constexpr const char* kLogViewerObjectName = "LogViewer";
    // The two scripts in "globalgamemanagers.assets", the pictures in "sharedassets0.assets".
    inline constexpr int64_t kLogViewerScriptLocalID = 40;
    inline constexpr int64_t kLogViewerReceiverScriptLocalID = 41;
    inline constexpr int64_t kLogViewerFirstImageLocalID = 400;
    // The icons (ViewerImages' icon fields in order), then the five backgrounds from the bar's on.
    inline constexpr int kLogViewerIconCount = 20;
    inline constexpr int kLogViewerImageCount = 25;
    inline constexpr int kLogViewerBarImageIndex = 20;
    inline constexpr int kLogViewerImageSize = 32;

    // The fill colour (RGB) of picture index (0 to 24).
    void LogViewerImageColour(int index, uint8_t (&rgb)[3]);
    // Makes the texture picture index (0 to 24): its colour, border, size and its ViewerImages
    // field's name; false when the texture cannot take the pixels.
    [[nodiscard]] bool MakeLogViewerPicture(Texture2D& texture, int index);

    class LogViewerSample
    {
    public:
        using Make = std::function<Object*(const TypeRecord*)>;

        // The viewer's and the receiver's script assets ("Assembly-CSharp.dll", global namespace).
        [[nodiscard]] bool MakeScripts(const Make& make, std::string& error);
        MonoScript* GetViewerScript() const { return m_ViewerScript; }
        MonoScript* GetReceiverScript() const { return m_ReceiverScript; }

        // The game object (returned, for the scene's object list) with its two components and the
        // pictures, which the level finds in its shared assets. The scripts' classes must be loaded
        // (their assets reloaded), since the viewer's record is set on its instance.
        [[nodiscard]] GameObject* AddToScene(const Make& make, serializedwriter::SerializedFileWriter& level, int32_t levelShared, std::string& error);
        // After AddToScene: the pictures' scroller skin (a GUI skin the level finds where it is mapped).
        [[nodiscard]] bool SetScrollerSkin(Object& skin);
        // The pictures into the shared assets, with the preload list.
        void AddPictures(serializedwriter::SerializedFileWriter& shared, PreloadData& sharedPreload);

    private:
        MonoScript* m_ViewerScript = nullptr;
        MonoScript* m_ReceiverScript = nullptr;
        Object* m_Viewer = nullptr;  // the viewer's script component
        std::vector<Texture2D*> m_Pictures;
    };
}
