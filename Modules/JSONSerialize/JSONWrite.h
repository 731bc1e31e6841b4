#pragma once
// The JSON writing transfer: values are handed over one at a time, each with a member name and
// meta flags, and collect in an in-memory document; at the end the whole document is printed,
// compactly or indented by four spaces, into an engine string.
//
// Calling order: construct; transfer the top-level values (each becomes a member of the root
// object, in call order); print (as often as wanted); destroy.
#include <cstddef>
#include <cstdint>

#include "Modules/JSONSerialize/JSONTransferTypes.h"
#include "Runtime/Utilities/dynamic_array.h"

struct JSONWriteDocument;

class JSONWrite
{
public:
    // An empty document (root: an empty object).
    explicit JSONWrite(uint32_t options = 0);
    ~JSONWrite();
    JSONWrite(const JSONWrite&) = delete;
    JSONWrite& operator=(const JSONWrite&) = delete;

    uint32_t GetFlags() const { return m_Options; }

    // The engine transfer family's questions, for the values' own transfer functions.
    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return true; }
    static constexpr bool IsOldVersion(int) { return false; }
    static constexpr bool IsCurrentVersion() { return true; }
    static constexpr void Align() {}

    // Adds "serializedVersion" holding the version as a decimal string to the current node; types
    // with a version call it before their other members.
    void SetVersion(int version);

    // One value as the member `name` of the current node (or as its next element when the current
    // node is an array). Skipped with everything inside it when metaFlags holds kJSONMetaSkippable
    // and the options kJSONSkipMarkedValues.
    void Transfer(bool value, const char* name, uint32_t metaFlags = 0);
    void Transfer(uint8_t value, const char* name, uint32_t metaFlags = 0);
    void Transfer(int8_t value, const char* name, uint32_t metaFlags = 0);
    void Transfer(uint16_t value, const char* name, uint32_t metaFlags = 0);
    void Transfer(int16_t value, const char* name, uint32_t metaFlags = 0);
    void Transfer(int32_t value, const char* name, uint32_t metaFlags = 0);
    void Transfer(uint32_t value, const char* name, uint32_t metaFlags = 0);
    void Transfer(int64_t value, const char* name, uint32_t metaFlags = 0);
    void Transfer(uint64_t value, const char* name, uint32_t metaFlags = 0);
    void Transfer(float value, const char* name, uint32_t metaFlags = 0);
    void Transfer(double value, const char* name, uint32_t metaFlags = 0);
    void Transfer(const core::string& value, const char* name, uint32_t metaFlags = 0);
    // A string given as bytes up to its first NUL.
    void TransferCString(const char* value, const char* name, uint32_t metaFlags = 0);
    // A C string would otherwise be taken as a bool: use TransferCString.
    void Transfer(const char* value, const char* name, uint32_t metaFlags = 0) = delete;
#define VELTO_JSON_WRITE_COMPOSITE(T) void Transfer(const T& value, const char* name, uint32_t metaFlags = 0);
    VELTO_JSON_COMPOSITE_TYPES(VELTO_JSON_WRITE_COMPOSITE)
#undef VELTO_JSON_WRITE_COMPOSITE

    // Sequences: an array of the elements' forms. The elements are read in place.
#define VELTO_JSON_WRITE_SEQUENCE(T) \
    void TransferArray(const T* elements, size_t count, const char* name, uint32_t metaFlags = 0); \
    void Transfer(const dynamic_array<T>& elements, const char* name, uint32_t metaFlags = 0) \
    { TransferArray(elements.data(), elements.size(), name, metaFlags); }
    VELTO_JSON_ELEMENT_TYPES(VELTO_JSON_WRITE_SEQUENCE)
#undef VELTO_JSON_WRITE_SEQUENCE

    // Values built by the caller (nested objects, arrays of them): BeginObject opens an object node
    // whose members the caller then transfers, EndObject appends it to its parent; BeginArray and
    // EndArray do the same for an array node, whose elements are transferred (or begun) under the
    // name "data". Begin answers false, and nothing is opened, when the value is skipped; End is
    // called only after a Begin that answered true.
    [[nodiscard]] bool BeginObject(const char* name, uint32_t metaFlags = 0);
    void EndObject();
    [[nodiscard]] bool BeginArray(const char* name, uint32_t metaFlags = 0);
    void EndArray();

    // Whether the document's root object has any member.
    bool HasMembers() const;
    // A copy of another document's root object as the member `name` of the current node (or as
    // its next element), or, with AppendMembers, copies of its root members appended to the
    // current object (skipped when the current node is no object).
    void TransferDocument(const JSONWrite& other, const char* name, uint32_t metaFlags = 0);
    void AppendMembers(const JSONWrite& other);

    // Replaces the content of the current node by a copy of the text up to its first NUL.
    void WriteStringValue(const char* text);

    // Prints the document into out (replacing its content): compact, or indented by four spaces
    // per level. The document is not changed.
    void OutputToString(core::string& out, bool pretty = false) const;

private:
    // Opens the node of one value as the member `name` (or the next element) of the current node
    // and makes it current, with the value's meta flags pushed; false, and nothing opened, when the
    // value is skipped.
    bool BeginValue(const char* name, uint32_t metaFlags);
    // Closes the current node: its parent is current again and the flags are popped.
    void EndValue();
    uint32_t CurrentMetaFlags() const { return m_MetaFlags.back(); }

    void SetIntValue(int64_t value);
    void SetUIntValue(uint64_t value);
    void SetDoubleValue(double value);
    void SetBoolValue(bool value);
    void SetArrayValue();
    void WriteHex64(const void* value);
    // The GUI style's parts: a state, and a reference by instance id ({"instanceID": id}).
    void WriteGUIStyleState(const GUIStyleStateData& state, const char* name);
    void WriteInstanceIDReference(int32_t instanceID, const char* name);
#define VELTO_JSON_WRITE_MEMBERS(T) void WriteMembers(const T& value);
    VELTO_JSON_COMPOSITE_TYPES(VELTO_JSON_WRITE_MEMBERS)
#undef VELTO_JSON_WRITE_MEMBERS

    struct OpenNode
    {
        JSONNode* parent;
    };

    uint32_t m_Options;
    dynamic_array<uint32_t> m_MetaFlags;
    JSONNode* m_CurrentNode;
    dynamic_array<OpenNode> m_OpenNodes;
    JSONWriteDocument* m_Document;
};
