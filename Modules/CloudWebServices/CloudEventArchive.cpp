#include "Modules/CloudWebServices/CloudEventArchive.h"

#include <atomic>
#include <cstring>

#include "Modules/CloudWebServices/CloudClock.h"
#include "Modules/CloudWebServices/QueuedEvent.h"
#include "Runtime/Files/FileSystemHandler.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/StringFormat.h"
#include "Runtime/Utilities/xxHash32.h"

namespace VeltoEngine
{
namespace CloudWebService
{
    namespace
    {
        // The process-wide counter of new block ids (16 bits, wrapping).
        std::atomic<uint16_t> s_ArchiveBlockCounter{0};

        // The header and group files hold one JSON object or a short key: anything larger is not a
        // file this archive wrote.
        const uint64_t kArchiveMaxSmallFileSize = 16u << 20;
        // No event line is longer: a longer one is not an event this archive wrote, and is left out.
        const size_t kArchiveMaxLineLength = 16u << 20;

        bool ArchiveWriteFile(const core::string& path, const char* data, size_t size)
        {
            FileAccessor file;
            if (!file.OpenPath(path.c_str(), kFileOpenWrite))
                return false;
            uint64_t written = 0;
            const bool ok = size == 0 || (file.Write(size, data, &written) && written == size);
            return file.Close() && ok;
        }

        // The whole of a small archive file into text; false when missing or unreadable.
        bool ArchiveReadSmallFile(const core::string& path, core::string& text)
        {
            if (!IsFileCreated(path))
                return false;
            FileAccessor file;
            if (!file.OpenPath(path.c_str(), kFileOpenRead))
                return false;
            const uint64_t length = file.GetFileLength();
            if (length > kArchiveMaxSmallFileSize)
            {
                ErrorStringFormat("Cloud event archive: '%s' is %llu bytes long, more than an archive file holds", path.c_str(),
                                  (unsigned long long)length);
                (void)file.Close();
                return false;
            }
            text.resize(size_t(length));
            uint64_t read = 0;
            const bool ok = length == 0 || (file.Read(length, text.data(), &read) && read == length);
            (void)file.Close();
            if (!ok)
            {
                text.clear();
                return false;
            }
            return true;
        }

        void ArchiveReportLongLine(const core::string& path)
        {
            ErrorStringFormat("Cloud event archive: '%s' holds a line longer than %u bytes; the line is left out", path.c_str(),
                              unsigned(kArchiveMaxLineLength));
        }

        // One archived "e" line as an event: "(%u)" in front gives the flags, anything else is
        // the text with flags 0.
        QueuedEvent* ArchiveParseEventLine(const char* line, size_t length)
        {
            uint32_t flags = 0;
            size_t textStart = 0;
            if (length > 1 && line[0] == '(')
            {
                uint64_t value = 0;
                size_t i = 1;
                while (i < length && line[i] >= '0' && line[i] <= '9' && value <= 0xFFFFFFFFu)
                    value = value * 10 + uint64_t(line[i++] - '0');
                if (i > 1 && i < length && line[i] == ')' && value <= 0xFFFFFFFFu)
                {
                    flags = uint32_t(value);
                    textStart = i + 1;
                }
            }
            QueuedEvent* event = QueuedEvent::Create(core::string(), flags);
            if (event != nullptr)
                event->text.assign(line + textStart, length - textStart);
            return event;
        }
    }

    DataBlock::DataBlock()
        : root(kMemCloudService), folderName(kMemCloudService), producer(nullptr), groupKey(kMemCloudService), header(kMemCloudService),
          events(kMemCloudService), flaggedCount(0), inUse(false), dirty(false), headerDirty(false), held(false), flushScheduled(false),
          flushDue(false), blockId(0), index(0), creationTime(0), counter(0)
    {
    }

    DataBlock::~DataBlock()
    {
        Reset();
    }

