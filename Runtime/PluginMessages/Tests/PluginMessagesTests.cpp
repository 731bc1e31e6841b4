// Native-plugin messages: delivery to script receivers, the log lines for missing objects and
// receivers, messages queued during delivery, argument conversion and its nesting limit, and
// senders on several threads.
#include <gtest/gtest.h>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/PluginMessages/PluginMessages.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Utilities/CoreServices.h"

VELTO_TEST_ENVIRONMENT(MonoTestEnvironment);

namespace
{
    std::string PluginText(ScriptingObjectPtr text) { return ScriptingStringToCoreString((ScriptingStringPtr)text).c_str(); }

    // The lines printed with LogPrintf while it lives.
    class PluginPrintCapture
    {
    public:
        PluginPrintCapture() : m_Previous(GetCoreServices())
        {
            s_Lines = &lines;
            CoreServices services = m_Previous;
            services.logPrintHook = &Capture;
            InstallCoreServices(services);
        }
        ~PluginPrintCapture()
        {
            InstallCoreServices(m_Previous);
            s_Lines = nullptr;
        }
        std::vector<std::string> lines;

    private:
        static bool Capture(int, const char* format, va_list args)
        {
            char text[512];
            std::vsnprintf(text, sizeof(text), format, args);
            if (s_Lines != nullptr)
                s_Lines->push_back(text);
            return false;
        }
        static inline std::vector<std::string>* s_Lines = nullptr;
        CoreServices m_Previous;
    };

    // root (Player)
    //   target (Enemy: receives OnHit)
    class PluginMessagesTest : public MonoTest
    {
    protected:
        void SetUp() override
        {
            MonoTest::SetUp();
            root = NewGameObject("root");
            target = NewGameObject("target", root);
            AddScript(root, classes.player);
            enemy = AddScript(target, classes.enemy);
            ScriptCalls() = ScriptComponentRecord();
            ProcessPluginMessages();  // nothing left over from another test
        }
        void TearDown() override
        {
            ScriptCalls() = ScriptComponentRecord();
            MonoTest::TearDown();
        }
        std::string CallOnTarget(const char* method) const { return std::string("Call ") + method + " on " + std::to_string(enemy->GetInstanceID()); }

        GameObject* root = nullptr;
        GameObject* target = nullptr;
        ScriptBehaviourDouble* enemy = nullptr;
    };

    int s_QueuedFromReceiver = 0;
    void QueueAnotherFromReceiver(Object&)
    {
        if (s_QueuedFromReceiver++ == 0)
            VeltoSendMessage("root/target", "OnHit", "again");
    }
}

TEST_F(PluginMessagesTest, MessagesReachTheirReceiversOnceAndTheQueueEmpties)
{
    PluginPrintCapture print;
    VeltoSendMessage("root/target", "OnHit", "hello");
    EXPECT_EQ(1u, PluginMessageQueue::Get().Count());
    EXPECT_TRUE(ScriptCalls().calls.empty());  // queued only
    ProcessPluginMessages();
    EXPECT_EQ(ScriptCalls().calls, (std::vector<std::string>{CallOnTarget("OnHit")}));
    EXPECT_EQ(0u, PluginMessageQueue::Get().Count());
    ProcessPluginMessages();
    EXPECT_EQ(1u, ScriptCalls().calls.size());
    EXPECT_TRUE(print.lines.empty());
}

TEST_F(PluginMessagesTest, MissingObjectsAndReceiversLogTheirOwnLineAndDeliveryGoesOn)
{
    PluginPrintCapture print;
    VeltoSendMessage("nowhere", "OnHit", "x");
    VeltoSendMessage("root/target", "Missing", "x");
    VeltoSendMessage(nullptr, nullptr, nullptr);
    VeltoSendMessage("root/target", "OnHit", "x");
    ProcessPluginMessages();
    EXPECT_EQ(print.lines, (std::vector<std::string>{"SendMessage: object nowhere not found!\n",
                                                     "SendMessage: object root/target does not have receiver for function Missing!\n",
                                                     "SendMessage: object  not found!\n"}));
    EXPECT_EQ(ScriptCalls().calls, (std::vector<std::string>{CallOnTarget("OnHit")}));
}

