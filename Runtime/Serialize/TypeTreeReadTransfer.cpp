/*
 * Reads an object from bytes whose layout is described by a stored type tree, finding fields by
 * name so that reordered, missing, renamed or retyped fields still load. Setup selects the
 * object's byte range; BeginTransfer then looks for a field below the innermost open entry, pushes
 * it and tells the caller whether to read it, convert it or leave it alone. An EndTransfer must
 * follow unless the field was not found. Positions are absolute in the reader and are worked out
 * by skipping over stored nodes. Once damage is reported, further fields count as not found until
 * the next Setup.
 */
#include "Runtime/Serialize/TypeTreeReadTransfer.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Files/DataDamage.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Serialize/SwapEndianBytes.h"

namespace
{
    // Rounds up to a multiple of 4: 21 becomes 24, and 24 stays. It works on the absolute
    // position, not on the distance from the object's start.
    inline int64_t Align4(int64_t position) { return (position + 3) & ~int64_t(3); }
    // Sizes below -1 are damage; SkipNode reports them.
    inline bool IsFixedWithoutAlign(const TypeTreeNode& node) { return node.m_ByteSize >= 0 && !node.HasAlignFlags(); }
}

TypeTreeReadTransfer::TypeTreeReadTransfer(TransferStreamReader& reader)
    : m_Reader(reader), m_BasePosition(0), m_ObjectSize(0), m_Entries(kMemTempAlloc), m_ArrayCursors(kMemTempAlloc),
      m_DidReadLastProperty(false), m_Corrupted(false), m_NameConversions(nullptr), m_TypelessDataPosition(-1)
{
    (void)m_Entries.reserve(64);  // a capacity hint: appending grows the array on its own
    (void)m_ArrayCursors.reserve(64);  // a capacity hint: appending grows the array on its own
}

// Clears what the previous object left behind, including the corrupted state, so one instance can
// read several objects in turn. The per-read name conversions are not touched.
void TypeTreeReadTransfer::Setup(const TypeTreeIterator& storedRoot, int64_t basePosition, int64_t objectSize, uint32_t flags, void* userData)
{
    m_OldBaseType = storedRoot;
    m_BasePosition = basePosition;
    // A negative size counts as an empty object, so the end never lies before the start.
    m_ObjectSize = objectSize < 0 ? 0 : objectSize;
    m_Flags = flags;
    m_UserData = userData;
    m_Entries.clear();
    m_ArrayCursors.clear();
    m_Corrupted = false;
    m_TypelessDataPosition = -1;
}

void TypeTreeReadTransfer::ReportCorrupted(int64_t position)
{
    // Only the first damage in an object is logged and noted; later reports just keep the flag
    // set.
    if (!m_Corrupted)
    {
        const core::string path = m_Reader.GetPath();
        ErrorStringFormat("The serialized data is corrupted: stored data at position %lld runs past the end of the object's %lld bytes (file '%s', class %s).",
                          (long long)position, (long long)m_ObjectSize, path.c_str(), m_OldBaseType.IsNull() ? "unknown" : m_OldBaseType.Type());
        NoteDamagedDataFile(path.c_str(), "Stored data runs past the end of its object");
    }
    m_Corrupted = true;
}

// ---------------------------------------------------------------------------------------------------
// Skipping stored data

