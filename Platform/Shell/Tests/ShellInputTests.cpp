/*
 * Checks how SDL events turn into the callbacks of a ShellInputListener. Some tests hand events
 * straight to ShellInput::HandleEvent; others push them into SDL's queue and let a
 * ShellApplication without a window pump them. Either way a RecordingListener keeps what arrives,
 * and the test compares the recorded lists with the expected ones. The listener is set before the
 * first event, since the lists hold only what is delivered to it. The key table near the end ties
 * SDL's key symbols to the numbers that the other tests expect in strings such as "key 119 down".
 */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Shell/ShellApplication.h"
#include "Platform/Shell/ShellInput.h"

namespace
{
    // Keeps callbacks in one list per kind, so the order is known within a list but not between
    // lists. Keys and mouse buttons share the changes list because their order relative to each
    // other is checked.
    struct RecordingListener : ShellInputListener
    {
        void OnPointer(const ShellPointerEvent& event) override { pointers.push_back(event); }
        // The text is copied into a std::string, so the record does not depend on how long the
        // event's own buffer lives.
        void OnText(const char* utf8) override { texts.push_back(utf8); }
        void OnKey(ShellKey key) override { keys.push_back(key); }
        void OnKeyState(int32_t keyCode, bool down) override
        {
            changes.push_back("key " + std::to_string(keyCode) + (down ? " down" : " up"));
        }
        void OnMouseMotion(float x, float y) override { moves.push_back({x, y}); }
        void OnMouseButton(int32_t button, bool down) override
        {
            changes.push_back("mouse " + std::to_string(button) + (down ? " down" : " up"));
        }
        void OnControllerPause(size_t index) override { pauses.push_back(index); }
        // The callback carries no data, so a running count is all there is to record.
        void OnAudioRouteChanged() override { ++routeChanges; }
        int routeChanges = 0;
        std::vector<ShellPointerEvent> pointers;
        std::vector<std::pair<float, float>> moves;  // the mouse's own moves
        std::vector<std::string> changes;  // key and mouse-button changes, in order
        std::vector<std::string> texts;
        std::vector<ShellKey> keys;
        std::vector<size_t> pauses;
    };

    // A finger event with x and y as fractions of the window (0 to 1), as SDL reports touches. The
    // timestamp is in milliseconds and is written through the common header, which every member of
    // the SDL_Event union shares.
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

    // A mouse button event, where which tells the real mouse (0 here) from SDL_TOUCH_MOUSEID.
    // Clicks is 2 rather than 1 so that a test can see the count carried through. The state field
    // stays zero even for a press, so the tests expect the event's type to decide between down and
    // up.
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

