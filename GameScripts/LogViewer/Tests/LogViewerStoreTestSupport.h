#pragma once
// The viewer's store and opening tests: viewers as script components on game objects of the
// script component's world (the GUI module's harness), with the engine's clock, screen, platform,
// touches, mouse, player preferences, active scene and device texts replaced by a test world, and
// the engine's log forwarding to the threaded log event (which lives in the system layer) done by
// the test's log handler, so that what the viewer logs itself reaches it again.
#include <map>
#include <string>
#include <vector>

#include "GameScripts/LogViewer/LogViewer.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "Modules/IMGUI/Tests/IMGUITestSupport.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Runtime/Mono/MonoServices.h"

class GameObject;

struct StoreTestWorld
{
    int32_t platform = 13;  // a desktop
    float time = 0.0f;
    int32_t screenWidth = 800, screenHeight = 600;
    std::vector<VeltoEngine::Touch> touches;
    bool mouseHeld = false, mouseDown = false, mouseUp = false;
    VeltoEngine::Vector2 mouse{0.0f, 0.0f};
    // The player preferences: integers, floats and texts by key, and how often they were saved.
    std::map<std::string, int32_t> ints;
    std::map<std::string, float> floats;
    std::map<std::string, std::string> texts;
    int32_t saves = 0;
    // The active scene and the build's scene count.
    int32_t sceneBuildIndex = 0;
    std::string sceneName = "Main";
    int32_t buildSceneCount = 2;
    // What was logged: "<type> <text>".
    std::vector<std::string> logged;
};
StoreTestWorld& StoreWorld();

class LogViewerStoreTest : public IMGUIManagedTest
{
protected:
    LogViewerStoreTest();
    void SetUp() override;
    void TearDown() override;

    // A viewer on a new game object ("Viewer"), woken; with the message receiver added first when
    // asked. Null when the viewer destroyed its object.
    LogViewer* NewViewer(bool withReceiver = false, const char* objectName = "Viewer");
    GameObject* ObjectOf(LogViewer* viewer);
    // The count of components of the managed class on the viewer's object.
    int ComponentsOf(LogViewer* viewer, managed::Class* klass);
    // A message through the engine's threaded log event, as the engine raises it on the calling
    // thread (which must be attached).
    static void RaiseLogEvent(const std::string& message, const std::string& stack, int32_t type, bool mainThread);

    static ViewerLog* EntryAt(managed::ListObject* list, int32_t index);
    static std::string TextOf(managed::String* text);
    static int32_t CountOf(managed::ListObject* list) { return list->m_Size; }
    bool Logged(const std::string& part) const;

private:
    std::vector<const void*> m_Saved;
    MonoServices m_SavedServices;
};
