/*
 * Turns a byte stream into the kit's heap objects and gives them back. Each reader puts a
 * KitFieldReader on the stream, takes fields strictly in stored order, and lets the first failure
 * turn the later reads into no-ops, so one Finish call at the end decides whether the object is
 * returned or released. Except for the visibility data, which is just a length and bytes, an
 * object begins with a magic and a version that are checked before anything is allocated. The
 * caller owns a returned object and passes it to the matching Release function, which frees the
 * data blocks before the object that points to them.
 */
#include <cstring>

#include "Platform/GIKit/GeoAllocator.h"
#include "Platform/GIKit/KitObjects.h"

namespace Enlighten
{
    // The order in these tables is the order of the blocks in the stream, not numeric order. Entry
    // i belongs to optional[i], so in a system core optional[0] is the block with bit 8.
    // Reordering a table would attach the mask and presence bits to the wrong blocks.
    const uint32_t kInputWorkspaceOptionalBits[3] = {2, 8, 16};
    const uint32_t kSystemCoreOptionalBits[3] = {8, 4, 1};
    const uint32_t kProbeSetCoreOptionalBits[5] = {1, 8, 2, 4, 16};
}

namespace
{
    using namespace Enlighten;

    // Reads one object's fields in order. Any failure sticks: later reads do nothing, and the
    // caller releases what was read. A length that the rest of the stream cannot hold is refused
    // before anything is allocated for it, and remembered for the message.
    struct KitFieldReader
    {
        Geo::IGeoInputStream& stream;
        bool failed = false;
        // Stays 0 unless Fits refuses a length for being too large. Such a length is at least 1,
        // so Finish can use nonzero as the sign that there are numbers to report.
        int32_t oversizedLength = 0;
        uint64_t oversizedLeft = 0;

        explicit KitFieldReader(Geo::IGeoInputStream& s) : stream(s) {}

        bool Bytes(void* destination, size_t size)
        {
            // The element size is 1, so the result of Read counts bytes and a short read shows up
            // as a mismatch. The destination may then be partly filled, which is why callers must
            // look at the result or at Finish before using it.
            if (!failed && stream.Read(destination, 1, size) != size)
                failed = true;
            return !failed;
        }
        template<class T>
        bool Value(T& value)
        {
            uint8_t bytes[sizeof(T)];
            if (!Bytes(bytes, sizeof(T)))
                return false;
            // Builds the number from the last byte down to the first, which reads little-endian
            // data the same on any host. The bytes 05 01 00 00 give 0x00000105, or 261.
            uint64_t result = 0;
            for (size_t i = sizeof(T); i-- > 0;)
                result = (result << 8) | bytes[i];
            value = T(result);
            return true;
        }

        // A length read from the data against the bytes left in the stream.
        bool Fits(int32_t length)
        {
            if (failed)
                return false;
            // A negative length fails without being remembered as oversized, so it counts as plain
            // damage in Finish. It must be refused before the cast to uint64_t below, which would
            // turn it into a huge value.
            if (length < 0)
            {
                failed = true;
                return false;
            }
            // A stream that can't tell its length skips this check; a length that is too large
            // then shows up only when the bytes are read. With 40 bytes left, a length of 40
            // passes and 41 is refused.
            const uint64_t left = Geo::GeoBytesLeft(stream);
            if (left != Geo::IGeoInputStream::kUnknownLength && uint64_t(length) > left)
            {
                failed = true;
                oversizedLength = length;
                oversizedLeft = left;
                return false;
            }
            return true;
        }

        // One block: its tag, solver index and length are always read; its bytes are copied when
        // wanted, else passed over.
        void Block(DataBlock& block, bool wanted)
        {
            int32_t length = 0;
            if (!Value(block.tag) || !Value(block.solver) || !Value(length) || !Fits(length))
                return;
            if (!wanted)
            {
                // A skipped block keeps its tag and solver index, but its length stays 0 and its
                // data null. Moving past the bytes leaves the stream at the tag of the next block.
                stream.SetPosition(stream.GetPosition() + uint64_t(length));
                return;
            }
            block.length = length;
            // An empty block is valid: data stays null and nothing is marked failed.
            if (length < 1)
                return;
            block.data = Geo::AlignedMalloc(size_t(length), 16);
            if (block.data == nullptr)
            {
                failed = true;
                return;
            }
            Bytes(block.data, size_t(length));
        }

