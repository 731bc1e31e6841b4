#pragma once
// Downloads an image into a texture: the bytes are kept like the buffer handler's, decoded into a
// texture on the worker that finishes the request, and the texture's upload completes on the main
// thread.
//
// Keeping the texture loaded: until script reads it, nothing but this handler knows the texture, so
// the unused-asset collection would take it. The texture is therefore registered already carrying
// the hide flag that makes it a root of the collection (kKeepLoadedHideFlag; it is set before the
// texture enters the object table, so no collection on the main thread sees it unflagged or while
// it is still being decoded). The flag is cleared on the main thread, where the collection runs:
// when the texture is handed to script (from then on it is an ordinary asset that lives while
// something references it), or, if script never read it, when the handler goes (the handler may go
// on a worker; the clearing is then queued to the main thread). So no texture stays loaded after
// its handler is gone and nothing references it.
#include <atomic>
#include <cstdint>

#include "Modules/VeltoWebRequest/Public/DownloadHandler/DownloadHandler.h"

class Texture2D;

class DownloadHandlerTexture : public DownloadHandlerBuffer
{
public:
    // The hide flag that keeps an object a root of the unused-asset collection.
    static constexpr int kKeepLoadedHideFlag = 32;

    explicit DownloadHandlerTexture(bool readable);

    void ProcessReceivedData() override;
    void CompleteContent() override;
    bool NeedsMainThreadCompletion() const override { return true; }

    // The texture once the handler is done, looked up by its instance id: null before, when loading
    // failed, and once the texture was destroyed.
    Texture2D* GetTexture() const;
    // Main thread: records that the texture went to script (its managed wrapper exists) and lets the
    // collection treat it as an ordinary asset. Only the first call changes the texture.
    void MarkTextureHandedToScript();
    bool IsNonReadable() const { return m_NonReadable; }

    ~DownloadHandlerTexture() override;

private:
    Texture2D* m_Texture;    // set on the worker by ProcessReceivedData; read only by it
    int32_t m_TextureID;     // the texture's instance id, 0 for none; published by the done flag
    std::atomic<bool> m_HandedToScript;
    bool m_NonReadable;
};
