/*
 * Parses a JSON text into a document tree and copies its values into engine types by member name.
 * Construction parses the text and makes the root the current node; a Transfer call enters a named
 * member of the current node, a Convert overload turns that node into the target type, and
 * composites call Transfer again for their parts. Two stacks carry the nesting: m_Saved restores
 * the position after a member or element, m_Levels holds each entered member's meta flags and
 * cached data version. Enter and leave calls must therefore pair up. A missing member leaves its
 * target unchanged, and m_DidRead tells whether the last one was present.
 */
#include "Modules/JSONSerialize/JSONRead.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Modules/JSONSerialize/JSONDocument.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Utilities/BoundedJSONParse.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"
#include "Runtime/Utilities/StringFormat.h"
#include "Runtime/Utilities/Word.h"


// Owns the parsed tree together with the allocator behind it and the outcome of the parse. Every
// node pointer the reader hands out points into this tree and is valid only while it lives.
struct JSONReadDocument
{
    // Declared before the document because members are built in this order and destroyed in
    // reverse: the document keeps a pointer to the allocator and still frees its blocks through it
    // when it is destroyed.
    JSONTempAllocator allocator;
    JSONDocumentType document;
    // Kept here because the parse runs through a separate reader and not through the document's
    // own Parse, so the document's error state says nothing about it.
    rapidjson::ParseResult parseResult;
    // The parse stopped at a container opening past kJSONMaxNestingDepth.
    bool tooDeep = false;

    // The same allocator serves the values and the parse stack, whose initial capacity is 1024
    // bytes.
    JSONReadDocument() : document(&allocator, 1024, &allocator) {}
};

namespace
{
    // Feeds the stream's parse events through a depth-counting handler into the document. The
    // flags are a template argument because the library selects its parsing code at compile time.
    template<unsigned kFlags, class Stream>
    void ParseJSONDocument(JSONReadDocument& parsed, Stream& stream)
    {
        // Wraps the document as the event receiver. When it refuses a container that is nested too
        // deep the library merely reports a terminated parse, so the handler's own flag is needed
        // to tell the reason.
        boundedjson::DepthLimitedHandler<JSONDocumentType> handler{parsed.document, kJSONMaxNestingDepth};
        // Populate passes the document to the generator, which ignores it because the handler
        // already refers to it. Returning false makes Populate leave the document's value as it
        // was, so a half-built tree never becomes the root.
        auto generate = [&parsed, &stream, &handler](JSONDocumentType&) {
            rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, JSONTempAllocator> reader(&parsed.allocator);
            parsed.parseResult = reader.Parse<kFlags>(stream, handler);
            return !parsed.parseResult.IsError();
        };
        // Populate moves the finished root from the parse stack into the document and clears the
        // stack on the way out, also after a failure.
        parsed.document.Populate(generate);
        parsed.tooDeep = handler.tooDeep;
    }
}

// The type names the reader works under (the first half of the old-name key).
static const char* JSONReadTypeName(const uint8_t*) { return "UInt8"; }
// The pointer only selects the overload by its static type and is never read, which is why
// ConvertVector can pass a null one. The string becomes m_TypeName while a value of the type is
// current, so changing it changes which old names FindMember accepts for that type's members.
static const char* JSONReadTypeName(const int8_t*) { return "SInt8"; }
static const char* JSONReadTypeName(const uint16_t*) { return "UInt16"; }
static const char* JSONReadTypeName(const int16_t*) { return "SInt16"; }
static const char* JSONReadTypeName(const int32_t*) { return "int"; }
static const char* JSONReadTypeName(const uint32_t*) { return "unsigned int"; }
static const char* JSONReadTypeName(const int64_t*) { return "SInt64"; }
static const char* JSONReadTypeName(const uint64_t*) { return "UInt64"; }
static const char* JSONReadTypeName(const float*) { return "float"; }
static const char* JSONReadTypeName(const double*) { return "double"; }
static const char* JSONReadTypeName(const bool*) { return "bool"; }
static const char* JSONReadTypeName(const core::string*) { return "string"; }
static const char* JSONReadTypeName(const Vector2f*) { return "Vector2f"; }
static const char* JSONReadTypeName(const Vector3f*) { return "Vector3f"; }
static const char* JSONReadTypeName(const Vector4f*) { return "Vector4f"; }
static const char* JSONReadTypeName(const Quaternionf*) { return "Quaternionf"; }
static const char* JSONReadTypeName(const int2_storage*) { return "int2_storage"; }
static const char* JSONReadTypeName(const int3_storage*) { return "int3_storage"; }
static const char* JSONReadTypeName(const ColorRGBAf*) { return "ColorRGBA"; }
// Shares its name with ColorRGBAf, so an old member name allowed for one colour type is allowed
// for the other as well.
static const char* JSONReadTypeName(const ColorRGBA32*) { return "ColorRGBA"; }
static const char* JSONReadTypeName(const Rectf*) { return "Rectf"; }
static const char* JSONReadTypeName(const RectIntStorage*) { return "RectInt"; }
static const char* JSONReadTypeName(const AABB*) { return "AABB"; }
static const char* JSONReadTypeName(const BoundsInt*) { return "BoundsInt"; }
static const char* JSONReadTypeName(const Matrix4x4f*) { return "Matrix4x4f"; }
static const char* JSONReadTypeName(const BitField*) { return "BitField"; }
static const char* JSONReadTypeName(const PropertyNameStorage*) { return "string"; }
static const char* JSONReadTypeName(const RectOffset*) { return "RectOffset"; }
static const char* JSONReadTypeName(const Keyframe*) { return "Keyframe"; }
static const char* JSONReadTypeName(const AnimationCurve*) { return "AnimationCurve"; }
static const char* JSONReadTypeName(const Gradient*) { return "Gradient"; }
static const char* JSONReadTypeName(const JSONObjectReference*) { return "PPtr<$>"; }
static const char* JSONReadTypeName(const GUIStyleData*) { return "GUIStyle"; }

