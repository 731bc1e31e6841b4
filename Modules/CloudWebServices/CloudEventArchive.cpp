#include "Modules/CloudWebServices/CloudEventArchive.h"

#include "Modules/CloudWebServices/QueuedEvent.h"

namespace VeltoEngine
{
namespace CloudWebService
{
    DataBlock::DataBlock()
        : producer(nullptr), events(kMemCloudService), flaggedCount(0), inUse(false), dirty(false), headerDirty(false), held(false),
          flushScheduled(false), flushDue(false), blockId(0), index(0), creationTime(0), counter(0)
    {
    }

    DataBlock::~DataBlock() { Reset(); }

    void DataBlock::Reset() {}
    void DataBlock::AppendEvent(QueuedEvent*) {}
    void DataBlock::RemoveFirst(size_t) {}
    void DataBlock::AssignIdIfNone() {}
    bool DataBlock::SaveBlock() { return false; }
    bool DataBlock::LoadBlock(const core::string&, char*, size_t) { return false; }
    bool DataBlock::DeleteBlockFolder(const core::string&) { return false; }
    bool DataBlock::WriteDeletedMarker(const core::string&) const { return false; }
    core::string DataBlock::GetFolderPath(const core::string& name) const { return root + "/" + name; }
    core::string DataBlock::MakeFolderName(uint64_t, const core::string&) { return core::string(); }
    uint64_t DataBlock::BlockIdFromFolderName(const char*) { return 0; }
    bool DataBlock::HasDeletedMarker(const core::string&) const { return false; }
}
}
