/*
 * Builds the content type and body of posted web forms, escapes bytes and text, completes URL
 * texts into absolute URLs, and declares these functions to the managed runtime. A form keeps its
 * entries in four parallel lists, and the two functions that add entries append one item to each
 * list. The content type and the body both depend on the containsFiles flag and the boundary, so a
 * first file added between reading one and the other leaves them describing different formats.
 * Managed byte arrays are copied into std::string for the work and results go back as new arrays,
 * while bad input is raised as a managed exception.
 */
#include "ManagedApi/VeltoWebRequestModule/WebRequestForms.h"
#include "ManagedApi/VeltoWebRequestModule/WebRequestModuleSupport.h"

#include <cctype>
#include <cstring>
#include <string>

#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/VeltoWebRequestModule/UriReference.h"
#include "ManagedApi/VeltoWebRequestModule/WebRequestApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    namespace
    {
        // Must stay within the 70 characters that RFC 2046 allows a multipart boundary.
        constexpr size_t kBoundaryLength = 40;
        const unsigned char kPngSignature[] = {137, 80, 78, 71, 13, 10, 26, 10};

        // Copies by the array's length, so zero bytes inside the data survive. Null gives an empty
        // string, which is why callers that must tell null from empty check before they call.
        std::string BytesOf(managed::Array* array)
        {
            if (array == nullptr)
                return std::string();
            return std::string(static_cast<const char*>(managed::ArrayElementAddress(array, 1, 0)), managed::ArrayGetLength(array));
        }

        managed::Array* NewBytes(const std::string& bytes)
        {
            managed::Array* array = managed::ArrayNew(managed::GetCoreClass("System", "Byte"), bytes.size());
            // An empty array has no element 0 whose address could be taken, so the copy is skipped
            // and the zero-length array is returned as it is.
            if (!bytes.empty())
                std::memcpy(managed::ArrayElementAddress(array, 1, 0), bytes.data(), bytes.size());
            return array;
        }

        // Closes the generic List`1 over the element class and runs its constructor. An exception
        // thrown there comes back through the out parameter and is raised again here, so callers
        // receive only a constructed list.
        managed::ListObject* NewList(managed::Class* element)
        {
            managed::Object* exception = nullptr;
            managed::Object* list = managed::ObjectNewAndConstruct(managed::ClassInflate(managed::GetCoreClass("System.Collections.Generic", "List`1"), &element, 1), &exception);
            if (exception != nullptr)
                managed::RaiseException(exception);
            return static_cast<managed::ListObject*>(list);
        }

        // Each function that reads the form's fields calls this before the first access, so a null
        // receiver becomes a managed NullReferenceException instead of a native access to address
        // zero.
        void RequireForm(WWWForm* self)
        {
            if (self == nullptr)
                managed::RaiseNullReference("Object reference not set to an instance of an object.");
        }

        // Escapes each byte outside the printable range, and the printable ones in the forbidden set,
        // as the escape byte and two hexadecimal digits; a space becomes the space sequence.
        std::string Encode(const std::string& bytes, char escape, const char* space, const char* forbidden, bool upperCase)
        {
            static const char kUpper[] = "0123456789ABCDEF";
            static const char kLower[] = "0123456789abcdef";
            const char* digits = upperCase ? kUpper : kLower;
            std::string out;
            // A starting size only: an escaped byte takes three characters, so heavily escaped
            // text still grows the string.
            out.reserve(bytes.size() * 2);
            for (const char character : bytes)
            {
                // The unsigned value matters for bytes from 128 up: as a negative char they would
                // fail the range tests correctly but index the digit table out of bounds.
                const unsigned char b = static_cast<unsigned char>(character);
                if (b == 32)
                    out += space;
                else if (b > 32 && b <= 126 && std::strchr(forbidden, b) == nullptr)
                    out += char(b);
                else
                {
                    // The high half of the byte comes first: 195 is 12 * 16 + 3, so with "=" and
                    // upper-case digits it becomes "=C3".
                    out += escape;
                    out += digits[b >> 4];
                    out += digits[b & 15];
                }
            }
            return out;
        }

        // A field or file name in a part header: its UTF-8 bytes when they are printable ASCII and can
        // neither open an encoded word nor end or escape the quoted parameter; otherwise an RFC 2047
        // encoded word. A name holding a double quote written raw would end the parameter and could
        // add parameters of its own.
        std::string HeaderName(const std::string& name)
        {
            const bool raw = FormTranscoder_SevenBitClean(name) && name.find("=?") == std::string::npos &&
                             name.find('"') == std::string::npos && name.find('\\') == std::string::npos;
            if (raw)
                return name;
            // The name a"b becomes =?utf-8?Q?a=22b?=. A line break fails the seven-bit test and is
            // written as =0D=0A, so it cannot end the header line.
            return "=?utf-8?Q?" + FormTranscoder_QPEncode(name) + "?=";
        }

        // The size must exceed the signature's eight bytes, so data made of the signature alone
        // does not count as PNG. Testing the size first also keeps memcmp inside the data.
        bool IsPng(const std::string& bytes) { return bytes.size() > sizeof kPngSignature && std::memcmp(bytes.data(), kPngSignature, sizeof kPngSignature) == 0; }

        managed::String* ListString(managed::ListObject* list, int32_t index) { return managed::ListOf<managed::String*>(list)[index]; }
    }

    std::string FormTranscoder_QPEncode(const std::string& bytes) { return Encode(bytes, '=', "_", "\"=?_()<>@,;:\\/[].", true); }

    // Stricter than the name says: control characters and 127 fail too, though they fit in seven
    // bits. Empty input passes.
    bool FormTranscoder_SevenBitClean(const std::string& bytes)
    {
        for (const char character : bytes)
            if (static_cast<unsigned char>(character) < 32 || static_cast<unsigned char>(character) > 126)
                return false;
        return true;
    }

    // ---- WWWForm ----

    void WWWForm_ctor(WWWForm* self)
    {
        RequireForm(self);
        managed::Class* string = managed::GetCoreClass("System", "String");
        // The four lists are parallel: index i in each describes entry i, and WWWForm_Body takes
        // its count from formData alone. Code that adds an entry must append to all of them, or
        // the indexes no longer match.
        self->formData = NewList(managed::ArrayClassOf(managed::GetCoreClass("System", "Byte"), 1));
        self->fieldNames = NewList(string);
        self->fileNames = NewList(string);
        self->types = NewList(string);
        self->containsFiles = false;
        std::string boundary(kBoundaryLength, '0');
        for (char& b : boundary)
        {
            const int32_t r = Random_Range(int32_t(48), int32_t(110));
            // Maps 48..109 onto the 62 letters and digits: 48..57 stay "0".."9", 58..83 move up by
            // 7 to "A".."Z", and 84..109 move up by 13 to "a".."z". For example 83 gives 90, "Z",
            // and 84 gives 97, "a".
            b = char(r < 58 ? r : r + 7 <= 90 ? r + 7 : r + 13);
        }
        // Drawn once per form and kept, because the content type and the body must name the same
        // boundary however often they are asked for.
        self->boundary = NewBytes(boundary);
    }

    WWWForm* WWWForm_New()
    {
        managed::Image* image = managed::ImageFromName("VeltoEngine.VeltoWebRequestModule.dll");
        auto* form = static_cast<WWWForm*>(managed::ObjectNew(managed::ClassFromName(image, "VeltoEngine", "WWWForm")));
        // The constructor is called directly on the new object; it creates the lists that the add
        // functions append to.
        WWWForm_ctor(form);
        return form;
    }

    // The encoding shapes the value bytes and the charset in the stored type. The name is stored
    // as a string and is written as UTF-8 by WWWForm_Body whatever the encoding.
    void WWWForm_AddFieldEncoded(WWWForm* self, managed::String* name, managed::String* value, managed::EncodingObject* encoding)
    {
        RequireForm(self);
        if (encoding == nullptr)
            managed::RaiseNullReference("Object reference not set to an instance of an object.");
        // Both the bytes and the type text are made before the first append, so a null encoding
        // raises while the four lists still have equal lengths.
        managed::Array* bytes = NewBytes(managed::EncodingGetBytes(encoding, value));
        const std::string type = std::string("text/plain; charset=\"") + managed::EncodingWebName(encoding) + "\"";
        // Null marks a text field: WWWForm_Body then leaves out the filename parameter.
        managed::String* noFile = nullptr;
        managed::String* typeText = managed::StringNew(type.c_str());
        managed::ListAddRaw(self->fieldNames, &name);
        managed::ListAddRaw(self->fileNames, &noFile);
        managed::ListAddRaw(self->formData, &bytes);
        managed::ListAddRaw(self->types, &typeText);
    }

    void WWWForm_AddField(WWWForm* self, managed::String* name, managed::String* value)
    {
        // Fixed to UTF-8; the ASCII encoding that get_DefaultEncoding returns plays no part here.
        WWWForm_AddFieldEncoded(self, name, value, managed::EncodingNew(managed::TextEncodingKind::Utf8));
    }

    void WWWForm_AddBinaryData(WWWForm* self, managed::String* name, managed::Array* contents, managed::String* fileName, managed::String* mimeType)
    {
        RequireForm(self);
        if (contents == nullptr)
            managed::RaiseNullReference("Object reference not set to an instance of an object.");
        // Set after the null check, so a refused call does not turn the form into a multipart one.
        // Nothing but the constructor sets it back, so text fields added later are written as
        // parts as well.
        self->containsFiles = true;
        const bool png = IsPng(BytesOf(contents));
        // Only null asks for a made-up name; an empty string is kept and written as filename="". A
        // field "shot" holding PNG data gets "shot.png", and a null field name gives just ".png"
        // or ".dat".
        if (fileName == nullptr)
            fileName = managed::StringNew((Networking::ToText(name) + (png ? ".png" : ".dat")).c_str());
        // The default type follows the contents, not the extension of a file name the caller gave.
        if (mimeType == nullptr)
            mimeType = managed::StringNew(png ? "image/png" : "application/octet-stream");
        managed::ListAddRaw(self->fieldNames, &name);
        managed::ListAddRaw(self->fileNames, &fileName);
        managed::ListAddRaw(self->formData, &contents);
        managed::ListAddRaw(self->types, &mimeType);
    }

    // Reflects the entries added so far: the first file switches the result from URL-encoded to
    // multipart, so read it after the last add.
    std::string WWWForm_ContentType(WWWForm* self)
    {
        RequireForm(self);
        if (self->containsFiles)
            return "multipart/form-data; boundary=\"" + BytesOf(self->boundary) + "\"";
        return "application/x-www-form-urlencoded";
    }

    managed::KeyedStoreObject* WWWForm_get_headers(WWWForm* self)
    {
        managed::Class* string = managed::GetCoreClass("System", "String");
        managed::Class* const arguments[] = {string, string};
        managed::Class* dictionaryClass = managed::ClassInflate(managed::GetCoreClass("System.Collections.Generic", "Dictionary`2"), arguments, 2);
        managed::KeyedStoreObject* headers = managed::DictionaryNew(dictionaryClass, 0, nullptr);
        // A null form is caught inside WWWForm_ContentType. Each call fills a fresh dictionary, so
        // a caller's changes to one result do not reach the next.
        managed::DictionaryAddRef(headers, managed::StringNew("Content-Type"), managed::StringNew(WWWForm_ContentType(self).c_str()));
        return headers;
    }

    // Writes the entries in the order they were added, in the format that WWWForm_ContentType
    // names. A form without entries gives an empty body.
    std::string WWWForm_Body(WWWForm* self)
    {
        RequireForm(self);
        managed::ListOf<managed::Array*> data(self->formData);
        std::string body;
        body.reserve(1024);
        if (!self->containsFiles)
        {
            // A field "a b" with the value "1&2" becomes a%20b=1%262. The separators inside names
            // and values are escaped, so a raw "&" or "=" in the body is always one written here.
            // The stored types are not used in this format.
            for (int32_t i = 0; i < data.Count(); ++i)
            {
                if (i > 0)
                    body += '&';
                const std::string name = Networking::ToText(ListString(self->fieldNames, i));
                body += Networking::FormTranscoder_DataEncode(reinterpret_cast<const unsigned char*>(name.data()), name.size());
                body += '=';
                // These are the bytes of the encoding chosen when the field was added, and they
                // are escaped without conversion to UTF-8.
                const std::string value = BytesOf(data[i]);
                body += Networking::FormTranscoder_DataEncode(reinterpret_cast<const unsigned char*>(value.data()), value.size());
            }
            return body;
        }
        const std::string boundary = BytesOf(self->boundary);
        for (int32_t i = 0; i < data.Count(); ++i)
        {
            // The line break before the dashes belongs to the delimiter, not to the preceding
            // part, so contents that end in a line break keep it. The first part therefore starts
            // with a line break too.
            body += "\r\n--" + boundary + "\r\n";
            body += "Content-Type: " + Networking::ToText(ListString(self->types, i)) + "\r\n";
            body += "Content-Disposition: form-data; name=\"" + HeaderName(Networking::ToText(ListString(self->fieldNames, i))) + "\"";
            if (managed::String* file = ListString(self->fileNames, i))
                body += "; filename=\"" + HeaderName(Networking::ToText(file)) + "\"";
            // Ends the Content-Disposition line and adds the blank line that separates a part's
            // headers from its contents, which follow as raw bytes.
            body += "\r\n\r\n";
            body += BytesOf(data[i]);
        }
        // The two dashes after the boundary mark the end of the whole body; without them a reader
        // would expect another part.
        body += "\r\n--" + boundary + "--\r\n";
        return body;
    }

    managed::Array* WWWForm_get_data(WWWForm* self) { return NewBytes(WWWForm_Body(self)); }

    namespace
    {
        managed::EncodingObject* WWWForm_get_DefaultEncoding() { return managed::EncodingNew(managed::TextEncodingKind::Ascii); }
        // The overload without a MIME type: the null makes WWWForm_AddBinaryData choose one from
        // the contents.
        void AddBinaryData3(WWWForm* self, managed::String* name, managed::Array* contents, managed::String* fileName)
        {
            WWWForm_AddBinaryData(self, name, contents, fileName, nullptr);
        }

        managed::Array* DataEncodeBytes(managed::Array* bytes)
        {
            // BytesOf would turn null into empty input, so the check has to come first to raise.
            if (bytes == nullptr)
                managed::RaiseNullReference("Object reference not set to an instance of an object.");
            const std::string input = BytesOf(bytes);
            return NewBytes(Networking::FormTranscoder_DataEncode(reinterpret_cast<const unsigned char*>(input.data()), input.size()));
        }
        managed::String* DataEncodeText(managed::String* text, managed::EncodingObject* encoding)
        {
            if (encoding == nullptr)
                managed::RaiseNullReference("Object reference not set to an instance of an object.");
            const std::string input = managed::EncodingGetBytes(encoding, text);
            return managed::StringNew(Networking::FormTranscoder_DataEncode(reinterpret_cast<const unsigned char*>(input.data()), input.size()).c_str());
        }
        managed::String* QPEncodeText(managed::String* text, managed::EncodingObject* encoding)
        {
            if (encoding == nullptr)
                managed::RaiseNullReference("Object reference not set to an instance of an object.");
            // The encoded text is plain ASCII, and a zero byte has become "=00", so passing it as
            // a C string does not cut it short.
            return managed::StringNew(FormTranscoder_QPEncode(managed::EncodingGetBytes(encoding, text)).c_str());
        }
        // Returns bytes rather than a string because the decoded data need not be text in any
        // particular encoding.
        managed::Array* URLDecodeBytes(managed::Array* bytes)
        {
            if (bytes == nullptr)
                managed::RaiseNullReference("Object reference not set to an instance of an object.");
            return NewBytes(Networking::FormTranscoder_URLDecode(BytesOf(bytes)));
        }
        bool SevenBitCleanBytes(managed::Array* bytes)
        {
            if (bytes == nullptr)
                managed::RaiseNullReference("Object reference not set to an instance of an object.");
            return FormTranscoder_SevenBitClean(BytesOf(bytes));
        }
        // The answer depends on the encoding as well as the text: "é" in UTF-8 gives the bytes 195
        // and 169, both above 126, so it is false.
        bool SevenBitCleanText(managed::String* text, managed::EncodingObject* encoding)
        {
            if (encoding == nullptr)
                managed::RaiseNullReference("Object reference not set to an instance of an object.");
            return FormTranscoder_SevenBitClean(managed::EncodingGetBytes(encoding, text));
        }
    }
}