int64_t TypeTreeReadTransfer::SkipNode(const TypeTreeIterator& node, int64_t position)
{
    // The result is the position just past the node. Failure is signalled by a position beyond the
    // end, so the callers' test for position <= end stops them without a separate error code.
    const int64_t end = m_BasePosition + m_ObjectSize;
    if (position > end)
        return position;
    const TypeTreeNode& n = node.GetNode();
    if (n.m_ByteSize < -1)
    {
        ReportCorrupted(position);
        return end + 1;
    }
    // A node can be stepped over by its size alone only if nothing inside it aligns. Otherwise the
    // padding depends on where the node starts, and its contents have to be walked.
    if (n.m_ByteSize == -1 || (n.m_MetaFlag & kMetaFlagAnyChildAligns))
    {
        if (n.IsArray())
        {
            int32_t count = 0;
            // Checked before the read, so that the four count bytes themselves lie inside the
            // object.
            if (position + 4 > end)
            {
                ReportCorrupted(position);
                return end + 1;
            }
            m_Reader.SetPosition(position);
            m_Reader.Read(&count, 4);
            if (ConvertEndianess())
                SwapEndianBytes(count);
            position += 4;
            TypeTreeIterator sizeNode = node.Children();
            // An array node has two children: the size, then one element node that describes all
            // the elements.
            TypeTreeIterator element = sizeNode.IsNull() ? TypeTreeIterator() : sizeNode.Next();
            if (count < 0 || (count > 0 && element.IsNull()))
            {
                ReportCorrupted(position);
                return end + 1;
            }
            if (int64_t(count) > end - position)
            {
                // As for the arrays that are read: a count is bounded by the bytes left.
                ReportCorrupted(position);
                return end + 1;
            }
            if (count > 0)
            {
                const TypeTreeNode& e = element.GetNode();
                if (IsFixedWithoutAlign(e))
                {
                    // Multiplied in 64 bits, since a large count times the element size can exceed
                    // the 32-bit range.
                    if (int64_t(count) * e.m_ByteSize > end - position)
                    {
                        ReportCorrupted(position);
                        return end + 1;
                    }
                    position += int64_t(count) * e.m_ByteSize;
                }
                else
                {
                    // Elements of varying size, such as strings, must be walked one by one, each
                    // starting where the one before ended.
                    for (int32_t i = 0; i < count && position <= end; ++i)
                    {
                        const int64_t before = position;
                        position = SkipNode(element, position);
                        // An element that holds no bytes reads no count and no data: every element
                        // after it ends where it started as well.
                        if (position == before)
                            break;
                    }
                }
            }
        }
        else
        {
            for (TypeTreeIterator child = node.Children(); !child.IsNull() && position <= end; child = child.Next())
                position = SkipNode(child, position);
        }
    }
    else
        position += n.m_ByteSize;

    // Padding follows the contents, for fixed-size nodes too: a one-byte field at 20 ends at 21,
    // and the next one starts at 24. Rounding up can't bring a failed position back inside the
    // object.
    if (n.m_MetaFlag & kMetaFlagAlignBytes)
        position = Align4(position);
    return position;
}

// ---------------------------------------------------------------------------------------------------
// Fields

