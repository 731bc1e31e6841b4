#include "Modules/VeltoConnect/ConnectValues.h"

#include "Modules/VeltoConnect/VeltoConnectClient.h"

// Starter bodies: reading, writing and storing the values come with the connect events.
namespace VeltoEngine
{
namespace Connect
{
    void BasePersistentValues::Reset()
    {
        configEtag.clear();
        appInfoHash = 0;
        appInstalled = false;
    }

    void BasePersistentValues::Read(JSONRead&)
    {
    }

    void BasePersistentValues::Write(JSONWrite&) const
    {
    }

    void PersistentValues::Reset()
    {
        BasePersistentValues::Reset();
        customEventTime = 0;
        customEventCount = 0;
    }

    void PersistentValues::Read(JSONRead& reader)
    {
        BasePersistentValues::Read(reader);
    }

    void PersistentValues::Write(JSONWrite& writer) const
    {
        BasePersistentValues::Write(writer);
    }
}
}

void BaseVeltoConnectClient::SavePersistentValues()
{
}

void BaseVeltoConnectClient::LoadPersistentValues()
{
    m_ValuesLoaded = true;
}