namespace VeltoEngineInternal
{
    namespace
    {
        // Does not return, so the code after a failed parse check can rely on the parsed result.
        [[noreturn]] void RaiseUriFormat(const char* message) { managed::RaiseByName("System", "UriFormatException", message); }
        constexpr const char* kNoFormat = "Invalid URI: The format of the URI could not be determined.";

        // The cast is needed because isalnum is undefined for negative values, which bytes of
        // non-ASCII text can be where char is signed.
        bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-'; }

        // A host name given without a scheme: optional leading white space, labels of letters, digits,
        // "_" or "-" joined by single dots (two labels at least), an optional port, then the end or a
        // path starting with "/".
        bool MatchesDomain(const std::string& text)
        {
            size_t i = 0;
            while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
                ++i;
            int labels = 0;
            for (;;)
            {
                const size_t start = i;
                while (i < text.size() && IsWordChar(text[i]))
                    ++i;
                // An empty label refuses the text, which covers a leading dot, a double dot and a
                // trailing dot.
                if (i == start)
                    return false;
                ++labels;
                if (i < text.size() && text[i] == '.')
                {
                    ++i;
                    continue;
                }
                break;
            }
            if (labels < 2)
                return false;
            if (i < text.size() && text[i] == ':')
            {
                const size_t start = ++i;
                while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
                    ++i;
                if (i == start)
                    return false;
            }
            return i == text.size() || text[i] == '/';
        }