// Construction ---------------------------------------------------------------------------------------

static const unsigned kJSONParseFlags = rapidjson::kParseNanAndInfFlag;

// The text is only read here: the library copies its strings into the document, so the caller may
// release the text once the constructor returns.
JSONRead::JSONRead(const char* text, uint32_t options) : m_Options(options)
{
    Construct(text, nullptr);
}

// With inSitu set the parse decodes strings inside the caller's buffer and the values point into
// it. The buffer is overwritten and must then outlive the reader.
JSONRead::JSONRead(char* text, uint32_t options, bool inSitu) : m_Options(options)
{
    Construct(text, inSitu ? text : nullptr);
}

// Shared by both constructors; a non-null inSituText selects the parse that works inside the
// buffer, and text is then unused.
void JSONRead::Construct(const char* text, char* inSituText)
{
    // Allocated under the same label that the destructor releases it with.
    m_Document = VELTO_NEW(JSONReadDocument, kMemTempAlloc);
    (void)m_Levels.reserve(64);  // a failed reservation only means the stack grows on demand
    // The bottom level belongs to the root and is never popped by a matched pair of calls. It
    // gives GetDataVersion and CurrentMetaFlags an entry to work on before a member is entered; -1
    // marks a version not looked up yet.
    m_Levels.push_back(Level{-1, 0});
    JSONDocumentType& document = m_Document->document;
    if (inSituText != nullptr)
    {
        rapidjson::GenericInsituStringStream<rapidjson::UTF8<>> stream(inSituText);
        ParseJSONDocument<kJSONParseFlags | rapidjson::kParseInsituFlag>(*m_Document, stream);
    }
    else
    {
        rapidjson::GenericStringStream<rapidjson::UTF8<>> stream(text);
        ParseJSONDocument<kJSONParseFlags>(*m_Document, stream);
    }
    // The root stays null when parsing fails, so that every operation finds nothing.
    if (HasParseError())
        document.SetNull();
    // The document is converted to its base value first, since AsValue later reinterprets the
    // handle as a plain JSONValue.
    m_CurrentNode = AsNode(static_cast<const JSONValue*>(&document));
}

// Frees the whole tree, so nodes obtained from GetMember or LookupMember must not be used
// afterwards.
JSONRead::~JSONRead()
{
    VELTO_DELETE(m_Document, kMemTempAlloc);
}

bool JSONRead::HasParseError() const
{
    return m_Document->parseResult.IsError();
}

// Gives an empty string when the parse succeeded. The depth case is tested before the library's
// code, which would only say that the parse was terminated.
core::string JSONRead::GetParseErrorMessage() const
{
    if (!HasParseError())
        return core::string();
    if (m_Document->tooDeep)
        return Format("JSON parse error: The document is nested deeper than %d levels.", kJSONMaxNestingDepth);
    return Format("JSON parse error: %s", rapidjson::GetParseError_En(m_Document->parseResult.Code()));
}

// Also false after a failed parse, because the root is null then.
bool JSONRead::IsRootObject() const
{
    return m_Document->document.IsObject();
}

// Builds a reader over the caller's buffer, which the in-situ parse modifies and which has to stay
// alive as long as the reader. On a parse error, or when the root is no object, the half-used
// reader is destroyed, error is set and null is returned; on success error is left untouched. The
// caller releases the result with DestroyJSONRead.
JSONRead* CreateJSONReadFromText(char* text, core::string& error, uint32_t options)
{
    JSONRead* reader = VELTO_NEW(JSONRead, kMemTempAlloc, text, options, true);
    if (reader->HasParseError())
    {
        // The message has to be taken before the reader is destroyed, as it is built from the
        // parse result inside it.
        error = reader->GetParseErrorMessage();
        DestroyJSONRead(reader);
        return nullptr;
    }
    if (!reader->IsRootObject())
    {
        error = "JSON must represent an object type.";
        DestroyJSONRead(reader);
        return nullptr;
    }
    return reader;
}

void DestroyJSONRead(JSONRead* reader)
{
    VELTO_DELETE(reader, kMemTempAlloc);
}

// Member lookup ------------------------------------------------------------------------------------

const JSONNode* JSONRead::LookupMember(const JSONNode* node, const char* name)
{
    // A null node is a normal input: BeginArrayElement and BeginObjectMember set one for an index
    // out of range, and lookups below it then find nothing.
    if (node == nullptr)
        return nullptr;
    const JSONValue& value = *AsValue(node);
    if (!value.IsObject())
        return nullptr;
    // The library's search: members in document order, the first of the name wins.
    JSONValue::ConstMemberIterator it = value.FindMember(name);
    return it == value.MemberEnd() ? nullptr : AsNode(&it->value);
}

// Looks for the present name first and turns to the old names only when it is absent, so a
// document holding both is read from the present one. Among old names the first in the table's
// order that exists in the node wins, whatever the order in the document.
const JSONNode* JSONRead::FindMember(const JSONNode* node, const char* name) const
{
    if (const JSONNode* found = LookupMember(node, name))
        return found;
    // Old names only inside a type: the pair is (the enclosing type, the member's name).
    if (m_TypeName == nullptr)
        return nullptr;
    // m_TypeName still names the enclosing type at this point; EnterMember replaces it with the
    // member's own type only after this lookup.
    const AllowedNameConversions::OldNames* oldNames = FindAllowedNameConversions(GetAllowedNameConversions(), m_TypeName, name);
    if (oldNames == nullptr)
        return nullptr;
    for (const char* oldName : oldNames->names)
    {
        if (const JSONNode* found = LookupMember(node, oldName))
            return found;
    }
    return nullptr;
}