        // The magic and the version. A wrong magic is reported; a wrong version is not.
        bool Header(const char* readerName, uint32_t version)
        {
            uint32_t magic = 0, fileVersion = 0;
            if (!Value(magic))
                return false;
            // A wrong magic or version returns false but leaves failed unset. ReadKitHeader relies
            // on this to tell them from a stream that ended too early.
            if (magic != kKitObjectMagic)
            {
                Geo::ReportError("%s failed : invalid data format", readerName);
                return false;
            }
            return Value(fileVersion) && fileVersion == version;
        }

        // After the last block the stream must still be good. A length larger than the rest of the
        // stream is always reported with its numbers; other damage only where reportCorrupt asks.
        bool Finish(const char* readerName, bool reportCorrupt)
        {
            // Block doesn't check the outcome of SetPosition, so a stream that went bad while
            // skipping the last block is caught here.
            if (!failed && !stream.IsOk())
                failed = true;
            if (!failed)
                return true;
            if (oversizedLength != 0)
                Geo::ReportError("%s failed : corrupt data (a length of %d bytes with %llu bytes left)", readerName,
                                 oversizedLength, static_cast<unsigned long long>(oversizedLeft));
            else if (reportCorrupt)
                Geo::ReportError("%s failed : corrupt data", readerName);
            return false;
        }
    };

    void KitReleaseBlock(DataBlock& block)
    {
        Geo::AlignedFree(block.data);
        // Clearing the block drops the freed pointer along with its length and tags.
        block = DataBlock();
    }

    int32_t KitHeaderWord(const uint8_t* header, int offset)
    {
        // Works on unsigned bytes, so the header needs no alignment and the host's byte order
        // doesn't matter. The bytes 00 02 00 00 give 512.
        uint32_t value = 0;
        for (int i = 3; i >= 0; --i)
            value = (value << 8) | header[offset + i];
        return int32_t(value);
    }
}

namespace Enlighten
{
    int32_t RadSystemCore::GetOutputWidth() const { return KitHeaderWord(header, 16); }
    int32_t RadSystemCore::GetOutputHeight() const { return KitHeaderWord(header, 20); }
    int32_t RadProbeSetCore::GetProbeCount() const { return KitHeaderWord(header, 16); }

    // The header of a reader whose stream may be cut short: a stream too short for the header is
    // reported as corrupt (a wrong magic or version reported itself).
    bool ReadKitHeader(KitFieldReader& reader, const char* name, uint32_t version)
    {
        if (reader.Header(name, version))
            return true;
        if (reader.failed)
            reader.Finish(name, true);
        return false;
    }

    // The optional blocks in their order: each read or skipped by its length as the mask asks, and
    // a read one marked present.
    template <size_t Count>
    void ReadOptionalBlocks(KitFieldReader& reader, DataBlock (&blocks)[Count], const uint32_t (&bits)[Count], uint32_t optionalMask,
                            uint32_t& presence)
    {
        for (size_t i = 0; i < Count; ++i)
        {
            // Unwanted blocks must still pass through Block, because the position of the next one
            // is known only from this one's length. For an input workspace, mask 8 skips
            // optional[0], reads optional[1], skips optional[2] and leaves presence at 8. The bit
            // is also set for a wanted block of length 0, so presence doesn't promise non-null
            // data.
            const bool wanted = (optionalMask & bits[i]) != 0;
            reader.Block(blocks[i], wanted);
            if (wanted)
                presence |= bits[i];
        }
    }

    InputWorkspace* ReadInputWorkspace(Geo::IGeoInputStream& stream, uint32_t optionalMask)
    {
        const char* name = "ReadInputWorkspace";
        KitFieldReader reader(stream);
        if (!ReadKitHeader(reader, name, kInputWorkspaceVersion))
            return nullptr;
        InputWorkspace* object = Geo::NewObject<InputWorkspace>();
        if (object == nullptr)
            return nullptr;
        // The results of these reads can be ignored, since a failure is kept in the reader and
        // Finish sees it.
        reader.Bytes(object->identifier, sizeof(object->identifier));
        reader.Block(object->main, true);
        ReadOptionalBlocks(reader, object->optional, kInputWorkspaceOptionalBits, optionalMask, object->presence);
        if (reader.Finish(name, true))
            return object;
        ReleaseInputWorkspace(object);
        return nullptr;
    }