int32_t TypeTreeReadTransfer::BeginTransfer(const char* name, const char* typeName, ConversionFunction* conversion, uint32_t flags)
{
    // Cleared first, so the caller never sees an old function, whichever way this call returns.
    if (conversion != nullptr)
        *conversion = nullptr;
    // Stays false when the field isn't found; EndTransfer sets it to true.
    m_DidReadLastProperty = false;
    if (m_OldBaseType.IsNull())
        return kSafeReadNotFound;

    // The first call after Setup opens the root. A different root name is logged but accepted,
    // because the fields below are matched by their own names.
    if (m_Entries.empty())
    {
        if (!TypeTreeNamesEqual(m_OldBaseType.Name(), name))
            ErrorString("name != m_OldBaseType.Name()");
        Entry root = { m_OldBaseType, typeName, m_BasePosition, 1, m_BasePosition, m_OldBaseType.Children() };
        m_Entries.push_back(root);
        return kSafeReadMatchesType;
    }
    if (m_Corrupted)
        return kSafeReadNotFound;

    Entry& current = m_Entries.back();
    const int64_t end = m_BasePosition + m_ObjectSize;

    // Fields are usually asked for in stored order: search on from the last one found.
    TypeTreeIterator child = current.cachedChild;
    // Belongs to cachedChild; the two must always advance together.
    int64_t position = current.cachedChildPosition;
    for (; !child.IsNull() && position <= end; child = child.Next())
    {
        if (TypeTreeNamesEqual(child.Name(), name))
            break;
        position = SkipNode(child, position);
    }
    if (child.IsNull() || position > end)
    {
        // The first pass missed, so the field was asked for out of order, was renamed or doesn't
        // exist. Old names are looked up only now, by the type name the code expects rather than
        // the stored one. With "Light" and "m_ColorFilter", for example, a stored "m_Color" is
        // accepted.
        const AllowedNameConversions::OldNames* perRead = FindAllowedNameConversions(m_NameConversions, current.expectedTypeName, name);
        const AllowedNameConversions::OldNames* global = FindAllowedNameConversions(GetAllowedNameConversions(), current.expectedTypeName, name);
        child = current.type.Children();
        position = current.position;
        for (; !child.IsNull() && position <= end; child = child.Next())
        {
            const char* storedName = child.Name();
            if (TypeTreeNamesEqual(storedName, name) || (perRead != nullptr && perRead->Contains(storedName)) ||
                (global != nullptr && global->Contains(storedName)))
                break;
            position = SkipNode(child, position);
        }
        // The cache is left as it was, so a missing field doesn't cost the next request its place.
        // Damage met while skipping also ends here, even if the second pass found a match.
        if (child.IsNull() || position > end || m_Corrupted)
            return kSafeReadNotFound;
    }

    // Remembers the found field itself, not the one after it, and before any element offset is
    // added. Repeated requests for an array's "data" thus start from the first element each time.
    current.cachedChild = child;
    current.cachedChildPosition = position;

    if (current.type.GetNode().IsArray() && child != current.type.Children())
    {
        // An element: fixed-size elements by multiplication, others from the cursor's cached element.
        int32_t k = 0;
        ArrayCursor* cursor = m_ArrayCursors.empty() ? nullptr : &m_ArrayCursors.back();
        if (cursor != nullptr)
            k = cursor->index;
        const TypeTreeNode& element = child.GetNode();
        // With the first element at 104 and 12 bytes each, element 3 is at 104 + 3 * 12 = 140.
        if (IsFixedWithoutAlign(element))
            position += int64_t(k) * element.m_ByteSize;
        else
        {
            int32_t at = 0;
            // Resumes from the last element found, so reading in order skips one element per step
            // instead of starting again from the first. A fresh cursor has no cached position yet.
            if (cursor != nullptr && k >= cursor->cachedIndex && cursor->cachedPosition != -1)
            {
                at = cursor->cachedIndex;
                position = cursor->cachedPosition;
            }
            for (; at < k && position <= end; ++at)
                position = SkipNode(child, position);
            if (cursor != nullptr)
            {
                cursor->cachedIndex = k;
                cursor->cachedPosition = position;
            }
        }
        // Advancing here lets the caller step through the array just by asking for the element
        // again.
        if (cursor != nullptr)
            cursor->index++;
        if (position > end)
        {
            ReportCorrupted(position);
            return kSafeReadNotFound;
        }
    }

    Entry entry = { child, typeName, position, 1, position, child.Children() };
    // Appending may move the entries, so the reference "current" must not be used after this.
    m_Entries.push_back(entry);

    const TypeTreeNode& node = child.GetNode();
    // The fast path is reported only for a fixed size without align flags, where the stored length
    // doesn't depend on the position.
    if ((flags & kSafeReadIgnoreTypeName) || TypeTreeNamesEqual(child.Type(), typeName))
        return (node.m_ByteSize < 0 || node.HasAlignFlags()) ? kSafeReadMatchesType : kSafeReadFastPathMatchesType;
    // The conversion may be null when no function is registered for the two types. The entry is
    // open all the same, so the caller still has to call EndTransfer.
    if (conversion != nullptr)
        *conversion = FindConversion(child.Type(), typeName);
    return kSafeReadNeedsConversion;
}

void TypeTreeReadTransfer::EndTransfer()
{
    if (!m_Entries.empty())
        m_Entries.pop_back();
    m_DidReadLastProperty = true;
}

