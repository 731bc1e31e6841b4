/*
 * Checks which callback a kind selects and that listeners are called in list order. Two recording
 * listeners append to one shared string, so its text shows who was called and when.
 * NotifyListeners must leave the nodes linked, while NotifyAndClear makes the same calls and then
 * unlinks them.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Graphics/ListenerList.h"

namespace
{
    struct RecordingListener final : ObjectListener
    {
        std::string* log = nullptr;
        char name = '?';
        ListenerNode node;

        void OnListenedObjectRemoved(int kind) override { *log += std::string(1, name) + "removed" + std::to_string(kind) + " "; }
        void OnListenedObjectChanged(int kind) override { *log += std::string(1, name) + "changed" + std::to_string(kind) + " "; }
    };
}

TEST(ListenerListTest, NotifyCallsTheOperationOfTheKindInListOrder)
{
    const struct
    {
        // Kinds other than 0 and 1 call nobody, yet NotifyAndClear must still empty the list for
        // them.
        int kind;
        const char* expected;
    } cases[] = {{0, "aremoved0 bremoved0 "}, {1, "achanged1 bchanged1 "}, {2, ""}, {-1, ""}};
    for (const auto& c : cases)
    {
        std::string log;
        RecordingListener a, b;
        a.log = b.log = &log;
        a.name = 'a';
        b.name = 'b';
        a.node.listener = &a;
        b.node.listener = &b;
        ListenerList list;
        list.PushBack(a.node);
        list.PushBack(b.node);
        list.NotifyListeners(c.kind);
        EXPECT_EQ(c.expected, log) << c.kind;
        EXPECT_TRUE(a.node.IsLinked());

        log.clear();
        list.NotifyAndClear(c.kind);
        EXPECT_EQ(c.expected, log) << c.kind;
        EXPECT_EQ(nullptr, a.node.previous);
        EXPECT_EQ(nullptr, a.node.next);
        EXPECT_EQ(nullptr, b.node.previous);
        EXPECT_EQ(nullptr, b.node.next);
        EXPECT_TRUE(list.IsEmpty());
        // The list is circular around its head, so an empty one has a head that points to itself
        // rather than to null.
        EXPECT_EQ(&list.GetHead(), list.GetHead().previous);
    }
}

TEST(ListenerListTest, AnEmptyListCallsNothingAndStaysEmpty)
{
    ListenerList list;
    list.NotifyAndClear(0);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(&list.GetHead(), list.GetHead().next);
}
