#include "Modules/CloudWebServices/CloudPostBody.h"

#include "Modules/CloudWebServices/CloudEventArchive.h"
#include "Modules/CloudWebServices/QueuedEvent.h"

namespace VeltoEngine
{
namespace CloudWebService
{
    bool IsPostableEventLine(const core::string&) { return false; }

    bool BuildEventsPostBody(uint32_t, QueuedEvent* const*, size_t, const core::string&, const PostBodyKeys&, core::string& body,
                             PostBodyCounts& counts)
    {
        body.clear();
        counts = PostBodyCounts();
        return false;
    }

    core::string GetOwnRequestUrl(const core::string& groupKey) { return groupKey; }

    core::string BuildDataErrorPostBody(uint32_t, const core::string&, const DataBlock&, const PostBodyKeys&) { return core::string(); }
}
}