    void DataBlock::Reset()
    {
        for (QueuedEvent* event : events)
            event->Release();
        events.clear();
        flaggedCount = 0;
        folderName.clear();
        groupKey.clear();
        header.clear();
        dirty = false;
        headerDirty = false;
        held = false;
        flushScheduled = false;
        flushDue = false;
        blockId = 0;
        creationTime = 0;
        counter = 0;
        deletionReport = BlockDeletionReport();
        // Last: a free block may be taken by the producer at once.
        inUse = false;
    }

    void DataBlock::AssignIdIfNone()
    {
        if (blockId != 0)
            return;
        creationTime = uint32_t(GetCloudTimeSince1970());
        counter = uint16_t(s_ArchiveBlockCounter.fetch_add(1) + 1);
        blockId = uint64_t(creationTime) * kBlockIdTimeFactor + counter;
    }

    void DataBlock::AppendEvent(QueuedEvent* event)
    {
        event->AddRef();
        events.push_back(event);
        if (event->flags & kQueuedEventPostAtOnce)
            ++flaggedCount;
        AssignIdIfNone();
        dirty = true;
    }

    void DataBlock::RemoveFirst(size_t count)
    {
        if (count > events.size())
            count = events.size();
        for (size_t i = 0; i < count; ++i)
        {
            if (events[i]->flags & kQueuedEventPostAtOnce)
                --flaggedCount;
            events[i]->Release();
        }
        events.erase(events.begin(), events.begin() + count);
        dirty = true;
    }

    core::string DataBlock::GetFolderPath(const core::string& name) const
    {
        core::string path(kMemCloudService);
        path.reserve(root.size() + 1 + name.size());
        path.append(root);
        path.push_back('/');
        path.append(name);
        return path;
    }

    core::string DataBlock::MakeFolderName(uint64_t id, const core::string& header)
    {
        return Format("%llu.%08x", (unsigned long long)id, ComputeXXHash32(header.c_str(), header.size(), kBlockHeaderHashSeed));
    }

    uint64_t DataBlock::BlockIdFromFolderName(const char* name)
    {
        uint64_t id = 0;
        for (const char* c = name; *c >= '0' && *c <= '9'; ++c)
            id = id * 10 + uint64_t(*c - '0');
        return id;
    }

    bool DataBlock::SaveBlock()
    {
        if (folderName.empty())
        {
            AssignIdIfNone();
            folderName = MakeFolderName(blockId, header);
        }
        const core::string folder = GetFolderPath(folderName);
        if (!CreateDirectoryIfNeeded(folder, false))
            return false;

        bool written = false;
        if (headerDirty)
        {
            written = ArchiveWriteFile(folder + "/" + kBlockHeaderFile, header.c_str(), header.size());
            if (!groupKey.empty())
                (void)ArchiveWriteFile(folder + "/" + kBlockGroupFile, groupKey.c_str(), groupKey.size());
        }

        // The events file in one piece: "(%u)" in front of the events with flags.
        size_t length = 0;
        for (const QueuedEvent* event : events)
            length += event->text.size() + 1 + (event->flags != 0 ? 12 : 0);
        core::string text(kMemCloudService);
        text.reserve(length);
        for (const QueuedEvent* event : events)
        {
            if (event->flags != 0)
            {
                char prefix[16];
                const int n = SNPrintf(prefix, sizeof(prefix), "(%u)", event->flags);
                text.append(prefix, size_t(n));
            }
            text.append(event->text);
            text.push_back('\n');
        }
        if (ArchiveWriteFile(folder + "/" + kBlockEventsFile, text.c_str(), text.size()))
            written = true;

        if (!written)
            return false;
        dirty = false;
        headerDirty = false;
        return true;
    }