        bool StartsWithIgnoringCase(const std::string& text, const char* prefix)
        {
            const size_t length = std::strlen(prefix);
            // Checked before the loop so that indexing stays inside the text.
            if (text.size() < length)
                return false;
            for (size_t i = 0; i < length; ++i)
                if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
                    return false;
            return true;
        }

        // The text form of a URI: the absolute text with the escapes of the assigned text kept as they
        // are (a "%" is never escaped again).
        std::string TextForm(const UriReference& uri) { return UriAbsoluteText(uri); }

        // Chooses how the parsed URI is written back, by looking at the text it came from. The
        // order of the tests matters: local file URLs are decoded first, and only then does a "%"
        // in the text cause the URI to be kept in its escaped form.
        std::string MakeUriString(const UriReference& uri, const std::string& targetUrl, bool prependProtocol)
        {
            if (StartsWithIgnoringCase(targetUrl, "file://"))
            {
                // A file URL that names another host keeps that host; the branch below rebuilds
                // the text from the path alone.
                if (!UriIsLoopback(uri))
                    return TextForm(uri);
                std::string path = UriAbsolutePath(uri);
                if (path.find('%') != std::string::npos)
                    path = VeltoEngine::Networking::FormTranscoder_URLDecode(path);
                if (!path.empty() && path[0] != '/')
                    path = "/" + path;
                return "file://" + path;
            }
            if (targetUrl.find('%') != std::string::npos)
                return TextForm(uri);
            const std::string scheme = uri.scheme;
            if (!prependProtocol && targetUrl.size() >= scheme.size() + 2 && targetUrl[scheme.size() + 1] != '/')
            {
                // A scheme without an authority ("mailto:", "data:", "file:relative"): kept as written,
                // the file scheme with its path decoded.
                std::string text = scheme + ":";
                // Prefix and length together make this an equality test that ignores case.
                if (StartsWithIgnoringCase(scheme, "file") && scheme.size() == 4)
                {
                    std::string path = UriAbsolutePath(uri);
                    // The assigned text holds no "%" at this point, so one found in the path was
                    // added while the URI was parsed, and decoding restores the text as written.
                    text += path.find('%') != std::string::npos ? VeltoEngine::Networking::FormTranscoder_URLDecode(path) : path;
                }
                else
                    text += UriPathAndQuery(uri) + UriFragmentText(uri);
                return text;
            }
            return UriAbsoluteText(uri);
        }
    }

