/*
 * Builds a JSON document in memory, one value at a time, and prints it on request. A transfer
 * opens a node under the current one with BeginValue, replaces or fills that node, and closes it
 * with EndValue; composites nest by transferring their members while their own node is open. Two
 * stacks follow the nesting, one holding the parents to return to and the other the accumulated
 * meta flags, so an open that succeeded must be matched by one close. Names, strings and nodes are
 * stored through the document's own allocator, so the caller's data need not outlive the call.
 * Printing reads the finished tree and leaves it as it was.
 */
#include "Modules/JSONSerialize/JSONWrite.h"

#include <cstdio>
#include <cstring>

#include "Modules/JSONSerialize/JSONDocument.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Utilities/Word.h"


struct JSONWriteDocument
{
    // Declared before the values that use it: the document is constructed with its address, and
    // members are destroyed in reverse order, so the allocator goes last.
    JSONTempAllocator allocator;
    JSONDocumentType document;
    // Stands in for the node of a value whose parent can take no member; dropped when it is done.
    JSONValue discarded;

    // The root starts as an object, so top-level transfers become its members. The same allocator
    // serves both the values and the document's internal stack.
    JSONWriteDocument() : document(rapidjson::kObjectType, &allocator, 1024, &allocator) {}
};

JSONWrite::JSONWrite(uint32_t options)
    : m_Options(options), m_MetaFlags(kMemTempAlloc), m_CurrentNode(nullptr), m_OpenNodes(kMemTempAlloc), m_Document(nullptr)
{
    m_Document = VELTO_NEW(JSONWriteDocument, kMemTempAlloc);
    // The root is current from the start and has no entry in m_OpenNodes. The node pointers are
    // borrowed from the document and die with it.
    m_CurrentNode = AsNode(&m_Document->document);
    (void)m_MetaFlags.reserve(64);  // a failed reservation only means the stack grows on demand
    // The base entry lets CurrentMetaFlags read the top of the stack while no value is open. From
    // here on m_MetaFlags holds one entry more than m_OpenNodes.
    m_MetaFlags.push_back(0);
}

JSONWrite::~JSONWrite()
{
    // Frees under the same memory label the constructor allocated with; the two must stay equal.
    VELTO_DELETE(m_Document, kMemTempAlloc);
}

// As an example, transferring Vector2f(1, 2) as "p" adds an empty object "p" to the root, then
// opens "x" and "y" inside it and replaces each with a number, which prints
// {"p":{"x":1.0,"y":2.0}}.
bool JSONWrite::BeginValue(const char* name, uint32_t metaFlags)
{
    // Only the value's own flags are tested. Inherited ones need no test, because a skippable
    // parent would have been left out with its whole content. Returning before either push is what
    // lets callers leave without EndValue.
    if ((metaFlags & kJSONMetaSkippable) && (m_Options & kJSONSkipMarkedValues))
        return false;
    // Inherited flags reach down to the elements: a uint8_t sequence {1, 0} transferred with
    // kJSONMetaBoolean becomes [true,false], although its elements are transferred with no flags
    // of their own.
    m_MetaFlags.push_back(metaFlags | CurrentMetaFlags());

    JSONValue& parent = *AsValue(m_CurrentNode);
    JSONTempAllocator& allocator = m_Document->allocator;
    JSONValue* node;
    // The node joins its parent before it is filled: only the innermost open node grows while it is
    // filled, so the parents' storage (and the pointers to the open nodes) stays where it is.
    if (parent.IsArray())
    {
        // An element has no name, so the name argument is ignored here. The new node is an empty
        // object until a scalar or array setter replaces it.
        parent.PushBack(JSONValue(rapidjson::kObjectType), allocator);
        node = &parent[parent.Size() - 1];
    }
    else if (parent.IsObject())
    {
        // The name is copied into the document. Existing members are not searched, so transferring
        // the same name twice gives two members.
        JSONValue memberName(name, static_cast<rapidjson::SizeType>(strlen(name)), allocator);
        parent.AddMember(memberName, JSONValue(rapidjson::kObjectType), allocator);
        // AddMember appends, so the last member is the one just added.
        node = &(parent.MemberEnd() - 1)->value;
    }
    else
    {
        ErrorString("Unexpected node type.");
        m_Document->discarded.SetObject();
        node = &m_Document->discarded;
    }
    // The parent must be saved before m_CurrentNode moves on, as EndValue has no other way back to
    // it.
    m_OpenNodes.push_back(OpenNode{m_CurrentNode});
    m_CurrentNode = AsNode(node);
    return true;
}

