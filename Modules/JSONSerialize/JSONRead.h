#pragma once
// The JSON reading transfer: parses one JSON text into an in-memory document and lets transfer
// code pull values out of it by member name. Whatever the text does not hold is left as it was.
//
// Calling order: construct (or CreateJSONReadFromText), then any number of typed operations in any
// order (reading never changes the document), then destroy.
#include <cstddef>
#include <cstdint>

#include "Modules/JSONSerialize/JSONTransferTypes.h"
#include "Runtime/Utilities/dynamic_array.h"

struct JSONReadDocument;
struct TypeRecord;

// The deepest nesting of objects and arrays a text may hold, the root object being the first level.
// Parsing and freeing a document take stack in proportion to its depth: deeper text is refused with
// the parse error "The document is nested deeper than <limit> levels."
constexpr int kJSONMaxNestingDepth = 256;

// Maps an instance id read from a reference (with kJSONReferencesAsFileAndPathIDs clear the text
// names instance ids directly) to the id the reference takes; 0 makes it none. type is the engine
// class the object must be of (a style's background texture and font); null for the references
// whose class the caller checks against its field. The JSON utility installs one so that text from
// outside cannot point at arbitrary objects.
typedef int32_t (*JSONReferenceFilter)(int32_t instanceID, const TypeRecord* type, void* userData);

class JSONRead
{
public:
    // Parses a copy of the NUL-terminated UTF-8 text. A parse error stays in the reader (the root is
    // then null and every operation finds nothing).
    explicit JSONRead(const char* text, uint32_t options = 0);
    // In-situ parsing: the text is decoded in place and must outlive the reader unchanged.
    JSONRead(char* text, uint32_t options, bool inSitu);
    ~JSONRead();
    JSONRead(const JSONRead&) = delete;
    JSONRead& operator=(const JSONRead&) = delete;

    uint32_t GetFlags() const { return m_Options; }
    [[nodiscard]] bool HasParseError() const;
    // "JSON parse error: <the library's English message>", or "JSON parse error: The document is
    // nested deeper than <kJSONMaxNestingDepth> levels."; empty without an error.
    core::string GetParseErrorMessage() const;
    // True when the document's root is an object.
    [[nodiscard]] bool IsRootObject() const;

    // The engine transfer family's questions, for the values' own transfer functions.
    static constexpr bool IsReading() { return true; }
    static constexpr bool IsWriting() { return false; }
    static constexpr void Align() {}
    // The data version of the value being read: its "serializedVersion" member (1 when absent).
    int32_t GetDataVersion();
    bool IsOldVersion(int version) { return GetDataVersion() == version; }
    bool IsCurrentVersion() { return GetDataVersion() == m_DeclaredVersion; }
    // Records the version a transfer function declares; reading does not depend on it.
    void SetVersion(int version) { m_DeclaredVersion = version; }

    // 1 when the last typed operation found its member (whatever its node kind), else 0.
    bool DidReadLastProperty() const { return m_DidRead; }

    // Member lookup in the current node: the first member of that name; with FindMember, when there
    // is none and a type is being read, the names the member had before (old-name table).
    const JSONNode* GetMember(const char* name) const;
    static const JSONNode* LookupMember(const JSONNode* node, const char* name);
    const JSONNode* FindMember(const JSONNode* node, const char* name) const;

    // Typed operations: the member `name` of the current node converted into value. A missing
    // member leaves value as it was. An integer that does not fit the value's type, NaN or an
    // infinity read into an integer leave it as it was too, with an error naming the member.
    void Transfer(bool& value, const char* name, uint32_t metaFlags = 0);
    void Transfer(uint8_t& value, const char* name, uint32_t metaFlags = 0);
    void Transfer(int8_t& value, const char* name, uint32_t metaFlags = 0);
    void Transfer(uint16_t& value, const char* name, uint32_t metaFlags = 0);
    void Transfer(int16_t& value, const char* name, uint32_t metaFlags = 0);
    void Transfer(int32_t& value, const char* name, uint32_t metaFlags = 0);
    void Transfer(uint32_t& value, const char* name, uint32_t metaFlags = 0);
    void Transfer(int64_t& value, const char* name, uint32_t metaFlags = 0);
    void Transfer(uint64_t& value, const char* name, uint32_t metaFlags = 0);
    void Transfer(float& value, const char* name, uint32_t metaFlags = 0);
    void Transfer(double& value, const char* name, uint32_t metaFlags = 0);
    void Transfer(core::string& value, const char* name, uint32_t metaFlags = 0);
#define VELTO_JSON_READ_COMPOSITE(T) void Transfer(T& value, const char* name, uint32_t metaFlags = 0);
    VELTO_JSON_COMPOSITE_TYPES(VELTO_JSON_READ_COMPOSITE)
#undef VELTO_JSON_READ_COMPOSITE

    // A settings switch, stored as an object with one member "enabled": the member `name` of the
    // current node (type name "ConfigValue") read into value. A missing member, or one that is not
    // an object, leaves value as it was; a present member sets the did-read flag.
    void TransferConfigValue(bool& value, const char* name, uint32_t metaFlags = 0);

