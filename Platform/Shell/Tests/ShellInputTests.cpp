#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <string>
#include <vector>

#include "Platform/Shell/ShellApplication.h"
#include "Platform/Shell/ShellInput.h"

namespace
{
    struct RecordingListener : ShellInputListener
    {
        void OnPointer(const ShellPointerEvent& event) override { pointers.push_back(event); }
        void OnText(const char* utf8) override { texts.push_back(utf8); }
        void OnKey(ShellKey key) override { keys.push_back(key); }
        void OnControllerPause(size_t index) override { pauses.push_back(index); }
        std::vector<ShellPointerEvent> pointers;
        std::vector<std::string> texts;
        std::vector<ShellKey> keys;
        std::vector<size_t> pauses;
    };

    SDL_Event Finger(uint32_t type, SDL_FingerID id, float x, float y)
    {
        SDL_Event event{};
        event.type = type;
        event.tfinger.fingerId = id;
        event.tfinger.x = x;
        event.tfinger.y = y;
        event.common.timestamp = 1500;
        return event;
    }

    SDL_Event Button(uint32_t type, uint32_t which, int x, int y, uint8_t button = SDL_BUTTON_LEFT)
    {
        SDL_Event event{};
        event.type = type;
        event.button.which = which;
        event.button.button = button;
        event.button.clicks = 2;
        event.button.x = x;
        event.button.y = y;
        return event;
    }

    SDL_Event Motion(uint32_t which, int x, int y)
    {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.which = which;
        event.motion.x = x;
        event.motion.y = y;
        return event;
    }
}

// Fingers are pointers in window fractions; the left mouse button is one pointer while held (moves
// without it are not); the mouse events SDL makes from touches and other buttons are dropped.
TEST(ShellInputTest, FingersAndTheHeldLeftButtonArePointers)
{
    ShellInput input;
    RecordingListener listener;
    input.SetListener(&listener);
    const SDL_Event events[] = {
        Finger(SDL_FINGERDOWN, 7, 0.25f, 0.5f), Finger(SDL_FINGERMOTION, 7, 0.5f, 0.5f), Finger(SDL_FINGERUP, 7, 0.5f, 0.5f),
        Motion(0, 5, 5),                                      // no button held
        Button(SDL_MOUSEBUTTONDOWN, SDL_TOUCH_MOUSEID, 1, 1),  // made from a touch
        Button(SDL_MOUSEBUTTONDOWN, 0, 1, 1, SDL_BUTTON_RIGHT),
        Button(SDL_MOUSEBUTTONDOWN, 0, 10, 20), Motion(SDL_TOUCH_MOUSEID, 99, 99), Motion(0, 30, 20), Button(SDL_MOUSEBUTTONUP, 0, 30, 20),
    };
    for (const SDL_Event& event : events)
        EXPECT_TRUE(input.HandleEvent(&event));
    ASSERT_EQ(6u, listener.pointers.size());
    EXPECT_EQ(kShellPointerDown, listener.pointers[0].kind);
    EXPECT_TRUE(listener.pointers[0].normalized);
    EXPECT_EQ(7, listener.pointers[0].id);
    EXPECT_EQ(0.25f, listener.pointers[0].x);
    EXPECT_DOUBLE_EQ(1.5, listener.pointers[0].timestamp);
    EXPECT_EQ(kShellPointerMotion, listener.pointers[1].kind);
    EXPECT_EQ(kShellPointerUp, listener.pointers[2].kind);
    const ShellPointerEvent& press = listener.pointers[3];
    EXPECT_TRUE(press.mouse);
    EXPECT_FALSE(press.normalized);
    EXPECT_EQ(10.0f, press.x);
    EXPECT_EQ(2, press.clicks);
    EXPECT_EQ(kShellPointerMotion, listener.pointers[4].kind);
    EXPECT_EQ(30.0f, listener.pointers[4].x);
    EXPECT_EQ(kShellPointerUp, listener.pointers[5].kind);
}

// Typed text and the editing keys reach the listener; other keys and events are not input here.
TEST(ShellInputTest, TextAndEditingKeys)
{
    ShellInput input;
    RecordingListener listener;
    input.SetListener(&listener);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    SDL_strlcpy(text.text.text, "h\xC3\xA9", sizeof text.text.text);
    EXPECT_TRUE(input.HandleEvent(&text));
    for (SDL_Keycode code : {SDLK_BACKSPACE, SDLK_DELETE, SDLK_RETURN, SDLK_ESCAPE, SDLK_a})
    {
        SDL_Event key{};
        key.type = SDL_KEYDOWN;
        key.key.keysym.sym = code;
        EXPECT_TRUE(input.HandleEvent(&key));
    }
    SDL_Event window{};
    window.type = SDL_WINDOWEVENT;
    EXPECT_FALSE(input.HandleEvent(&window));
    ASSERT_EQ(1u, listener.texts.size());
    EXPECT_EQ("h\xC3\xA9", listener.texts[0]);
    const std::vector<ShellKey> expected = {kShellKeyBackspace, kShellKeyDelete, kShellKeyReturn, kShellKeyEscape};
    EXPECT_EQ(expected, listener.keys);
    EXPECT_EQ(0u, input.ControllerCount());
    ShellControllerState state;
    EXPECT_FALSE(input.GetController(0, state));
}

// Headless, the application pumps SDL's queue itself: a pushed event reaches the listener.
TEST(ShellInputTest, HeadlessApplicationPumpsPushedEvents)
{
    struct NoDelegate : ShellAppDelegate
    {
        void DidFinishLaunching() override {}
        void DidBecomeActive() override {}
        void WillResignActive() override {}
        void DidEnterBackground() override {}
        void WillEnterForeground() override {}
        void WillTerminate() override {}
    } delegate;
    ShellApplication application(delegate);
    RecordingListener listener;
    application.Input().SetListener(&listener);
    ASSERT_TRUE(application.Input().Start());
    SDL_Event press = Button(SDL_MOUSEBUTTONDOWN, 0, 3, 4);
    ASSERT_EQ(1, SDL_PushEvent(&press));
    EXPECT_TRUE(application.ProcessPending());
    ASSERT_EQ(1u, listener.pointers.size());
    EXPECT_EQ(3.0f, listener.pointers[0].x);
}