void JSONWrite::EndValue()
{
    // This comparison has to come before m_CurrentNode is set back to the parent.
    if (AsValue(m_CurrentNode) == &m_Document->discarded)
        m_Document->discarded.SetNull();
    m_CurrentNode = m_OpenNodes.back().parent;
    m_OpenNodes.pop_back();
    m_MetaFlags.pop_back();
}

void JSONWrite::SetIntValue(int64_t value)
{
    JSONValue& node = *AsValue(m_CurrentNode);
    // Both setters print the same digits; the narrower one is used while the value fits.
    // 2147483647 is stored as 32 bits, 2147483648 as 64.
    if (value >= INT32_MIN && value <= INT32_MAX)
        node.SetInt(static_cast<int32_t>(value));
    else
        node.SetInt64(value);
}

void JSONWrite::SetUIntValue(uint64_t value)
{
    JSONValue& node = *AsValue(m_CurrentNode);
    // The same choice for unsigned values: 4294967295 still takes the 32-bit setter.
    if (value <= UINT32_MAX)
        node.SetUint(static_cast<uint32_t>(value));
    else
        node.SetUint64(value);
}

void JSONWrite::SetDoubleValue(double value)
{
    // Zero of either sign prints "0.0" (the library prints a negative zero with its sign).
    AsValue(m_CurrentNode)->SetDouble(value == 0.0 ? 0.0 : value);
}

void JSONWrite::SetBoolValue(bool value)
{
    AsValue(m_CurrentNode)->SetBool(value);
}

void JSONWrite::SetArrayValue()
{
    // Replaces the empty object made by BeginValue, so a sequence without elements prints as [].
    // It must run before the first element is transferred, since BeginValue looks at the node's
    // type to decide between element and member.
    AsValue(m_CurrentNode)->SetArray();
}

void JSONWrite::WriteStringValue(const char* text)
{
    // Passing the allocator makes the node keep its own copy, so text may be a local buffer, as in
    // WriteHex64 and SetVersion. The text must not be null, because its length is measured here.
    AsValue(m_CurrentNode)->SetString(text, static_cast<rapidjson::SizeType>(strlen(text)), m_Document->allocator);
}

void JSONWrite::SetVersion(int version)
{
    // Large enough for the longest 32-bit value, "-2147483648", which needs 12 bytes with its
    // terminator.
    char text[16];
    snprintf(text, sizeof(text), "%d", version);
    JSONValue& node = *AsValue(m_CurrentNode);
    // Only an object can take a member, so a version set on an array or scalar node is ignored.
    if (!node.IsObject())
        return;
    JSONTempAllocator& allocator = m_Document->allocator;
    node.AddMember(JSONValue("serializedVersion", allocator), JSONValue(text, static_cast<rapidjson::SizeType>(strlen(text)), allocator),
                   allocator);
}

// Scalars ------------------------------------------------------------------------------------------

void JSONWrite::Transfer(bool value, const char* name, uint32_t metaFlags)
{
    // When the value is skipped nothing was opened, and calling EndValue would pop the parent's
    // entries. The other transfers follow the same pattern.
    if (!BeginValue(name, metaFlags))
        return;
    SetBoolValue(value);
    EndValue();
}

void JSONWrite::Transfer(uint8_t value, const char* name, uint32_t metaFlags)
{
    if (!BeginValue(name, metaFlags))
        return;
    // Tests the accumulated flags, so a flag on an enclosing value counts too. Without it the byte
    // is written as a number; with it, anything but 0 is true.
    if (CurrentMetaFlags() & kJSONMetaBoolean)
        SetBoolValue(value != 0);
    else
        SetUIntValue(value);
    EndValue();
}

void JSONWrite::Transfer(int8_t value, const char* name, uint32_t metaFlags)
{
    if (!BeginValue(name, metaFlags))
        return;
    SetIntValue(value);
    EndValue();
}