    managed::String* WebRequestUtils_MakeInitialUrl(managed::String* targetUrl, managed::String* localUrl)
    {
        if (targetUrl == nullptr)
            managed::RaiseNullReference("Object reference not set to an instance of an object.");
        // The code below reads target[0], so an empty text has to be refused here.
        if (managed::StringGetLength(targetUrl) == 0)
            managed::RaiseByName("System", "IndexOutOfRangeException", "Index was outside the bounds of the array.");
        std::string target = [&] {
            char* utf8 = managed::StringToUtf8(targetUrl);
            std::string text(utf8);
            managed::FreeText(utf8);
            return text;
        }();
        std::string local = kLocalBaseUrl;
        if (localUrl != nullptr)
        {
            char* utf8 = managed::StringToUtf8(localUrl);
            local = utf8;
            managed::FreeText(utf8);
        }
        UriReference base;
        // The base is parsed even when the target turns out to be absolute, so a malformed
        // localUrl raises in either case.
        if (!ParseAbsoluteUri(local, base))
            RaiseUriFormat(kNoFormat);
        bool found = false;
        bool prependProtocol = false;
        UriReference uri;
        UriReference reference;
        if (target[0] == '/')
        {
            // Only the copy given to the parser is escaped. The target stays as written, so the
            // "%" test in MakeUriString sees the caller's escapes and not those added here.
            if (!ParseUriReference(UriEscapeText(target, true), reference))
                RaiseUriFormat(kNoFormat);
            uri = ResolveUriReference(base, reference);
            found = true;
            prependProtocol = true;
        }
        if (!found && MatchesDomain(target))
        {
            // Only the scheme of the base is used, not its host. The match guarantees a character
            // after the leading white space, so the search finds a position.
            target = base.scheme + "://" + target.substr(target.find_first_not_of(" \t\r\n"));
            prependProtocol = true;
        }
        bool absoluteFailed = false;
        // A text starting with "." can only be relative, so it skips this attempt and, if it fails
        // later, gets the general format message.
        if (!found && target[0] != '.')
        {
            found = ParseAbsoluteUri(target, uri);
            absoluteFailed = !found;
        }
        if (!found)
        {
            // A text with a scheme was refused as an absolute URI already.
            if (!ParseUriReference(UriEscapeText(target, true), reference) || reference.hasScheme)
                RaiseUriFormat(absoluteFailed ? "Invalid URI: The hostname could not be parsed." : kNoFormat);
            uri = ResolveUriReference(base, reference);
            prependProtocol = true;
        }
        return managed::StringNew(MakeUriString(uri, target, prependProtocol).c_str());
    }
}