TEST_F(PluginMessagesTest, AMessageQueuedByAReceiverArrivesInTheSameFrame)
{
    s_QueuedFromReceiver = 0;
    ScriptCalls().onCall = &QueueAnotherFromReceiver;
    // Enough messages queued first that the receiver's one makes the records move.
    for (int i = 0; i < 7; ++i)
        VeltoSendMessage("nowhere", "OnHit", "filler");
    VeltoSendMessage("root/target", "OnHit", "first");
    PluginPrintCapture print;
    ProcessPluginMessages();
    ScriptCalls().onCall = nullptr;
    EXPECT_EQ(ScriptCalls().calls, (std::vector<std::string>{CallOnTarget("OnHit"), CallOnTarget("OnHit")}));
    EXPECT_EQ(0u, PluginMessageQueue::Get().Count());
    EXPECT_EQ(7u, print.lines.size());
}

TEST_F(PluginMessagesTest, ArgumentsBecomeManagedObjectsDownToTenLevels)
{
    ScriptingObjectPtr boxed = ConvertPluginValue(PluginValue::Integer(-42));
    ASSERT_NE(nullptr, boxed);
    EXPECT_STREQ("Int32", ScriptingClassGetName(ScriptingObjectGetClass(boxed)));
    EXPECT_EQ(-42, *static_cast<int32_t*>(ScriptingObjectUnbox(boxed)));
    boxed = ConvertPluginValue(PluginValue::Float(2.5f));
    ASSERT_NE(nullptr, boxed);
    EXPECT_STREQ("Single", ScriptingClassGetName(ScriptingObjectGetClass(boxed)));
    EXPECT_EQ(2.5f, *static_cast<float*>(ScriptingObjectUnbox(boxed)));
    EXPECT_EQ(nullptr, ConvertPluginValue(PluginValue()));
    // The entry point measures its string: a zero byte ends it.
    ScriptingObjectPtr text = ConvertPluginValue(PluginValue::String("ab\0cd"));
    ASSERT_NE(nullptr, text);
    EXPECT_EQ("ab", PluginText(text));
    EXPECT_EQ("", PluginText(ConvertPluginValue(PluginValue::String(nullptr))));

    // Eleven levels: ten arrays around an integer. The tenth array is kept; what it holds is null.
    PluginValue nested = PluginValue::Integer(7);
    for (int level = 0; level < 10; ++level)
        nested = PluginValue::Array({PluginValue::String("s"), nested});
    const PluginValue copy = nested;  // deep: converting the copy shows the same shape
    ScriptingObjectPtr array = ConvertPluginValue(copy);
    for (int level = 1; level <= 10; ++level)
    {
        ASSERT_NE(nullptr, array) << "level " << level;
        ASSERT_EQ(2u, ScriptingArrayLength((ScriptingArrayPtr)array)) << "level " << level;
        ScriptingObjectPtr first = ScriptingArrayGetRef((ScriptingArrayPtr)array, 0);
        if (level < 10)
            EXPECT_EQ("s", PluginText(first)) << "level " << level;
        else
            EXPECT_EQ(nullptr, first);  // the eleventh level, strings too
        array = ScriptingArrayGetRef((ScriptingArrayPtr)array, 1);
    }
    EXPECT_EQ(nullptr, array);
    // The depth count unwound: a shallow value converts again.
    EXPECT_NE(nullptr, ConvertPluginValue(PluginValue::Integer(1)));
}

TEST_F(PluginMessagesTest, FourSendingThreadsLoseNothingAndKeepEachThreadsOrder)
{
    constexpr int kThreads = 4, kMessages = 1000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kMessages; ++i)
            {
                const std::string name = std::to_string(t) + ":" + std::to_string(i);
                VeltoSendMessage(name.c_str(), "OnHit", "x");
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    PluginPrintCapture print;
    ProcessPluginMessages();
    ASSERT_EQ(size_t(kThreads * kMessages), print.lines.size());
    int next[kThreads] = {};
    for (const std::string& line : print.lines)
    {
        int t = -1, i = -1;
        ASSERT_EQ(2, std::sscanf(line.c_str(), "SendMessage: object %d:%d not found!", &t, &i)) << line;
        ASSERT_TRUE(t >= 0 && t < kThreads) << line;
        EXPECT_EQ(next[t], i) << line;
        next[t] = i + 1;
    }
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(kMessages, next[t]);
}