// Unlike the typed operations this accepts the exact name only, without old names, and does not
// move the current node.
const JSONNode* JSONRead::GetMember(const char* name) const
{
    return LookupMember(m_CurrentNode, name);
}

// The typed-operation protocol -----------------------------------------------------------------------

bool JSONRead::EnterMember(const char* name, uint32_t metaFlags, const char* typeName)
{
    // Cleared before either early return, so that a skipped or missing member reports as not read.
    // When false is returned nothing has been pushed, and LeaveMember must not be called.
    m_DidRead = false;
    if ((metaFlags & kJSONMetaSkippable) && (m_Options & kJSONSkipMarkedValues))
        return false;
    const JSONNode* node = FindMember(m_CurrentNode, name);
    if (node == nullptr)
        return false;
    // The position is saved before the three fields are overwritten. Names are kept as bare
    // pointers, so the strings passed in have to stay valid until the member is left.
    m_Saved.push_back(SavedPosition{m_CurrentNode, m_TypeName, m_MemberName});
    m_CurrentNode = node;
    m_TypeName = typeName;
    m_MemberName = name;
    // Flags are inherited: the enclosing level's flags are added to the member's own, so a flag
    // given for a vector or composite also reaches the values inside it. The version starts
    // unknown, because each entered member may carry its own.
    m_Levels.push_back(Level{-1, metaFlags | CurrentMetaFlags()});
    return true;
}

// Undoes one successful EnterMember, restoring the position and dropping the level with its cached
// version.
void JSONRead::LeaveMember()
{
    m_Levels.pop_back();
    // A reference to the top entry, so the fields have to be copied out before the pop.
    const SavedPosition& saved = m_Saved.back();
    m_CurrentNode = saved.node;
    m_TypeName = saved.typeName;
    m_MemberName = saved.memberName;
    m_Saved.pop_back();
    // Present members count as read, whatever their node kind.
    m_DidRead = true;
}

// Lets a caller step into a member by hand. EndMember is due only after a true result, since a
// false one leaves the position unchanged.
bool JSONRead::BeginMember(const char* name, uint32_t metaFlags, const char* typeName)
{
    return EnterMember(name, metaFlags, typeName);
}

void JSONRead::EndMember()
{
    LeaveMember();
}

bool JSONRead::IsCurrentNull() const
{
    return m_CurrentNode != nullptr && AsValue(m_CurrentNode)->IsNull();
}

bool JSONRead::IsCurrentArray() const
{
    return m_CurrentNode != nullptr && AsValue(m_CurrentNode)->IsArray();
}

// Gives 0 for a node that is no array, so a loop up to this size needs no separate kind check.
size_t JSONRead::GetCurrentArraySize() const
{
    return IsCurrentArray() ? AsValue(m_CurrentNode)->Size() : 0;
}

// Makes one element current without pushing a level, so elements share the array's flags and data
// version. The member name stays that of the array and is the one used in range errors.
// EndArrayElement is due even when the index was outside the array, because the position is saved
// in either case.
void JSONRead::BeginArrayElement(size_t index, const char* typeName)
{
    m_Saved.push_back(SavedPosition{m_CurrentNode, m_TypeName, m_MemberName});
    // An index outside the array makes nothing current, so that reads find nothing.
    const JSONValue* node = nullptr;
    if (index < GetCurrentArraySize())
        node = &(*AsValue(m_CurrentNode))[static_cast<rapidjson::SizeType>(index)];
    m_CurrentNode = node != nullptr ? AsNode(node) : nullptr;
    m_TypeName = typeName;
}

void JSONRead::EndArrayElement()
{
    const SavedPosition& saved = m_Saved.back();
    m_CurrentNode = saved.node;
    m_TypeName = saved.typeName;
    m_MemberName = saved.memberName;
    m_Saved.pop_back();
}

bool JSONRead::IsCurrentObject() const
{
    return m_CurrentNode != nullptr && AsValue(m_CurrentNode)->IsObject();
}

size_t JSONRead::GetCurrentMemberCount() const
{
    return IsCurrentObject() ? AsValue(m_CurrentNode)->MemberCount() : 0;
}

// Members are counted in document order, duplicates included, and an index past the end gives an
// empty name. The stored length is passed along, so a NUL inside the name does not cut it short.
core::string JSONRead::GetCurrentMemberName(size_t index) const
{
    if (index >= GetCurrentMemberCount())
        return core::string();
    const JSONValue& name = (AsValue(m_CurrentNode)->MemberBegin() + static_cast<rapidjson::SizeType>(index))->name;
    return core::string(name.GetString(), name.GetStringLength());
}

// Reaches a member by position instead of by name, which also reaches a duplicate that
// LookupMember would pass over. As with array elements, no level is pushed and an index out of
// range makes nothing current.
void JSONRead::BeginObjectMember(size_t index, const char* typeName)
{
    m_Saved.push_back(SavedPosition{m_CurrentNode, m_TypeName, m_MemberName});
    const JSONValue* node = nullptr;
    if (index < GetCurrentMemberCount())
        node = &(AsValue(m_CurrentNode)->MemberBegin() + static_cast<rapidjson::SizeType>(index))->value;
    m_CurrentNode = node != nullptr ? AsNode(node) : nullptr;
    m_TypeName = typeName;
}

// Both Begin calls save the same three fields, so one way of restoring serves for both.
void JSONRead::EndObjectMember()
{
    EndArrayElement();
}