    // A mouse move without a button mask: whether the left button is held must be known from the
    // press that came before, not from this event.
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
// without it are not); the mouse events SDL makes from touches and other buttons are no pointers.
// Every move of the mouse itself, held or free, is a mouse move; those SDL makes from touches are not.
TEST(ShellInputTest, FingersAndTheHeldLeftButtonArePointers)
{
    ShellInput input;
    RecordingListener listener;
    input.SetListener(&listener);
    // Ten events that must give six pointers: three from the finger, then press, move and release
    // of the left button. The touch-made move to (99, 99) lies between press and release, so it
    // would show up as an extra drag if it were let through.
    const SDL_Event events[] = {
        Finger(SDL_FINGERDOWN, 7, 0.25f, 0.5f), Finger(SDL_FINGERMOTION, 7, 0.5f, 0.5f), Finger(SDL_FINGERUP, 7, 0.5f, 0.5f),
        Motion(0, 5, 5),                                      // no button held
        Button(SDL_MOUSEBUTTONDOWN, SDL_TOUCH_MOUSEID, 1, 1),  // made from a touch
        Button(SDL_MOUSEBUTTONDOWN, 0, 1, 1, SDL_BUTTON_RIGHT),
        Button(SDL_MOUSEBUTTONDOWN, 0, 10, 20), Motion(SDL_TOUCH_MOUSEID, 99, 99), Motion(0, 30, 20), Button(SDL_MOUSEBUTTONUP, 0, 30, 20),
    };
    // True means that the event is of an input kind, not that the listener heard of it: the right
    // button's press is accepted too, though it makes no pointer.
    for (const SDL_Event& event : events)
        EXPECT_TRUE(input.HandleEvent(&event));
    // An assertion, not an expectation: with fewer entries the indexing below would read past the
    // end of the vector.
    ASSERT_EQ(6u, listener.pointers.size());
    EXPECT_EQ(kShellPointerDown, listener.pointers[0].kind);
    EXPECT_TRUE(listener.pointers[0].normalized);
    EXPECT_EQ(7, listener.pointers[0].id);
    EXPECT_EQ(0.25f, listener.pointers[0].x);
    // SDL's 1500 milliseconds arrive as 1.5 seconds.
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
    // The free move to (5, 5) and the held one to (30, 20); only the second is also a pointer.
    const std::vector<std::pair<float, float>> moves = {{5.0f, 5.0f}, {30.0f, 20.0f}};
    EXPECT_EQ(moves, listener.moves);
}

// Typed text and the editing keys reach the listener; other events are not input here.
TEST(ShellInputTest, TextAndEditingKeys)
{
    ShellInput input;
    RecordingListener listener;
    input.SetListener(&listener);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    // Two characters in three bytes of UTF-8, so a conversion by single bytes would show. The
    // event holds a fixed array, and SDL_strlcpy keeps the text within it and terminated.
    SDL_strlcpy(text.text.text, "h\xC3\xA9", sizeof text.text.text);
    EXPECT_TRUE(input.HandleEvent(&text));
    // Five keys are accepted but four are expected below: the letter is no editing key, and its
    // text would come as a text event instead.
    for (SDL_Keycode code : {SDLK_BACKSPACE, SDLK_DELETE, SDLK_RETURN, SDLK_ESCAPE, SDLK_a})
    {
        SDL_Event key{};
        key.type = SDL_KEYDOWN;
        key.key.keysym.sym = code;
        EXPECT_TRUE(input.HandleEvent(&key));
    }
    // Refused, unlike the key without an editing meaning above: window events are not the input's
    // to handle.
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

// An output device coming or going changes the audio route; capture devices do not.
TEST(ShellInputTest, OutputDevicesThatComeAndGoChangeTheAudioRoute)
{
    ShellInput input;
    RecordingListener listener;
    input.SetListener(&listener);
    // The changes column is the running total after the row, not the row's own effect. The rows
    // share one listener, so their order matters: 1, 2, then still 2 for both capture devices.
    const struct
    {
        uint32_t type;
        uint8_t capture;
        int changes;
    } cases[] = {{SDL_AUDIODEVICEADDED, 0, 1}, {SDL_AUDIODEVICEREMOVED, 0, 2}, {SDL_AUDIODEVICEADDED, 1, 2}, {SDL_AUDIODEVICEREMOVED, 1, 2}};
    for (const auto& c : cases)
    {
        SDL_Event device{};
        device.type = c.type;
        device.adevice.iscapture = c.capture;
        EXPECT_TRUE(input.HandleEvent(&device));
        EXPECT_EQ(c.changes, listener.routeChanges) << c.type << " capture " << int(c.capture);
    }
    EXPECT_TRUE(listener.pointers.empty());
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
    // Started before the push below, because the event needs SDL's queue running to be taken.
    ASSERT_TRUE(application.Input().Start());
    SDL_Event press = Button(SDL_MOUSEBUTTONDOWN, 0, 3, 4);
    // SDL_PushEvent returns 1 when the event was queued, 0 when a filter dropped it and a negative
    // value on failure.
    ASSERT_EQ(1, SDL_PushEvent(&press));
    EXPECT_TRUE(application.ProcessPending());
    ASSERT_EQ(1u, listener.pointers.size());
    EXPECT_EQ(3.0f, listener.pointers[0].x);
}

// Made events (the input script's) go through SDL's queue: pumping the input inside a frame hands
// them to the listener as the window's own, in order, and leaves the queued life-cycle events for
// the loop's next turn. Without SDL's queue they are handled at once.
TEST(ShellInputTest, MadeEventsTakeTheQueueAndThePumpInsideAFrame)
{
    struct CountingDelegate : ShellAppDelegate
    {
        void DidFinishLaunching() override {}
        void DidBecomeActive() override {}
        void WillResignActive() override { ++resigned; }
        void DidEnterBackground() override {}
        void WillEnterForeground() override {}
        void WillTerminate() override {}
        int resigned = 0;
    } delegate;
    ShellApplication application(delegate);
    RecordingListener listener;
    application.Input().SetListener(&listener);
    ASSERT_TRUE(application.Input().Start());
    // A resign is delivered only to an active application, so it is made active first; otherwise
    // the count would stay 0 whatever the pump did.
    application.PostEvent(kShellEventBecomeActive);
    EXPECT_TRUE(application.ProcessPending());
    // Queued before any input is posted, so that the pump meets a waiting life-cycle event and
    // must leave it alone.
    application.PostEvent(kShellEventResignActive);
    // For the mouse x and y are window coordinates, for a finger fractions of the window. Button
    // counts from 0 for the left one, with 1 the right, unlike SDL's own numbers.
    const auto made = [](ShellMadeEventKind kind, float x, float y, int32_t key = 0, int32_t button = 0) {
        ShellMadeEvent event;
        event.kind = kind;
        event.x = x;
        event.y = y;
        event.sdlKey = key;
        event.button = button;
        return event;
    };
    const int32_t left = ShellSDLKeyForName("Left");
    for (const ShellMadeEvent& event :
         {made(kShellMadeKeyDown, 0, 0, left), made(kShellMadeMouseMotion, 40, 30), made(kShellMadeMouseDown, 40, 30),
          made(kShellMadeMouseMotion, 50, 35), made(kShellMadeMouseUp, 50, 35), made(kShellMadeMouseDown, 9, 9, 0, 1),
          made(kShellMadeFingerDown, 0.25f, 0.75f), made(kShellMadeFingerUp, 0.25f, 0.75f), made(kShellMadeKeyUp, 0, 0, left)})
        application.Input().Post(event, 0);
    EXPECT_TRUE(listener.changes.empty());  // queued, not handled yet
    application.PumpInput();
    // Moves and fingers are no changes, so nine posted events leave five entries.
    const std::vector<std::string> changes = {"key 276 down", "mouse 0 down", "mouse 0 up", "mouse 1 down", "key 276 up"};
    EXPECT_EQ(changes, listener.changes);
    // Press, drag and release of the left button, then the finger's down and up. The move before
    // the press and the right button's press make no pointer.
    ASSERT_EQ(5u, listener.pointers.size());
    EXPECT_TRUE(listener.pointers[0].mouse);
    EXPECT_EQ(kShellPointerDown, listener.pointers[0].kind);
    EXPECT_EQ(40.0f, listener.pointers[0].x);
    EXPECT_EQ(kShellPointerMotion, listener.pointers[1].kind);
    EXPECT_EQ(35.0f, listener.pointers[1].y);
    EXPECT_EQ(kShellPointerUp, listener.pointers[2].kind);
    EXPECT_FALSE(listener.pointers[3].mouse);
    EXPECT_TRUE(listener.pointers[3].normalized);
    EXPECT_EQ(0.75f, listener.pointers[3].y);
    EXPECT_EQ(kShellPointerUp, listener.pointers[4].kind);
    // The pump delivered the input but not the resign; the ProcessPending below does that.
    EXPECT_EQ(0, delegate.resigned);
    EXPECT_TRUE(application.ProcessPending());
    EXPECT_EQ(1, delegate.resigned);

    // The application's own input is still started here, so handling at once depends on whether
    // this object was started, not on whether SDL's queue runs somewhere in the process.
    ShellInput stopped;  // SDL's queue never started for it
    RecordingListener direct;
    stopped.SetListener(&direct);
    stopped.Post(made(kShellMadeKeyDown, 0, 0, ShellSDLKeyForName("Return")), 0);
    EXPECT_EQ(std::vector<std::string>{"key 13 down"}, direct.changes);
    // A name SDL does not know gives 0, which is SDLK_UNKNOWN.
    EXPECT_EQ(0, ShellSDLKeyForName("No Such Key"));
}

// SDL's key symbols and the engine's key codes: each row's SDL key is the key the engine's name says
// (SDL's own name of it, lower-cased), and maps to that name's code; keys outside the set map to 0.
TEST(ShellInputTest, KeySymbolsMapToTheEngineKeyCodes)
{
    struct Row
    {
        SDL_Keycode sdl;
        int32_t code;
        const char* name;
    };
    // The first five codes are the ASCII values. The arrows and modifiers need a real mapping, as
    // SDL's symbols for them are large numbers built from scancodes. In the modifier pairs the
    // right key comes before the left.
    std::vector<Row> rows = {
        {SDLK_BACKSPACE, 8, "backspace"}, {SDLK_TAB, 9, "tab"},          {SDLK_RETURN, 13, "return"},
        {SDLK_ESCAPE, 27, "escape"},      {SDLK_SPACE, 32, "space"},     {SDLK_UP, 273, "up"},
        {SDLK_DOWN, 274, "down"},         {SDLK_RIGHT, 275, "right"},    {SDLK_LEFT, 276, "left"},
        {SDLK_RSHIFT, 303, "right shift"}, {SDLK_LSHIFT, 304, "left shift"}, {SDLK_RCTRL, 305, "right ctrl"},
        {SDLK_LCTRL, 306, "left ctrl"},   {SDLK_RALT, 307, "right alt"}, {SDLK_LALT, 308, "left alt"},
    };
    static const char* const kLetters[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
                                           "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z"};
    const SDL_Keycode letters[] = {SDLK_a, SDLK_b, SDLK_c, SDLK_d, SDLK_e, SDLK_f, SDLK_g, SDLK_h, SDLK_i, SDLK_j, SDLK_k, SDLK_l, SDLK_m,
                                   SDLK_n, SDLK_o, SDLK_p, SDLK_q, SDLK_r, SDLK_s, SDLK_t, SDLK_u, SDLK_v, SDLK_w, SDLK_x, SDLK_y, SDLK_z};
    // Lower-case ASCII: a is 97, w is 97 + 22 = 119 and z is 122.
    for (int i = 0; i < 26; ++i)
        rows.push_back({letters[i], 97 + i, kLetters[i]});
    static const char* const kDigits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    const SDL_Keycode digits[] = {SDLK_0, SDLK_1, SDLK_2, SDLK_3, SDLK_4, SDLK_5, SDLK_6, SDLK_7, SDLK_8, SDLK_9};
    // The ASCII digits, from 48 for 0 to 57 for 9.
    for (int i = 0; i < 10; ++i)
        rows.push_back({digits[i], 48 + i, kDigits[i]});
    static const char* const kFunctions[] = {"f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "f11", "f12", "f13", "f14", "f15"};
    const SDL_Keycode functions[] = {SDLK_F1, SDLK_F2, SDLK_F3, SDLK_F4,  SDLK_F5,  SDLK_F6,  SDLK_F7, SDLK_F8,
                                     SDLK_F9, SDLK_F10, SDLK_F11, SDLK_F12, SDLK_F13, SDLK_F14, SDLK_F15};
    // A run without gaps from 282 for f1 to 296 for f15.
    for (int i = 0; i < 15; ++i)
        rows.push_back({functions[i], 282 + i, kFunctions[i]});
    // 15 named keys, 26 letters, 10 digits and 15 function keys; a row lost from a table is
    // noticed here.
    ASSERT_EQ(66u, rows.size());
    for (const Row& row : rows)
    {
        std::string sdlName = SDL_GetKeyName(row.sdl);
        // The cast keeps the argument in the range std::tolower accepts, since a plain char may be
        // negative.
        for (char& c : sdlName)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        // Checks the table itself: a row that pairs the wrong SDL symbol with a name fails here,
        // apart from any error in the mapping.
        EXPECT_EQ(row.name, sdlName);
        EXPECT_EQ(row.code, ShellKeyCodeForSDLKey(row.sdl)) << row.name;
    }
    // Near misses: the keypad's Enter and 0 must not count as return and 0, F16 is one past the
    // last function key, and 0xE9 is a character code that must not pass through unchanged. Delete
    // has no code although it is an editing key.
    const SDL_Keycode others[] = {SDLK_UNKNOWN, SDLK_DELETE, SDLK_KP_ENTER, SDLK_KP_0, SDLK_CAPSLOCK, SDLK_LGUI,
                                  SDLK_COMMA,   SDLK_F16,    SDLK_HOME,     SDLK_MODE, 0xE9 /* e acute */};
    for (SDL_Keycode other : others)
        EXPECT_EQ(0, ShellKeyCodeForSDLKey(other)) << SDL_GetKeyName(other);
}

// Key presses and releases and the mouse's buttons reach the listener in the order SDL delivers
// them: repeats of a held key are no change (but still edit text), keys without an engine code are
// not reported, the left button is also the mouse's pointer, and the buttons SDL makes from touches
// or that the engine does not count are not reported.
TEST(ShellInputTest, KeyAndButtonChangesArriveInOrder)
{
    ShellInput input;
    RecordingListener listener;
    input.SetListener(&listener);
    // Unlike the key events of the editing test, these also fill in state and repeat, as SDL does
    // for real presses.
    auto key = [](uint32_t type, SDL_Keycode code, uint8_t repeat = 0) {
        SDL_Event event{};
        event.type = type;
        event.key.keysym.sym = code;
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = repeat;
        return event;
    };
    const SDL_Event events[] = {
        key(SDL_KEYDOWN, SDLK_w),
        key(SDL_KEYDOWN, SDLK_w, 1),
        key(SDL_KEYDOWN, SDLK_LSHIFT),
        key(SDL_KEYUP, SDLK_w),
        key(SDL_KEYDOWN, SDLK_w),
        key(SDL_KEYDOWN, SDLK_DELETE),
        key(SDL_KEYUP, SDLK_DELETE),
        key(SDL_KEYDOWN, SDLK_BACKSPACE),
        key(SDL_KEYDOWN, SDLK_BACKSPACE, 1),
        Button(SDL_MOUSEBUTTONDOWN, 0, 5, 6, SDL_BUTTON_RIGHT),
        Button(SDL_MOUSEBUTTONDOWN, 0, 5, 6),
        Button(SDL_MOUSEBUTTONDOWN, SDL_TOUCH_MOUSEID, 5, 6),
        Button(SDL_MOUSEBUTTONDOWN, 0, 5, 6, SDL_BUTTON_X1),
        Button(SDL_MOUSEBUTTONDOWN, 0, 5, 6, SDL_BUTTON_MIDDLE),
        Button(SDL_MOUSEBUTTONUP, 0, 5, 6),
        Button(SDL_MOUSEBUTTONUP, 0, 5, 6, SDL_BUTTON_MIDDLE),
        Button(SDL_MOUSEBUTTONUP, 0, 5, 6, SDL_BUTTON_RIGHT),
        key(SDL_KEYUP, SDLK_LSHIFT),
    };
    for (const SDL_Event& event : events)
        EXPECT_TRUE(input.HandleEvent(&event));
    // Eighteen events leave twelve changes. The six missing are the repeats of w and backspace,
    // both delete events, the touch-made press and the X1 button. The second press of w counts
    // because a release came between, and w and backspace are never released here, so no up
    // follows for them.
    const std::vector<std::string> expected = {
        "key 119 down", "key 304 down", "key 119 up",   "key 119 down", "key 8 down",  "mouse 1 down",
        "mouse 0 down", "mouse 2 down", "mouse 0 up",   "mouse 2 up",   "mouse 1 up",  "key 304 up",
    };
    EXPECT_EQ(expected, listener.changes);
    // Backspace appears twice, once for the press and once for its repeat, while the changes above
    // hold it once.
    const std::vector<ShellKey> editing = {kShellKeyDelete, kShellKeyBackspace, kShellKeyBackspace};
    EXPECT_EQ(editing, listener.keys);
    // Three buttons are down together, yet only the left one's press and release are pointers.
    ASSERT_EQ(2u, listener.pointers.size());
    EXPECT_EQ(kShellPointerDown, listener.pointers[0].kind);
    EXPECT_EQ(kShellPointerUp, listener.pointers[1].kind);
}
