#pragma once
// Two small layers over the managed request: VeltoEngine.Networking.DownloadHandlerTexture, which
// turns a downloaded body into a texture, with VeltoWebRequestTexture.GetTexture as its request
// factory; and VeltoEngine.WWW, the older request facade: a yield instruction that sends its request
// from its constructor and offers the answer as bytes, text, a texture, an error text and the
// response headers, waiting in place for local files.
//
// The texts this module chooses:
// - an HTTP error reads "<code> <reason phrase>" ("404 Not Found");
// - the status entry of the response headers is "STATUS" with "HTTP/1.1 <code> <reason phrase>";
// - the reason phrases are those of HTTP/1.1 (RFC 2616, section 10) for 200-206, 300-307, 400-417
//   and 500-505, with "Unused" for the reserved 306; any other code has the empty phrase;
// - reading a remote answer before it is done logs kWWWNotDoneMessage.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/TextureApi.h"
#include "ManagedApi/VeltoWebRequestModule/WebRequestClasses.h"
#include "ManagedApi/VeltoWebRequestModule/WebRequestForms.h"

namespace VeltoEngine::Networking
{
    // A download handler whose native side decodes the body into a texture. The texture handed out
    // is cached; once fetched from the native handler it is never fetched again, and a cached
    // texture that was destroyed is replaced by one decoded from the downloaded bytes.
    class DownloadHandlerTexture : public DownloadHandler
    {
    public:
        Texture2D* mTexture;
        bool hasTexture;   // the native texture was fetched
        bool nonReadable;  // textures decoded here are made unreadable
    };

    void DownloadHandlerTexture_ctor(DownloadHandlerTexture* self, bool readable);
    DownloadHandlerTexture* DownloadHandlerTexture_New(bool readable);
    void DownloadHandlerTexture_InternalCreateTexture(DownloadHandlerTexture* self, bool readable);
    managed::Array* DownloadHandlerTexture_GetData(DownloadHandlerTexture* self);
    Texture2D* DownloadHandlerTexture_get_texture(DownloadHandlerTexture* self);
    // Raises InvalidOperationException "Texture has not yet finished downloading" before the end.
    Texture2D* DownloadHandlerTexture_InternalGetTextureNative(DownloadHandlerTexture* self);

    // An unsent GET whose download handler is a new texture handler (readable unless nonReadable).
    VeltoWebRequest* VeltoWebRequestTexture_GetTexture(managed::String* uri);
    VeltoWebRequest* VeltoWebRequestTexture_GetTexture(managed::String* uri, bool nonReadable);
}

namespace VeltoEngine
{
    inline constexpr const char* kWWWNotDoneMessage =
        "WWW: the request has not finished yet; yield the WWW or wait until isDone is true before reading its result";
    inline constexpr const char* kWWWNetworkErrorImageMessage = "WWW.LoadImageIntoTexture: the request failed with a network error; no image was loaded";
    inline constexpr const char* kWWWNoHandlerImageMessage = "WWW.LoadImageIntoTexture: the request has no download handler; no image was loaded";
    inline constexpr const char* kWWWStatusHeader = "STATUS";

    class WWW : public CustomYieldInstruction
    {
    public:
        Networking::VeltoWebRequest* request;
        managed::KeyedStoreObject* responseHeadersCache;  // Dictionary<string, string>, set once done
    };

    // Each constructor sends its request.
    void WWW_ctor(WWW* self, managed::String* url);
    // A POST of the form (chunked transfer off).
    void WWW_ctorForm(WWW* self, managed::String* url, WWWForm* form);
    // A GET when postData is null, else a POST of it; both carry an upload handler typed
    // "application/x-www-form-urlencoded". Null headers raise NullReferenceException before the send.
    void WWW_ctorHeaders(WWW* self, managed::String* url, managed::Array* postData, managed::KeyedStoreObject* headers);
    WWW* WWW_New(managed::String* url);
    WWW* WWW_NewForm(managed::String* url, WWWForm* form);
    WWW* WWW_NewHeaders(managed::String* url, managed::Array* postData, managed::KeyedStoreObject* headers);

    // True once done; a "file://" URL is waited for in place; any other URL logs kWWWNotDoneMessage.
    bool WWW_WaitUntilDoneIfPossible(WWW* self);
    bool WWW_get_isDone(WWW* self);
    bool WWW_get_keepWaiting(WWW* self);
    managed::String* WWW_get_url(WWW* self);
    // Null while running and for codes below 400; the request's error after a network error.
    managed::String* WWW_get_error(WWW* self);
    managed::String* WWW_GetStatusCodeName(int64_t code);
    managed::String* WWW_get_text(WWW* self);
    managed::Array* WWW_get_bytes(WWW* self);
    // A new empty dictionary while running; after, one dictionary kept for every later read.
    managed::KeyedStoreObject* WWW_get_responseHeaders(WWW* self);
    Texture2D* WWW_get_texture(WWW* self);
    Texture2D* WWW_get_textureNonReadable(WWW* self);
    Texture2D* WWW_CreateTextureFromDownloadedData(WWW* self, bool markNonReadable);
    void WWW_LoadImageIntoTexture(WWW* self, Texture2D* texture);
    void WWW_Dispose(WWW* self);
}

// Declares the texture handler, its factory and WWW on the module's image (after the request
// classes and the forms).
void DeclareWWWApi(managed::Image* image);
