// The layer's records: numbering and live counts, autorelease pools, the framework bundle, the
// descriptors, and the pixel formats' sizes.
#include <algorithm>
#include <cstring>

#include "Platform/Metal/MetalLayer.h"

namespace mtl
{
    namespace
    {
        // Orders kinds by their characters, not their addresses. The same kind name can sit at
        // different addresses, for example as a literal here and as the text of a std::string
        // given to LiveObjectCount, and both must reach the same entry.
        struct KindLess
        {
            bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
        };
        // Tallies for one kind. The two fields part ways as soon as an object dies, because only
        // one of them is ever lowered.
        struct Counts
        {
            // The last number handed out. Destruction leaves it alone, so a number is not given
            // again when its object goes: after #1 and #2 are made and #2 is destroyed, the next
            // one is #3.
            uint32_t numbers = 0;
            int live = 0;
        };
        // Bookkeeping shared by all threads. The mutex covers both the map and the total, so the
        // total equals the sum of the live counts whenever the lock is free.
        struct Registry
        {
            std::mutex mutex;
            // The keys are bare pointers and the map does not own their text. Entries are not
            // erased, so a kind passed to the Object constructor must stay valid for the rest of
            // the process, as a string literal does.
            std::map<const char*, Counts, KindLess> kinds;
            int total = 0;
        };
        Registry& GetRegistry()
        {
            // Allocated once and not deleted, so objects that are destroyed during static
            // destruction at exit can still lock the mutex and count themselves down.
            static Registry* s_Registry = new Registry();
            return *s_Registry;
        }

        // One stack of pools per thread, innermost pool last. No lock is needed because other
        // threads have their own stack, and a token therefore means something only on the thread
        // that pushed it.
        thread_local std::vector<std::vector<ObjectRef>> t_Pools;
    }

    // Takes the next number of its kind under the registry lock. The pointer is kept as well as
    // used for the lookup, since the destructor and Name() both read it later.
    Object::Object(const char* kind) : m_Kind(kind)
    {
        Registry& registry = GetRegistry();
        std::lock_guard<std::mutex> lock(registry.mutex);
        // The first object of a kind creates a zeroed entry here, so numbering starts at 1.
        Counts& counts = registry.kinds[kind];
        m_Number = ++counts.numbers;
        ++counts.live;
        ++registry.total;
    }

    // Undoes the live counts only. The lookup finds the entry the constructor made, so the
    // subscript adds nothing.
    Object::~Object()
    {
        Registry& registry = GetRegistry();
        std::lock_guard<std::mutex> lock(registry.mutex);
        --registry.kinds[m_Kind].live;
        --registry.total;
    }

    void Object::SetLabel(std::string label)
    {
        std::lock_guard<std::mutex> lock(m_LabelMutex);
        m_Label = std::move(label);
    }

    // Returns a copy made while the lock is held. A reference could be read while another thread
    // is replacing the string in SetLabel.
    std::string Object::Label() const
    {
        std::lock_guard<std::mutex> lock(m_LabelMutex);
        return m_Label;
    }

    // Gives the label, or kind and number when the label is empty, for instance "SamplerState#3".
    // The label is fetched once through Label(), which does its own locking; holding m_LabelMutex
    // around that call would lock a non-recursive mutex twice.
    std::string Object::Name() const
    {
        std::string label = Label();
        if (!label.empty())
            return label;
        return std::string(m_Kind) + "#" + std::to_string(m_Number);
    }

    int LiveObjectCount()
    {
        Registry& registry = GetRegistry();
        std::lock_guard<std::mutex> lock(registry.mutex);
        return registry.total;
    }

    // Counts the living objects of one kind, matched by exact, case-sensitive text. A kind that
    // has had no object yet gives 0.
    int LiveObjectCount(const std::string& kind)
    {
        Registry& registry = GetRegistry();
        std::lock_guard<std::mutex> lock(registry.mutex);
        // Uses find and not the subscript: the subscript would insert an entry whose key points
        // into the caller's string, and that pointer would dangle once the string is gone.
        auto it = registry.kinds.find(kind.c_str());
        return it != registry.kinds.end() ? it->second.live : 0;
    }

    // Opens a pool on the calling thread. The token is the index of the new pool, which is also
    // the depth before the push, so the first pool gets 0.
    AutoreleasePoolToken AutoreleasePoolPush()
    {
        t_Pools.emplace_back();
        return t_Pools.size() - 1;
    }