// On false nothing stays open and the count is untouched. On true, EndArrayTransfer must follow,
// and the count is still unchecked: CheckArrayCount has to accept it before it is used.
bool TypeTreeReadTransfer::BeginArrayTransfer(const char* name, const char* typeName, int32_t& count)
{
    if (BeginTransfer(name, typeName, nullptr, 0) == kSafeReadNotFound)
        return false;
    ConversionFunction conversion = nullptr;
    int32_t match = BeginTransfer("size", "int", &conversion, 0);
    if (match > 0)
        ReadStoredBytes(&count, sizeof(count));
    else if (match == kSafeReadNeedsConversion && conversion != nullptr)
        conversion(&count, *this);
    if (match != kSafeReadNotFound)
        EndTransfer();
    // Each open array has its own cursor, so reading a nested list doesn't disturb the index of
    // the outer one.
    ArrayCursor cursor = { 0, -1, 0x7FFFFFFF };
    m_ArrayCursors.push_back(cursor);
    return true;
}

void TypeTreeReadTransfer::EndArrayTransfer()
{
    if (!m_ArrayCursors.empty())
        m_ArrayCursors.pop_back();
    EndTransfer();
}

// The elements start right after the size field: an array at 112 with a 4-byte size has its first
// element at 116.
int64_t TypeTreeReadTransfer::FirstElementPosition(const Entry& arrayEntry) const
{
    TypeTreeIterator sizeNode = arrayEntry.type.Children();
    int32_t sizeBytes = sizeNode.IsNull() ? 0 : sizeNode.GetNode().m_ByteSize;
    return arrayEntry.position + (sizeBytes > 0 ? sizeBytes : 0);
}

// Expects the array's entry to be the innermost one, as BeginArrayTransfer leaves it. For an
// object at 100 with 40 bytes and a first element at 116, 24 bytes are left: six 4-byte elements
// pass, and seven (28 bytes) are reported as damage.
bool TypeTreeReadTransfer::CheckArrayCount(int32_t count)
{
    if (m_Entries.empty())
        return false;
    const Entry& array = m_Entries.back();
    int64_t first = FirstElementPosition(array);
    int64_t available = m_BasePosition + m_ObjectSize - first;
    TypeTreeIterator sizeNode = array.type.Children();
    TypeTreeIterator element = sizeNode.IsNull() ? TypeTreeIterator() : sizeNode.Next();
    // Whatever the element's stored size says (0, negative, or no element node at all), a count
    // never exceeds the bytes left in the object: that bounds what the container allocates and how
    // many elements are read.
    bool ok = count >= 0 && int64_t(count) <= available;
    if (ok && count > 0 && !element.IsNull() && element.GetNode().m_ByteSize > 0)
        ok = int64_t(count) * element.GetNode().m_ByteSize <= available;
    if (!ok)
        ReportCorrupted(first);
    return ok && !m_Corrupted;
}

// Returns false, without reading, when the elements must be read one by one. CheckArrayCount must
// have accepted the count first.
bool TypeTreeReadTransfer::ReadArrayAsBlock(void* data, const char* elementType, size_t elementSize, size_t count)
{
    const Entry& array = m_Entries.back();
    TypeTreeIterator sizeNode = array.type.Children();
    TypeTreeIterator element = sizeNode.IsNull() ? TypeTreeIterator() : sizeNode.Next();
    if (element.IsNull())
        return false;
    const TypeTreeNode& e = element.GetNode();
    // The bytes are copied as they are, so size, type name and the absence of padding must all
    // agree.
    if (e.m_ByteSize != int32_t(elementSize) || e.HasAlignFlags() || !TypeTreeNamesEqual(element.Type(), elementType))
        return false;
    if (count == 0)
        return true;
    // CheckArrayCount has placed the whole block inside the object's data.
    m_Reader.SetPosition(FirstElementPosition(array));
    m_Reader.Read(data, elementSize * count);
    // Each element is swapped as one value, so this suits only basic types; single bytes have no
    // order to correct.
    if (elementSize > 1 && ConvertEndianess())
        SwapEndianArray(data, elementSize, count);
    return true;
}

// Reads the active field as a single value of the given size and swaps it as a whole. The active
// position doesn't move, so a second read gets the same bytes. Out-of-range data yields zeros,
// which leaves the destination defined.
void TypeTreeReadTransfer::ReadStoredBytes(void* destination, size_t size)
{
    int64_t position = GetActivePosition();
    if (m_Corrupted || position < m_BasePosition || position + int64_t(size) > m_BasePosition + m_ObjectSize)
    {
        ReportCorrupted(position);
        memset(destination, 0, size);
        return;
    }
    m_Reader.SetPosition(position);
    m_Reader.Read(destination, size);
    if (size > 1 && ConvertEndianess())
        SwapEndianArray(destination, size, 1);
}

