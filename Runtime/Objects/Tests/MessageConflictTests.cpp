#include <gtest/gtest.h>

#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/Core/MessageHandler.h"
#include "Runtime/Objects/Tests/ObjectTestSupport.h"

VELTO_TEST_ENVIRONMENT(ObjectsTestEnvironment);

// Second definitions of two engine messages, as another module might declare them.
static MessageDescriptor gConflictingParameter("OnLayersChanged", 0, TYPEOF_BUILTIN(int), nullptr);
static MessageDescriptor gConflictingOptions("OnBecameVisible", 0, nullptr, nullptr);

// Ordering the descriptors reports the conflicts; both definitions stay numbered.
TEST(MessageConflicts, ConflictingDefinitionsAreReportedWhenTheMessagesAreOrdered)
{
    LogCapture log;
    // The process started with them declared; ordering again reports what the start-up reported.
    GetMessageHandlerTable().Initialize(TYPEOF(Object));
    EXPECT_TRUE(log.Contains("There are conflicting definitions of the message: OnLayersChanged. The parameter of one message has to be the same across all definitions of that message."));
    EXPECT_TRUE(log.Contains("There are conflicting options of the message: OnBecameVisible"));
    EXPECT_FALSE(log.Contains("conflicting options of the message: OnLayersChanged"));
    EXPECT_EQ(GetMessageDescriptorList().size(), size_t(kEngineMessageCount) + 2);
    EXPECT_GE(gConflictingParameter.index, 0);
    EXPECT_EQ(std::abs(gConflictingParameter.index - kOnLayersChangedMessage.index), 1);
}