    // Cuts the stack back to the depth it had before the matching push, closing any inner pools
    // left open as well. With three pools, token 1 closes index 2, then index 1, and leaves index
    // 0. A token at or above the current depth does nothing.
    void AutoreleasePoolPop(AutoreleasePoolToken token)
    {
        while (t_Pools.size() > token)
        {
            // Released outside the pool stack: a destructor may autorelease into the pool below.
            std::vector<ObjectRef> released = std::move(t_Pools.back());
            // The pool must leave the stack before its objects are released, so that Autorelease,
            // if called from a destructor, sees the pool below as the innermost one. If that pool
            // is also being closed, the next turn of the loop releases what was added.
            t_Pools.pop_back();
            // Drops this pool's references here. An object dies now only if nobody else holds one.
            released.clear();
        }
    }

    // Hands one reference to the innermost pool of this thread. With no pool open, the reference
    // ends with this call, so an object with no other holder is destroyed at once. Null is
    // ignored.
    void Autorelease(ObjectRef object)
    {
        if (object && !t_Pools.empty())
            t_Pools.back().push_back(std::move(object));
    }

    // Adds up the references held by all open pools of the calling thread. An object autoreleased
    // twice counts twice.
    size_t AutoreleasedCount()
    {
        size_t count = 0;
        for (const std::vector<ObjectRef>& pool : t_Pools)
            count += pool.size();
        return count;
    }

    // ----- Bundle -----

    const std::vector<std::string>& Bundle::ClassNames()
    {
        // Built on the first call, so a Bundle constructed during static initialisation still
        // finds the list ready. Reset() makes one class for each name here.
        static const std::vector<std::string> s_Names = {
            "MTLDepthStencilDescriptor",
            "MTLStencilDescriptor",
            "MTLRenderPipelineDescriptor",
            "MTLComputePipelineDescriptor",
            "MTLRenderPipelineColorAttachmentDescriptor",
            "MTLRenderPassDescriptor",
            "MTLRenderPassAttachmentDescriptor",
            "MTLRenderPassColorAttachmentDescriptor",
            "MTLRenderPassDepthAttachmentDescriptor",
            "MTLRenderPassStencilAttachmentDescriptor",
            "MTLSamplerDescriptor",
            "MTLVertexDescriptor",
            "MTLVertexAttributeDescriptor",
            "MTLVertexBufferLayoutDescriptor",
            "MTLTextureDescriptor",
            "MTLCompileOptions",
            "MTLStageInputOutputDescriptor",
            "MTLBufferLayoutDescriptor",
            "MTLAttributeDescriptor",
        };
        return s_Names;
    }

    // A new bundle starts with the full set of classes.
    Bundle::Bundle() { Reset(); }