void JSONWrite::Transfer(uint16_t value, const char* name, uint32_t metaFlags)
{
    if (!BeginValue(name, metaFlags))
        return;
    SetUIntValue(value);
    EndValue();
}

void JSONWrite::Transfer(int16_t value, const char* name, uint32_t metaFlags)
{
    if (!BeginValue(name, metaFlags))
        return;
    SetIntValue(value);
    EndValue();
}

void JSONWrite::Transfer(int32_t value, const char* name, uint32_t metaFlags)
{
    if (!BeginValue(name, metaFlags))
        return;
    SetIntValue(value);
    EndValue();
}

void JSONWrite::Transfer(uint32_t value, const char* name, uint32_t metaFlags)
{
    if (!BeginValue(name, metaFlags))
        return;
    SetUIntValue(value);
    EndValue();
}

void JSONWrite::WriteHex64(const void* value)
{
    char text[17];
    BytesToHex(value, 8, text);
    // WriteStringValue measures with strlen, so the 16 digits from the 8 bytes need a terminator.
    text[16] = '\0';
    WriteStringValue(text);
}

void JSONWrite::Transfer(int64_t value, const char* name, uint32_t metaFlags)
{
    if (!BeginValue(name, metaFlags))
        return;
    // The flag may come from an enclosing sequence, whose elements then each become a hexadecimal
    // string.
    if (CurrentMetaFlags() & kJSONMetaHex64)
        WriteHex64(&value);
    else
        SetIntValue(value);
    EndValue();
}

void JSONWrite::Transfer(uint64_t value, const char* name, uint32_t metaFlags)
{
    if (!BeginValue(name, metaFlags))
        return;
    if (CurrentMetaFlags() & kJSONMetaHex64)
        WriteHex64(&value);
    else
        SetUIntValue(value);
    EndValue();
}

void JSONWrite::Transfer(float value, const char* name, uint32_t metaFlags)
{
    // Widening is exact, but the text shows the double's digits: 0.1f prints as
    // 0.10000000149011612.
    Transfer(static_cast<double>(value), name, metaFlags);
}

void JSONWrite::Transfer(double value, const char* name, uint32_t metaFlags)
{
    if (!BeginValue(name, metaFlags))
        return;
    SetDoubleValue(value);
    EndValue();
}

void JSONWrite::Transfer(const core::string& value, const char* name, uint32_t metaFlags)
{
    // The length is measured again from the C string, so the text ends at the first NUL inside the
    // value.
    TransferCString(value.c_str(), name, metaFlags);
}

void JSONWrite::TransferCString(const char* value, const char* name, uint32_t metaFlags)
{
    if (!BeginValue(name, metaFlags))
        return;
    WriteStringValue(value);
    EndValue();
}

// Composites ---------------------------------------------------------------------------------------

void JSONWrite::WriteMembers(const Vector2f& v)
{
    // The node is already open as an empty object when a WriteMembers overload runs. Members print
    // in call order, so reordering these calls changes the text.
    Transfer(v.x, "x");
    Transfer(v.y, "y");
}

void JSONWrite::WriteMembers(const Vector3f& v)
{
    Transfer(v.x, "x");
    Transfer(v.y, "y");
    Transfer(v.z, "z");
}

void JSONWrite::WriteMembers(const Vector4f& v)
{
    Transfer(v.x, "x");
    Transfer(v.y, "y");
    Transfer(v.z, "z");
    Transfer(v.w, "w");
}

void JSONWrite::WriteMembers(const Quaternionf& v)
{
    Transfer(v.x, "x");
    Transfer(v.y, "y");
    Transfer(v.z, "z");
    Transfer(v.w, "w");
}

void JSONWrite::WriteMembers(const int2_storage& v)
{
    Transfer(v.x, "x");
    Transfer(v.y, "y");
}

void JSONWrite::WriteMembers(const int3_storage& v)
{
    Transfer(v.x, "x");
    Transfer(v.y, "y");
    Transfer(v.z, "z");
}

void JSONWrite::WriteMembers(const ColorRGBAf& v)
{
    Transfer(v.r, "r");
    Transfer(v.g, "g");
    Transfer(v.b, "b");
    Transfer(v.a, "a");
}

