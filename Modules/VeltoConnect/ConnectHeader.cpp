#include "Modules/VeltoConnect/ConnectHeader.h"

namespace VeltoEngine
{
namespace Connect
{
    void CommonHeader::Write(JSONWrite&) const
    {
    }

    core::string CommonHeader::ToJson() const
    {
        return core::string("{}");
    }
}
}