// Classifies the current node, with numbers under the first type that holds them. The order
// matters because the library's integer tests overlap: 5 passes all four and is kInt32, 3000000000
// is kUInt32, 5000000000 is kInt64, and 9223372036854775808 is kUInt64. A number written with a
// fraction, such as 1.5, ends up as kDouble.
JSONRead::ValueKind JSONRead::GetCurrentValueKind() const
{
    if (m_CurrentNode == nullptr)
        return ValueKind::kNone;
    const JSONValue& node = *AsValue(m_CurrentNode);
    if (node.IsNull())
        return ValueKind::kNull;
    if (node.IsBool())
        return ValueKind::kBool;
    if (node.IsString())
        return ValueKind::kString;
    if (node.IsObject())
        return ValueKind::kObject;
    if (node.IsArray())
        return ValueKind::kArray;
    if (node.IsInt())
        return ValueKind::kInt32;
    if (node.IsUint())
        return ValueKind::kUInt32;
    if (node.IsInt64())
        return ValueKind::kInt64;
    if (node.IsUint64())
        return ValueKind::kUInt64;
    return ValueKind::kDouble;
}

// The common path of the named operations. Convert runs only for a member that is present, so it
// can rely on a current node and need not test for null.
template<class T>
void JSONRead::TransferValue(T& value, const char* name, uint32_t metaFlags, const char* typeName)
{
    if (!EnterMember(name, metaFlags, typeName))
        return;
    Convert(value);
    LeaveMember();
}

// Reads a flag stored one object deeper, under "enabled". When the outer member exists but has no
// such entry the value stays as it was, yet the property counts as read.
void JSONRead::TransferConfigValue(bool& value, const char* name, uint32_t metaFlags)
{
    if (!EnterMember(name, metaFlags, "ConfigValue"))
        return;
    Transfer(value, "enabled");
    LeaveMember();
}

// Data version -------------------------------------------------------------------------------------

// A number as an unsigned 32-bit value: truncated toward zero, negative values and NaN 0, values of
// 2^32 and more 4294967295.
static uint32_t JSONSaturatedUnsigned(double value)
{
    // Written as a negated comparison so that NaN, for which every ordering test is false, also
    // gives 0.
    if (!(value > 0.0))
        return 0;
    // Tested before the cast, because converting a double outside the target's range is undefined.
    if (value >= 4294967296.0)
        return UINT32_MAX;
    return static_cast<uint32_t>(value);
}

// Returns the version of the data at the current level, looked up once and then kept in the level.
// Without a "serializedVersion" entry it is 1, while an entry that is neither number nor string
// gives 0. A fraction is cut, so 2.9 gives 2.
int32_t JSONRead::GetDataVersion()
{
    Level& level = m_Levels.back();
    if (level.version != -1)
        return level.version;
    int32_t version = 1;
    // Uses the plain lookup, so old names do not apply to the version entry itself.
    if (const JSONNode* member = LookupMember(m_CurrentNode, "serializedVersion"))
    {
        const JSONValue& node = *AsValue(member);
        if (node.IsInt())
            version = node.GetInt();
        else if (node.IsNumber())
            version = static_cast<int32_t>(JSONSaturatedUnsigned(node.GetDouble()));
        else if (node.IsString())
            version = StringToInt(node.GetString());
        else
            version = 0;
    }
    level.version = version;
    return version;
}

// Integers -----------------------------------------------------------------------------------------

// A whole number as sign and magnitude, or no number at all.
struct JSONWholeNumber
{
    // While valid is false the other two fields carry no meaning. Keeping the sign apart lets one
    // type span both -2^63 and 2^64-1, which no 64-bit integer does.
    bool valid = false;
    bool negative = false;
    uint64_t magnitude = 0;
};

static JSONWholeNumber JSONWholeFromSigned(int64_t value)
{
    JSONWholeNumber result;
    result.valid = true;
    result.negative = value < 0;
    // The negation is done on unsigned values, because the smallest int64_t has no positive
    // counterpart: -2^63 gives the magnitude 2^63 without signed overflow.
    result.magnitude = value < 0 ? uint64_t(0) - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    return result;
}

// A double cut toward zero; NaN, the infinities and magnitudes of 2^64 and more are no number.
static JSONWholeNumber JSONWholeFromDouble(double value)
{
    JSONWholeNumber result;
    if (!std::isfinite(value))
        return result;
    // Cutting comes before the sign is taken, so -3.7 gives 3 with the sign set, while -0.5
    // becomes a zero that does not count as negative and therefore fits unsigned targets.
    double whole = std::trunc(value);
    double magnitude = std::fabs(whole);
    // The bound is 2^64, the first magnitude uint64_t cannot hold; the cast below would be
    // undefined from there on.
    if (magnitude >= 18446744073709551616.0)
        return result;
    result.valid = true;
    result.negative = whole < 0.0;
    result.magnitude = static_cast<uint64_t>(magnitude);
    return result;
}

// Leading white space, an optional sign, then decimal digits up to the first other character; no
// digits give 0. More digits than 64 bits hold are no number.
static JSONWholeNumber JSONWholeFromText(const char* text)
{
    JSONWholeNumber result;
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\v' || *text == '\f' || *text == '\r')
        ++text;
    bool negative = false;
    // Steps over one sign at most and remembers only a minus. A second sign is no digit, so "--5"
    // gives 0.
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    uint64_t magnitude = 0;
    for (; IsDigit(*text); ++text)
    {
        uint64_t digit = static_cast<uint64_t>(*text - '0');
        // Checks the coming step without overflowing itself. With 1844674407370955161 so far, a
        // digit 5 still gives 2^64-1 and passes; for a digit 6 the quotient is
        // 1844674407370955160, so the number is refused.
        if (magnitude > (UINT64_MAX - digit) / 10)
            return result;
        magnitude = magnitude * 10 + digit;
    }
    result.valid = true;
    // "-0" is stored as plain zero, so it is accepted by unsigned targets.
    result.negative = negative && magnitude != 0;
    result.magnitude = magnitude;
    return result;
}

// The integer targets, with their ranges.
enum JSONIntegerKind
{
    // The values index kJSONIntegerTargets, so the two lists must keep the same order.
    kJSONInt8,
    kJSONUInt8,
    kJSONInt16,
    kJSONUInt16,
    kJSONInt32,
    kJSONUInt32,
    kJSONInt64,
    kJSONUInt64,
};