void JSONWrite::WriteMembers(const ColorRGBA32& v)
{
    // Plain numbers even under a boolean flag of an enclosing value.
    Transfer(static_cast<uint32_t>(v.r), "r");
    Transfer(static_cast<uint32_t>(v.g), "g");
    Transfer(static_cast<uint32_t>(v.b), "b");
    Transfer(static_cast<uint32_t>(v.a), "a");
}

void JSONWrite::WriteMembers(const Rectf& v)
{
    // Stored as text, so the object begins with "serializedVersion":"2".
    SetVersion(2);
    Transfer(v.x, "x");
    Transfer(v.y, "y");
    Transfer(v.width, "width");
    Transfer(v.height, "height");
}

void JSONWrite::WriteMembers(const RectIntStorage& v)
{
    Transfer(v.x, "x");
    Transfer(v.y, "y");
    Transfer(v.width, "width");
    Transfer(v.height, "height");
}

void JSONWrite::WriteMembers(const AABB& v)
{
    // Both parts are Vector3f, so each becomes a nested object with x, y and z.
    Transfer(v.m_Center, "m_Center");
    Transfer(v.m_Extent, "m_Extent");
}

void JSONWrite::WriteMembers(const BoundsInt& v)
{
    Transfer(v.m_Position, "m_Position");
    Transfer(v.m_Size, "m_Size");
}

void JSONWrite::WriteMembers(const Matrix4x4f& v)
{
    // Writes sixteen separate members, row 0 first, rather than an array. Going through Get keeps
    // the text independent of how the matrix lies in memory.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            Transfer(v.Get(row, column), GetMatrix4x4ElementName(row, column));
}

void JSONWrite::WriteMembers(const BitField& v)
{
    SetVersion(2);
    // Written unsigned, so a mask with all 32 bits set reads 4294967295 and not -1.
    Transfer(v.m_Bits, "m_Bits");
}

void JSONWrite::WriteMembers(const PropertyNameStorage& v)
{
    Transfer(v.id, "id");
}

void JSONWrite::WriteMembers(const RectOffset& v)
{
    Transfer(v.m_Left, "m_Left");
    Transfer(v.m_Right, "m_Right");
    Transfer(v.m_Top, "m_Top");
    Transfer(v.m_Bottom, "m_Bottom");
}

void JSONWrite::WriteMembers(const Keyframe& v)
{
    SetVersion(3);
    Transfer(v.time, "time");
    Transfer(v.value, "value");
    Transfer(v.inSlope, "inSlope");
    Transfer(v.outSlope, "outSlope");
    Transfer(v.weightedMode, "weightedMode");
    Transfer(v.inWeight, "inWeight");
    Transfer(v.outWeight, "outWeight");
}

void JSONWrite::WriteMembers(const AnimationCurve& v)
{
    SetVersion(2);
    // The keys become an array of objects, each with its own "serializedVersion" of 3 from the
    // Keyframe overload.
    Transfer(v.GetKeys(), "m_Curve");
    Transfer(static_cast<int32_t>(v.GetPreInfinity()), "m_PreInfinity");
    Transfer(static_cast<int32_t>(v.GetPostInfinity()), "m_PostInfinity");
    Transfer(static_cast<int32_t>(v.GetRotationOrder()), "m_RotationOrder");
}

void JSONWrite::WriteMembers(const Gradient& v)
{
    static const char* const kKeyNames[8] = {"key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7"};
    static const char* const kColorTimeNames[8] = {"ctime0", "ctime1", "ctime2", "ctime3", "ctime4", "ctime5", "ctime6", "ctime7"};
    static const char* const kAlphaTimeNames[8] = {"atime0", "atime1", "atime2", "atime3", "atime4", "atime5", "atime6", "atime7"};
    SetVersion(2);
    // Every slot is written, including those beyond the key counts, so the member set is the same
    // for each gradient. The name tables must hold at least kMaxNumKeys entries.
    for (int i = 0; i < Gradient::kMaxNumKeys; ++i)
        Transfer(v.GetKey(i), kKeyNames[i]);
    for (int i = 0; i < Gradient::kMaxNumKeys; ++i)
        Transfer(v.GetColorKeyTime(i), kColorTimeNames[i]);
    for (int i = 0; i < Gradient::kMaxNumKeys; ++i)
        Transfer(v.GetAlphaKeyTime(i), kAlphaTimeNames[i]);
    Transfer(static_cast<int32_t>(v.GetMode()), "m_Mode");
    // The counts come after the slots and tell how many of the colour and alpha entries are in
    // use.
    Transfer(static_cast<uint32_t>(v.GetNumColorKeys()), "m_NumColorKeys");
    Transfer(static_cast<uint32_t>(v.GetNumAlphaKeys()), "m_NumAlphaKeys");
}

