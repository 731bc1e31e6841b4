#pragma once
// Downloads an image into a texture: the bytes are kept like the buffer handler's, decoded into a
// texture on the worker that finishes the request, and the texture's upload completes on the main
// thread.
#include <atomic>

#include "Modules/VeltoWebRequest/Public/DownloadHandler/DownloadHandler.h"

class Texture2D;

class DownloadHandlerTexture : public DownloadHandlerBuffer
{
public:
    explicit DownloadHandlerTexture(bool readable);

    void ProcessReceivedData() override;
    void CompleteContent() override;
    bool NeedsMainThreadCompletion() const override { return true; }

    // The texture once the handler is done (null before, and when loading failed).
    Texture2D* GetTexture() const { return IsDone() ? m_Texture : nullptr; }
    bool IsNonReadable() const { return m_NonReadable; }

    ~DownloadHandlerTexture() override = default;

private:
    Texture2D* m_Texture;
    bool m_NonReadable;
};