    ClusterAlbedoWorkspaceMaterialData* ReadClusterAlbedoWorkspaceMaterialData(Geo::IGeoInputStream& stream)
    {
        const char* name = "ReadClusterAlbedoWorkspaceMaterialData";
        KitFieldReader reader(stream);
        // Calls Header directly, so a stream too short for the magic and version gives null with
        // no message, unlike the readers that go through ReadKitHeader.
        if (!reader.Header(name, kMaterialDataVersion))
            return nullptr;
        ClusterAlbedoWorkspaceMaterialData* object = Geo::NewObject<ClusterAlbedoWorkspaceMaterialData>();
        if (object == nullptr)
            return nullptr;
        reader.Bytes(object->identifier, sizeof(object->identifier));
        reader.Block(object->first, true);
        reader.Block(object->second, true);
        // With false here, only a length larger than the rest of the stream is reported; other
        // damage just returns null.
        if (reader.Finish(name, false))
            return object;
        ReleaseClusterAlbedoWorkspaceMaterialData(object);
        return nullptr;
    }

    RadSystemCore* ReadRadSystemCore(Geo::IGeoInputStream& stream, uint32_t optionalMask)
    {
        const char* name = "ReadRadSystemCore";
        KitFieldReader reader(stream);
        if (!ReadKitHeader(reader, name, kSystemCoreVersion))
            return nullptr;
        RadSystemCore* object = Geo::NewObject<RadSystemCore>();
        if (object == nullptr)
            return nullptr;
        reader.Bytes(object->header, sizeof(object->header));
        reader.Block(object->main, true);
        ReadOptionalBlocks(reader, object->optional, kSystemCoreOptionalBits, optionalMask, object->presence);
        if (reader.Finish(name, true))
            return object;
        ReleaseRadSystemCore(object);
        return nullptr;
    }

    RadProbeSetCore* ReadRadProbeSetCore(Geo::IGeoInputStream& stream, uint32_t optionalMask)
    {
        const char* name = "ReadRadProbeSetCore";
        KitFieldReader reader(stream);
        if (!ReadKitHeader(reader, name, kProbeSetCoreVersion))
            return nullptr;
        RadProbeSetCore* object = Geo::NewObject<RadProbeSetCore>();
        if (object == nullptr)
            return nullptr;
        reader.Bytes(object->header, sizeof(object->header));
        // There is no main block, so with a mask of 0 the result holds only the header, the
        // blocks' tags and solver indices, and a presence of 0.
        ReadOptionalBlocks(reader, object->optional, kProbeSetCoreOptionalBits, optionalMask, object->presence);
        if (reader.Finish(name, true))
            return object;
        ReleaseRadProbeSetCore(object);
        return nullptr;
    }

    VisibilityData* ReadVisibilityData(Geo::IGeoInputStream& stream)
    {
        KitFieldReader reader(stream);
        int32_t length = 0;
        if (!reader.Value(length) || !reader.Fits(length))
        {
            // Called only for its message, which appears when the length exceeds the bytes left. A
            // negative length or a stream too short for the length returns null silently.
            reader.Finish("ReadVisibilityData", false);
            return nullptr;
        }
        VisibilityData* object = Geo::NewObject<VisibilityData>();
        if (object == nullptr)
            return nullptr;
        object->length = length;
        // A length of 0 still returns an object, with null data, so callers can tell empty data
        // from a failed read.
        if (length > 0)
        {
            object->data = Geo::AlignedMalloc(size_t(length), 16);
            if (object->data == nullptr)
                reader.failed = true;
            else
                reader.Bytes(object->data, size_t(length));
        }
        if (reader.Finish("ReadVisibilityData", false))
            return object;
        ReleaseVisibilityData(object);
        return nullptr;
    }

    void ReleaseInputWorkspace(InputWorkspace* object)
    {
        if (object == nullptr)
            return;
        KitReleaseBlock(object->main);
        for (DataBlock& block : object->optional)
            KitReleaseBlock(block);
        Geo::DeleteObject(object);
    }

    void ReleaseClusterAlbedoWorkspaceMaterialData(ClusterAlbedoWorkspaceMaterialData* object)
    {
        if (object == nullptr)
            return;
        KitReleaseBlock(object->first);
        KitReleaseBlock(object->second);
        Geo::DeleteObject(object);
    }

    void ReleaseRadSystemCore(RadSystemCore* object)
    {
        if (object == nullptr)
            return;
        KitReleaseBlock(object->main);
        for (DataBlock& block : object->optional)
            KitReleaseBlock(block);
        Geo::DeleteObject(object);
    }

    void ReleaseRadProbeSetCore(RadProbeSetCore* object)
    {
        if (object == nullptr)
            return;
        for (DataBlock& block : object->optional)
            KitReleaseBlock(block);
        Geo::DeleteObject(object);
    }

    void ReleaseVisibilityData(VisibilityData* object)
    {
        if (object == nullptr)
            return;
        Geo::AlignedFree(object->data);
        Geo::DeleteObject(object);
    }
}