void JSONWrite::WriteMembers(const JSONObjectReference& v)
{
    // The option changes which ids are stored, not the shape: both forms use the members m_FileID
    // and m_PathID.
    PPtrFileForm form = PPtrToFileForm(v.instanceID, (m_Options & kJSONReferencesAsFileAndPathIDs) != 0);
    Transfer(form.fileID, "m_FileID");
    Transfer(form.pathID, "m_PathID");
}

void JSONWrite::WriteInstanceIDReference(int32_t instanceID, const char* name)
{
    // With no flags of its own this value cannot be skipped. The form is the same whatever
    // kJSONReferencesAsFileAndPathIDs says; an id of 0 gives {"instanceID":0}.
    if (!BeginValue(name, 0))
        return;
    Transfer(instanceID, "instanceID");
    EndValue();
}

void JSONWrite::WriteGUIStyleState(const GUIStyleStateData& state, const char* name)
{
    if (!BeginValue(name, 0))
        return;
    WriteInstanceIDReference(state.background, "m_Background");
    // Wrapping the four floats in a ColorRGBAf writes them as an object with r, g, b and a instead
    // of a list.
    Transfer(ColorRGBAf(state.textColor[0], state.textColor[1], state.textColor[2], state.textColor[3]), "m_TextColor");
    EndValue();
}

// Turns a style's offsets into the type that has a composite transfer. The initialiser is
// positional and must follow RectOffset's field order: left, right, top, bottom.
static RectOffset JSONWriteOffset(const GUIStyleOffsetData& offset)
{
    return RectOffset{offset.left, offset.right, offset.top, offset.bottom};
}

void JSONWrite::WriteMembers(const GUIStyleData& v)
{
    Transfer(v.name, "m_Name");
    // States and names are matched by index, so the order of kJSONStyleStateNames decides which
    // state lands under which member.
    for (int i = 0; i < 8; ++i)
        WriteGUIStyleState(v.states[i], kJSONStyleStateNames[i]);
    Transfer(JSONWriteOffset(v.border), "m_Border");
    Transfer(JSONWriteOffset(v.margin), "m_Margin");
    Transfer(JSONWriteOffset(v.padding), "m_Padding");
    Transfer(JSONWriteOffset(v.overflow), "m_Overflow");
    WriteInstanceIDReference(v.font, "m_Font");
    Transfer(v.fontSize, "m_FontSize");
    Transfer(v.fontStyle, "m_FontStyle");
    Transfer(v.alignment, "m_Alignment");
    Transfer(v.wordWrap, "m_WordWrap");
    Transfer(v.richText, "m_RichText");
    Transfer(v.textClipping, "m_TextClipping");
    Transfer(v.imagePosition, "m_ImagePosition");
    Transfer(Vector2f(v.contentOffset[0], v.contentOffset[1]), "m_ContentOffset");
    Transfer(v.fixedWidth, "m_FixedWidth");
    Transfer(v.fixedHeight, "m_FixedHeight");
    Transfer(v.stretchWidth, "m_StretchWidth");
    Transfer(v.stretchHeight, "m_StretchHeight");
}

// Gives a composite type its Transfer, with the type-specific part left to WriteMembers. Overloads
// call each other through it, which is how nested composites get their own nodes.
#define VELTO_JSON_WRITE_COMPOSITE(T)                                      \
    void JSONWrite::Transfer(const T& value, const char* name, uint32_t metaFlags) \
    {                                                                      \
        if (!BeginValue(name, metaFlags))                                  \
            return;                                                        \
        WriteMembers(value);                                               \
        EndValue();                                                        \
    }
// The header declares Transfer and WriteMembers from the same list, so a type added there also
// needs a WriteMembers body here.
VELTO_JSON_COMPOSITE_TYPES(VELTO_JSON_WRITE_COMPOSITE)
#undef VELTO_JSON_WRITE_COMPOSITE

