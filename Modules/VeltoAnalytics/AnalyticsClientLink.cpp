#include "Modules/VeltoAnalytics/AnalyticsClientLink.h"

#include <atomic>

namespace VeltoEngine
{
namespace Analytics
{
    namespace
    {
        std::atomic<AnalyticsClientLink*> s_TestLink{nullptr};
    }

    AnalyticsClientLink* GetConnectClientLink()
    {
        // The connect client forwards through the module's link once it exists.
        return nullptr;
    }

    void SetAnalyticsClientLinkForTests(AnalyticsClientLink* link)
    {
        s_TestLink.store(link);
    }

    AnalyticsClientLink* GetAnalyticsClientLink()
    {
        AnalyticsClientLink* link = s_TestLink.load();
        return link != nullptr ? link : GetConnectClientLink();
    }
}
}
