/*
 * Registers functions in a CallbackArray<int>, invokes it and compares the log of calls they
 * leave. Plain callbacks receive only the invoked value, so the log and the pointer to the array
 * under test are file-level variables, both reset by the fixture before a test body. Callbacks
 * that change the array in the middle of an invocation reach it through that pointer.
 */
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/Utilities/CallbackArray.h"
#include "Runtime/Utilities/Tests/LogMessageCapture.h"
#include "Runtime/Threads/CurrentThread.h"

namespace
{
    std::vector<std::string> s_Calls;
    CallbackArray<int>* s_Array = nullptr;

    void A(int v) { s_Calls.push_back("A" + std::to_string(v)); }
    void B(int v) { s_Calls.push_back("B" + std::to_string(v)); }
    void C(int v) { s_Calls.push_back("C" + std::to_string(v)); }
    void WithData(const void* userData, int v)
    {
        // Reads the user data as text, so an array holding this callback may be invoked only if
        // the pointer leads to a terminated string.
        s_Calls.push_back(std::string(static_cast<const char*>(userData)) + std::to_string(v));
    }
    void RemovesItself(int v)
    {
        s_Calls.push_back("self" + std::to_string(v));
        s_Array->Unregister(&RemovesItself);
    }
    void RemovesC(int v)
    {
        s_Calls.push_back("removesC" + std::to_string(v));
        s_Array->Unregister(&C);
    }
    void AddsB(int v)
    {
        s_Calls.push_back("addsB" + std::to_string(v));
        // Keeps B to one registration across invocations: the second Invoke finds it there and
        // logs "B2" once.
        if (!s_Array->IsRegistered(&B))
            s_Array->Register(&B);
    }

    typedef std::vector<std::string> Calls;

    struct CallbackArrayTest : ::testing::Test
    {
        CallbackArray<int> array;
        void SetUp() override
        {
            s_Calls.clear();
            s_Array = &array;
        }
    };
}

TEST_F(CallbackArrayTest, InvokesPlainAndUserDataCallbacksInRegistrationOrder)
{
    static const char kTag[] = "tag";
    array.Register(&A);
    array.Register(&WithData, kTag);
    array.Register(&B, nullptr, kTag);  // a plain function is stored as plain even when user data is given
    array.Invoke(7);
    EXPECT_EQ((Calls{"A7", "tag7", "B7"}), s_Calls);

    EXPECT_TRUE(array.IsRegistered(&WithData, kTag));
    EXPECT_FALSE(array.IsRegistered(&WithData, nullptr));
    array.Unregister(&WithData, nullptr);  // wrong user data: nothing happens
    array.Unregister(&C);                  // never registered: nothing happens
    EXPECT_EQ(3u, array.GetCount());
    array.Unregister(&WithData, kTag);
    // B was stored as plain although kTag was given, and naming kTag again still finds it.
    array.Unregister(&B, kTag);
    EXPECT_EQ(1u, array.GetCount());

    s_Calls.clear();
    array.Invoke(8);
    EXPECT_EQ((Calls{"A8"}), s_Calls);
}

TEST_F(CallbackArrayTest, ChangesDuringInvocationAreSafeAndTheArrayIsCompactAfterwards)
{
    array.Register(&A);
    array.Register(&RemovesItself);
    array.Register(&RemovesC);
    array.Register(&C);       // removed by RemovesC before its turn: skipped
    array.Register(&AddsB);   // B is appended and runs in this invocation too
    array.Invoke(1);
    EXPECT_EQ((Calls{"A1", "self1", "removesC1", "addsB1", "B1"}), s_Calls);
    EXPECT_FALSE(array.IsInvoking());
    // Five were registered, two removed and one added: 5 - 2 + 1 = 4.
    EXPECT_EQ(4u, array.GetCount());  // A, RemovesC, AddsB, B

    s_Calls.clear();
    array.Invoke(2);
    EXPECT_EQ((Calls{"A2", "removesC2", "addsB2", "B2"}), s_Calls);
}

TEST_F(CallbackArrayTest, The129thRegistrationIsRefusedWithAMessage)
{
    // One byte per registration provides distinct addresses, so the entries differ in user data
    // alone. The array is not invoked here.
    static char userData[CallbackArrayBase::kMaxCallback + 1];
    for (int i = 0; i < CallbackArrayBase::kMaxCallback; ++i)
        ASSERT_TRUE(array.Register(&WithData, &userData[i]));

    // Starts after the array is full, so the list holds just the message of the refused
    // registration.
    LogMessageCapture capture;
    EXPECT_FALSE(array.Register(&A));
    EXPECT_EQ((Calls{"Callback registration failed. Increase kMaxCallback."}), capture.messages);
    EXPECT_EQ((uint32_t)CallbackArrayBase::kMaxCallback, array.GetCount());
    EXPECT_FALSE(array.IsRegistered(&A));
    for (int i = 0; i < CallbackArrayBase::kMaxCallback; ++i)
        EXPECT_TRUE(array.IsRegistered(&WithData, &userData[i]));
}
