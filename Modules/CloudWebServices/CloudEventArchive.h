#pragma once
// A data block: a group of queued events that is written to, and read back from, one folder of a
// service's event archive, so that events survive a crash or a quit and are sent on a later run.
//
// Layout on disk, inside the archive folder (the handler's "ArchivedEvents"):
//   <block id>.<header hash>/   folder name "%llu.%08x": the decimal block id, a dot and the
//                               xxHash32 of the header text (seed 0x8F37154B), eight lowercase hex
//                               digits
//       "e"  the events in queue order, one per line: an event with flags 0 is its text and "\n",
//            any other "(%u)%s\n" of (flags, text)
//       "s"  the session header text, exactly, without a line end
//       "g"  the group key, only when not empty: "2" for type-2 events, "3|<url>" for a type-3 one
//       "d"  empty marker: the folder could not be deleted after sending and is never sent again
// Block id: creation time in seconds since 1970 times 100000, plus a process-wide 16-bit counter.
//
// A block is used by one thread at a time: the service's job thread (and, for the producer's
// current block at the end of a session, the thread that ends it).
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace VeltoEngine
{
namespace CloudWebService
{
    class DataProducer;
    struct QueuedEvent;

    inline constexpr const char* kBlockEventsFile = "e";
    inline constexpr const char* kBlockHeaderFile = "s";
    inline constexpr const char* kBlockGroupFile = "g";
    inline constexpr const char* kBlockDeletedMarkerFile = "d";
    inline constexpr uint32_t kBlockHeaderHashSeed = 0x8F37154Bu;
    inline constexpr uint64_t kBlockIdTimeFactor = 100000;
    // The size of the buffer through which archived "e" files are read.
    inline constexpr size_t kArchiveReadBufferSize = 2048;

    // What is known of a block folder that would not go away (reported in a DataErrorEvent).
    struct BlockDeletionReport
    {
        uint8_t folderLocked = 0;
        uint8_t eventsDeleted = 0;  // deleting "e" alone succeeded (a missing file counts)
        uint8_t eventsLocked = 0;
        uint8_t headerDeleted = 0;  // the same for "s"
        uint8_t headerLocked = 0;
    };

    class DataBlock
    {
    public:
        DataBlock();
        ~DataBlock();
        DataBlock(const DataBlock&) = delete;
        DataBlock& operator=(const DataBlock&) = delete;

        // Releases the events and clears everything but root, producer and index: the block is
        // free again. Its folder stays on disk.
        void Reset();

        // Appends the event (taking a reference); gives the block its id when it has none.
        void AppendEvent(QueuedEvent* event);
        // Releases the first min(count, event count) events; the block is dirty afterwards.
        void RemoveFirst(size_t count);
        // Gives the block its id and creation time when it has none (now, and the next counter).
        void AssignIdIfNone();

        // Writes the block into its folder (named and created on the first save): "s" and "g" when
        // the header is not yet saved, then "e". False when the folder could not be created or
        // nothing was written; the dirty flags then stay for the next save.
        [[nodiscard]] bool SaveBlock();
        // Reads the block of the folder name from the root: the id from the name, the events from
        // "e" through the buffer (a last line without "\n" is ignored), the header from "s" and the
        // group key from "g". True when "e" or "s" was read. Releases what the block held first.
        [[nodiscard]] bool LoadBlock(const core::string& name, char* buffer, size_t bufferSize);
        // Deletes the named folder of the root; tries harder and fills deletionReport when it
        // stays. True when the folder is gone.
        [[nodiscard]] bool DeleteBlockFolder(const core::string& name);
        // Writes the empty "d" marker into the named folder of the root.
        [[nodiscard]] bool WriteDeletedMarker(const core::string& name) const;

        // root + "/" + name.
        core::string GetFolderPath(const core::string& name) const;
        bool IsEmpty() const { return events.size() == 0; }

        // "%llu.%08x" of (id, xxHash32(header, kBlockHeaderHashSeed)).
        static core::string MakeFolderName(uint64_t id, const core::string& header);
        // The decimal number at the start of a folder name (0 when there is none).
        static uint64_t BlockIdFromFolderName(const char* name);
        static uint32_t CreationTimeFromBlockId(uint64_t id) { return uint32_t(id / kBlockIdTimeFactor); }
        // Whether the named folder of the root holds the "d" marker.
        bool HasDeletedMarker(const core::string& name) const;

        core::string root;        // the archive folder
        core::string folderName;  // empty until first saved (or loaded)
        DataProducer* producer;
        core::string groupKey;    // empty for types 0 and 1, "2" for type 2, "3|<target>" for type 3
        core::string header;      // the session header current when the block was taken
        dynamic_array<QueuedEvent*> events;
        size_t flaggedCount;      // events whose flag bit 0 is set
        std::atomic<bool> inUse;  // taken by the producer (or by the dispatcher for its own block)
        bool dirty;               // events changed since the last save
        bool headerDirty;         // header and group key not saved yet
        std::atomic<bool> held;   // the dispatcher is sending this block
        std::atomic<bool> flushScheduled;
        std::atomic<bool> flushDue;
        uint64_t blockId;         // 0 until the first event
        uint16_t index;           // 0 to 3 within the producer
        uint32_t creationTime;    // seconds since 1970
        uint16_t counter;
        BlockDeletionReport deletionReport;

    private:
        // Appends an event read from the archive, taking over its reference.
        void AddLoadedEvent(QueuedEvent* event);
    };
}
}