struct JSONIntegerTarget
{
    const char* typeName;
    bool isSigned;
    uint64_t maxPositive;  // the largest value
    uint64_t maxNegative;  // the magnitude of the smallest value
};

// One row per JSONIntegerKind, in that order. Unsigned rows have a maxNegative of 0, which turns
// away each negative number, as its magnitude is at least 1.
static const JSONIntegerTarget kJSONIntegerTargets[] = {
    {"SInt8", true, 127, 128},
    {"UInt8", false, 255, 0},
    {"SInt16", true, 32767, 32768},
    {"UInt16", false, 65535, 0},
    {"int", true, 2147483647, 2147483648u},
    {"unsigned int", false, 4294967295u, 0},
    {"SInt64", true, 9223372036854775807ull, 9223372036854775808ull},
    {"UInt64", false, UINT64_MAX, 0},
};

// Writes a number already found to fit the kind; value must point to an object of exactly that
// type, since the size stored follows from kind alone.
static void JSONStoreInteger(void* value, JSONIntegerKind kind, const JSONWholeNumber& number)
{
    // Builds the two's complement pattern, from which the cast keeps the low bits: -128 becomes
    // 2^64-128, whose lowest byte is 0x80, and that is -128 as int8_t.
    uint64_t bits = number.negative ? uint64_t(0) - number.magnitude : number.magnitude;
    switch (kind)
    {
    case kJSONInt8: *static_cast<int8_t*>(value) = static_cast<int8_t>(bits); break;
    case kJSONUInt8: *static_cast<uint8_t*>(value) = static_cast<uint8_t>(bits); break;
    case kJSONInt16: *static_cast<int16_t*>(value) = static_cast<int16_t>(bits); break;
    case kJSONUInt16: *static_cast<uint16_t*>(value) = static_cast<uint16_t>(bits); break;
    case kJSONInt32: *static_cast<int32_t*>(value) = static_cast<int32_t>(bits); break;
    case kJSONUInt32: *static_cast<uint32_t*>(value) = static_cast<uint32_t>(bits); break;
    case kJSONInt64: *static_cast<int64_t*>(value) = static_cast<int64_t>(bits); break;
    case kJSONUInt64: *static_cast<uint64_t*>(value) = bits; break;
    }
}

// The node's value as text for an error message.
static core::string JSONNodeText(const JSONValue& node)
{
    if (node.IsString())
        return Format("\"%s\"", node.GetString());
    // Signed comes first, so the unsigned branch below is left with values above the int64_t
    // maximum.
    if (node.IsInt64())
        return Format("%lli", static_cast<long long>(node.GetInt64()));
    if (node.IsUint64())
        return Format("%llu", static_cast<unsigned long long>(node.GetUint64()));
    if (node.IsNumber())
    {
        double value = node.GetDouble();
        if (std::isnan(value))
            return core::string("NaN");
        if (std::isinf(value))
            return core::string(value < 0 ? "-Infinity" : "Infinity");
        // Seventeen significant digits are enough to tell any two doubles apart, so the message
        // shows the value that was really rejected.
        return Format("%.17g", value);
    }
    return core::string("?");
}

// Needs a current node and logs its value with the member name and target type. For an element of
// a vector the name is that of the vector.
void JSONRead::ReportOutOfRange(const char* typeName) const
{
    core::string text = JSONNodeText(*AsValue(m_CurrentNode));
    ErrorStringFormat("JSON value %s of member '%s' does not fit the type %s; the value is left unchanged.", text.c_str(), m_MemberName,
                      typeName);
}