TypeTreeIterator TypeTreeReadTransfer::GetActiveType() const
{
    return m_Entries.empty() ? TypeTreeIterator() : m_Entries.back().type;
}

int64_t TypeTreeReadTransfer::GetActivePosition() const
{
    return m_Entries.empty() ? m_BasePosition : m_Entries.back().position;
}

// Records the version that the code expects for the innermost open field. Entries start at 1, so a
// class that never calls this is compared as version 1.
void TypeTreeReadTransfer::SetVersion(int version)
{
    if (!m_Entries.empty())
        m_Entries.back().version = version;
}

bool TypeTreeReadTransfer::IsCurrentVersion() const
{
    // With no open field this is true, while IsVersion and IsOldVersion are false.
    return m_Entries.empty() || m_Entries.back().type.GetNode().m_Version == m_Entries.back().version;
}

bool TypeTreeReadTransfer::IsVersion(int version) const
{
    return !m_Entries.empty() && m_Entries.back().type.GetNode().m_Version == version;
}

bool TypeTreeReadTransfer::IsOldVersion(int version) const
{
    // The bound is inclusive: IsOldVersion(2) holds for stored versions 1 and 2.
    return !m_Entries.empty() && m_Entries.back().type.GetNode().m_Version <= version;
}

// ---------------------------------------------------------------------------------------------------
// Special fields

void TypeTreeReadTransfer::TransferPPtr(int32_t& instanceID, uint32_t)
{
    // The pointer's own field must already be open, since both names are searched below it.
    PPtrFileForm form;
    Transfer(form.fileID, "m_FileID");
    Transfer(form.pathID, "m_PathID");
    instanceID = PPtrFromFileForm(form, IsSerializingForFile());
}

void TypeTreeReadTransfer::TransferTypelessDataHeader(const char* name, uint32_t& size, uint32_t)
{
    size = 0;
    m_TypelessDataPosition = -1;
    if (BeginTransfer(name, "TypelessData", nullptr, 0) == kSafeReadNotFound)
        return;
    int32_t count = 0;
    ReadStoredBytes(&count, sizeof(count));
    // The bytes follow the 4-byte count. Their position is kept in a member because EndTransfer
    // closes the field before TransferTypelessData reads them.
    int64_t data = GetActivePosition() + 4;
    if (count < 0 || int64_t(count) > m_BasePosition + m_ObjectSize - data)
        ReportCorrupted(data);
    else
    {
        size = uint32_t(count);
        m_TypelessDataPosition = data;
    }
    EndTransfer();
}

void TypeTreeReadTransfer::TransferTypelessData(uint32_t size, void* destination)
{
    if (size == 0 || destination == nullptr)
        return;
    // A negative position means that the last header was missing or damaged. The size is checked
    // again because the caller passes it in and it may differ from the header's.
    if (m_TypelessDataPosition < 0 || int64_t(size) > m_BasePosition + m_ObjectSize - m_TypelessDataPosition)
    {
        ReportCorrupted(m_TypelessDataPosition);
        memset(destination, 0, size);
        return;
    }
    m_Reader.SetPosition(m_TypelessDataPosition);
    // No byte swapping here: the bytes are handed over as stored, and interpreting them is left to
    // the caller.
    m_Reader.Read(destination, size);
}

void TypeTreeReadTransfer::TransferStreamingInfo(const char* name, StreamingInfo& info)
{
    // The stored type name is ignored, so the members are matched by name alone. If the field is
    // missing, info keeps the caller's values.
    if (BeginTransfer(name, "StreamingInfo", nullptr, kSafeReadIgnoreTypeName) == kSafeReadNotFound)
        return;
    Transfer(info.offset, "offset");
    Transfer(info.size, "size");
    Transfer(info.path, "path");
    EndTransfer();
}
