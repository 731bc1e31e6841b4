#pragma once
// The Metal objects the shell's display surface uses, as a recording layer: there is no Metal on
// this platform, so devices, textures, command queues, layers and drawables are plain records. Every
// creation is checked as the system checks it (sizes above 0, a multisample texture with a sample
// count the device supports) and recorded; nothing is ever drawn. A device's supported sample
// counts and a layer's drawable supply can be set, so tests can stand for a particular machine.
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace mtl
{
    enum PixelFormat : uint32_t
    {
        kPixelFormatInvalid = 0,
        kPixelFormatBGRA8Unorm = 80,
        kPixelFormatBGRA8Unorm_sRGB = 81,
        kPixelFormatDepth32Float = 252,
        kPixelFormatStencil8 = 253,
        kPixelFormatBGR10_XR = 554,
        kPixelFormatBGR10_XR_sRGB = 555,
    };

    enum TextureType : uint32_t
    {
        kTextureType2D = 2,
        kTextureType2DMultisample = 4,
    };

    // Usage bits: 1 shader read, 2 shader write, 4 render target.
    enum TextureUsage : uint32_t
    {
        kTextureUsageShaderRead = 1,
        kTextureUsageShaderWrite = 2,
        kTextureUsageRenderTarget = 4,
    };

    struct TextureDescriptor
    {
        TextureType type = kTextureType2D;
        PixelFormat pixelFormat = kPixelFormatInvalid;
        int width = 0;
        int height = 0;
        int depth = 1;
        int mipmapLevelCount = 1;
        int arrayLength = 1;
        int sampleCount = 1;
        uint32_t usage = 0;
        // A 2D descriptor without mipmaps (the system's texture2DDescriptor... convenience).
        static TextureDescriptor Texture2D(PixelFormat format, int width, int height);
    };

    class Texture : public std::enable_shared_from_this<Texture>
    {
    public:
        explicit Texture(const TextureDescriptor& descriptor) : m_Descriptor(descriptor) {}
        const TextureDescriptor& Descriptor() const { return m_Descriptor; }
        int Width() const { return m_Descriptor.width; }
        int Height() const { return m_Descriptor.height; }
        int SampleCount() const { return m_Descriptor.sampleCount; }
        PixelFormat Format() const { return m_Descriptor.pixelFormat; }
        void SetLabel(std::string label) { m_Label = std::move(label); }
        const std::string& Label() const { return m_Label; }

    private:
        TextureDescriptor m_Descriptor;
        std::string m_Label;
    };
    using TextureRef = std::shared_ptr<Texture>;

    class CommandQueue
    {
    };
    using CommandQueueRef = std::shared_ptr<CommandQueue>;

    class Device
    {
    public:
        Device() = default;
        // Sample counts 1, 2, 4 and 8 unless the set is replaced.
        void SetSupportedSampleCounts(std::set<int> counts) { m_SampleCounts = std::move(counts); }
        bool SupportsTextureSampleCount(int count) const { return m_SampleCounts.count(count) != 0; }
        // Null for an invalid descriptor (no size, an unsupported sample count, a multisample count
        // on a single-sample type or the reverse); every texture made is recorded.
        TextureRef NewTexture(const TextureDescriptor& descriptor);
        CommandQueueRef NewCommandQueue();
        const std::vector<TextureDescriptor>& CreatedTextures() const { return m_Created; }
        int RefusedTextures() const { return m_Refused; }
        int CommandQueues() const { return m_Queues; }

    private:
        std::set<int> m_SampleCounts{1, 2, 4, 8};
        std::vector<TextureDescriptor> m_Created;
        int m_Refused = 0;
        int m_Queues = 0;
    };
    using DeviceRef = std::shared_ptr<Device>;

    class Drawable
    {
    public:
        explicit Drawable(TextureRef texture) : m_Texture(std::move(texture)) {}
        const TextureRef& GetTexture() const { return m_Texture; }

    private:
        TextureRef m_Texture;
    };
    using DrawableRef = std::shared_ptr<Drawable>;

    // The view's layer: its device, pixel format and drawable size; hands out drawables whose
    // texture has the layer's size and format.
    class Layer
    {
    public:
        void SetDevice(DeviceRef device) { m_Device = std::move(device); }
        const DeviceRef& GetDevice() const { return m_Device; }
        void SetPixelFormat(PixelFormat format) { m_PixelFormat = format; }
        PixelFormat GetPixelFormat() const { return m_PixelFormat; }
        void SetFramebufferOnly(bool only) { m_FramebufferOnly = only; }
        bool IsFramebufferOnly() const { return m_FramebufferOnly; }
        void SetPresentsWithTransaction(bool value) { m_PresentsWithTransaction = value; }
        bool PresentsWithTransaction() const { return m_PresentsWithTransaction; }
        void SetDrawsAsynchronously(bool value) { m_DrawsAsynchronously = value; }
        bool DrawsAsynchronously() const { return m_DrawsAsynchronously; }
        void SetDrawableSize(int width, int height);
        int DrawableWidth() const { return m_Width; }
        int DrawableHeight() const { return m_Height; }
        // Tests: whether the system has a drawable to give.
        void SetDrawablesAvailable(bool available) { m_DrawablesAvailable = available; }
        // Null without a device, a size or an available drawable.
        DrawableRef NextDrawable();
        int DrawablesTaken() const { return m_DrawablesTaken; }

    private:
        DeviceRef m_Device;
        PixelFormat m_PixelFormat = kPixelFormatBGRA8Unorm;
        bool m_FramebufferOnly = true;
        bool m_PresentsWithTransaction = false;
        bool m_DrawsAsynchronously = false;
        int m_Width = 0;
        int m_Height = 0;
        bool m_DrawablesAvailable = true;
        int m_DrawablesTaken = 0;
    };

    // The engine device's current command buffer: records the drawables presented through it.
    class CommandBuffer
    {
    public:
        void PresentDrawable(const DrawableRef& drawable) { m_Presented.push_back(drawable); }
        const std::vector<DrawableRef>& Presented() const { return m_Presented; }

    private:
        std::vector<DrawableRef> m_Presented;
    };
}
