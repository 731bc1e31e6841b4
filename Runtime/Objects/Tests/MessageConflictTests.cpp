#include <gtest/gtest.h>

#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/Core/MessageDescriptorList.h"
#include "Runtime/Objects/Core/MessageHandler.h"
#include "Runtime/Objects/Tests/ObjectTestSupport.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

// Second definitions of two engine messages, as another module might declare them, join the list in
// the next initialisation pass; ordering the descriptors reports the conflicts and numbers both
// definitions. Taking them out again and ordering gives every message its number back.
TEST(MessageConflicts, ConflictingDefinitionsAreReportedWhenTheMessagesAreOrdered)
{
    const int layersChanged = kOnLayersChangedMessage.index;
    const int becameVisible = kOnBecameVisibleMessage.index;
    // Each run declares a pair of its own, as a module would: a descriptor joins the list in the
    // first initialisation pass after it is made. Like the engine's, they live for the process (the
    // start-up table keeps them).
    MessageDescriptor& conflictingParameter = *new MessageDescriptor("OnLayersChanged", 0, TYPEOF_BUILTIN(int), nullptr);
    MessageDescriptor& conflictingOptions = *new MessageDescriptor("OnBecameVisible", 0, nullptr, nullptr);
    {
        LogCapture log;
        RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
        GetMessageHandlerTable().Initialize(TYPEOF(Object));
        EXPECT_TRUE(log.Contains("There are conflicting definitions of the message: OnLayersChanged. The parameter of one message has to be the same across all definitions of that message."));
        EXPECT_TRUE(log.Contains("There are conflicting options of the message: OnBecameVisible"));
        EXPECT_FALSE(log.Contains("conflicting options of the message: OnLayersChanged"));
        EXPECT_EQ(GetMessageDescriptorList().size(), size_t(kEngineMessageCount) + 2);
        EXPECT_GE(conflictingParameter.index, 0);
        EXPECT_EQ(std::abs(conflictingParameter.index - kOnLayersChangedMessage.index), 1);
    }

    RemoveMessageDescriptor(conflictingParameter);
    RemoveMessageDescriptor(conflictingOptions);
    GetMessageHandlerTable().Initialize(TYPEOF(Object));
    EXPECT_EQ(GetMessageDescriptorList().size(), size_t(kEngineMessageCount));
    EXPECT_EQ(kOnLayersChangedMessage.index, layersChanged);
    EXPECT_EQ(kOnBecameVisibleMessage.index, becameVisible);
}