// Publishes the functions above under their managed names. The class WebRequestUtils must already
// be on the image when this runs, because it is looked up here and not created.
void DeclareWebRequestForms(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    Class* string = GetCoreClass("System", "String");
    Class* byteArray = ArrayClassOf(GetCoreClass("System", "Byte"), 1);
    Class* encoding = GetCoreClass("System.Text", "Encoding");
    Class* list = GetCoreClass("System.Collections.Generic", "List`1");
    Class* const stringArguments[] = {string, string};
    Class* headersClass = ClassInflate(GetCoreClass("System.Collections.Generic", "Dictionary`2"), stringArguments, 2);

    auto form = DeclareClass<WWWForm>(image, "VeltoEngine", "WWWForm", nullptr, kClassPublic | kClassSealed);
    // The C++ member is an untyped ListObject pointer, so the closed generic type is stated
    // explicitly; the bool field further down needs no such help.
    form.FieldOf("formData", &WWWForm::formData, TypeRef{ClassInflate(list, &byteArray, 1)}, kFieldPrivate);
    form.FieldOf("fieldNames", &WWWForm::fieldNames, TypeRef{ClassInflate(list, &string, 1)}, kFieldPrivate);
    form.FieldOf("fileNames", &WWWForm::fileNames, TypeRef{ClassInflate(list, &string, 1)}, kFieldPrivate);
    form.FieldOf("types", &WWWForm::types, TypeRef{ClassInflate(list, &string, 1)}, kFieldPrivate);
    form.FieldOf("boundary", &WWWForm::boundary, TypeRef{byteArray}, kFieldPrivate);
    form.Field("containsFiles", &WWWForm::containsFiles, kFieldPrivate);
    form.InstanceMethod<&WWWForm_ctor>(".ctor");
    form.InstanceMethod<&WWWForm_AddField>("AddField");
    // Parameter numbers leave out the receiver: name is 0, value is 1 and encoding is 2. The two
    // AddField overloads share a managed name and differ in their parameter count.
    form.InstanceMethod<&WWWForm_AddFieldEncoded>("AddField").Param(2, encoding);
    form.InstanceMethod<&AddBinaryData3>("AddBinaryData").Param(1, byteArray);
    form.InstanceMethod<&WWWForm_AddBinaryData>("AddBinaryData").Param(1, byteArray);
    form.InstanceMethod<&WWWForm_get_headers>("get_headers").Returns(headersClass);
    form.InstanceMethod<&WWWForm_get_data>("get_data").Returns(byteArray);
    form.Method<&WWWForm_get_DefaultEncoding>("get_DefaultEncoding").Returns(encoding);

    // Sealed together with abstract is how .NET metadata describes a static class, so no instance
    // can be created.
    auto transcoder = DeclareDerivedClass(image, "VeltoEngine", "FormTranscoder", GetCoreClass("System", "Object"), kClassPublic | kClassSealed | kClassAbstract);
    transcoder.Method<&DataEncodeBytes>("DataEncode").Param(0, byteArray).Returns(byteArray);
    transcoder.Method<&DataEncodeText>("DataEncode").Param(1, encoding);
    transcoder.Method<&QPEncodeText>("QPEncode").Param(1, encoding);
    transcoder.Method<&URLDecodeBytes>("URLDecode").Param(0, byteArray).Returns(byteArray);
    transcoder.Method<&SevenBitCleanBytes>("SevenBitClean").Param(0, byteArray);
    transcoder.Method<&SevenBitCleanText>("SevenBitClean").Param(1, encoding);

    // Adds a method to a class declared elsewhere; when the lookup finds none, MakeInitialUrl is
    // left undeclared and no error is raised.
    if (Class* utils = ClassFromName(image, "VeltoEngineInternal", "WebRequestUtils"))
        ClassBuilder<void>(utils).Method<&VeltoEngineInternal::WebRequestUtils_MakeInitialUrl>("MakeInitialUrl");
}