static bool JSONIsHexDigit(char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Converts the current node into an integer of the kind. Numbers that fit are taken exactly,
// fractions are cut toward zero; a value outside the kind's range is reported and not stored.
void JSONRead::ConvertInteger(void* value, int kindNumber)
{
    // The number must be one of the JSONIntegerKind values, as it indexes the table unchecked.
    const JSONIntegerKind kind = static_cast<JSONIntegerKind>(kindNumber);
    const JSONIntegerTarget& target = kJSONIntegerTargets[kind];
    const JSONValue& node = *AsValue(m_CurrentNode);
    const uint32_t metaFlags = CurrentMetaFlags();

    // Only text takes the hexadecimal form; a plain number under the same flag goes through the
    // ordinary conversion below. This has to come first, or the decimal text path would read the
    // digits as a decimal number.
    if ((kind == kJSONInt64 || kind == kJSONUInt64) && (metaFlags & kJSONMetaHex64) && node.IsString())
    {
        // Sixteen hexadecimal digits, two per byte in memory order.
        const char* text = node.GetString();
        // The length is tested first and ends the loop at once when wrong, so no character past a
        // shorter text is examined.
        bool wellFormed = node.GetStringLength() == 16;
        for (int i = 0; wellFormed && i < 16; ++i)
            wellFormed = JSONIsHexDigit(text[i]);
        if (!wellFormed)
        {
            ReportOutOfRange(target.typeName);
            return;
        }
        // Fills the eight bytes of the target directly and bypasses the range check, since every
        // sixteen-digit pattern is a possible 64-bit value.
        HexStringToBytes(text, 8, value);
        return;
    }

    JSONWholeNumber number;
    // A boolean counts as 1 or 0 only for a UInt8 target with the boolean flag. Elsewhere it falls
    // to the last branch and gives 0, as null, arrays and objects do.
    if (kind == kJSONUInt8 && (metaFlags & kJSONMetaBoolean) && node.IsBool())
        number = JSONWholeFromSigned(node.GetBool() ? 1 : 0);
    else if (node.IsInt64())
        number = JSONWholeFromSigned(node.GetInt64());
    else if (node.IsUint64())
    {
        number.valid = true;
        number.magnitude = node.GetUint64();
    }
    else if (node.IsNumber())
        number = JSONWholeFromDouble(node.GetDouble());
    else if (node.IsString())
        number = JSONWholeFromText(node.GetString());
    else
        number = JSONWholeFromSigned(0);

    // The magnitude is compared with the limit of its own sign. For SInt8, -128 passes as 128 <=
    // 128 but 128 fails against 127; for UInt8, 300 fails against 255 and -3 against 0.
    const bool fits = number.valid && (number.negative ? number.magnitude <= target.maxNegative : number.magnitude <= target.maxPositive);
    if (!fits)
    {
        ReportOutOfRange(target.typeName);
        return;
    }
    JSONStoreInteger(value, kind, number);
}

// Each overload passes the kind matching its own type. The two must agree, because ConvertInteger
// sees only an untyped pointer and stores by the kind.
void JSONRead::Convert(uint8_t& value) { ConvertInteger(&value, kJSONUInt8); }
void JSONRead::Convert(int8_t& value) { ConvertInteger(&value, kJSONInt8); }
void JSONRead::Convert(uint16_t& value) { ConvertInteger(&value, kJSONUInt16); }
void JSONRead::Convert(int16_t& value) { ConvertInteger(&value, kJSONInt16); }
void JSONRead::Convert(int32_t& value) { ConvertInteger(&value, kJSONInt32); }
void JSONRead::Convert(uint32_t& value) { ConvertInteger(&value, kJSONUInt32); }
void JSONRead::Convert(int64_t& value) { ConvertInteger(&value, kJSONInt64); }
void JSONRead::Convert(uint64_t& value) { ConvertInteger(&value, kJSONUInt64); }

// Floating point, booleans and strings ----------------------------------------------------------------

// A double narrowed to the nearest float; beyond the float range an infinity of the same sign.
static float JSONNarrowToFloat(double value)
{
    if (std::isfinite(value) && std::fabs(value) > static_cast<double>(FLT_MAX))
    {
        // Values that round to FLT_MAX stay finite.
        const double limit = 3.4028235677973366e38;  // FLT_MAX plus half a unit in the last place
        if (std::fabs(value) >= limit)
            return value < 0 ? -INFINITY : INFINITY;
    }
    return static_cast<float>(value);
}

// A present node of another kind, null included, sets 0 and so replaces the previous value; only a
// missing member preserves it.
void JSONRead::Convert(float& value)
{
    const JSONValue& node = *AsValue(m_CurrentNode);
    if (node.IsNumber())
        value = JSONNarrowToFloat(node.GetDouble());
    else if (node.IsString())
        value = SimpleStringToFloat(node.GetString());
    else
        value = 0.0f;
}

// Numbers keep full double precision, but text goes through the float conversion and carries no
// more than float precision.
void JSONRead::Convert(double& value)
{
    const JSONValue& node = *AsValue(m_CurrentNode);
    if (node.IsNumber())
        value = node.GetDouble();
    else if (node.IsString())
        value = static_cast<double>(SimpleStringToFloat(node.GetString()));
    else
        value = 0.0;
}

// Text is true only when it spells "true", in any case, so "1" gives false. A number is true
// unless it equals zero, which makes 0.5 and NaN true.
void JSONRead::Convert(bool& value)
{
    const JSONValue& node = *AsValue(m_CurrentNode);
    if (node.IsBool())
        value = node.GetBool();
    else if (node.IsString())
        value = StrICmp(node.GetString(), "true") == 0;
    else if (node.IsNumber())
        value = node.GetDouble() != 0.0;
    else
        value = false;
}

// Turns scalar nodes into text; null, arrays and objects give an empty string. The integer tests
// precede the general number test so that 5 becomes "5", while 1.5 goes through the last format
// and becomes "1.500000".
void JSONRead::ReadStringValue(core::string& value) const
{
    const JSONValue& node = *AsValue(m_CurrentNode);
    if (node.IsString())
        value.assign(node.GetString(), strlen(node.GetString()));  // a decoded NUL ends the text
    else if (node.IsBool())
        value = node.GetBool() ? "true" : "false";
    else if (node.IsInt())
        value = Format("%i", node.GetInt());
    else if (node.IsUint())
        value = Format("%u", node.GetUint());
    else if (node.IsInt64())
        value = Format("%lli", static_cast<long long>(node.GetInt64()));
    else if (node.IsUint64())
        value = Format("%llu", static_cast<unsigned long long>(node.GetUint64()));
    else if (node.IsNumber())
        value = Format("%f", node.GetDouble());
    else
        value.clear();
}

void JSONRead::Convert(core::string& value)
{
    ReadStringValue(value);
}

// Composites ---------------------------------------------------------------------------------------

void JSONRead::Convert(Vector2f& v)
{
    Transfer(v.x, "x");
    Transfer(v.y, "y");
}

void JSONRead::Convert(Vector3f& v)
{
    Transfer(v.x, "x");
    Transfer(v.y, "y");
    Transfer(v.z, "z");
}

void JSONRead::Convert(Vector4f& v)
{
    Transfer(v.x, "x");
    Transfer(v.y, "y");
    Transfer(v.z, "z");
    Transfer(v.w, "w");
}

void JSONRead::Convert(Quaternionf& v)
{
    Transfer(v.x, "x");
    Transfer(v.y, "y");
    Transfer(v.z, "z");
    Transfer(v.w, "w");
}

void JSONRead::Convert(int2_storage& v)
{
    Transfer(v.x, "x");
    Transfer(v.y, "y");
}

void JSONRead::Convert(int3_storage& v)
{
    Transfer(v.x, "x");
    Transfer(v.y, "y");
    Transfer(v.z, "z");
}

void JSONRead::Convert(ColorRGBAf& v)
{
    Transfer(v.r, "r");
    Transfer(v.g, "g");
    Transfer(v.b, "b");
    Transfer(v.a, "a");
}

// The channels are stored through their own overloads, so the conversion and range rules are those
// of the channel type and not those of ColorRGBAf.
void JSONRead::Convert(ColorRGBA32& v)
{
    Transfer(v.r, "r");
    Transfer(v.g, "g");
    Transfer(v.b, "b");
    Transfer(v.a, "a");
}

void JSONRead::Convert(Rectf& v)
{
    SetVersion(2);
    Transfer(v.x, "x");
    Transfer(v.y, "y");
    Transfer(v.width, "width");
    Transfer(v.height, "height");
}

void JSONRead::Convert(RectIntStorage& v)
{
    Transfer(v.x, "x");
    Transfer(v.y, "y");
    Transfer(v.width, "width");
    Transfer(v.height, "height");
}

// Both parts are composites themselves, so each Transfer enters a further object and returns here
// before the next one.
void JSONRead::Convert(AABB& v)
{
    Transfer(v.m_Center, "m_Center");
    Transfer(v.m_Extent, "m_Extent");
}

void JSONRead::Convert(BoundsInt& v)
{
    Transfer(v.m_Position, "m_Position");
    Transfer(v.m_Size, "m_Size");
}

// Each of the sixteen elements is found by its own name, so the order in which the document lists
// them has no influence.
void JSONRead::Convert(Matrix4x4f& v)
{
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            Transfer(v.Get(row, column), GetMatrix4x4ElementName(row, column));
}

// Data without a version entry counts as version 1, and bit 5 then stands for the sixteen upper
// layers: 0x21 becomes 0xFFFF0021. From version 2 on the bits are taken as stored.
void JSONRead::Convert(BitField& v)
{
    SetVersion(2);
    // The nested read has its own level and drops it again, so the version asked for afterwards is
    // that of the mask's object and not that of the number.
    Transfer(v.m_Bits, "m_Bits");
    // Masks stored before the version existed kept layers 16 to 31 in bit 5.
    if (GetDataVersion() == 1 && (v.m_Bits & 0x20))
        v.m_Bits |= 0xFFFF0000u;
}

void JSONRead::Convert(PropertyNameStorage& v)
{
    Transfer(v.id, "id");
}

void JSONRead::Convert(RectOffset& v)
{
    Transfer(v.m_Left, "m_Left");
    Transfer(v.m_Right, "m_Right");
    Transfer(v.m_Top, "m_Top");
    Transfer(v.m_Bottom, "m_Bottom");
}

// The type describes its own members and calls back into this reader for each of them, with the
// current node already set to the key's object.
void JSONRead::Convert(Keyframe& v)
{
    v.Transfer(*this);
}

void JSONRead::Convert(AnimationCurve& v)
{
    // Reads the keys and wrap modes, and always resets the evaluation caches.
    v.Transfer(*this);
}

void JSONRead::Convert(Gradient& v)
{
    // Older data holds the keys as 32-bit colours; too few keys are repaired.
    v.Transfer(*this);
}

// Reads a reference in one of two forms, chosen by the reader's options: a file and path pair that
// is resolved to an instance id, or the instance id stored directly.
void JSONRead::Convert(JSONObjectReference& v)
{
    if (m_Options & kJSONReferencesAsFileAndPathIDs)
    {
        // The id is assigned from the form even when neither entry is present, and the reference
        // filter is not consulted on this path.
        PPtrFileForm form;
        Transfer(form.fileID, "m_FileID");
        Transfer(form.pathID, "m_PathID");
        v.instanceID = PPtrFromFileForm(form, true);
        return;
    }
    // "m_FileID" is the instance id itself; "m_PathID" is read and dropped.
    int32_t instanceID = v.instanceID;
    // The result of DidReadLastProperty concerns the latest Transfer only, so it has to be taken
    // before "m_PathID" is read. Without an "m_FileID" entry the old id stays and the filter is
    // not called.
    Transfer(instanceID, "m_FileID");
    const bool read = DidReadLastProperty();
    int64_t pathID = 0;
    Transfer(pathID, "m_PathID");
    if (!read)
        return;
    // The target type is not known at this point, so the filter receives a null type and must
    // accept one.
    v.instanceID = FilterReference(instanceID, nullptr);
}

// Gives the installed filter the chance to replace an id. Zero, the absent reference, is passed
// back without asking it.
int32_t JSONRead::FilterReference(int32_t instanceID, const TypeRecord* type) const
{
    if (m_ReferenceFilter == nullptr || instanceID == 0)
        return instanceID;
    return m_ReferenceFilter(instanceID, type, m_ReferenceFilterData);
}

// Reads a reference held as an object with an "instanceID" entry. A missing member leaves the
// caller's id alone, whereas a present one always replaces it.
void JSONRead::ReadInstanceIDReference(int32_t& instanceID, const char* name, const char* typeName, const TypeRecord* type)
{
    if (!EnterMember(name, 0, typeName))
        return;
    // A present reference without an id is none.
    int32_t id = 0;
    Transfer(id, "instanceID");
    instanceID = FilterReference(id, type);
    LeaveMember();
}

void JSONRead::ReadGUIStyleState(GUIStyleStateData& state, const char* name)
{
    if (!EnterMember(name, 0, "GUIStyleState"))
        return;
    ReadInstanceIDReference(state.background, "m_Background", "PPtr<Texture2D>", TYPEOF(Texture2D));
    // The colour starts from the present values and is copied back whole, so channels missing from
    // the document survive. The copy relies on textColor being as large as the four floats of the
    // colour.
    ColorRGBAf color(state.textColor[0], state.textColor[1], state.textColor[2], state.textColor[3]);
    Transfer(color, "m_TextColor");
    memcpy(state.textColor, color.GetPtr(), sizeof(state.textColor));
    LeaveMember();
}

void JSONRead::ReadOffset(GUIStyleOffsetData& offset, const char* name)
{
    // Both aggregates are filled by position as left, right, top, bottom; a reordering of either
    // type's fields would swap sides without a compile error. If the member is missing, the round
    // trip returns the same four values.
    RectOffset value{offset.left, offset.right, offset.top, offset.bottom};
    Transfer(value, name);
    offset = GUIStyleOffsetData{value.m_Left, value.m_Right, value.m_Top, value.m_Bottom};
}

// Fills a style over its present contents, so a document that names only some members overrides
// just those.
void JSONRead::Convert(GUIStyleData& v)
{
    Transfer(v.name, "m_Name");
    for (int i = 0; i < 8; ++i)
        ReadGUIStyleState(v.states[i], kJSONStyleStateNames[i]);
    ReadOffset(v.border, "m_Border");
    ReadOffset(v.margin, "m_Margin");
    ReadOffset(v.padding, "m_Padding");
    ReadOffset(v.overflow, "m_Overflow");
    ReadInstanceIDReference(v.font, "m_Font", "PPtr<Font>", TYPEOF(Font));
    Transfer(v.fontSize, "m_FontSize");
    Transfer(v.fontStyle, "m_FontStyle");
    Transfer(v.alignment, "m_Alignment");
    Transfer(v.wordWrap, "m_WordWrap");
    Transfer(v.richText, "m_RichText");
    Transfer(v.textClipping, "m_TextClipping");
    Transfer(v.imagePosition, "m_ImagePosition");
    // The offset is stored as a two-element array but transferred as a vector, so it passes
    // through a temporary that starts with the old values to preserve a missing part.
    Vector2f contentOffset(v.contentOffset[0], v.contentOffset[1]);
    Transfer(contentOffset, "m_ContentOffset");
    v.contentOffset[0] = contentOffset.x;
    v.contentOffset[1] = contentOffset.y;
    Transfer(v.fixedWidth, "m_FixedWidth");
    Transfer(v.fixedHeight, "m_FixedHeight");
    Transfer(v.stretchWidth, "m_StretchWidth");
    Transfer(v.stretchHeight, "m_StretchHeight");
}

// Vectors ------------------------------------------------------------------------------------------

template<class T>
void JSONRead::ConvertVector(dynamic_array<T>& value)
{
    // Safe to hold across the loop, since the document is not modified while it is read.
    const JSONValue& node = *AsValue(m_CurrentNode);
    if (node.IsNull())
    {
        value.resize(0);
        return;
    }
    // A node of another kind is reported and leaves the elements alone, unlike null above, which
    // empties the array.
    if (!node.IsArray())
    {
        ErrorString("Unexpected node type.");
        return;
    }
    const rapidjson::SizeType count = node.Size();
    value.resize(count);
    if (value.size() != count)
        return;  // the allocation failed (and was reported)
    // The elements share the vector's level: its meta flags and its data version.
    const JSONNode* const vectorNode = m_CurrentNode;
    const char* const vectorTypeName = m_TypeName;
    // Members inside an element look up their old names under the element's type, so the vector's
    // own type name must not stay in place.
    m_TypeName = JSONReadTypeName(static_cast<const T*>(nullptr));
    for (rapidjson::SizeType i = 0; i < count; ++i)
    {
        // Elements have no names, so Convert is called on them directly and no level is pushed. A
        // version looked up by one element is therefore cached for those after it.
        m_CurrentNode = AsNode(&node[i]);
        Convert(value[i]);
    }
    m_CurrentNode = vectorNode;
    m_TypeName = vectorTypeName;
}

// The member counts as read even when ConvertVector rejects the node or the allocation fails,
// because only its presence is recorded.
template<class T>
void JSONRead::TransferVectorOf(dynamic_array<T>& value, const char* name, uint32_t metaFlags)
{
    if (!EnterMember(name, metaFlags, "vector"))
        return;
    ConvertVector(value);
    LeaveMember();
}

// Typed operations ---------------------------------------------------------------------------------

#define VELTO_JSON_READ_SCALAR(T)                                          \
    void JSONRead::Transfer(T& value, const char* name, uint32_t metaFlags) \
    {                                                                      \
        TransferValue(value, name, metaFlags, JSONReadTypeName(&value));   \
    }
// Each line defines one public Transfer overload on top of TransferValue. A type added to the
// lists also needs a JSONReadTypeName and a Convert overload, or the expansion does not compile.
VELTO_JSON_READ_SCALAR(bool)
VELTO_JSON_READ_SCALAR(uint8_t)
VELTO_JSON_READ_SCALAR(int8_t)
VELTO_JSON_READ_SCALAR(uint16_t)
VELTO_JSON_READ_SCALAR(int16_t)
VELTO_JSON_READ_SCALAR(int32_t)
VELTO_JSON_READ_SCALAR(uint32_t)
VELTO_JSON_READ_SCALAR(int64_t)
VELTO_JSON_READ_SCALAR(uint64_t)
VELTO_JSON_READ_SCALAR(float)
VELTO_JSON_READ_SCALAR(double)
VELTO_JSON_READ_SCALAR(core::string)
VELTO_JSON_COMPOSITE_TYPES(VELTO_JSON_READ_SCALAR)
#undef VELTO_JSON_READ_SCALAR

#define VELTO_JSON_READ_SEQUENCE(T)                                                     \
    void JSONRead::TransferVector(dynamic_array<T>& value, const char* name, uint32_t metaFlags) \
    {                                                                                   \
        TransferVectorOf(value, name, metaFlags);                                       \
    }
VELTO_JSON_ELEMENT_TYPES(VELTO_JSON_READ_SEQUENCE)
#undef VELTO_JSON_READ_SEQUENCE