// Sequences ----------------------------------------------------------------------------------------

#define VELTO_JSON_WRITE_SEQUENCE(T)                                                           \
    void JSONWrite::TransferArray(const T* elements, size_t count, const char* name, uint32_t metaFlags) \
    {                                                                                          \
        if (!BeginValue(name, metaFlags))                                                      \
            return;                                                                            \
        SetArrayValue();                                                                       \
        for (size_t i = 0; i < count; ++i)                                                     \
            Transfer(elements[i], "data");                                                     \
        EndValue();                                                                            \
    }
VELTO_JSON_ELEMENT_TYPES(VELTO_JSON_WRITE_SEQUENCE)
#undef VELTO_JSON_WRITE_SEQUENCE

// Values built by the caller -----------------------------------------------------------------------

bool JSONWrite::BeginObject(const char* name, uint32_t metaFlags)
{
    // A node from BeginValue is already an empty object, so there is nothing more to set up.
    return BeginValue(name, metaFlags);
}

void JSONWrite::EndObject()
{
    // The node joined its parent when it was opened; closing only makes the parent current again
    // and drops the flags.
    EndValue();
}

bool JSONWrite::BeginArray(const char* name, uint32_t metaFlags)
{
    if (!BeginValue(name, metaFlags))
        return false;
    SetArrayValue();
    return true;
}

void JSONWrite::EndArray()
{
    EndValue();
}

// Printing -----------------------------------------------------------------------------------------

bool JSONWrite::HasMembers() const
{
    // Looks at the root whichever node is open, and counts members that are still being filled.
    const JSONValue& root = m_Document->document;
    return root.IsObject() && root.MemberCount() != 0;
}

void JSONWrite::TransferDocument(const JSONWrite& other, const char* name, uint32_t metaFlags)
{
    if (!BeginValue(name, metaFlags))
        return;
    // A deep copy into this document's allocator, replacing the empty node, so the other writer
    // may be destroyed before this one prints.
    AsValue(m_CurrentNode)->CopyFrom(other.m_Document->document, m_Document->allocator);
    EndValue();
}

void JSONWrite::AppendMembers(const JSONWrite& other)
{
    JSONValue& node = *AsValue(m_CurrentNode);
    const JSONValue& source = other.m_Document->document;
    // Unlike TransferDocument this opens no node and pushes no flags: the members go straight into
    // the current object.
    if (!node.IsObject() || !source.IsObject())
        return;
    JSONTempAllocator& allocator = m_Document->allocator;
    // Names already present are not merged: appending {"a":1} to {"a":0} leaves two members named
    // "a". The other writer must be a different one, since adding members can move the storage
    // being walked.
    for (JSONValue::ConstMemberIterator it = source.MemberBegin(); it != source.MemberEnd(); ++it)
        node.AddMember(JSONValue(it->name, allocator), JSONValue(it->value, allocator), allocator);
}

void JSONWrite::OutputToString(core::string& out, bool pretty) const
{
    // The printers' output grows by half when full, under "TempAlloc".
    JSONTempAllocator allocator;
    rapidjson::GenericStringBuffer<rapidjson::UTF8<>, JSONTempAllocator> buffer(&allocator, 1024);
    typedef rapidjson::GenericStringBuffer<rapidjson::UTF8<>, JSONTempAllocator> Buffer;
    // The starting capacity of the writers' nesting stack, not a limit; deeper documents make it
    // grow.
    const size_t kLevels = 32;
    if (pretty)
    {
        rapidjson::PrettyWriter<Buffer, rapidjson::UTF8<>, rapidjson::UTF8<>, JSONTempAllocator> writer(buffer, &allocator, kLevels);
        writer.SetIndent(' ', 4);
        m_Document->document.Accept(writer);
    }
    else
    {
        rapidjson::Writer<Buffer, rapidjson::UTF8<>, rapidjson::UTF8<>, JSONTempAllocator> writer(buffer, &allocator, kLevels);
        m_Document->document.Accept(writer);
    }
    // Copies the text by its explicit size, before the buffer and its allocator are destroyed at
    // the end of the function.
    out.assign(buffer.GetString(), buffer.GetSize());
}
