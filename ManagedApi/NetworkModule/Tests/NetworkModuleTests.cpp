// The network module's image: exactly the seven types the engine messages and RPC parameters
// name, the value types laid out as their native records, and the enums with the values the
// layer sends.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ManagedApi/NetworkModule/NetworkModule.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Testing/Harness/EngineTestEnvironment.h"

namespace networkmoduletests
{
    class NetworkModuleEnvironment : public EngineTestEnvironment
    {
    public:
        void SetUp() override
        {
            RegisterNetworkModuleImage();
            const char* arguments[] = {"VeltoManagedNetworkApiTests"};
            managed::StartupOptions options;
            options.argumentCount = 1;
            options.arguments = arguments;
            ASSERT_TRUE(managed::Startup(options));
        }
        void TearDown() override { managed::Shutdown(); }
    };

    managed::Class* NetworkClass(const char* name)
    {
        return managed::ClassFromName(managed::ImageFromName(VeltoEngine::kNetworkModuleImageName), "VeltoEngine", name);
    }

    int32_t Offset(managed::Class* klass, const char* field)
    {
        managed::Field* found = managed::ClassGetFieldFromName(klass, field);
        return found != nullptr ? managed::FieldGetOffset(found) - int32_t(sizeof(managed::Object)) : -1;
    }
}

using networkmoduletests::NetworkModuleEnvironment;
VELTO_TEST_ENVIRONMENT(NetworkModuleEnvironment);

using networkmoduletests::NetworkClass;
using networkmoduletests::Offset;

TEST(NetworkModule, TheImageDeclaresOnlyTheSevenNetworkTypes)
{
    managed::Image* image = managed::ImageFromName(VeltoEngine::kNetworkModuleImageName);
    ASSERT_NE(nullptr, image);
    std::set<std::string> names;
    for (int i = 0; i < managed::ImageGetClassCount(image); ++i)
        names.insert(managed::ClassGetName(managed::ImageGetClass(image, i)));
    EXPECT_EQ((std::set<std::string>{"NetworkPlayer", "NetworkViewID", "NetworkMessageInfo", "NetworkConnectionError", "NetworkDisconnection",
                                     "MasterServerEvent", "BitStream"}),
              names);
    for (const char* valueType : {"NetworkPlayer", "NetworkViewID", "NetworkMessageInfo"})
        EXPECT_TRUE(managed::ClassIsValueType(NetworkClass(valueType))) << valueType;
    for (const char* enumType : {"NetworkConnectionError", "NetworkDisconnection", "MasterServerEvent"})
        EXPECT_TRUE(managed::ClassIsEnum(NetworkClass(enumType))) << enumType;
    EXPECT_FALSE(managed::ClassIsValueType(NetworkClass("BitStream")));
}

TEST(NetworkModule, TheValueTypesKeepTheNativeLayout)
{
    // Scripts get these records as the layer fills them: a message info holds the sender's player
    // record and the view id record inline.
    managed::Class* info = NetworkClass("NetworkMessageInfo");
    EXPECT_EQ(int32_t(offsetof(VeltoEngine::NetworkMessageInfo, timestamp)), Offset(info, "m_TimeStamp"));
    EXPECT_EQ(int32_t(offsetof(VeltoEngine::NetworkMessageInfo, sender)), Offset(info, "m_Sender"));
    EXPECT_EQ(int32_t(offsetof(VeltoEngine::NetworkMessageInfo, viewID)), Offset(info, "m_ViewID"));
    managed::Class* viewID = NetworkClass("NetworkViewID");
    EXPECT_EQ(0, Offset(viewID, "levelPrefix"));
    EXPECT_EQ(4, Offset(viewID, "id"));
    EXPECT_EQ(8, Offset(viewID, "type"));
    EXPECT_EQ(0, Offset(NetworkClass("BitStream"), "m_Ptr"));
}
