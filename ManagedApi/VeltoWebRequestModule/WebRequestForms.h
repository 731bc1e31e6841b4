#pragma once
// Forms posted by web requests: VeltoEngine.WWWForm (URL-encoded fields, or a multipart body once a
// file is attached, with the matching content type), the byte-level escaping of
// VeltoEngine.FormTranscoder, and the URL completion of VeltoEngineInternal.WebRequestUtils.
//
// The texts this module chooses:
// - data encoding (DataEncode) escapes with "%" and lower-case hexadecimal digits, writes a space as
//   "%20" and escapes the printable bytes  " # % & ' + , / : ; < = > ? @ [ \ ] ^ ` { | }  so that
//   URLDecode(DataEncode(b)) gives b back for any bytes;
// - Q encoding (QPEncode, RFC 2047) escapes with "=" and upper-case digits, writes a space as "_" and
//   escapes  " = ? _  and the other specials of RFC 2047 section 5 (3): ( ) < > @ , ; : \ / [ ] . ;
// - multipart parts are written as "Content-Type: <type>" and
//   "Content-Disposition: form-data; name=\"<name>\"; filename=\"<file>\"" lines; a name whose UTF-8
//   bytes leave 32..126, or that holds "=?", a double quote or a backslash, is written as the word
//   "=?utf-8?Q?<Q-encoded name>?=";
// - an unnamed file is called "<field>.png" for PNG data and "<field>.dat" otherwise;
// - the form content type of a form with files is "multipart/form-data; boundary=\"<boundary>\"".
// - URL completion: the local base is "http://localhost/"; a host named without a scheme is labels of
//   letters, digits, "_" or "-" joined by dots (two at least), an optional port, then the end or "/";
//   a scheme written without "//" keeps its text ("mailto:a@b"), the file scheme with its path
//   URL-decoded; the text form of a URI keeps the escapes it was written with, so an assigned text
//   holding "%" is passed on without escaping again and without unescaping into characters no URL
//   may hold.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace VeltoEngine
{
    class WWWForm : public managed::Object
    {
    public:
        managed::ListObject* formData;    // List<byte[]>: the value bytes or the file contents
        managed::ListObject* fieldNames;  // List<string>
        managed::ListObject* fileNames;   // List<string>: null for a text field
        managed::ListObject* types;       // List<string>
        managed::Array* boundary;         // byte[40]
        bool containsFiles;
    };

    void WWWForm_ctor(WWWForm* self);
    WWWForm* WWWForm_New();
    // The value's UTF-8 bytes, typed "text/plain; charset=\"utf-8\"".
    void WWWForm_AddField(WWWForm* self, managed::String* name, managed::String* value);
    void WWWForm_AddFieldEncoded(WWWForm* self, managed::String* name, managed::String* value, managed::EncodingObject* encoding);
    // Null contents raise NullReferenceException and append nothing.
    void WWWForm_AddBinaryData(WWWForm* self, managed::String* name, managed::Array* contents, managed::String* fileName, managed::String* mimeType);
    // A new Dictionary<string, string> holding "Content-Type".
    managed::KeyedStoreObject* WWWForm_get_headers(WWWForm* self);
    [[nodiscard]] std::string WWWForm_ContentType(WWWForm* self);
    managed::Array* WWWForm_get_data(WWWForm* self);
    [[nodiscard]] std::string WWWForm_Body(WWWForm* self);

    [[nodiscard]] std::string FormTranscoder_QPEncode(const std::string& bytes);
    [[nodiscard]] bool FormTranscoder_SevenBitClean(const std::string& bytes);
}

namespace VeltoEngineInternal
{
    // The base that URL texts starting with "/", or naming a host without a scheme, complete against.
    inline constexpr const char* kLocalBaseUrl = "http://localhost/";

    // The URL a request is sent to for the text a script assigns (see the url setter). An empty text
    // raises IndexOutOfRangeException, null NullReferenceException, a text that is no URL
    // UriFormatException.
    managed::String* WebRequestUtils_MakeInitialUrl(managed::String* targetUrl, managed::String* localUrl);
}

// Declares the form classes on the module's image.
void DeclareWebRequestForms(managed::Image* image);