    // Looks a class up by exact name and gives null for one that is not listed or has been
    // removed. The reference is copied under the lock, so the caller's class survives a later
    // RemoveClass or Reset.
    ClassRef Bundle::ClassNamed(const std::string& name) const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        auto it = m_Classes.find(name);
        return it != m_Classes.end() ? it->second : nullptr;
    }

    // Makes later lookups of this name give null until Reset() is called. An unknown name changes
    // nothing. On the bundle from MetalBundle() the removal is seen by every user in the process.
    void Bundle::RemoveClass(const std::string& name)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Classes.erase(name);
    }

    // Restores removed classes and replaces the others with new Class objects, so a reference
    // obtained earlier no longer points to the same object as a new lookup. The lock spans both
    // the clearing and the refill, so ClassNamed cannot see a half-filled table.
    void Bundle::Reset()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Classes.clear();
        for (const std::string& name : ClassNames())
            m_Classes[name] = std::make_shared<const Class>(name);
    }

    // The process-wide bundle, created on the first call. Every caller gets the same instance,
    // including whatever removals have been made to it.
    const BundleRef& MetalBundle()
    {
        static const BundleRef s_Bundle = std::make_shared<Bundle>();
        return s_Bundle;
    }

    // ----- Descriptors -----

    TextureDescriptor TextureDescriptor::Texture2D(PixelFormat format, int width, int height)
    {
        // Only format and size are set; all other fields keep the defaults of TextureDescriptor.
        // The arguments are stored unchecked.
        TextureDescriptor descriptor;
        descriptor.pixelFormat = format;
        descriptor.width = width;
        descriptor.height = height;
        return descriptor;
    }

    // Depth and stencil attachments exist from the start, while the colour slots are left for
    // ColorAttachment to fill on demand.
    RenderPassDescriptor::RenderPassDescriptor() : Object("RenderPassDescriptor")
    {
        m_Depth = std::make_shared<RenderPassDepthAttachmentDescriptor>();
        m_Stencil = std::make_shared<RenderPassStencilAttachmentDescriptor>();
    }

    // Gives the attachment for editing and creates it on first use, so even a mere look through
    // this method fills the slot. Use PeekColorAttachment to test whether a slot is in use. An
    // index outside 0 to kMaxColorAttachments - 1 gives null.
    RenderPassColorAttachmentDescriptorRef RenderPassDescriptor::ColorAttachment(int index)
    {
        if (index < 0 || index >= kMaxColorAttachments)
            return nullptr;
        // Must be a reference: the new attachment has to land in the array, or the caller's edits
        // would go to an object the pass does not hold.
        RenderPassColorAttachmentDescriptorRef& slot = m_Colors[size_t(index)];
        if (!slot)
            slot = std::make_shared<RenderPassColorAttachmentDescriptor>();
        return slot;
    }

    // Shares the given attachment, so later edits to it show in this pass. Null empties the slot,
    // and the next ColorAttachment call then creates a fresh default one. An index out of range is
    // ignored.
    void RenderPassDescriptor::SetColorAttachment(int index, RenderPassColorAttachmentDescriptorRef attachment)
    {
        if (index >= 0 && index < kMaxColorAttachments)
            m_Colors[size_t(index)] = std::move(attachment);
    }

    // Reads a slot without creating anything, giving null for an empty slot or a bad index. The
    // result refers to the slot itself, so it reflects later changes and must not outlive the
    // descriptor; copy it to keep the attachment.
    const RenderPassColorAttachmentDescriptorRef& RenderPassDescriptor::PeekColorAttachment(int index) const
    {
        // Static because a reference is returned: a local null would be gone by the time the
        // caller reads it.
        static const RenderPassColorAttachmentDescriptorRef s_None;
        return index >= 0 && index < kMaxColorAttachments ? m_Colors[size_t(index)] : s_None;
    }

    // Creates the attribute on first use, as with colour attachments, so touching an index marks
    // it as used for code that later peeks at the slots.
    VertexAttributeDescriptorRef VertexDescriptor::Attribute(int index)
    {
        if (index < 0 || index >= kMaxVertexAttributes)
            return nullptr;
        VertexAttributeDescriptorRef& slot = m_Attributes[size_t(index)];
        if (!slot)
            slot = std::make_shared<VertexAttributeDescriptor>();
        return slot;
    }

    // Same create-on-demand rule for buffer layouts. kMaxBufferIndex is itself out of range; the
    // largest usable index is one below it.
    VertexBufferLayoutDescriptorRef VertexDescriptor::Layout(int index)
    {
        if (index < 0 || index >= kMaxBufferIndex)
            return nullptr;
        VertexBufferLayoutDescriptorRef& slot = m_Layouts[size_t(index)];
        if (!slot)
            slot = std::make_shared<VertexBufferLayoutDescriptor>();
        return slot;
    }

    // Leaves empty slots empty, which lets RenderPipelineState copy only the attributes that were
    // really set.
    const VertexAttributeDescriptorRef& VertexDescriptor::PeekAttribute(int index) const
    {
        static const VertexAttributeDescriptorRef s_None;
        return index >= 0 && index < kMaxVertexAttributes ? m_Attributes[size_t(index)] : s_None;
    }

    const VertexBufferLayoutDescriptorRef& VertexDescriptor::PeekLayout(int index) const
    {
        static const VertexBufferLayoutDescriptorRef s_None;
        return index >= 0 && index < kMaxBufferIndex ? m_Layouts[size_t(index)] : s_None;
    }

    // Creates the slot's attachment on first use, so calling this alone is enough to make a
    // pipeline built from the descriptor carry that attachment.
    RenderPipelineColorAttachmentDescriptorRef RenderPipelineDescriptor::ColorAttachment(int index)
    {
        if (index < 0 || index >= kMaxColorAttachments)
            return nullptr;
        RenderPipelineColorAttachmentDescriptorRef& slot = m_Colors[size_t(index)];
        if (!slot)
            slot = std::make_shared<RenderPipelineColorAttachmentDescriptor>();
        return slot;
    }

    // Replaces the slot, or empties it when given null. An index out of range is ignored.
    void RenderPipelineDescriptor::SetColorAttachment(int index, RenderPipelineColorAttachmentDescriptorRef attachment)
    {
        if (index >= 0 && index < kMaxColorAttachments)
            m_Colors[size_t(index)] = std::move(attachment);
    }

    // The const lookup that RenderPipelineState relies on to walk all slots without filling the
    // empty ones.
    const RenderPipelineColorAttachmentDescriptorRef& RenderPipelineDescriptor::PeekColorAttachment(int index) const
    {
        static const RenderPipelineColorAttachmentDescriptorRef s_None;
        return index >= 0 && index < kMaxColorAttachments ? m_Colors[size_t(index)] : s_None;
    }

    // ----- Formats -----

    int BytesPerPixel(PixelFormat format)
    {
        // Gives the size of one texel, and 0 for block-compressed, invalid or unlisted formats.
        // Callers must handle 0 before dividing by it; FormatLayout is the one that covers
        // compressed formats.
        switch (format)
        {
            case kPixelFormatA8Unorm:
            case kPixelFormatR8Unorm:
            case kPixelFormatR8Unorm_sRGB:
            case kPixelFormatStencil8:
                return 1;
            case kPixelFormatR16Unorm:
            case kPixelFormatR16Float:
            case kPixelFormatRG8Unorm:
            case kPixelFormatRG8Unorm_sRGB:
            case kPixelFormatB5G6R5Unorm:
            case kPixelFormatA1BGR5Unorm:
            case kPixelFormatABGR4Unorm:
                return 2;
            case kPixelFormatR32Uint:
            case kPixelFormatR32Float:
            case kPixelFormatRG16Unorm:
            case kPixelFormatRG16Float:
            case kPixelFormatRGBA8Unorm:
            case kPixelFormatRGBA8Unorm_sRGB:
            case kPixelFormatBGRA8Unorm:
            case kPixelFormatBGRA8Unorm_sRGB:
            // The packed formats share one 32-bit word: 10+10+10+2 bits here, 11+11+10 for RG11B10
            // and 9+9+9+5 for RGB9E5, each making 4 bytes.
            case kPixelFormatRGB10A2Unorm:
            case kPixelFormatRG11B10Float:
            case kPixelFormatRGB9E5Float:
            case kPixelFormatDepth32Float:
            case kPixelFormatBGR10_XR:
            case kPixelFormatBGR10_XR_sRGB:
                return 4;
            case kPixelFormatRG32Uint:
            case kPixelFormatRG32Float:
            case kPixelFormatRGBA16Unorm:
            case kPixelFormatRGBA16Uint:
            case kPixelFormatRGBA16Float:
            // With alpha, the XR formats take 64 bits per texel, twice the size of the BGR10_XR
            // pair above.
            case kPixelFormatBGRA10_XR:
            case kPixelFormatBGRA10_XR_sRGB:
                return 8;
            case kPixelFormatRGBA32Uint:
            case kPixelFormatRGBA32Float:
                return 16;
            default:
                return 0;
        }
    }

    // Describes a format as bytes per block, block width and block height. To size a row, round
    // the width up to whole blocks: 100 texels of ASTC 6x6 need 17 blocks of 16 bytes, which is
    // 272 bytes.
    PixelFormatLayout FormatLayout(PixelFormat format)
    {
        switch (format)
        {
            case kPixelFormatPVRTC_RGB_2BPP: case kPixelFormatPVRTC_RGB_2BPP_sRGB: case kPixelFormatPVRTC_RGBA_2BPP: case kPixelFormatPVRTC_RGBA_2BPP_sRGB:
                // 8 bytes are 64 bits spread over 8 x 4 = 32 texels, hence 2 bits per texel. The
                // next group spreads the same 64 bits over 16 texels, hence 4.
                return {8, 8, 4};
            case kPixelFormatPVRTC_RGB_4BPP: case kPixelFormatPVRTC_RGB_4BPP_sRGB: case kPixelFormatPVRTC_RGBA_4BPP: case kPixelFormatPVRTC_RGBA_4BPP_sRGB:
            case kPixelFormatEAC_R11Unorm: case kPixelFormatEAC_R11Snorm: case kPixelFormatETC2_RGB8: case kPixelFormatETC2_RGB8_sRGB:
            case kPixelFormatETC2_RGB8A1: case kPixelFormatETC2_RGB8A1_sRGB:
                return {8, 4, 4};
            case kPixelFormatEAC_RG11Unorm: case kPixelFormatEAC_RG11Snorm: case kPixelFormatEAC_RGBA8: case kPixelFormatEAC_RGBA8_sRGB:
            case kPixelFormatASTC_4x4_sRGB: case kPixelFormatASTC_4x4_LDR:
                return {16, 4, 4};
            case kPixelFormatASTC_5x5_sRGB: case kPixelFormatASTC_5x5_LDR: return {16, 5, 5};
            case kPixelFormatASTC_6x6_sRGB: case kPixelFormatASTC_6x6_LDR: return {16, 6, 6};
            case kPixelFormatASTC_8x8_sRGB: case kPixelFormatASTC_8x8_LDR: return {16, 8, 8};
            case kPixelFormatASTC_10x10_sRGB: case kPixelFormatASTC_10x10_LDR: return {16, 10, 10};
            case kPixelFormatASTC_12x12_sRGB: case kPixelFormatASTC_12x12_LDR: return {16, 12, 12};
            default:
                // Uncompressed formats are blocks of one texel, so the same size formula works for
                // both sorts. An unknown format comes out as {0, 1, 1}.
                return {BytesPerPixel(format), 1, 1};
        }
    }

    // Derived from the block size, so a format added to FormatLayout with larger blocks is classed
    // correctly without a change here. Invalid and unknown formats count as uncompressed.
    bool IsCompressedFormat(PixelFormat format)
    {
        const PixelFormatLayout layout = FormatLayout(format);
        return layout.blockWidth > 1 || layout.blockHeight > 1;
    }

    // Depth and stencil are disjoint here: no format answers true to both tests.
    bool IsDepthFormat(PixelFormat format) { return format == kPixelFormatDepth32Float; }
    bool IsStencilFormat(PixelFormat format) { return format == kPixelFormatStencil8; }

    // Returns string literals, so the pointer stays valid and must not be freed. The switch has no
    // default, which lets compilers that check enum switches report a missing case; a value
    // without a case falls through to "Unknown".
    const char* PixelFormatName(PixelFormat format)
    {
        switch (format)
        {
            case kPixelFormatInvalid: return "Invalid";
            case kPixelFormatA8Unorm: return "A8Unorm";
            case kPixelFormatR8Unorm: return "R8Unorm";
            case kPixelFormatR8Unorm_sRGB: return "R8Unorm_sRGB";
            case kPixelFormatR16Unorm: return "R16Unorm";
            case kPixelFormatR16Float: return "R16Float";
            case kPixelFormatRG8Unorm: return "RG8Unorm";
            case kPixelFormatRG8Unorm_sRGB: return "RG8Unorm_sRGB";
            case kPixelFormatB5G6R5Unorm: return "B5G6R5Unorm";
            case kPixelFormatA1BGR5Unorm: return "A1BGR5Unorm";
            case kPixelFormatABGR4Unorm: return "ABGR4Unorm";
            case kPixelFormatR32Uint: return "R32Uint";
            case kPixelFormatR32Float: return "R32Float";
            case kPixelFormatRG16Unorm: return "RG16Unorm";
            case kPixelFormatRG16Float: return "RG16Float";
            case kPixelFormatRGBA8Unorm: return "RGBA8Unorm";
            case kPixelFormatRGBA8Unorm_sRGB: return "RGBA8Unorm_sRGB";
            case kPixelFormatBGRA8Unorm: return "BGRA8Unorm";
            case kPixelFormatBGRA8Unorm_sRGB: return "BGRA8Unorm_sRGB";
            case kPixelFormatRGB10A2Unorm: return "RGB10A2Unorm";
            case kPixelFormatRG11B10Float: return "RG11B10Float";
            case kPixelFormatRGB9E5Float: return "RGB9E5Float";
            case kPixelFormatRG32Uint: return "RG32Uint";
            case kPixelFormatRG32Float: return "RG32Float";
            case kPixelFormatRGBA16Unorm: return "RGBA16Unorm";
            case kPixelFormatRGBA16Uint: return "RGBA16Uint";
            case kPixelFormatRGBA16Float: return "RGBA16Float";
            case kPixelFormatRGBA32Uint: return "RGBA32Uint";
            case kPixelFormatRGBA32Float: return "RGBA32Float";
            case kPixelFormatPVRTC_RGB_2BPP: return "PVRTC_RGB_2BPP";
            case kPixelFormatPVRTC_RGB_2BPP_sRGB: return "PVRTC_RGB_2BPP_sRGB";
            case kPixelFormatPVRTC_RGB_4BPP: return "PVRTC_RGB_4BPP";
            case kPixelFormatPVRTC_RGB_4BPP_sRGB: return "PVRTC_RGB_4BPP_sRGB";
            case kPixelFormatPVRTC_RGBA_2BPP: return "PVRTC_RGBA_2BPP";
            case kPixelFormatPVRTC_RGBA_2BPP_sRGB: return "PVRTC_RGBA_2BPP_sRGB";
            case kPixelFormatPVRTC_RGBA_4BPP: return "PVRTC_RGBA_4BPP";
            case kPixelFormatPVRTC_RGBA_4BPP_sRGB: return "PVRTC_RGBA_4BPP_sRGB";
            case kPixelFormatEAC_R11Unorm: return "EAC_R11Unorm";
            case kPixelFormatEAC_R11Snorm: return "EAC_R11Snorm";
            case kPixelFormatEAC_RG11Unorm: return "EAC_RG11Unorm";
            case kPixelFormatEAC_RG11Snorm: return "EAC_RG11Snorm";
            case kPixelFormatEAC_RGBA8: return "EAC_RGBA8";
            case kPixelFormatEAC_RGBA8_sRGB: return "EAC_RGBA8_sRGB";
            case kPixelFormatETC2_RGB8: return "ETC2_RGB8";
            case kPixelFormatETC2_RGB8_sRGB: return "ETC2_RGB8_sRGB";
            case kPixelFormatETC2_RGB8A1: return "ETC2_RGB8A1";
            case kPixelFormatETC2_RGB8A1_sRGB: return "ETC2_RGB8A1_sRGB";
            case kPixelFormatASTC_4x4_sRGB: return "ASTC_4x4_sRGB";
            case kPixelFormatASTC_5x5_sRGB: return "ASTC_5x5_sRGB";
            case kPixelFormatASTC_6x6_sRGB: return "ASTC_6x6_sRGB";
            case kPixelFormatASTC_8x8_sRGB: return "ASTC_8x8_sRGB";
            case kPixelFormatASTC_10x10_sRGB: return "ASTC_10x10_sRGB";
            case kPixelFormatASTC_12x12_sRGB: return "ASTC_12x12_sRGB";
            case kPixelFormatASTC_4x4_LDR: return "ASTC_4x4_LDR";
            case kPixelFormatASTC_5x5_LDR: return "ASTC_5x5_LDR";
            case kPixelFormatASTC_6x6_LDR: return "ASTC_6x6_LDR";
            case kPixelFormatASTC_8x8_LDR: return "ASTC_8x8_LDR";
            case kPixelFormatASTC_10x10_LDR: return "ASTC_10x10_LDR";
            case kPixelFormatASTC_12x12_LDR: return "ASTC_12x12_LDR";
            case kPixelFormatDepth32Float: return "Depth32Float";
            case kPixelFormatStencil8: return "Stencil8";
            case kPixelFormatBGRA10_XR: return "BGRA10_XR";
            case kPixelFormatBGRA10_XR_sRGB: return "BGRA10_XR_sRGB";
            case kPixelFormatBGR10_XR: return "BGR10_XR";
            case kPixelFormatBGR10_XR_sRGB: return "BGR10_XR_sRGB";
        }
        return "Unknown";
    }

    // Gives the tightly packed size: component count times component size. Half3 is 3 x 2 = 6
    // bytes and UChar3 is 3, with no padding up to 4. Normalized variants differ in how values are
    // read, not in size. Unlisted formats give 0.
    int VertexFormatSize(VertexFormat format)
    {
        switch (format)
        {
            case kVertexFormatUChar2: case kVertexFormatChar2: case kVertexFormatUChar2Normalized: case kVertexFormatChar2Normalized: return 2;
            case kVertexFormatUChar3: case kVertexFormatChar3: case kVertexFormatUChar3Normalized: case kVertexFormatChar3Normalized: return 3;
            case kVertexFormatUChar4: case kVertexFormatChar4: case kVertexFormatUChar4Normalized: case kVertexFormatChar4Normalized: return 4;
            case kVertexFormatUShort2: case kVertexFormatShort2: case kVertexFormatUShort2Normalized: case kVertexFormatShort2Normalized: case kVertexFormatHalf2: return 4;
            case kVertexFormatUShort3: case kVertexFormatShort3: case kVertexFormatUShort3Normalized: case kVertexFormatShort3Normalized: case kVertexFormatHalf3: return 6;
            case kVertexFormatUShort4: case kVertexFormatShort4: case kVertexFormatUShort4Normalized: case kVertexFormatShort4Normalized: case kVertexFormatHalf4: return 8;
            case kVertexFormatFloat: case kVertexFormatInt: case kVertexFormatUInt: return 4;
            case kVertexFormatFloat2: case kVertexFormatInt2: case kVertexFormatUInt2: return 8;
            case kVertexFormatFloat3: case kVertexFormatInt3: case kVertexFormatUInt3: return 12;
            case kVertexFormatFloat4: case kVertexFormatInt4: case kVertexFormatUInt4: return 16;
            default: return 0;
        }
    }

    // Puts all counters on one line in a fixed order. Zero counts are printed too.
    std::string FrameSummary::Text() const
    {
        return "command buffers " + std::to_string(commandBuffers) + ", passes " + std::to_string(passes) + ", draws " + std::to_string(draws) +
               ", dispatches " + std::to_string(dispatches) + ", blit passes " + std::to_string(blitPasses) + ", presents " +
               std::to_string(presents) + ", validation failures " + std::to_string(validationFailures);
    }

    // ----- States -----

    DepthStencilState::DepthStencilState(const DepthStencilDescriptor& descriptor)
        : Object("DepthStencilState"), m_DepthCompare(descriptor.depthCompareFunction), m_DepthWrite(descriptor.depthWriteEnabled)
    {
        // Takes a snapshot of one stencil face, so editing the descriptor afterwards does not
        // alter the state. Fields are copied one by one, so a field added to StencilDescriptor
        // must be added here as well. A missing face stays null.
        auto copy = [](const StencilDescriptorRef& face) -> StencilDescriptorRef {
            if (!face)
                return nullptr;
            StencilDescriptorRef result = std::make_shared<StencilDescriptor>();
            result->stencilCompareFunction = face->stencilCompareFunction;
            result->stencilFailureOperation = face->stencilFailureOperation;
            result->depthFailureOperation = face->depthFailureOperation;
            result->depthStencilPassOperation = face->depthStencilPassOperation;
            result->readMask = face->readMask;
            result->writeMask = face->writeMask;
            return result;
        };
        m_Front = copy(descriptor.frontFaceStencil);
        // A descriptor that uses one object for both faces still yields two separate copies.
        m_Back = copy(descriptor.backFaceStencil);
        SetLabel(descriptor.label);
    }

    // Copies the settings field by field into the state's own descriptor, so a new sampler field
    // must be added here to take effect. The label is stored twice; a later SetLabel on the state
    // changes the object's name but not the label in m_Descriptor.
    SamplerState::SamplerState(const SamplerDescriptor& descriptor) : Object("SamplerState")
    {
        m_Descriptor.minFilter = descriptor.minFilter;
        m_Descriptor.magFilter = descriptor.magFilter;
        m_Descriptor.mipFilter = descriptor.mipFilter;
        m_Descriptor.sAddressMode = descriptor.sAddressMode;
        m_Descriptor.tAddressMode = descriptor.tAddressMode;
        m_Descriptor.rAddressMode = descriptor.rAddressMode;
        m_Descriptor.maxAnisotropy = descriptor.maxAnisotropy;
        m_Descriptor.lodMinClamp = descriptor.lodMinClamp;
        m_Descriptor.lodMaxClamp = descriptor.lodMaxClamp;
        m_Descriptor.compareFunction = descriptor.compareFunction;
        m_Descriptor.normalizedCoordinates = descriptor.normalizedCoordinates;
        m_Descriptor.label = descriptor.label;
        SetLabel(descriptor.label);
    }

    Function::Function(FunctionInfo info, detail::DeviceStateRef device) : Object("Function"), m_Info(std::move(info)), m_Device(std::move(device)) {}

    Library::Library(std::vector<FunctionRef> functions) : Object("Library"), m_Functions(std::move(functions)) {}

    // Searches in library order and takes the first match, or gives null if there is none. Each
    // hit builds a new Function from the stored one's info and device, so two lookups of one name
    // give distinct objects with their own numbers and labels. Entries in m_Functions must not be
    // null.
    FunctionRef Library::NewFunctionWithName(const std::string& name) const
    {
        for (const FunctionRef& function : m_Functions)
            if (function->FunctionName() == name)
                return std::make_shared<Function>(function->Info(), function->DeviceState());
        return nullptr;
    }

    // Names come in library order, and duplicates are kept even though a lookup can reach only the
    // first of them.
    std::vector<std::string> Library::FunctionNames() const
    {
        std::vector<std::string> names;
        for (const FunctionRef& function : m_Functions)
            names.push_back(function->FunctionName());
        return names;
    }

    // Freezes the descriptor: plain settings, colour attachments and the vertex layout are copied,
    // so the caller may change and reuse the descriptor for the next pipeline. The shader
    // functions are taken over as the descriptor holds them, not rebuilt.
    RenderPipelineState::RenderPipelineState(const RenderPipelineDescriptor& descriptor)
        : Object("RenderPipelineState"), m_Vertex(descriptor.vertexFunction), m_Fragment(descriptor.fragmentFunction),
          m_Depth(descriptor.depthAttachmentPixelFormat), m_Stencil(descriptor.stencilAttachmentPixelFormat), m_SampleCount(descriptor.sampleCount),
          m_AlphaToCoverage(descriptor.alphaToCoverageEnabled), m_MaxTessellationFactor(descriptor.maxTessellationFactor)
    {
        for (int i = 0; i < kMaxColorAttachments; ++i)
        {
            // Peeking matters here: the descriptor is const, and an unused slot must stay null in
            // the state too.
            const RenderPipelineColorAttachmentDescriptorRef& source = descriptor.PeekColorAttachment(i);
            if (!source)
                continue;
            RenderPipelineColorAttachmentDescriptorRef copy = std::make_shared<RenderPipelineColorAttachmentDescriptor>();
            copy->pixelFormat = source->pixelFormat;
            copy->blendingEnabled = source->blendingEnabled;
            copy->sourceRGBBlendFactor = source->sourceRGBBlendFactor;
            copy->destinationRGBBlendFactor = source->destinationRGBBlendFactor;
            copy->rgbBlendOperation = source->rgbBlendOperation;
            copy->sourceAlphaBlendFactor = source->sourceAlphaBlendFactor;
            copy->destinationAlphaBlendFactor = source->destinationAlphaBlendFactor;
            copy->alphaBlendOperation = source->alphaBlendOperation;
            copy->writeMask = source->writeMask;
            // Kept beside the full copy so the format can be read without going through the
            // attachment. Slots skipped above keep the array's initial value.
            m_ColorFormats[size_t(i)] = source->pixelFormat;
            m_Colors[size_t(i)] = std::move(copy);
        }
        // With no vertex descriptor, m_VertexDescriptor stays null, which keeps that case apart
        // from a descriptor that is present but empty.
        if (descriptor.vertexDescriptor)
        {
            m_VertexDescriptor = std::make_shared<VertexDescriptor>();
            for (int i = 0; i < kMaxVertexAttributes; ++i)
                if (const VertexAttributeDescriptorRef& a = descriptor.vertexDescriptor->PeekAttribute(i))
                {
                    // Attribute(i) creates the slot in the new descriptor. The loop bound keeps i
                    // in range, so the result is not null.
                    VertexAttributeDescriptorRef copy = m_VertexDescriptor->Attribute(i);
                    copy->format = a->format;
                    copy->offset = a->offset;
                    copy->bufferIndex = a->bufferIndex;
                }
            for (int i = 0; i < kMaxBufferIndex; ++i)
                if (const VertexBufferLayoutDescriptorRef& l = descriptor.vertexDescriptor->PeekLayout(i))
                {
                    // Layouts follow the same pattern as attributes: only the indices used in the
                    // source come into being in the copy.
                    VertexBufferLayoutDescriptorRef copy = m_VertexDescriptor->Layout(i);
                    copy->stride = l->stride;
                    copy->stepFunction = l->stepFunction;
                    copy->stepRate = l->stepRate;
                }
        }
        SetLabel(descriptor.label);
    }

    // Unlike the method of this name on the descriptor, this one does not create anything: an
    // unused slot or an index out of range gives null, which callers must check.
    const RenderPipelineColorAttachmentDescriptorRef& RenderPipelineState::ColorAttachment(int index) const
    {
        static const RenderPipelineColorAttachmentDescriptorRef s_None;
        return index >= 0 && index < kMaxColorAttachments ? m_Colors[size_t(index)] : s_None;
    }
}
