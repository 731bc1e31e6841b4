// The typed game events: each closes the engine's one-argument event over its argument type, is
// serializable, invokes safely without listeners, and an owner's lazily made event stays one object.
#include <string>

#include "GameScripts/Game/Core/GameEvents.h"
#include "GameScripts/Game/Tests/GameCoreTestSupport.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ev = VeltoEngine::Events;

    // Adds nothing of its own; it gives the suite its name and the core fixture's world.
    class GameEventsTest : public GameCoreTest
    {
    };

    TEST_F(GameEventsTest, EachEventClosesTheGenericEventOverItsArgument)
    {
        struct Case
        {
            const char* name;
            const char* argument;  // the generic argument's full name
        };
        // The dictionary case has two type arguments of its own, yet as the event's argument it
        // counts as one, so index 0 is enough for all five.
        const Case cases[] = {{"AxisEvent", "System.Single"},
                              {"IntEvent", "System.Int32"},
                              {"TextEvent", "System.String"},
                              {"TransferDataEvent", "System.Collections.Generic.Dictionary`2[System.String,System.String]"},
                              {"TransferImageEvent", "VeltoEngine.Texture2D"}};
        for (const Case& c : cases)
        {
            managed::Class* klass = GameClass(c.name);
            // Stops the test here, because the lines below read the class.
            ASSERT_NE(nullptr, klass);
            // The event class itself is not generic; its parent is the closed generic event.
            // Comparing the parent's definition proves the base, and its first argument proves the
            // type it was closed over.
            managed::Class* parent = managed::ClassGetParent(klass);
            EXPECT_EQ(ev::VeltoEvent1Definition(), managed::ClassGetGenericDefinition(parent)) << c.name;
            char* argument = managed::ClassGetFullName(managed::ClassGetGenericArgument(parent, 0));
            // The name is a buffer that must be freed, so it is compared as a string by content
            // and released afterwards.
            EXPECT_EQ(std::string(c.argument), argument) << c.name;
            managed::FreeText(argument);
            EXPECT_NE(0u, managed::ClassGetFlags(klass) & managed::kClassSerializable) << c.name;
            // Made as the managed code makes it: constructed, with no listener, invoking does nothing.
            managed::Object* exception = nullptr;
            managed::Object* event = managed::ObjectNewAndConstruct(klass, &exception);
            ASSERT_EQ(nullptr, exception) << c.name;
            ASSERT_NE(nullptr, event) << c.name;
            // Null is passed as the argument for each case, including those whose argument is a
            // value type; with no listener, nothing may be raised.
            EXPECT_EQ("", ManagedRaisedText([&] { ev::VeltoEvent1_Invoke(static_cast<ev::VeltoEvent1*>(event), nullptr); })) << c.name;
        }
        // The typed call is tried with both kinds of argument, a float passed by value and a
        // string passed by reference.
        float axis = 0.5f;
        EXPECT_EQ("", ManagedRaisedText([&] { ev::VeltoEvent1_InvokeWith(GameEvents::NewEvent(GameClass("AxisEvent")), axis); }));
        EXPECT_EQ("", ManagedRaisedText([&] { ev::VeltoEvent1_InvokeWith(GameEvents::NewEvent(GameClass("TextEvent")), Text("done")); }));
    }

    TEST_F(GameEventsTest, OwnersEventPropertyGivesTheSameObjectTwice)
    {
        TextEvent* field = nullptr;
        // The first call makes the event and stores it through the reference to the field; the
        // second finds the field filled and returns the same object.
        TextEvent* first = GameEvents::GetOrCreate(field);
        ASSERT_NE(nullptr, first);
        EXPECT_EQ(first, field);
        EXPECT_EQ(first, GameEvents::GetOrCreate(field));
        EXPECT_EQ(GameClass("TextEvent"), managed::ObjectGetClass(first));
        AxisEvent* other = nullptr;
        // Another field gets an object of its own. The casts are needed because the two pointer
        // types differ.
        EXPECT_NE(static_cast<void*>(first), static_cast<void*>(GameEvents::GetOrCreate(other)));
    }
}
