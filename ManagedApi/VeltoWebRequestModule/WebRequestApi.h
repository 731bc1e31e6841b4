#pragma once
// The members of the managed web-request classes, one C++ function each, named after the class and
// the member. Receivers are checked: a null one raises ArgumentNullException "_velto_self".
#include <cstdint>
#include <string>

#include "ManagedApi/VeltoWebRequestModule/WebRequestClasses.h"
#include "ManagedApi/VeltoWebRequestModule/WebRequestForms.h"

namespace VeltoEngine::Networking
{
    void VeltoWebRequest_ctor(VeltoWebRequest* self, managed::String* url, managed::String* method);
    void VeltoWebRequest_ctorWithHandlers(VeltoWebRequest* self, managed::String* url, managed::String* method, DownloadHandler* download,
                                          UploadHandler* upload);
    VeltoWebRequest* VeltoWebRequest_Get(managed::String* url);
    VeltoWebRequest* VeltoWebRequest_Delete(managed::String* url);
    VeltoWebRequest* VeltoWebRequest_Put(managed::String* url, managed::Array* bytes);
    // A POST of the text's data-encoded UTF-8 bytes as a URL-encoded form ("" or null: no body).
    VeltoWebRequest* VeltoWebRequest_Post(managed::String* url, managed::String* postData);
    // A POST of the form's body (no body when it is empty or the form null), with the form's headers.
    VeltoWebRequest* VeltoWebRequest_PostForm(managed::String* url, WWWForm* form);
    [[nodiscard]] std::string FormTranscoder_DataEncode(const unsigned char* bytes, size_t length);
    // "+" gives a space and "%" with two hexadecimal digits their byte ("?" when a digit is not
    // hexadecimal); a "%" among the last two bytes is copied as it is.
    [[nodiscard]] std::string FormTranscoder_URLDecode(const std::string& bytes);
    managed::String* VeltoWebRequest_get_url(VeltoWebRequest* self);
    void VeltoWebRequest_set_url(VeltoWebRequest* self, managed::String* url);
    void VeltoWebRequest_set_method(VeltoWebRequest* self, managed::String* method);
    void VeltoWebRequest_set_chunkedTransfer(VeltoWebRequest* self, bool chunked);
    void VeltoWebRequest_SetRequestHeader(VeltoWebRequest* self, managed::String* name, managed::String* value);
    managed::String* VeltoWebRequest_GetResponseHeader(VeltoWebRequest* self, managed::String* name);
    // A Dictionary<string, string> whose keys compare ignoring case; null before a response or
    // without headers.
    managed::KeyedStoreObject* VeltoWebRequest_GetResponseHeaders(VeltoWebRequest* self);
    DownloadHandler* VeltoWebRequest_get_downloadHandler(VeltoWebRequest* self);
    void VeltoWebRequest_set_downloadHandler(VeltoWebRequest* self, DownloadHandler* handler);
    UploadHandler* VeltoWebRequest_get_uploadHandler(VeltoWebRequest* self);
    void VeltoWebRequest_set_uploadHandler(VeltoWebRequest* self, UploadHandler* handler);
    CertificateHandler* VeltoWebRequest_get_certificateHandler(VeltoWebRequest* self);
    bool VeltoWebRequest_get_ownsDownloadHandler(VeltoWebRequest* self);
    void VeltoWebRequest_set_ownsDownloadHandler(VeltoWebRequest* self, bool owns);
    bool VeltoWebRequest_get_ownsUploadHandler(VeltoWebRequest* self);
    void VeltoWebRequest_set_ownsUploadHandler(VeltoWebRequest* self, bool owns);
    bool VeltoWebRequest_get_ownsCertificateHandler(VeltoWebRequest* self);
    void VeltoWebRequest_set_ownsCertificateHandler(VeltoWebRequest* self, bool owns);
    bool VeltoWebRequest_get_isModifiable(VeltoWebRequest* self);
    bool VeltoWebRequest_get_isDone(VeltoWebRequest* self);
    bool VeltoWebRequest_get_isNetworkError(VeltoWebRequest* self);
    bool VeltoWebRequest_get_isHttpError(VeltoWebRequest* self);
    int64_t VeltoWebRequest_get_responseCode(VeltoWebRequest* self);
    managed::String* VeltoWebRequest_get_error(VeltoWebRequest* self);
    managed::String* VeltoWebRequest_GetWebErrorString(uint32_t code);
    // The operation (its webRequest set) or null when the request was aborted before it was sent.
    managed::Object* VeltoWebRequest_SendWebRequest(VeltoWebRequest* self);
    void VeltoWebRequest_Abort(VeltoWebRequest* self);
    // Disposes the owned handlers, then aborts and releases the native request; twice is harmless.
    void VeltoWebRequest_Dispose(VeltoWebRequest* self);
    VeltoWebRequest* VeltoWebRequestAsyncOperation_get_webRequest(VeltoWebRequestAsyncOperation* self);

    void DownloadHandler_Dispose(DownloadHandler* self);
    managed::Array* DownloadHandler_get_data(DownloadHandler* self);
    managed::String* DownloadHandler_get_text(DownloadHandler* self);
    DownloadHandler* DownloadHandlerBuffer_New();
    void UploadHandler_Dispose(UploadHandler* self);
    // Raises for an empty, non-null array; null gives a handler without a body.
    UploadHandler* UploadHandlerRaw_New(managed::Array* bytes);
    void UploadHandler_set_contentType(UploadHandler* self, managed::String* type);
    void CertificateHandler_Dispose(CertificateHandler* self);
    bool CertificateHandler_ValidateCertificate(CertificateHandler* self, managed::Array* certificateData);
    bool CertificateHandler_ValidateCertificateNative(CertificateHandler* self, managed::Array* certificateData);
}

// Declares the members above on the classes of the module's image.
void DeclareWebRequestApi(managed::Image* image);
