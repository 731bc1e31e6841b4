#pragma once
// What the canvas tests share: the object model with the real transform, camera, canvas and canvas
// group classes, a screen of a size the test chooses (through a screen manager double and the
// camera layer's screen query), and a fixture that builds UI objects.
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Logging/LogAssert.h"

#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasGroup.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"

// The game-object reference of a component as stored ("PPtr<GameObject>").
struct StoredGameObjectPointer
{
    int32_t id = 0;
    static const char* GetTypeString() { return "PPtr<GameObject>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferPPtr(id, 0);
    }
};

// Writes what a transfer function visits as the little-endian bytes of a stored object (for data
// written by other layouts than the classes' own).
class UIStoredBytes
{
public:
    template<class T>
    void Transfer(T& data, const char*, uint32_t = 0)
    {
        if constexpr (std::is_arithmetic_v<T>)
        {
            uint8_t raw[sizeof(T)];
            std::memcpy(raw, &data, sizeof(T));
            bytes.insert(bytes.end(), raw, raw + sizeof(T));
        }
        else
            SerializeTraits<T>::Transfer(data, *this);
    }
    void TransferPPtr(int32_t&, uint32_t)
    {
        int32_t file = 0;
        int64_t path = 0;
        Transfer(file, "m_FileID");
        Transfer(path, "m_PathID");
    }
    void Align()
    {
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
    }
    void SetVersion(int) {}
    bool IsSafeRead() const { return false; }
    bool IsOldVersion(int) const { return false; }
    bool IsReading() const { return false; }
    std::vector<uint8_t> bytes;
};

// The screen the canvases see: the screen manager's size and the camera layer's screen size.
void SetUITestScreenSize(int width, int height);

// The engine messages received by the recorders of UITestMessageLog, as "object:Message".
struct UITestMessageLog
{
    std::vector<std::string> messages;
    int Count(const std::string& entry) const;
};
UITestMessageLog& GetUITestMessageLog();

class UIFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // An active game object with a RectTransform (or a plain Transform), under parent when given.
    GameObject* NewUIObject(const char* name, Transform* parent = nullptr, bool rectTransform = true);
    // A canvas added to the game object and awoken (so enabled and, on an active object, added to
    // the canvas manager).
    UI::Canvas* AddCanvas(GameObject& go, int32_t renderMode = UI::kRenderModeScreenSpaceOverlay);
    // A new active game object with a RectTransform and a canvas.
    UI::Canvas* NewCanvas(const char* name, int32_t renderMode = UI::kRenderModeScreenSpaceOverlay, Transform* parent = nullptr);
    UI::CanvasGroup* AddGroup(GameObject& go, float alpha);
    // An active game object with a Transform at the position and a camera looking along +Z.
    Camera* NewCamera(const char* name, const Vector3f& position = Vector3f(0, 0, 0), Transform* parent = nullptr);
    // Adds a recorder of "OnCanvasGroupChanged", "OnCanvasHierarchyChanged" and
    // "OnRectTransformDimensionsChange" to the game object.
    void AddMessageRecorder(GameObject& go);

    static Transform& TransformOf(const Component& component) { return *static_cast<Transform*>(component.GetGameObject().GetTransformComponent()); }
    static Transform& TransformOf(const GameObject& go) { return *static_cast<Transform*>(go.GetTransformComponent()); }
    static RectTransform& RectOf(const Component& component) { return *static_cast<RectTransform*>(component.GetGameObject().GetTransformComponent()); }

private:
    // The root game objects the fixture made (instance ids), destroyed as a scene's are at tear-down.
    std::vector<int32_t> m_Roots;
};

// Collects the messages of the log entries posted while it lives, one per line.
class UILogCapture
{
public:
    UILogCapture();
    ~UILogCapture();
    UILogCapture(const UILogCapture&) = delete;
    UILogCapture& operator=(const UILogCapture&) = delete;
    const std::string& Text() const { return m_Text; }
    // How often the text occurs.
    int Count(const std::string& text) const;

private:
    static void OnLogEntry(const void* self, const LogEntry& entry, LogType type, bool isMainThread);
    std::string m_Text;
};