    bool DataBlock::LoadBlock(const core::string& name, char* buffer, size_t bufferSize)
    {
        Reset();
        blockId = BlockIdFromFolderName(name.c_str());
        creationTime = CreationTimeFromBlockId(blockId);
        counter = uint16_t(blockId % kBlockIdTimeFactor);
        folderName = name;
        const core::string folder = GetFolderPath(name);

        bool readEvents = false;
        const core::string eventsPath = folder + "/" + kBlockEventsFile;
        FileAccessor file;
        if (bufferSize > 0 && IsFileCreated(eventsPath) && file.OpenPath(eventsPath.c_str(), kFileOpenRead))
        {
            readEvents = true;
            // A line that runs over the end of a chunk is carried into the next one; text after
            // the last line feed is an event whose writing was cut off, and is left out.
            core::string carry(kMemCloudService);
            bool skippingLine = false;
            for (;;)
            {
                uint64_t read = 0;
                if (!file.Read(bufferSize, buffer, &read))
                {
                    readEvents = false;
                    break;
                }
                if (read == 0)
                    break;
                size_t lineStart = 0;
                for (size_t i = 0; i < size_t(read); ++i)
                {
                    if (buffer[i] != '\n')
                        continue;
                    const size_t pieceLength = i - lineStart;
                    if (!skippingLine)
                    {
                        if (carry.size() + pieceLength > kArchiveMaxLineLength)
                            ArchiveReportLongLine(eventsPath);
                        else if (carry.empty())
                        {
                            if (pieceLength > 0)
                                AddLoadedEvent(ArchiveParseEventLine(buffer + lineStart, pieceLength));
                        }
                        else
                        {
                            carry.append(buffer + lineStart, pieceLength);
                            AddLoadedEvent(ArchiveParseEventLine(carry.c_str(), carry.size()));
                        }
                    }
                    carry.clear();
                    skippingLine = false;
                    lineStart = i + 1;
                }
                const size_t rest = size_t(read) - lineStart;
                if (skippingLine)
                    continue;
                if (carry.size() + rest > kArchiveMaxLineLength)
                {
                    ArchiveReportLongLine(eventsPath);
                    skippingLine = true;
                    carry.clear();
                }
                else
                    carry.append(buffer + lineStart, rest);
            }
            (void)file.Close();
        }

        const bool readHeader = ArchiveReadSmallFile(folder + "/" + kBlockHeaderFile, header);
        if (!ArchiveReadSmallFile(folder + "/" + kBlockGroupFile, groupKey))
            groupKey.clear();
        if (!readEvents && !readHeader)
            return false;
        dirty = false;
        headerDirty = false;
        return true;
    }

    void DataBlock::AddLoadedEvent(QueuedEvent* event)
    {
        if (event == nullptr)
            return;
        events.push_back(event);
        if (event->flags & kQueuedEventPostAtOnce)
            ++flaggedCount;
    }

    bool DataBlock::DeleteBlockFolder(const core::string& name)
    {
        const core::string folder = GetFolderPath(name);
        (void)DeleteFileOrDirectory(folder, true);
        if (!FileOrDirectoryExists(folder))
            return true;
        (void)DeleteFileOrDirectory(folder, true);
        if (!FileOrDirectoryExists(folder))
            return true;

        deletionReport.folderLocked = IsFileOrDirectoryInUse(folder) ? 1 : 0;
        const char* const files[2] = {kBlockEventsFile, kBlockHeaderFile};
        uint8_t* const deleted[2] = {&deletionReport.eventsDeleted, &deletionReport.headerDeleted};
        uint8_t* const locked[2] = {&deletionReport.eventsLocked, &deletionReport.headerLocked};
        for (int i = 0; i < 2; ++i)
        {
            const core::string path = folder + "/" + files[i];
            const bool gone = !FileOrDirectoryExists(path) || DeleteFileOrDirectory(path, false);
            *deleted[i] = gone ? 1 : 0;
            *locked[i] = 0;
            if (gone)
                continue;
            if (IsFileOrDirectoryInUse(path))
            {
                *locked[i] = 1;
                (void)ArchiveWriteFile(path, "\n", 1);
                (void)DeleteFileOrDirectory(path, false);
            }
        }
        (void)DeleteFileOrDirectory(folder, true);
        return !FileOrDirectoryExists(folder);
    }

    bool DataBlock::WriteDeletedMarker(const core::string& name) const
    {
        return ArchiveWriteFile(GetFolderPath(name) + "/" + kBlockDeletedMarkerFile, "", 0);
    }

    bool DataBlock::HasDeletedMarker(const core::string& name) const
    {
        return FileOrDirectoryExists(GetFolderPath(name) + "/" + kBlockDeletedMarkerFile);
    }
}
}