    // Vectors: null empties the vector; an array resizes it and fills every element; any other node
    // logs "Unexpected node type." and keeps the vector.
#define VELTO_JSON_READ_SEQUENCE(T) \
    void TransferVector(dynamic_array<T>& value, const char* name, uint32_t metaFlags = 0); \
    void Transfer(dynamic_array<T>& value, const char* name, uint32_t metaFlags = 0) { TransferVector(value, name, metaFlags); }
    VELTO_JSON_ELEMENT_TYPES(VELTO_JSON_READ_SEQUENCE)
#undef VELTO_JSON_READ_SEQUENCE

    // The current node as text: a string's bytes up to the first NUL, "true"/"false", a number in
    // decimal, else empty.
    void ReadStringValue(core::string& value) const;

    // Values read by the caller (nested objects, arrays of them): BeginMember makes the member the
    // current node, with typeName as the type whose old names its members may have; false (and
    // nothing entered) when the member is missing or skipped. EndMember restores the outer node.
    [[nodiscard]] bool BeginMember(const char* name, uint32_t metaFlags, const char* typeName);
    void EndMember();
    // About the current node (after BeginMember): null, an array and its size.
    [[nodiscard]] bool IsCurrentNull() const;
    [[nodiscard]] bool IsCurrentArray() const;
    size_t GetCurrentArraySize() const;
    // Makes element index of the current array current, with typeName as its type name; elements
    // share the array's level (its meta flags and data version). EndArrayElement restores the array.
    void BeginArrayElement(size_t index, const char* typeName);
    void EndArrayElement();
    // Objects walked member by member, in document order (a name that occurs twice is visited
    // twice): whether the current node is an object, its member count, the name of member index
    // (empty outside the object), and BeginObjectMember, which makes member index current like
    // BeginArrayElement does (nothing current outside the object); EndObjectMember restores the object.
    [[nodiscard]] bool IsCurrentObject() const;
    size_t GetCurrentMemberCount() const;
    core::string GetCurrentMemberName(size_t index) const;
    void BeginObjectMember(size_t index, const char* typeName);
    void EndObjectMember();
    // The current node's kind, numbers by the narrowest type that holds them exactly: a number
    // written with a fraction or an exponent is kDouble.
    enum class ValueKind { kNone, kNull, kBool, kString, kObject, kArray, kInt32, kUInt32, kInt64, kUInt64, kDouble };
    [[nodiscard]] ValueKind GetCurrentValueKind() const;

    // The filter for instance ids read from references (null: none).
    void SetReferenceFilter(JSONReferenceFilter filter, void* userData)
    {
        m_ReferenceFilter = filter;
        m_ReferenceFilterData = userData;
    }

private:
    struct Level
    {
        int32_t version;
        uint32_t metaFlags;
    };
    struct SavedPosition
    {
        const JSONNode* node;
        const char* typeName;
        const char* memberName;
    };

    void Construct(const char* text, char* inSituText);
    // The typed-operation protocol around a conversion: false when the member is missing or
    // skipped; else the member is current with its type name and a level is pushed.
    bool EnterMember(const char* name, uint32_t metaFlags, const char* typeName);
    void LeaveMember();
    uint32_t CurrentMetaFlags() const { return m_Levels.back().metaFlags; }

    // Conversions of the current node.
#define VELTO_JSON_READ_CONVERT(T) void Convert(T& value);
    VELTO_JSON_ELEMENT_TYPES(VELTO_JSON_READ_CONVERT)
#undef VELTO_JSON_READ_CONVERT
    void Convert(bool& value);
    template<class T> void ConvertVector(dynamic_array<T>& value);
    template<class T> void TransferVectorOf(dynamic_array<T>& value, const char* name, uint32_t metaFlags);
    template<class T> void TransferValue(T& value, const char* name, uint32_t metaFlags, const char* typeName);
    void ConvertInteger(void* value, int kind);
    // The GUI style's parts: a state, and a reference by instance id ({"instanceID": id}).
    void ReadGUIStyleState(GUIStyleStateData& state, const char* name);
    void ReadInstanceIDReference(int32_t& instanceID, const char* name, const char* typeName, const TypeRecord* type);
    int32_t FilterReference(int32_t instanceID, const TypeRecord* type) const;
    void ReadOffset(GUIStyleOffsetData& offset, const char* name);
    void ReportOutOfRange(const char* typeName) const;

    uint32_t m_Options;
    const char* m_TypeName = nullptr;
    const char* m_MemberName = "";
    bool m_DidRead = false;
    int32_t m_DeclaredVersion = 1;
    const JSONNode* m_CurrentNode = nullptr;
    dynamic_array<Level> m_Levels{kMemTempAlloc};
    dynamic_array<SavedPosition> m_Saved{kMemTempAlloc};
    JSONReferenceFilter m_ReferenceFilter = nullptr;
    void* m_ReferenceFilterData = nullptr;
    JSONReadDocument* m_Document = nullptr;
};

// The JSON utility's reader: parses the text in place (it must outlive the reader) and checks it.
// Null on failure, with error set to "JSON parse error: <message>" or "JSON must represent an object
// type."; error is left alone on success. The reader is released with DestroyJSONRead.
[[nodiscard]] JSONRead* CreateJSONReadFromText(char* text, core::string& error, uint32_t options);
void DestroyJSONRead(JSONRead* reader);
