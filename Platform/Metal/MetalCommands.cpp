// Queues, command buffers and their render, compute and blit encoders: every call checked, recorded
// as one line, and its pixel work done when the buffer executes on the device's thread.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "Platform/Metal/MetalDeviceState.h"

namespace mtl
{
    namespace
    {
        // Gives a null object the name "nil", the word Objective-C uses, so a recorded line for an
        // unbinding call such as setVertexTexture: still reads well and needs no null check at the
        // call.
        std::string NameOf(const Object* object) { return object != nullptr ? object->Name() : std::string("nil"); }
        template <class T>
        std::string NameOf(const std::shared_ptr<T>& object)
        {
            // The cast to the base pointer picks the overload above, which handles an empty
            // pointer, so T must derive from Object.
            return NameOf(static_cast<const Object*>(object.get()));
        }

        // Names a load action for the line that opens a render pass. A value outside the
        // enumeration falls through the switch to "?" and so still gives a printable text.
        const char* LoadName(LoadAction action)
        {
            switch (action)
            {
                case kLoadActionDontCare: return "DontCare";
                case kLoadActionLoad: return "Load";
                case kLoadActionClear: return "Clear";
            }
            return "?";
        }

        // Names a store action for recorded lines and validation texts. As the switch has no
        // default, a value that matches no case reaches the "?" at the end.
        const char* StoreName(StoreAction action)
        {
            switch (action)
            {
                case kStoreActionDontCare: return "DontCare";
                case kStoreActionStore: return "Store";
                case kStoreActionMultisampleResolve: return "MultisampleResolve";
                case kStoreActionStoreAndMultisampleResolve: return "StoreAndMultisampleResolve";
                case kStoreActionUnknown: return "Unknown";
            }
            return "?";
        }

        // True for the two store actions that write the resolve texture. CheckPass and the setters
        // of store actions use it to demand such a texture, and WillEnd uses it to decide which
        // attachments get a resolve step.
        bool Resolves(StoreAction action) { return action == kStoreActionMultisampleResolve || action == kStoreActionStoreAndMultisampleResolve; }

        // Formats with %g: six significant digits and no trailing zeros, so 1.0 gives "1", 0.25
        // gives "0.25" and 1234567 gives "1.23457e+06". The longest such text is far shorter than
        // the 32 bytes, and snprintf would cut it off rather than overrun.
        std::string Num(double value)
        {
            char text[32];
            std::snprintf(text, sizeof(text), "%g", value);
            return text;
        }

        // Turns an index of the attachment array into words. The colour slots come first, and the
        // two further slots hold depth and stencil, so the fall-through case is a colour index.
        std::string SlotName(int slot)
        {
            if (slot == RenderCommandEncoder::kDepthSlot)
                return "depth attachment";
            if (slot == RenderCommandEncoder::kStencilSlot)
                return "stencil attachment";
            return "colour attachment " + std::to_string(slot);
        }

        // The pass descriptor's attachments checked as the system checks them; the first failure's
        // text, or empty with the attachments and the pass size filled.
        std::string CheckPass(const RenderPassDescriptor& d, std::array<PassAttachment, kMaxColorAttachments + 2>& out, int& width, int& height)
        {
            // Size and sample count are taken from the first attachment found and every later one
            // is compared with them. The flag any tells "none found yet" apart from real values
            // and also catches a pass with no texture at all.
            int samples = 0;
            bool any = false;
            for (int slot = 0; slot < kMaxColorAttachments + 2; ++slot)
            {
                const RenderPassAttachmentDescriptor* a = nullptr;
                // Declared inside the loop so that each slot starts with an empty clear pixel. It
                // is encoded in the texture's own format, which lets the later clear copy bytes
                // without knowing about colours, depth or stencil.
                std::vector<uint8_t> clear;
                if (slot < kMaxColorAttachments)
                {
                    // Peek gives a reference that may be empty, which is why the pointer is tested
                    // before its texture is looked at.
                    const RenderPassColorAttachmentDescriptorRef& colour = d.PeekColorAttachment(slot);
                    a = colour.get();
                    if (colour && colour->texture)
                        clear = detail::EncodeClearColor(colour->texture->Format(), colour->clearColor);
                }
                else if (slot == RenderCommandEncoder::kDepthSlot)
                {
                    a = d.DepthAttachment().get();
                    if (a != nullptr && a->texture)
                        clear = detail::EncodeClearDepth(a->texture->Format(), d.DepthAttachment()->clearDepth);
                }
                else
                {
                    a = d.StencilAttachment().get();
                    if (a != nullptr && a->texture)
                        clear = detail::EncodeClearStencil(a->texture->Format(), d.StencilAttachment()->clearStencil);
                }
                // A slot without a texture takes no part in the pass. Its entry in out keeps an
                // empty texture pointer, and that is the mark the encoder tests later to skip
                // unused slots.
                if (a == nullptr || !a->texture)
                    continue;
                const Texture& t = *a->texture;
                const std::string where = SlotName(slot);
                const PixelFormat format = t.Format();
                // The checks return at the first failure, in slot order, so one bad pass gives one
                // message. Slots before the failing one are already filled in out by then, so a
                // caller must use out just when the returned text is empty.
                if ((t.Usage() & kTextureUsageRenderTarget) == 0)
                    return where + ": texture " + t.Name() + " has no render-target usage";
                // Depth, stencil and block-compressed formats are turned away from colour slots.
                // The two tests that follow do the reverse for the depth and stencil slots; a
                // format that is both depth and stencil can satisfy both of them.
                if (slot < kMaxColorAttachments && (IsDepthFormat(format) || IsStencilFormat(format) || IsCompressedFormat(format)))
                    return where + ": the pixel format " + PixelFormatName(format) + " is not a colour-renderable format";
                if (slot == RenderCommandEncoder::kDepthSlot && !IsDepthFormat(format))
                    return where + ": the pixel format " + PixelFormatName(format) + " is not a depth format";
                if (slot == RenderCommandEncoder::kStencilSlot && !IsStencilFormat(format))
                    return where + ": the pixel format " + PixelFormatName(format) + " is not a stencil format";
                // Has to come before the slice test and the size lookup, since both pass this
                // level to LevelSize.
                if (a->level < 0 || a->level >= t.MipmapLevelCount())
                    return where + ": level " + std::to_string(a->level) + " is past the " + std::to_string(t.MipmapLevelCount()) + " levels of " + t.Name();
                // A 3D texture is addressed by depth plane and must leave slice at 0; the other
                // types are addressed by slice and must leave the depth plane at 0. For a 3D level
                // of depth 4, planes 0 to 3 pass and plane 4 fails. The depth is that of the
                // chosen level, not of the whole texture.
                if (t.GetTextureType() == kTextureType3D ? (a->depthPlane < 0 || a->depthPlane >= t.LevelSize(a->level).depth || a->slice != 0)
                                                        : (a->slice < 0 || a->slice >= t.SliceCount() || a->depthPlane != 0))
                    return where + ": slice " + std::to_string(a->slice) + " or depth plane " + std::to_string(a->depthPlane) + " is past " + t.Name();
                const Size size = t.LevelSize(a->level);
                // Compares the sizes of the chosen levels, not of the textures: level 1 of a 512 x
                // 512 texture can join level 0 of a 256 x 256 one.
                if (!any)
                {
                    width = size.width;
                    height = size.height;
                    samples = t.SampleCount();
                    any = true;
                }
                else if (size.width != width || size.height != height)
                    return "attachments differ in size: " + std::to_string(width) + " x " + std::to_string(height) + " and " +
                           std::to_string(size.width) + " x " + std::to_string(size.height) + " (" + where + ")";
                else if (t.SampleCount() != samples)
                    return "attachments differ in sample count: " + std::to_string(samples) + " and " + std::to_string(t.SampleCount()) + " (" + where + ")";
                // Memoryless textures have no backing memory outside the pass, so there is nothing
                // to load from and nowhere to store to. The store action Unknown gets through
                // here; for colour attachments SetColorStoreAction repeats the test once the
                // action is settled.
                if (t.GetStorageMode() == kStorageModeMemoryless)
                {
                    if (a->loadAction == kLoadActionLoad)
                        return where + ": load action Load on the memoryless texture " + t.Name();
                    if (a->storeAction == kStoreActionStore || a->storeAction == kStoreActionStoreAndMultisampleResolve)
                        return where + ": store action " + StoreName(a->storeAction) + " on the memoryless texture " + t.Name();
                }
                // The resolve texture is checked whenever one is given, even if the present store
                // action does not resolve. With the store action Unknown a resolving one may be
                // chosen later, and the setters then ask just whether a resolve texture exists.
                if (a->resolveTexture)
                {
                    const Texture& r = *a->resolveTexture;
                    if (t.SampleCount() < 2)
                        return where + ": a resolve texture on the single-sample texture " + t.Name();
                    // A resolve goes from many samples to one within one format, so a 4-sample
                    // attachment needs a 1-sample target of the very same pixel format.
                    if (r.SampleCount() != 1 || r.Format() != format)
                        return where + ": the resolve texture " + r.Name() + " is not a single-sample texture of the pixel format " + PixelFormatName(format);
                    if ((r.Usage() & kTextureUsageRenderTarget) == 0)
                        return where + ": the resolve texture " + r.Name() + " has no render-target usage";
                    if (a->resolveLevel < 0 || a->resolveLevel >= r.MipmapLevelCount() || a->resolveSlice < 0 || a->resolveSlice >= r.SliceCount())
                        return where + ": the resolve level or slice is past " + r.Name();
                    // Compares level with level: the resolve level must have the attachment
                    // level's width and height, whatever the base sizes of the two textures are.
                    const Size resolveSize = r.LevelSize(a->resolveLevel);
                    if (resolveSize.width != size.width || resolveSize.height != size.height)
                        return where + ": the resolve texture " + r.Name() + " differs in size from " + t.Name();
                    if (r.GetStorageMode() == kStorageModeMemoryless)
                        return where + ": the resolve texture " + r.Name() + " is memoryless";
                }
                else if (Resolves(a->storeAction))
                    return where + ": store action " + StoreName(a->storeAction) + " without a resolve texture";
                // Reached when every check of this slot has passed. The values are copied out of
                // the descriptor, and the texture pointers are shared, so later changes to the
                // descriptor leave these fields as they were and the textures stay alive with the
                // pass.
                PassAttachment& attachment = out[size_t(slot)];
                attachment.texture = a->texture;
                attachment.level = a->level;
                attachment.slice = a->slice;
                attachment.depthPlane = a->depthPlane;
                attachment.loadAction = a->loadAction;
                attachment.storeAction = a->storeAction;
                attachment.resolveTexture = a->resolveTexture;
                attachment.resolveLevel = a->resolveLevel;
                attachment.resolveSlice = a->resolveSlice;
                attachment.clearPixel = std::move(clear);
            }
            if (!any)
                return "a render pass without attachments";
            // An empty text means success: width and height are set and at least one slot holds a
            // texture.
            return {};
        }
    }

    // ----- Queues and command buffers -----

    CommandQueue::CommandQueue(detail::DeviceStateRef device) : Object("CommandQueue"), m_Device(std::move(device)) {}

    // The command buffer keeps a shared pointer to its queue, so the queue lives at least as long
    // as its buffers. shared_from_this needs the queue itself to be owned by a shared_ptr.
    CommandBufferRef CommandQueue::MakeCommandBuffer() { return std::make_shared<CommandBuffer>(shared_from_this(), m_Device); }

    // m_Record is filled by a call through m_Device, so the class must declare m_Device before
    // m_Record: members are initialised in declaration order, not in the order of this list.
    CommandBuffer::CommandBuffer(CommandQueueRef queue, detail::DeviceStateRef device)
        : Object("CommandBuffer"), m_Queue(std::move(queue)), m_Device(std::move(device)), m_Record(m_Device->TakeRecordStorage())
    {
    }

    // Reports a buffer that was enqueued and then dropped. One that was never enqueued may be
    // dropped silently, and one that was committed has gone past this status. DoEnqueue told the
    // device about this object by reference, so Forget has to be called while the object still
    // exists.
    CommandBuffer::~CommandBuffer()
    {
        if (Status() != kCommandBufferStatusEnqueued)
            return;
        m_Device->Validation("a command buffer enqueued on " + m_Queue->Name() + " was released without a commit");
        m_Device->Forget(*this);
    }

    // An entry has one of two forms. With call set, the line is put together here from its parts:
    // "setVertexBufferOffset:", 256 and 1 give "setVertexBufferOffset:256 atIndex:1". Otherwise
    // the ready-made text is returned, or an empty string if there is none.
    std::string RecordEntry::Text() const
    {
        if (call == nullptr)
            return text != nullptr ? *text : std::string();
        return std::string(call) + std::to_string(offset) + " atIndex:" + std::to_string(index);
    }

    // Builds the entry, with its allocation, before taking the lock, so that the lock covers just
    // the append. Lines keep the order in which the calls got the lock.
    void CommandBuffer::RecordLine(std::string line)
    {
        RecordEntry entry;
        entry.text = std::make_unique<std::string>(std::move(line));
        std::lock_guard<std::mutex> lock(m_RecordMutex);
        m_Record->push_back(std::move(entry));
    }

    // The cheap way to record the offset setters: it stores three values and leaves the formatting
    // to RecordEntry::Text. The call pointer is kept as it is and its characters are not copied,
    // so it must outlive the record; the callers here pass string literals.
    void CommandBuffer::RecordOffsetLine(const char* call, uint64_t offset, int index)
    {
        std::lock_guard<std::mutex> lock(m_RecordMutex);
        RecordEntry& entry = m_Record->emplace_back();
        entry.call = call;
        entry.offset = offset;
        entry.index = index;
    }

    // Hands out the record itself, not a copy. The lock covers the copying of the pointer, and
    // lines recorded afterwards go into the same vector, so a reader that wants a fixed snapshot
    // should use Record instead.
    std::shared_ptr<const std::vector<RecordEntry>> CommandBuffer::RecordEntries() const
    {
        std::lock_guard<std::mutex> lock(m_RecordMutex);
        return m_Record;
    }

    // Formats the entries while holding the lock, so the result is a consistent snapshot that
    // later calls cannot change. This is where the compact offset entries become text.
    std::vector<std::string> CommandBuffer::Record() const
    {
        std::lock_guard<std::mutex> lock(m_RecordMutex);
        std::vector<std::string> lines;
        lines.reserve(m_Record->size());
        for (const RecordEntry& entry : *m_Record)
            lines.push_back(entry.Text());
        return lines;
    }

    // Gets its lines through Record and takes no lock of its own; the mutex is not recursive, so
    // holding it here would deadlock. Each line ends with a newline, the last one too, and an
    // empty record gives an empty string.
    std::string CommandBuffer::RecordText() const
    {
        std::string text;
        for (const std::string& line : Record())
            text += line + "\n";
        return text;
    }

    // Appends a step for Execute, which runs the steps in the order they were added. That order is
    // what makes a clear come before a later blit that reads the same texture.
    void CommandBuffer::AddWork(std::function<void()> work) { m_Work.push_back(std::move(work)); }

    // Compares before clearing, so that an encoder which is not the open one cannot close
    // another's slot. It is called from EndEncoding and from the destructor of an encoder that was
    // not ended.
    void CommandBuffer::EncoderEnded(CommandEncoder* encoder)
    {
        if (m_OpenEncoder == encoder)
            m_OpenEncoder = nullptr;
    }

    // The gate for opening an encoder: the buffer must not be committed, and the encoder before
    // must have ended, since one buffer takes one encoder at a time. The >= relies on the status
    // values rising through the buffer's life; an enqueued buffer still passes.
    bool CommandBuffer::CanEncode(const char* call)
    {
        if (Status() >= kCommandBufferStatusCommitted)
        {
            m_Device->Validation(std::string(call) + " on a committed command buffer");
            return false;
        }
        if (m_OpenEncoder != nullptr)
        {
            m_Device->Validation(std::string(call) + " while the encoder " + m_OpenEncoder->Name() + " is open on " + Name());
            return false;
        }
        return true;
    }

    // Checks the buffer's state first, then the descriptor, then its attachments, and returns null
    // after reporting the first failure. A refused call leaves no line in the record and opens no
    // encoder.
    RenderCommandEncoderRef CommandBuffer::MakeRenderCommandEncoder(const RenderPassDescriptorRef& descriptor)
    {
        const char* call = "renderCommandEncoderWithDescriptor:";
        if (!CanEncode(call))
            return nullptr;
        if (!descriptor)
        {
            m_Device->Validation(std::string(call) + " without a descriptor");
            return nullptr;
        }
        std::array<PassAttachment, kMaxColorAttachments + 2> attachments;
        int width = 0;
        int height = 0;
        const std::string failure = CheckPass(*descriptor, attachments, width, height);
        if (!failure.empty())
        {
            m_Device->Validation(std::string(call) + " " + failure);
            return nullptr;
        }
        // The constructor already records the opening line and queues the clears, so nothing can
        // come between the opening of the pass and its load actions.
        RenderCommandEncoderRef encoder = std::make_shared<RenderCommandEncoder>(shared_from_this(), descriptor, std::move(attachments), width, height);
        // A plain pointer, not an owning one: the encoder holds a shared pointer to this buffer,
        // so owning it in return would form a cycle. The encoder takes itself out through
        // EncoderEnded, at the latest in its destructor.
        m_OpenEncoder = encoder.get();
        ++m_Passes;
        return encoder;
    }

    // Works like the render version without a descriptor to check. The encoder writes its own
    // opening line, and m_OpenEncoder then blocks further encoders and the commit until it ends.
    ComputeCommandEncoderRef CommandBuffer::MakeComputeCommandEncoder()
    {
        if (!CanEncode("computeCommandEncoder"))
            return nullptr;
        ComputeCommandEncoderRef encoder = std::make_shared<ComputeCommandEncoder>(shared_from_this());
        m_OpenEncoder = encoder.get();
        return encoder;
    }

    // Same gate and same raw pointer to the open encoder as for the other kinds. The count of blit
    // passes goes up on opening, even if the encoder then copies nothing.
    BlitCommandEncoderRef CommandBuffer::MakeBlitCommandEncoder()
    {
        if (!CanEncode("blitCommandEncoder"))
            return nullptr;
        BlitCommandEncoderRef encoder = std::make_shared<BlitCommandEncoder>(shared_from_this());
        m_OpenEncoder = encoder.get();
        ++m_BlitPasses;
        return encoder;
    }

    // The common step of Enqueue and of a Commit without an earlier Enqueue. It writes no line, so
    // the record shows "enqueue" just where the caller asked for it.
    void CommandBuffer::DoEnqueue()
    {
        m_Status = kCommandBufferStatusEnqueued;
        m_Device->Enqueue(*this);
    }

    // Reserves the buffer's place ahead of its commit. It is accepted once, from the first status
    // alone; after that, and after a commit, it is reported and changes nothing.
    void CommandBuffer::Enqueue()
    {
        if (Status() != kCommandBufferStatusNotEnqueued)
        {
            m_Device->Validation("enqueue on a command buffer already enqueued");
            return;
        }
        RecordLine("enqueue");
        DoEnqueue();
    }

    // A refused commit leaves the buffer as it was, so after ending the open encoder the caller
    // can commit again.
    void CommandBuffer::Commit()
    {
        if (Status() >= kCommandBufferStatusCommitted)
        {
            m_Device->Validation("commit on a command buffer already committed");
            return;
        }
        if (m_OpenEncoder != nullptr)
        {
            m_Device->Validation("commit while the encoder " + m_OpenEncoder->Name() + " is open");
            return;
        }
        // Recorded before the device gets the buffer, so the line stands in the record before
        // execution can begin.
        RecordLine("commit");
        // A buffer that was not enqueued takes its place now. One enqueued earlier keeps the place
        // it has, so this must not run twice for one buffer.
        if (Status() == kCommandBufferStatusNotEnqueued)
            DoEnqueue();
        m_Device->Committed(*this);
        m_Device->Commit(*this);
    }

    // Accepted until the commit, also on an enqueued buffer. After the commit Execute may already
    // have moved the list away on the device's thread, so adding to it is refused. Handlers run in
    // the order they were added.
    void CommandBuffer::AddScheduledHandler(Handler handler)
    {
        if (Status() >= kCommandBufferStatusCommitted)
        {
            m_Device->Validation("addScheduledHandler: on a committed command buffer");
            return;
        }
        RecordLine("addScheduledHandler:");
        m_ScheduledHandlers.push_back(std::move(handler));
    }

    // Same limit as for the scheduled handlers, with a list of its own. Execute calls these last,
    // after the work is done and the drawables are marked.
    void CommandBuffer::AddCompletedHandler(Handler handler)
    {
        if (Status() >= kCommandBufferStatusCommitted)
        {
            m_Device->Validation("addCompletedHandler: on a committed command buffer");
            return;
        }
        RecordLine("addCompletedHandler:");
        m_CompletedHandlers.push_back(std::move(handler));
    }

    // Refuses to wait on a buffer that was not committed, as nothing would then bring it to the
    // awaited status. The >= lets a buffer that has already gone on to Completed return at once.
    void CommandBuffer::WaitUntilScheduled()
    {
        if (Status() < kCommandBufferStatusCommitted)
        {
            m_Device->Validation("waitUntilScheduled on a command buffer not committed");
            return;
        }
        // Execute sets Scheduled under this same mutex and then notifies, so the change cannot
        // slip in between the test and the wait.
        std::unique_lock<std::mutex> lock(m_Device->mutex);
        m_Device->changed.wait(lock, [this] { return Status() >= kCommandBufferStatusScheduled; });
    }

    void CommandBuffer::WaitUntilCompleted()
    {
        if (Status() < kCommandBufferStatusCommitted)
        {
            m_Device->Validation("waitUntilCompleted on a command buffer not committed");
            return;
        }
        std::unique_lock<std::mutex> lock(m_Device->mutex);
        // Waits for m_Finished and not for the status. Execute sets Completed before it calls the
        // completed handlers, so a test of the status could let the waiter go while those handlers
        // are still running.
        m_Device->changed.wait(lock, [this] { return m_Finished; });
    }

    // Presentation is put off: the drawable is kept here and marked by Execute after the buffer's
    // work, so its texture has its final pixels by then. The line names the texture, as that is
    // what a reader of the record can match with the render pass.
    void CommandBuffer::PresentDrawable(const DrawableRef& drawable)
    {
        if (Status() >= kCommandBufferStatusCommitted)
        {
            m_Device->Validation("presentDrawable: on a committed command buffer");
            return;
        }
        if (!drawable)
        {
            m_Device->Validation("presentDrawable: without a drawable");
            return;
        }
        RecordLine("presentDrawable:" + NameOf(drawable->GetTexture()));
        m_Presented.push_back(drawable);
    }

    // Runs the committed buffer in fixed phases: scheduled status and handlers, queued work,
    // drawables, completed status and handlers. Both groups of handlers see the buffer through the
    // same shared pointer.
    void CommandBuffer::Execute()
    {
        // Keeps the buffer alive to the end of this function, even if a handler lets go of the
        // last outside reference.
        CommandBufferRef self = shared_from_this();
        {
            // The status changes under the device's mutex because WaitUntilScheduled tests it
            // while holding that mutex. The lock ends before the notification and the handlers, so
            // a handler can take the mutex itself.
            std::lock_guard<std::mutex> lock(m_Device->mutex);
            m_Status = kCommandBufferStatusScheduled;
        }
        m_Device->changed.notify_all();
        // The list is moved into a local one, so handlers and what they capture are freed when
        // this function is done with them, not when the buffer dies. The clear puts the moved-from
        // vector into a known empty state.
        std::vector<Handler> scheduled = std::move(m_ScheduledHandlers);
        m_ScheduledHandlers.clear();
        for (Handler& handler : scheduled)
            handler(self);
        scheduled.clear();
        // The steps are the clears, resolves and copies that the encoders queued, and they run one
        // after another on the calling thread. Moving them out means a step's captured textures
        // and buffers are released by work.clear(), before the completed handlers run.
        std::vector<std::function<void()>> work = std::move(m_Work);
        m_Work.clear();
        for (std::function<void()>& step : work)
            step();
        work.clear();
        // After the work and before the completed status, so a completed handler finds the
        // drawables already marked.
        for (const DrawableRef& drawable : m_Presented)
            drawable->MarkPresented();
        // Set ahead of the handlers, so that a handler asking for the status reads Completed.
        m_Status = kCommandBufferStatusCompleted;
        std::vector<Handler> completed = std::move(m_CompletedHandlers);
        m_CompletedHandlers.clear();
        for (Handler& handler : completed)
            handler(self);
        completed.clear();
    }

    // ----- Encoders -----

    CommandEncoder::CommandEncoder(const char* kind, CommandBufferRef commandBuffer) : Object(kind), m_CommandBuffer(std::move(commandBuffer)) {}

    // Handles an encoder that is dropped while still open. It reports the mistake and frees the
    // buffer's open-encoder slot, so the buffer can open another encoder or be committed. WillEnd
    // is not run, as the derived part is already destroyed here, so no resolve is queued for such
    // a render pass.
    CommandEncoder::~CommandEncoder()
    {
        if (m_Ended || !m_CommandBuffer)
            return;
        m_CommandBuffer->DeviceState()->Validation(std::string("an encoder on ") + m_CommandBuffer->Name() + " was released without endEncoding");
        m_CommandBuffer->EncoderEnded(this);
    }

    // The first test of the encoder calls: after endEncoding a call is reported under its own name
    // and has no further effect.
    bool CommandEncoder::Usable(const char* call)
    {
        if (!m_Ended)
            return true;
        Validation(std::string(call) + " on the encoder " + Name() + " after endEncoding");
        return false;
    }

    // These three pass on to the command buffer and its device, so the encoders of one buffer
    // share a single record and a single work list, in call order.
    void CommandEncoder::Record(const std::string& line) { m_CommandBuffer->RecordLine(line); }
    void CommandEncoder::Validation(const std::string& text) { m_CommandBuffer->DeviceState()->Validation(text); }
    void CommandEncoder::Perform(std::function<void()> work) { m_CommandBuffer->AddWork(std::move(work)); }

    // Usable comes first, so a second endEncoding stops before WillEnd can queue the resolves
    // again. If WillEnd refuses, the encoder stays open, and the caller can correct the pass and
    // end it once more.
    void CommandEncoder::EndEncoding()
    {
        if (!Usable("endEncoding") || !WillEnd())
            return;
        Record("endEncoding");
        m_Ended = true;
        m_CommandBuffer->EncoderEnded(this);
    }

    // Counts the depth of open groups so that PopDebugGroup can tell a surplus pop. The name goes
    // into the record and is not kept otherwise.
    void CommandEncoder::PushDebugGroup(const std::string& name)
    {
        if (!Usable("pushDebugGroup:"))
            return;
        ++m_DebugGroups;
        Record("pushDebugGroup:" + name);
    }

    // At depth 0 the pop is reported and not recorded, which keeps the count from going below
    // zero.
    void CommandEncoder::PopDebugGroup()
    {
        if (!Usable("popDebugGroup"))
            return;
        if (m_DebugGroups == 0)
        {
            Validation("popDebugGroup without a debug group");
            return;
        }
        --m_DebugGroups;
        Record("popDebugGroup");
    }

    void CommandEncoder::InsertDebugSignpost(const std::string& name)
    {
        if (Usable("insertDebugSignpost:"))
            Record("insertDebugSignpost:" + name);
    }

    // ----- Render -----

    RenderCommandEncoder::RenderCommandEncoder(CommandBufferRef commandBuffer, RenderPassDescriptorRef descriptor,
                                               std::array<PassAttachment, kMaxColorAttachments + 2> attachments, int width, int height)
        : CommandEncoder("RenderCommandEncoder", std::move(commandBuffer)), m_Descriptor(std::move(descriptor)), m_Attachments(std::move(attachments)),
          m_Width(width), m_Height(height)
    {
        // A new pass starts with the viewport and scissor covering the whole target and depth
        // running from 0 to 1. For an 800 x 600 target that is (0, 0, 800, 600, 0, 1), so a caller
        // that sets neither draws to all of it.
        m_Viewport = Viewport{0, 0, double(width), double(height), 0, 1};
        m_Scissor = ScissorRect{0, 0, width, height};
        std::string line = "renderCommandEncoderWithDescriptor:";
        // Builds a single line for the whole pass, one bracket per used slot, such as " [colour
        // attachment 0 Scene level 0 slice 0 load Clear(0, 0, 0, 1) store Store]".
        for (int slot = 0; slot < kMaxColorAttachments + 2; ++slot)
        {
            const PassAttachment& a = m_Attachments[size_t(slot)];
            if (!a.texture)
                continue;
            line += " [" + SlotName(slot) + " " + a.texture->Name() + " level " + std::to_string(a.level) + " slice " + std::to_string(a.slice) +
                    " load " + LoadName(a.loadAction);
            if (a.loadAction == kLoadActionClear)
            {
                if (slot < kMaxColorAttachments)
                {
                    // The values are read from the descriptor because the attachment holds the
                    // clear value just as encoded bytes. The slot has a texture, so CheckPass has
                    // found this descriptor entry, and it can be used without a null test.
                    const ClearColor& c = m_Descriptor->PeekColorAttachment(slot)->clearColor;
                    line += "(" + Num(c.red) + ", " + Num(c.green) + ", " + Num(c.blue) + ", " + Num(c.alpha) + ")";
                }
                else if (slot == kDepthSlot)
                    line += "(" + Num(m_Descriptor->DepthAttachment()->clearDepth) + ")";
                else
                    line += "(" + std::to_string(m_Descriptor->StencilAttachment()->clearStencil) + ")";
            }
            line += std::string(" store ") + StoreName(a.storeAction);
            if (a.resolveTexture)
                line += " resolve " + a.resolveTexture->Name();
            line += "]";
        }
        Record(line);
        // Queues the clears as the first work of the pass. Load and DontCare queue nothing, so in
        // both cases the pixels stay as they were.
        for (const PassAttachment& a : m_Attachments)
            if (a.texture && a.loadAction == kLoadActionClear)
            {
                TextureRef texture = a.texture;
                const int level = a.level;
                const int slice = a.slice;
                // A 3D texture has just its chosen depth plane cleared. Other types pass -1 for
                // the plane, as their slice already picks the image and CheckPass has made them
                // keep depthPlane at 0.
                const int plane = texture->GetTextureType() == kTextureType3D ? a.depthPlane : -1;
                std::vector<uint8_t> pixel = a.clearPixel;
                // Everything is captured by value: the step runs at execution, when this encoder
                // may be gone, and the shared pointer keeps the texture alive until then.
                Perform([texture, level, slice, plane, pixel] { texture->FillImage(level, slice, pixel, plane); });
            }
    }

    // Last check before the pass closes, and the place where the resolves are queued. They follow
    // the clears and stand before the work of any encoder opened later, so a blit after this pass
    // reads the resolved pixels.
    bool RenderCommandEncoder::WillEnd()
    {
        // Goes through all slots before anything is queued. In one joint loop, an Unknown action
        // in a later slot would refuse the end with earlier resolves already queued, and the
        // repeated endEncoding would queue those a second time.
        for (int slot = 0; slot < kMaxColorAttachments + 2; ++slot)
        {
            const PassAttachment& a = m_Attachments[size_t(slot)];
            if (a.texture && a.storeAction == kStoreActionUnknown)
            {
                Validation("endEncoding with the store action of the " + SlotName(slot) + " left Unknown");
                return false;
            }
        }
        // The store action looked at here is the final one, including a choice made through
        // SetColorStoreAction, SetDepthStoreAction or SetStencilStoreAction.
        for (const PassAttachment& a : m_Attachments)
            if (a.texture && a.resolveTexture && Resolves(a.storeAction))
            {
                TextureRef texture = a.texture;
                TextureRef resolve = a.resolveTexture;
                const int level = a.level, slice = a.slice, resolveLevel = a.resolveLevel, resolveSlice = a.resolveSlice;
                // Copies pointers and indices into the step, so it does not depend on the encoder
                // at execution. The resolve texture is written and the multisample texture is its
                // source.
                Perform([=] { resolve->WriteImageFrom(resolveLevel, resolveSlice, *texture, level, slice); });
            }
        return true;
    }

    // Valid indices run from 0 to kMaxBufferIndex - 1, and the message gives that last valid one
    // as the limit. It must come before any use of the index on the binding arrays, which are read
    // without a further test.
    bool RenderCommandEncoder::BufferIndexOk(const char* call, int index)
    {
        if (index >= 0 && index < kMaxBufferIndex)
            return true;
        Validation(std::string(call) + " index " + std::to_string(index) + " is past the limit " + std::to_string(kMaxBufferIndex - 1));
        return false;
    }

    // Same rule as for buffers, with the limit of the texture tables. A negative index fails too,
    // and is reported with the same text.
    bool RenderCommandEncoder::TextureIndexOk(const char* call, int index)
    {
        if (index >= 0 && index < kMaxTextureIndex)
            return true;
        Validation(std::string(call) + " index " + std::to_string(index) + " is past the limit " + std::to_string(kMaxTextureIndex - 1));
        return false;
    }

    // Accepts a pipeline just when it fits the pass this encoder was opened with. On a refusal the
    // pipeline set before stays bound, and draws go on using it.
    void RenderCommandEncoder::SetRenderPipelineState(const RenderPipelineStateRef& state)
    {
        const char* call = "setRenderPipelineState:";
        if (!Usable(call))
            return;
        if (!state)
        {
            Validation(std::string(call) + " nil");
            return;
        }
        // The pipeline's attachment formats and sample count must be the pass's.
        for (int i = 0; i < kMaxColorAttachments; ++i)
        {
            // An unused slot counts as the Invalid format, so the comparison works both ways: a
            // pipeline that declares colour 1 fails on a pass with colour 0 alone, and so does a
            // pipeline that leaves out a colour the pass has.
            const PixelFormat pass = m_Attachments[size_t(i)].texture ? m_Attachments[size_t(i)].texture->Format() : kPixelFormatInvalid;
            if (state->ColorPixelFormat(i) != pass)
            {
                Validation(std::string(call) + " the pipeline's colour attachment " + std::to_string(i) + " format " +
                           PixelFormatName(state->ColorPixelFormat(i)) + " differs from the pass's " + PixelFormatName(pass));
                return;
            }
        }
        const PixelFormat depth = m_Attachments[kDepthSlot].texture ? m_Attachments[kDepthSlot].texture->Format() : kPixelFormatInvalid;
        const PixelFormat stencil = m_Attachments[kStencilSlot].texture ? m_Attachments[kStencilSlot].texture->Format() : kPixelFormatInvalid;
        if (state->DepthPixelFormat() != depth || state->StencilPixelFormat() != stencil)
        {
            Validation(std::string(call) + " the pipeline's depth or stencil format differs from the pass's");
            return;
        }
        // The first attachment found speaks for the whole pass, since CheckPass has made all
        // sample counts equal. The start value 1 would serve a pass without textures, which
        // CheckPass refuses.
        int samples = 1;
        for (const PassAttachment& a : m_Attachments)
            if (a.texture)
            {
                samples = a.texture->SampleCount();
                break;
            }
        if (state->SampleCount() != samples)
        {
            Validation(std::string(call) + " the pipeline's sample count " + std::to_string(state->SampleCount()) + " differs from the pass's " +
                       std::to_string(samples));
            return;
        }
        m_Pipeline = state;
        Record(std::string(call) + state->Name());
    }

    // A nil state is accepted and recorded as "nil"; it replaces the state set before. Unlike the
    // pipeline, it is not compared with the pass's formats.
    void RenderCommandEncoder::SetDepthStencilState(const DepthStencilStateRef& state)
    {
        if (!Usable("setDepthStencilState:"))
            return;
        m_DepthStencil = state;
        Record("setDepthStencilState:" + NameOf(state));
    }

    // Kept for the encoder and written to the record in decimal. The full 32-bit value is
    // accepted, whatever stencil format the pass has.
    void RenderCommandEncoder::SetStencilReferenceValue(uint32_t value)
    {
        if (!Usable("setStencilReferenceValue:"))
            return;
        m_StencilRef = value;
        Record("setStencilReferenceValue:" + std::to_string(value));
    }

    // The mode is stored as given. In the record, a value that is neither Front nor Back reads
    // "None".
    void RenderCommandEncoder::SetCullMode(CullMode mode)
    {
        if (!Usable("setCullMode:"))
            return;
        m_CullMode = mode;
        Record(std::string("setCullMode:") + (mode == kCullModeFront ? "Front" : mode == kCullModeBack ? "Back" : "None"));
    }

    // The record names two windings, and a value other than CounterClockwise reads "Clockwise".
    void RenderCommandEncoder::SetFrontFacingWinding(Winding winding)
    {
        if (!Usable("setFrontFacingWinding:"))
            return;
        m_Winding = winding;
        Record(std::string("setFrontFacingWinding:") + (winding == kWindingCounterClockwise ? "CounterClockwise" : "Clockwise"));
    }

    // The three values travel together, as one triple in the state and one line in the record. No
    // range is imposed, and 0, 0, 0 turns the bias off again.
    void RenderCommandEncoder::SetDepthBias(float depthBias, float slopeScale, float clamp)
    {
        if (!Usable("setDepthBias:slopeScale:clamp:"))
            return;
        m_DepthBias = {depthBias, slopeScale, clamp};
        Record("setDepthBias:" + Num(depthBias) + " slopeScale:" + Num(slopeScale) + " clamp:" + Num(clamp));
    }

    // The record shows "Clip" for a value other than Clamp. RespondsToSelector lists this selector
    // among the known ones, so callers that ask first are told yes unless an answer is configured
    // for it.
    void RenderCommandEncoder::SetDepthClipMode(DepthClipMode mode)
    {
        if (!Usable("setDepthClipMode:"))
            return;
        m_DepthClip = mode;
        Record(std::string("setDepthClipMode:") + (mode == kDepthClipModeClamp ? "Clamp" : "Clip"));
    }

    // Changes what later draws use; draws already recorded are not touched. A value other than
    // Lines reads "Fill" in the record.
    void RenderCommandEncoder::SetTriangleFillMode(TriangleFillMode mode)
    {
        if (!Usable("setTriangleFillMode:"))
            return;
        m_FillMode = mode;
        Record(std::string("setTriangleFillMode:") + (mode == kTriangleFillModeLines ? "Lines" : "Fill"));
    }

    // Takes the rectangle without a range test, as a Metal viewport may reach beyond the target.
    // The scissor, next, is the one held to the target's size.
    void RenderCommandEncoder::SetViewport(const Viewport& v)
    {
        if (!Usable("setViewport:"))
            return;
        m_Viewport = v;
        Record("setViewport:(" + Num(v.originX) + ", " + Num(v.originY) + ", " + Num(v.width) + ", " + Num(v.height) + ", " + Num(v.znear) +
               ", " + Num(v.zfar) + ")");
    }

    void RenderCommandEncoder::SetScissorRect(const ScissorRect& r)
    {
        const char* call = "setScissorRect:";
        if (!Usable(call))
            return;
        // The rectangle must lie wholly in the pass, edges included: on an 800 x 600 target x 700
        // with width 100 ends at 800 and passes, while width 101 fails. An empty rectangle passes
        // this test.
        if (r.x < 0 || r.y < 0 || r.width < 0 || r.height < 0 || r.x + r.width > m_Width || r.y + r.height > m_Height)
        {
            Validation(std::string(call) + " (" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.width) + " x " +
                       std::to_string(r.height) + ") is past the render target " + std::to_string(m_Width) + " x " + std::to_string(m_Height));
            return;
        }
        m_Scissor = r;
        Record("setScissorRect:(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.width) + ", " + std::to_string(r.height) + ")");
    }

    // The blend colour goes into the record alone; the encoder keeps no copy of it.
    void RenderCommandEncoder::SetBlendColor(float red, float green, float blue, float alpha)
    {
        if (Usable("setBlendColorRed:green:blue:alpha:"))
            Record("setBlendColorRed:" + Num(red) + " green:" + Num(green) + " blue:" + Num(blue) + " alpha:" + Num(alpha));
    }

    // Binds a buffer for the vertex stage, or unbinds the index when given nil. Refused calls
    // leave the old binding in place.
    void RenderCommandEncoder::SetVertexBuffer(const BufferRef& buffer, size_t offset, int index)
    {
        const char* call = "setVertexBuffer:offset:atIndex:";
        if (!Usable(call) || !BufferIndexOk(call, index))
            return;
        // An offset equal to the length passes here, and one byte more fails. With a nil buffer
        // the offset is not tested, since there is no length to compare it with.
        if (buffer && offset > buffer->Length())
        {
            Validation(std::string(call) + " offset " + std::to_string(offset) + " is past the length " + std::to_string(buffer->Length()) + " of " + buffer->Name());
            return;
        }
        m_VertexBuffers[size_t(index)] = buffer;
        m_VertexOffsets[size_t(index)] = offset;
        // Buffers and inline bytes share one index, and the later call wins. Clearing the flag
        // also makes a nil buffer count as unbound when DrawReady looks at this index.
        m_VertexBytes[size_t(index)] = false;
        Record("setVertexBuffer:" + NameOf(buffer) + " offset:" + std::to_string(offset) + " atIndex:" + std::to_string(index));
    }

    // Moves the offset of a buffer that is already bound. An index filled by SetVertexBytes has no
    // buffer, so it is refused just like an empty one.
    void RenderCommandEncoder::SetVertexBufferOffset(size_t offset, int index)
    {
        const char* call = "setVertexBufferOffset:atIndex:";
        if (!Usable(call) || !BufferIndexOk(call, index))
            return;
        const BufferRef& buffer = m_VertexBuffers[size_t(index)];
        if (!buffer)
        {
            Validation(std::string(call) + " no buffer is bound at index " + std::to_string(index));
            return;
        }
        if (offset > buffer->Length())
        {
            Validation(std::string(call) + " offset " + std::to_string(offset) + " is past the length " + std::to_string(buffer->Length()) + " of " + buffer->Name());
            return;
        }
        m_VertexOffsets[size_t(index)] = offset;
        // Uses the compact entry instead of Record, so this call builds no string; the text is
        // formed when somebody reads the record.
        m_CommandBuffer->RecordOffsetLine("setVertexBufferOffset:", offset, index);
    }

    // Marks the index as fed by inline bytes. The bytes are not copied: the encoder keeps the flag
    // and the record keeps the length, which is enough to tell a bound index from an empty one.
    void RenderCommandEncoder::SetVertexBytes(const void* bytes, size_t length, int index)
    {
        const char* call = "setVertexBytes:length:atIndex:";
        if (!Usable(call) || !BufferIndexOk(call, index))
            return;
        // 4096 bytes is Metal's limit for inline data, and larger data belongs in a buffer. A null
        // pointer is refused with the same text, even when the length itself is in range.
        if (bytes == nullptr || length == 0 || length > 4096)
        {
            Validation(std::string(call) + " length " + std::to_string(length) + " is outside 1 to 4096");
            return;
        }
        // The buffer is released so that the index has one source. A later SetVertexBufferOffset
        // on it is then refused and cannot move an offset nothing reads.
        m_VertexBuffers[size_t(index)].reset();
        m_VertexOffsets[size_t(index)] = 0;
        m_VertexBytes[size_t(index)] = true;
        Record("setVertexBytes:length:" + std::to_string(length) + " atIndex:" + std::to_string(index));
    }

    // Fragment counterpart of SetVertexBuffer, with the same rules on nil and on the offset. The
    // two stages have separate tables, so index 0 of one does not disturb index 0 of the other.
    void RenderCommandEncoder::SetFragmentBuffer(const BufferRef& buffer, size_t offset, int index)
    {
        const char* call = "setFragmentBuffer:offset:atIndex:";
        if (!Usable(call) || !BufferIndexOk(call, index))
            return;
        if (buffer && offset > buffer->Length())
        {
            Validation(std::string(call) + " offset " + std::to_string(offset) + " is past the length " + std::to_string(buffer->Length()) + " of " + buffer->Name());
            return;
        }
        m_FragmentBuffers[size_t(index)] = buffer;
        m_FragmentOffsets[size_t(index)] = offset;
        m_FragmentBytes[size_t(index)] = false;
        Record("setFragmentBuffer:" + NameOf(buffer) + " offset:" + std::to_string(offset) + " atIndex:" + std::to_string(index));
    }

    // Needs a buffer bound by SetFragmentBuffer at this index; binding the index for the vertex
    // stage does not help. The new offset may equal the length but not pass it.
    void RenderCommandEncoder::SetFragmentBufferOffset(size_t offset, int index)
    {
        const char* call = "setFragmentBufferOffset:atIndex:";
        if (!Usable(call) || !BufferIndexOk(call, index))
            return;
        const BufferRef& buffer = m_FragmentBuffers[size_t(index)];
        if (!buffer)
        {
            Validation(std::string(call) + " no buffer is bound at index " + std::to_string(index));
            return;
        }
        if (offset > buffer->Length())
        {
            Validation(std::string(call) + " offset " + std::to_string(offset) + " is past the length " + std::to_string(buffer->Length()) + " of " + buffer->Name());
            return;
        }
        m_FragmentOffsets[size_t(index)] = offset;
        // As for the vertex stage, stores the parts and leaves the formatting to the reading of
        // the record.
        m_CommandBuffer->RecordOffsetLine("setFragmentBufferOffset:", offset, index);
    }

    // As SetVertexBytes, for the fragment tables: 1 to 4096 bytes, of which the length is recorded
    // and the contents are not kept.
    void RenderCommandEncoder::SetFragmentBytes(const void* bytes, size_t length, int index)
    {
        const char* call = "setFragmentBytes:length:atIndex:";
        if (!Usable(call) || !BufferIndexOk(call, index))
            return;
        if (bytes == nullptr || length == 0 || length > 4096)
        {
            Validation(std::string(call) + " length " + std::to_string(length) + " is outside 1 to 4096");
            return;
        }
        m_FragmentBuffers[size_t(index)].reset();
        m_FragmentOffsets[size_t(index)] = 0;
        m_FragmentBytes[size_t(index)] = true;
        Record("setFragmentBytes:length:" + std::to_string(length) + " atIndex:" + std::to_string(index));
    }

    // The usage flags of a texture are fixed when it is made, so one without shader-read cannot be
    // sampled here. Nil skips that test and unbinds the index.
    void RenderCommandEncoder::SetVertexTexture(const TextureRef& texture, int index)
    {
        const char* call = "setVertexTexture:atIndex:";
        if (!Usable(call) || !TextureIndexOk(call, index))
            return;
        if (texture && (texture->Usage() & kTextureUsageShaderRead) == 0)
        {
            Validation(std::string(call) + " texture " + texture->Name() + " has no shader-read usage");
            return;
        }
        m_VertexTextures[size_t(index)] = texture;
        Record("setVertexTexture:" + NameOf(texture) + " atIndex:" + std::to_string(index));
    }

    void RenderCommandEncoder::SetFragmentTexture(const TextureRef& texture, int index)
    {
        const char* call = "setFragmentTexture:atIndex:";
        if (!Usable(call) || !TextureIndexOk(call, index))
            return;
        // One of the two shader flags is enough, as a fragment function may read a texture or
        // write to it. The vertex stage asks for the read flag itself.
        if (texture && (texture->Usage() & (kTextureUsageShaderRead | kTextureUsageShaderWrite)) == 0)
        {
            Validation(std::string(call) + " texture " + texture->Name() + " has no shader-read usage");
            return;
        }
        m_FragmentTextures[size_t(index)] = texture;
        Record("setFragmentTexture:" + NameOf(texture) + " atIndex:" + std::to_string(index));
    }

    // Samplers have their own, separate limit, tested here in place. Nil is accepted and unbinds
    // the index, and a draw whose function names that sampler is then refused.
    void RenderCommandEncoder::SetVertexSamplerState(const SamplerStateRef& sampler, int index)
    {
        const char* call = "setVertexSamplerState:atIndex:";
        if (!Usable(call))
            return;
        if (index < 0 || index >= kMaxSamplerIndex)
        {
            Validation(std::string(call) + " index " + std::to_string(index) + " is past the limit " + std::to_string(kMaxSamplerIndex - 1));
            return;
        }
        m_VertexSamplers[size_t(index)] = sampler;
        Record("setVertexSamplerState:" + NameOf(sampler) + " atIndex:" + std::to_string(index));
    }

    // Same checks as for the vertex stage, on the fragment table.
    void RenderCommandEncoder::SetFragmentSamplerState(const SamplerStateRef& sampler, int index)
    {
        const char* call = "setFragmentSamplerState:atIndex:";
        if (!Usable(call))
            return;
        if (index < 0 || index >= kMaxSamplerIndex)
        {
            Validation(std::string(call) + " index " + std::to_string(index) + " is past the limit " + std::to_string(kMaxSamplerIndex - 1));
            return;
        }
        m_FragmentSamplers[size_t(index)] = sampler;
        Record("setFragmentSamplerState:" + NameOf(sampler) + " atIndex:" + std::to_string(index));
    }

    namespace
    {
        // The first resource a function names that its stage has not bound, as a text, or empty.
        template <class Buffers, class Bytes, class Textures, class Samplers>
        std::string MissingArgument(const FunctionRef& function, const char* stage, const Buffers& buffers, const Bytes& bytes, const Textures& textures,
                                    const Samplers& samplers)
        {
            // A pipeline may have no fragment function, for instance when it draws depth alone;
            // such a stage needs nothing bound.
            if (!function)
                return {};
            for (const FunctionArgument& argument : function->Arguments())
            {
                // A negative index turns into a very large unsigned value, which the size tests
                // below reject, so the argument is reported as unbound and no array is read out of
                // bounds.
                const size_t i = size_t(argument.index);
                bool bound = false;
                const char* kind = "buffer";
                // A buffer argument is satisfied by a bound buffer or by inline bytes. Textures
                // and samplers have one source each. A kind that is neither buffer nor texture is
                // treated as a sampler.
                if (argument.kind == kArgumentBuffer)
                    bound = i < buffers.size() && (buffers[i] || bytes[i]);
                else if (argument.kind == kArgumentTexture)
                {
                    kind = "texture";
                    bound = i < textures.size() && textures[i];
                }
                else
                {
                    kind = "sampler";
                    bound = i < samplers.size() && samplers[i];
                }
                // Stops at the first gap, with a text such as "fragment function Lit reads
                // shadowMap at texture 3, which is not bound". The caller puts the name of the
                // call in front.
                if (!bound)
                    return std::string(stage) + " function " + function->FunctionName() + " reads " + argument.name + " at " + kind + " " +
                           std::to_string(argument.index) + ", which is not bound";
            }
            return {};
        }
    }

    // The common test of all draw calls, run before their own arguments are looked at. It changes
    // no state, so after a refusal the caller can bind what is missing and draw again.
    bool RenderCommandEncoder::DrawReady(const char* call, bool patches)
    {
        if (!Usable(call))
            return false;
        if (!m_Pipeline)
        {
            Validation(std::string(call) + " without a render pipeline state");
            return false;
        }
        // A vertex function with a patch type makes a tessellation pipeline. Such a pipeline can
        // be drawn with DrawPatches and not with the other draws, and a plain one the other way
        // round, so the two flags must agree.
        const bool tessellation = m_Pipeline->VertexFunction() && m_Pipeline->VertexFunction()->PatchType() != 0;
        if (tessellation != patches)
        {
            Validation(std::string(call) + (patches ? " with a pipeline that does not tessellate" : " with a tessellation pipeline"));
            return false;
        }
        // Every buffer the pipeline's vertex layout reads must be bound.
        if (const VertexDescriptorRef& vertex = m_Pipeline->GetVertexDescriptor())
            for (int i = 0; i < kMaxVertexAttributes; ++i)
            {
                const VertexAttributeDescriptorRef& a = vertex->PeekAttribute(i);
                // Attributes that were not set, have no format or name a buffer index outside the
                // table are passed over, which also keeps the index within the arrays read next.
                if (!a || a->format == kVertexFormatInvalid || a->bufferIndex < 0 || a->bufferIndex >= kMaxBufferIndex)
                    continue;
                if (!m_VertexBuffers[size_t(a->bufferIndex)] && !m_VertexBytes[size_t(a->bufferIndex)])
                {
                    Validation(std::string(call) + " vertex attribute " + std::to_string(i) + " reads buffer " + std::to_string(a->bufferIndex) +
                               ", which is not bound");
                    return false;
                }
            }
        // The vertex stage is looked at first, and the fragment stage just when the vertex stage
        // has all it needs, so one draw gives one message.
        std::string missing = MissingArgument(m_Pipeline->VertexFunction(), "vertex", m_VertexBuffers, m_VertexBytes, m_VertexTextures, m_VertexSamplers);
        if (missing.empty())
            missing = MissingArgument(m_Pipeline->FragmentFunction(), "fragment", m_FragmentBuffers, m_FragmentBytes, m_FragmentTextures, m_FragmentSamplers);
        if (!missing.empty())
        {
            Validation(std::string(call) + " " + missing);
            return false;
        }
        return true;
    }

    // Called when a draw has passed its checks, so the encoder's count, the buffer's count and the
    // draw lines in the record stay in step. A draw queues no pixel work: its effect here is the
    // counts and the line.
    void RenderCommandEncoder::CountDraw(const std::string& line)
    {
        ++m_Draws;
        m_CommandBuffer->CountDraw();
        Record(line);
    }

    // Checks that the arguments of an indirect call lie wholly in the buffer. With 16 bytes and a
    // 64-byte buffer, offset 48 passes and offset 52 fails. A missing buffer and an offset that is
    // not a multiple of 4 get the same message.
    bool RenderCommandEncoder::IndirectOk(const char* call, const BufferRef& buffer, size_t offset, size_t bytes)
    {
        if (buffer && offset % 4 == 0 && offset + bytes <= buffer->Length())
            return true;
        Validation(std::string(call) + " the " + std::to_string(bytes) + " argument bytes at offset " + std::to_string(offset) +
                   " are not inside an indirect buffer, 4-byte aligned");
        return false;
    }

    namespace
    {
        // The draws compare the type with the last enumerator before they use this name, so "?" is
        // left for a value they would have refused.
        const char* PrimitiveName(PrimitiveType type)
        {
            switch (type)
            {
                case kPrimitiveTypePoint: return "Point";
                case kPrimitiveTypeLine: return "Line";
                case kPrimitiveTypeLineStrip: return "LineStrip";
                case kPrimitiveTypeTriangle: return "Triangle";
                case kPrimitiveTypeTriangleStrip: return "TriangleStrip";
            }
            return "?";
        }
    }

    // Checks the state and the primitive type. The vertex range is recorded as given and is not
    // compared with the lengths of the bound buffers.
    void RenderCommandEncoder::DrawPrimitives(PrimitiveType type, size_t vertexStart, size_t vertexCount, size_t instanceCount)
    {
        const char* call = "drawPrimitives:vertexStart:vertexCount:instanceCount:";
        if (!DrawReady(call))
            return;
        if (type > kPrimitiveTypeTriangleStrip)
        {
            Validation(std::string(call) + " primitive type " + std::to_string(type) + " is past the limit");
            return;
        }
        CountDraw(std::string("drawPrimitives:") + PrimitiveName(type) + " vertexStart:" + std::to_string(vertexStart) + " vertexCount:" +
               std::to_string(vertexCount) + " instanceCount:" + std::to_string(instanceCount));
    }

    void RenderCommandEncoder::DrawIndexedPrimitives(PrimitiveType type, size_t indexCount, IndexType indexType, const BufferRef& indexBuffer,
                                                     size_t indexBufferOffset, size_t instanceCount)
    {
        const char* call = "drawIndexedPrimitives:indexCount:indexType:indexBuffer:indexBufferOffset:instanceCount:";
        if (!DrawReady(call))
            return;
        // UInt32 indices take 4 bytes and everything else counts as 2. A type beyond UInt32 gets a
        // size here as well, but the next test refuses it before the size is used.
        const size_t indexSize = indexType == kIndexTypeUInt32 ? 4 : 2;
        if (type > kPrimitiveTypeTriangleStrip || indexType > kIndexTypeUInt32)
        {
            Validation(std::string(call) + " primitive or index type past the limit");
            return;
        }
        if (!indexBuffer)
        {
            Validation(std::string(call) + " without an index buffer");
            return;
        }
        // An index must start on a multiple of its own size: offset 6 is fine for 16-bit indices
        // and refused for 32-bit ones.
        if (indexBufferOffset % indexSize != 0)
        {
            Validation(std::string(call) + " index buffer offset " + std::to_string(indexBufferOffset) + " is not a multiple of " + std::to_string(indexSize));
            return;
        }
        // The whole index range must be in the buffer: 36 UInt16 indices at offset 128 need 128 +
        // 36 * 2 = 200 bytes. An end equal to the length passes.
        if (indexBufferOffset + indexCount * indexSize > indexBuffer->Length())
        {
            Validation(std::string(call) + " " + std::to_string(indexCount) + " indices at offset " + std::to_string(indexBufferOffset) +
                       " are past the length " + std::to_string(indexBuffer->Length()) + " of " + indexBuffer->Name());
            return;
        }
        CountDraw(std::string("drawIndexedPrimitives:") + PrimitiveName(type) + " indexCount:" + std::to_string(indexCount) + " indexType:" +
               (indexType == kIndexTypeUInt32 ? "UInt32" : "UInt16") + " indexBuffer:" + indexBuffer->Name() + " indexBufferOffset:" +
               std::to_string(indexBufferOffset) + " instanceCount:" + std::to_string(instanceCount));
    }

    void RenderCommandEncoder::DrawPrimitivesIndirect(PrimitiveType type, const BufferRef& indirectBuffer, size_t indirectBufferOffset)
    {
        const char* call = "drawPrimitives:indirectBuffer:indirectBufferOffset:";
        // Metal's indirect arguments for a plain draw are four 32-bit values, hence 16 bytes.
        // IndirectOk also refuses a nil buffer, which is why the line below can use its name
        // without a test.
        if (!DrawReady(call) || !IndirectOk(call, indirectBuffer, indirectBufferOffset, 16))
            return;
        if (type > kPrimitiveTypeTriangleStrip)
        {
            Validation(std::string(call) + " primitive type " + std::to_string(type) + " is past the limit");
            return;
        }
        CountDraw(std::string("drawPrimitives:") + PrimitiveName(type) + " indirectBuffer:" + indirectBuffer->Name() + " indirectBufferOffset:" +
                  std::to_string(indirectBufferOffset));
    }

    // Here two buffers are involved: one with the indices and one with the arguments. Both are
    // checked for place and alignment, each by its own rule.
    void RenderCommandEncoder::DrawIndexedPrimitivesIndirect(PrimitiveType type, IndexType indexType, const BufferRef& indexBuffer, size_t indexBufferOffset,
                                                             const BufferRef& indirectBuffer, size_t indirectBufferOffset)
    {
        const char* call = "drawIndexedPrimitives:indexType:indexBuffer:indexBufferOffset:indirectBuffer:indirectBufferOffset:";
        // The indexed form has five 32-bit arguments, hence 20 bytes instead of 16.
        if (!DrawReady(call) || !IndirectOk(call, indirectBuffer, indirectBufferOffset, 20))
            return;
        const size_t indexSize = indexType == kIndexTypeUInt32 ? 4 : 2;
        // The number of indices stands in the indirect buffer and is not known while encoding, so
        // just the start of the index data can be checked, not its end. The null test comes before
        // the length is read.
        if (type > kPrimitiveTypeTriangleStrip || indexType > kIndexTypeUInt32 || !indexBuffer || indexBufferOffset % indexSize != 0 ||
            indexBufferOffset > indexBuffer->Length())
        {
            Validation(std::string(call) + " the index buffer is missing, its offset unaligned or past it, or a type past the limit");
            return;
        }
        CountDraw(std::string("drawIndexedPrimitives:") + PrimitiveName(type) + " indexType:" + (indexType == kIndexTypeUInt32 ? "UInt32" : "UInt16") +
                  " indexBuffer:" + indexBuffer->Name() + " indexBufferOffset:" + std::to_string(indexBufferOffset) + " indirectBuffer:" +
                  indirectBuffer->Name() + " indirectBufferOffset:" + std::to_string(indirectBufferOffset));
    }

    // Keeps the buffer for DrawPatches, which refuses to draw without one. Offset and instance
    // stride go into the record alone. Nil is accepted and takes the buffer away again.
    void RenderCommandEncoder::SetTessellationFactorBuffer(const BufferRef& buffer, size_t offset, size_t instanceStride)
    {
        const char* call = "setTessellationFactorBuffer:offset:instanceStride:";
        if (!Usable(call))
            return;
        if (buffer && (offset > buffer->Length() || offset % 4 != 0))
        {
            Validation(std::string(call) + " offset " + std::to_string(offset) + " is unaligned or past the length " + std::to_string(buffer->Length()));
            return;
        }
        m_FactorBuffer = buffer;
        Record("setTessellationFactorBuffer:" + NameOf(buffer) + " offset:" + std::to_string(offset) + " instanceStride:" + std::to_string(instanceStride));
    }

    // Recorded and not kept: neither DrawPatches nor its checks look at the scale.
    void RenderCommandEncoder::SetTessellationFactorScale(float scale)
    {
        if (Usable("setTessellationFactorScale:"))
            Record("setTessellationFactorScale:" + Num(scale));
    }

    void RenderCommandEncoder::DrawPatches(int numberOfPatchControlPoints, size_t patchStart, size_t patchCount, const BufferRef& patchIndexBuffer,
                                           size_t patchIndexBufferOffset, size_t instanceCount, size_t baseInstance)
    {
        const char* call = "drawPatches:patchStart:patchCount:patchIndexBuffer:patchIndexBufferOffset:instanceCount:baseInstance:";
        if (!DrawReady(call, true))
            return;
        // DrawReady was asked for a tessellation pipeline, and that answer requires a vertex
        // function, so the pointer needs no test of its own here.
        const int expected = m_Pipeline->VertexFunction()->PatchControlPointCount();
        // A patch has 1 to 32 control points, as in Metal. If the function states a count above 0
        // the call must match it; with 0 or less any count in that range will do.
        if (numberOfPatchControlPoints < 1 || numberOfPatchControlPoints > 32 || (expected > 0 && expected != numberOfPatchControlPoints))
        {
            Validation(std::string(call) + " " + std::to_string(numberOfPatchControlPoints) + " control points where the function takes " +
                       std::to_string(expected));
            return;
        }
        if (!m_FactorBuffer)
        {
            Validation(std::string(call) + " without a tessellation factor buffer");
            return;
        }
        // The patch indices are 32-bit and the range counts from patchStart: offset 16 with
        // patchStart 2 and patchCount 10 needs 16 + 12 * 4 = 64 bytes. Without a patch index
        // buffer, which is allowed, nothing is checked.
        if (patchIndexBuffer && patchIndexBufferOffset + (patchStart + patchCount) * 4 > patchIndexBuffer->Length())
        {
            Validation(std::string(call) + " the patch indices are past the patch index buffer");
            return;
        }
        CountDraw("drawPatches:" + std::to_string(numberOfPatchControlPoints) + " patchStart:" + std::to_string(patchStart) + " patchCount:" +
                  std::to_string(patchCount) + " patchIndexBuffer:" + NameOf(patchIndexBuffer) + " patchIndexBufferOffset:" +
                  std::to_string(patchIndexBufferOffset) + " instanceCount:" + std::to_string(instanceCount) + " baseInstance:" + std::to_string(baseInstance));
    }

    // Settles the store action of a colour attachment that the pass opened as Unknown. WillEnd
    // refuses to end the pass until each such attachment has been settled.
    void RenderCommandEncoder::SetColorStoreAction(StoreAction action, int index)
    {
        const char* call = "setColorStoreAction:atIndex:";
        if (!Usable(call))
            return;
        if (index < 0 || index >= kMaxColorAttachments || !m_Attachments[size_t(index)].texture)
        {
            Validation(std::string(call) + " index " + std::to_string(index) + " has no attachment");
            return;
        }
        PassAttachment& a = m_Attachments[size_t(index)];
        // Works once per attachment: after a success the action is no longer Unknown, so a second
        // call is refused. The value given must be a real action, neither Unknown nor anything
        // beyond it.
        if (a.storeAction != kStoreActionUnknown || action == kStoreActionUnknown || action > kStoreActionUnknown)
        {
            Validation(std::string(call) + " the colour attachment " + std::to_string(index) + " was not opened with the store action Unknown, or Unknown was given");
            return;
        }
        // CheckPass could not judge an Unknown action, so its rules are applied now that the
        // action is known: a resolve needs a texture to go to, and a memoryless texture cannot be
        // stored.
        if (Resolves(action) && !a.resolveTexture)
        {
            Validation(std::string(call) + " store action " + StoreName(action) + " without a resolve texture");
            return;
        }
        if (a.texture->GetStorageMode() == kStorageModeMemoryless && (action == kStoreActionStore || action == kStoreActionStoreAndMultisampleResolve))
        {
            Validation(std::string(call) + " store action " + StoreName(action) + " on the memoryless texture " + a.texture->Name());
            return;
        }
        // WillEnd reads this field, so a resolving action chosen here leads to a resolve step just
        // as one given in the descriptor does.
        a.storeAction = action;
        Record(std::string("setColorStoreAction:") + StoreName(action) + " atIndex:" + std::to_string(index));
    }

    void RenderCommandEncoder::SetDepthStoreAction(StoreAction action)
    {
        const char* call = "setDepthStoreAction:";
        if (!Usable(call))
            return;
        PassAttachment& a = m_Attachments[kDepthSlot];
        // The >= covers both Unknown itself and values beyond it. A pass without a depth
        // attachment gets the same message as one whose action was fixed from the start.
        if (!a.texture || a.storeAction != kStoreActionUnknown || action >= kStoreActionUnknown)
        {
            Validation(std::string(call) + " the depth attachment was not opened with the store action Unknown, or Unknown was given");
            return;
        }
        if (Resolves(action) && !a.resolveTexture)
        {
            Validation(std::string(call) + " store action " + StoreName(action) + " without a resolve texture");
            return;
        }
        a.storeAction = action;
        Record(std::string("setDepthStoreAction:") + StoreName(action));
    }

    // Same single change from Unknown to a final action as for depth, on the stencil slot. A
    // texture used for both depth and stencil fills two slots, and each needs its own call.
    void RenderCommandEncoder::SetStencilStoreAction(StoreAction action)
    {
        const char* call = "setStencilStoreAction:";
        if (!Usable(call))
            return;
        PassAttachment& a = m_Attachments[kStencilSlot];
        if (!a.texture || a.storeAction != kStoreActionUnknown || action >= kStoreActionUnknown)
        {
            Validation(std::string(call) + " the stencil attachment was not opened with the store action Unknown, or Unknown was given");
            return;
        }
        if (Resolves(action) && !a.resolveTexture)
        {
            Validation(std::string(call) + " store action " + StoreName(action) + " without a resolve texture");
            return;
        }
        a.storeAction = action;
        Record(std::string("setStencilStoreAction:") + StoreName(action));
    }

    // Answers whether the encoder has an optional method. An answer configured on the device for
    // this protocol and selector goes first, either way, so an older system can be imitated; the
    // list below decides the rest.
    bool RenderCommandEncoder::RespondsToSelector(const std::string& selector) const
    {
        const detail::DeviceState& state = *m_CommandBuffer->DeviceState();
        // The answers are shared by the whole device, so the lookup holds the configuration's own
        // mutex, apart from the one that guards execution.
        std::lock_guard<std::mutex> lock(state.configMutex);
        auto it = state.protocolAnswers.find({"MTLRenderCommandEncoder", selector});
        if (it != state.protocolAnswers.end())
            return it->second;
        static const std::set<std::string> s_Known = {
            "setVertexBufferOffset:atIndex:", "setDepthClipMode:", "setRenderPipelineState:", "setDepthStencilState:", "setStencilReferenceValue:",
            "setCullMode:", "setFrontFacingWinding:", "setDepthBias:slopeScale:clamp:", "setTriangleFillMode:", "setViewport:", "setScissorRect:",
        };
        // A selector that is not in the list gives false, even if this encoder has a method for
        // it, so a selector that callers ask about has to be added above.
        return s_Known.count(selector) != 0;
    }

    const BufferRef& RenderCommandEncoder::VertexBuffer(int index) const
    {
        // The function returns a reference, so the answer for an index out of range must be an
        // object that outlives the call. The reference for a valid index follows the slot and
        // shows a later rebinding.
        static const BufferRef s_None;
        return index >= 0 && index < kMaxBufferIndex ? m_VertexBuffers[size_t(index)] : s_None;
    }

    // An index out of range gives 0, the same as a buffer bound at offset 0; VertexBuffer is what
    // tells the two apart.
    size_t RenderCommandEncoder::VertexBufferOffset(int index) const { return index >= 0 && index < kMaxBufferIndex ? m_VertexOffsets[size_t(index)] : 0; }

    // An empty pointer means an index out of range, nothing bound, or an index fed by
    // SetFragmentBytes, which releases the buffer.
    const BufferRef& RenderCommandEncoder::FragmentBuffer(int index) const
    {
        static const BufferRef s_None;
        return index >= 0 && index < kMaxBufferIndex ? m_FragmentBuffers[size_t(index)] : s_None;
    }

    // An index out of range gives the same empty pointer as an unbound one, so callers need a
    // single test.
    const TextureRef& RenderCommandEncoder::FragmentTexture(int index) const
    {
        static const TextureRef s_None;
        return index >= 0 && index < kMaxTextureIndex ? m_FragmentTextures[size_t(index)] : s_None;
    }

    // ----- Compute -----

    ComputeCommandEncoder::ComputeCommandEncoder(CommandBufferRef commandBuffer) : CommandEncoder("ComputeCommandEncoder", std::move(commandBuffer))
    {
        // The encoder writes its opening line itself, so the line stands before whatever is
        // encoded through it.
        Record("computeCommandEncoder");
    }

    // A kernel has no attachments to agree with, so a pipeline that is not nil is enough. After a
    // refusal the pipeline set before stays in use.
    void ComputeCommandEncoder::SetComputePipelineState(const ComputePipelineStateRef& state)
    {
        const char* call = "setComputePipelineState:";
        if (!Usable(call))
            return;
        if (!state)
        {
            Validation(std::string(call) + " nil");
            return;
        }
        m_Pipeline = state;
        Record(std::string(call) + state->Name());
    }

    // Compute has one set of tables, as there is a single stage. The rules are those of the render
    // encoder: nil unbinds, and the offset may reach the length but not pass it.
    void ComputeCommandEncoder::SetBuffer(const BufferRef& buffer, size_t offset, int index)
    {
        const char* call = "setBuffer:offset:atIndex:";
        if (!Usable(call))
            return;
        if (index < 0 || index >= kMaxBufferIndex)
        {
            Validation(std::string(call) + " index " + std::to_string(index) + " is past the limit " + std::to_string(kMaxBufferIndex - 1));
            return;
        }
        if (buffer && offset > buffer->Length())
        {
            Validation(std::string(call) + " offset " + std::to_string(offset) + " is past the length " + std::to_string(buffer->Length()) + " of " + buffer->Name());
            return;
        }
        m_Buffers[size_t(index)] = buffer;
        m_Offsets[size_t(index)] = offset;
        // Inline bytes set earlier at this index are dropped in favour of the buffer, and a nil
        // buffer therefore leaves the index unbound.
        m_Bytes[size_t(index)] = false;
        Record("setBuffer:" + NameOf(buffer) + " offset:" + std::to_string(offset) + " atIndex:" + std::to_string(index));
    }

    void ComputeCommandEncoder::SetBufferOffset(size_t offset, int index)
    {
        const char* call = "setBufferOffset:atIndex:";
        if (!Usable(call))
            return;
        // The order of the tests matters: the index is checked before it is used on the array, and
        // the pointer before its length is read. An index fed by SetBytes has no buffer and is
        // refused.
        if (index < 0 || index >= kMaxBufferIndex || !m_Buffers[size_t(index)] || offset > m_Buffers[size_t(index)]->Length())
        {
            Validation(std::string(call) + " no buffer at index " + std::to_string(index) + " or offset " + std::to_string(offset) + " past its length");
            return;
        }
        m_Offsets[size_t(index)] = offset;
        Record("setBufferOffset:" + std::to_string(offset) + " atIndex:" + std::to_string(index));
    }

    // Keeps a flag that the index is filled and records the length; the contents are not copied.
    // The limit of 4096 bytes is the one the render encoder uses.
    void ComputeCommandEncoder::SetBytes(const void* bytes, size_t length, int index)
    {
        const char* call = "setBytes:length:atIndex:";
        if (!Usable(call))
            return;
        if (index < 0 || index >= kMaxBufferIndex || bytes == nullptr || length == 0 || length > 4096)
        {
            Validation(std::string(call) + " index " + std::to_string(index) + " or length " + std::to_string(length) + " past the limit");
            return;
        }
        m_Buffers[size_t(index)].reset();
        m_Bytes[size_t(index)] = true;
        Record("setBytes:length:" + std::to_string(length) + " atIndex:" + std::to_string(index));
    }

    // Read or write usage is enough, as a kernel may do either. Nil unbinds the index, and a
    // dispatch whose kernel names this texture is then refused.
    void ComputeCommandEncoder::SetTexture(const TextureRef& texture, int index)
    {
        const char* call = "setTexture:atIndex:";
        if (!Usable(call))
            return;
        if (index < 0 || index >= kMaxTextureIndex)
        {
            Validation(std::string(call) + " index " + std::to_string(index) + " is past the limit " + std::to_string(kMaxTextureIndex - 1));
            return;
        }
        if (texture && (texture->Usage() & (kTextureUsageShaderRead | kTextureUsageShaderWrite)) == 0)
        {
            Validation(std::string(call) + " texture " + texture->Name() + " has no shader usage");
            return;
        }
        m_Textures[size_t(index)] = texture;
        Record("setTexture:" + NameOf(texture) + " atIndex:" + std::to_string(index));
    }

    // Nil is accepted and leaves the index unbound, which DispatchReady notices if the kernel
    // names a sampler there.
    void ComputeCommandEncoder::SetSamplerState(const SamplerStateRef& sampler, int index)
    {
        const char* call = "setSamplerState:atIndex:";
        if (!Usable(call))
            return;
        if (index < 0 || index >= kMaxSamplerIndex)
        {
            Validation(std::string(call) + " index " + std::to_string(index) + " is past the limit " + std::to_string(kMaxSamplerIndex - 1));
            return;
        }
        m_Samplers[size_t(index)] = sampler;
        Record("setSamplerState:" + NameOf(sampler) + " atIndex:" + std::to_string(index));
    }

    // The common test of both dispatch calls: open encoder, pipeline, threadgroup size, bound
    // arguments. Nothing is counted or recorded here, so a refused dispatch leaves no trace but
    // its message.
    bool ComputeCommandEncoder::DispatchReady(const char* call, const ThreadgroupSize& threads)
    {
        if (!Usable(call))
            return false;
        if (!m_Pipeline)
        {
            Validation(std::string(call) + " without a compute pipeline state");
            return false;
        }
        const long total = long(threads.width) * long(threads.height) * long(threads.depth);
        // Each side is tested by itself because the product can hide bad values: -2 x -4 x 1 gives
        // 8, which looks valid. 8 x 8 x 1 gives 64 and passes if the pipeline allows at least 64
        // threads.
        if (threads.width < 1 || threads.height < 1 || threads.depth < 1 || total > m_Pipeline->MaxTotalThreadsPerThreadgroup())
        {
            Validation(std::string(call) + " " + std::to_string(total) + " threads per threadgroup are outside 1 to " +
                       std::to_string(m_Pipeline->MaxTotalThreadsPerThreadgroup()));
            return false;
        }
        const std::string missing = MissingArgument(m_Pipeline->GetFunction(), "kernel", m_Buffers, m_Bytes, m_Textures, m_Samplers);
        if (!missing.empty())
        {
            Validation(std::string(call) + " " + missing);
            return false;
        }
        return true;
    }

    // The threadgroup size has been checked against the pipeline; the number of groups is recorded
    // as given. Like the draws, a dispatch is counted and recorded and queues no work.
    void ComputeCommandEncoder::DispatchThreadgroups(const ThreadgroupSize& groups, const ThreadgroupSize& threads)
    {
        if (!DispatchReady("dispatchThreadgroups:threadsPerThreadgroup:", threads))
            return;
        ++m_Dispatches;
        m_CommandBuffer->CountDispatch();
        Record("dispatchThreadgroups:(" + std::to_string(groups.width) + ", " + std::to_string(groups.height) + ", " + std::to_string(groups.depth) +
               ") threadsPerThreadgroup:(" + std::to_string(threads.width) + ", " + std::to_string(threads.height) + ", " + std::to_string(threads.depth) + ")");
    }

    void ComputeCommandEncoder::DispatchThreadgroupsWithIndirectBuffer(const BufferRef& indirectBuffer, size_t indirectBufferOffset, const ThreadgroupSize& threads)
    {
        const char* call = "dispatchThreadgroupsWithIndirectBuffer:indirectBufferOffset:threadsPerThreadgroup:";
        if (!DispatchReady(call, threads))
            return;
        // The group counts are three 32-bit values, hence 12 bytes: in a 64-byte buffer offset 52
        // is the last that passes. The null test comes first, as the length is read after it.
        if (!indirectBuffer || indirectBufferOffset % 4 != 0 || indirectBufferOffset + 12 > indirectBuffer->Length())
        {
            Validation(std::string(call) + " the 12 argument bytes at offset " + std::to_string(indirectBufferOffset) +
                       " are not inside an indirect buffer, 4-byte aligned");
            return;
        }
        ++m_Dispatches;
        m_CommandBuffer->CountDispatch();
        Record("dispatchThreadgroupsWithIndirectBuffer:" + indirectBuffer->Name() + " indirectBufferOffset:" + std::to_string(indirectBufferOffset) +
               " threadsPerThreadgroup:(" + std::to_string(threads.width) + ", " + std::to_string(threads.height) + ", " + std::to_string(threads.depth) + ")");
    }

    // The region has a meaning just for a kernel with stage input, so such a pipeline must be set
    // before this call. Sizes of 0 pass and negative values do not.
    void ComputeCommandEncoder::SetStageInRegion(const Region& region)
    {
        const char* call = "setStageInRegion:";
        if (!Usable(call))
            return;
        if (!m_Pipeline || !m_Pipeline->HasStageInput())
        {
            Validation(std::string(call) + " without a compute pipeline made with a stage-input descriptor");
            return;
        }
        if (region.origin.x < 0 || region.origin.y < 0 || region.origin.z < 0 || region.size.width < 0 || region.size.height < 0 || region.size.depth < 0)
        {
            Validation(std::string(call) + " a negative region");
            return;
        }
        Record("setStageInRegion:(" + std::to_string(region.origin.x) + ", " + std::to_string(region.origin.y) + ", " + std::to_string(region.origin.z) + ", " +
               std::to_string(region.size.width) + ", " + std::to_string(region.size.height) + ", " + std::to_string(region.size.depth) + ")");
    }

    // Returns a reference to the slot, or to a lasting empty pointer for an index out of range, so
    // the result can be tested like an unbound one.
    const BufferRef& ComputeCommandEncoder::BoundBuffer(int index) const
    {
        static const BufferRef s_None;
        return index >= 0 && index < kMaxBufferIndex ? m_Buffers[size_t(index)] : s_None;
    }

    // ----- Blit -----

    BlitCommandEncoder::BlitCommandEncoder(CommandBufferRef commandBuffer) : CommandEncoder("BlitCommandEncoder", std::move(commandBuffer))
    {
        Record("blitCommandEncoder");
    }

    // Checks one side of a texture copy. The first failure ends the chain, and the order counts:
    // the level must be known to exist before its size is asked for, and the texture before
    // anything else.
    bool BlitCommandEncoder::TextureRegionOk(const char* call, const TextureRef& texture, int slice, int level, Origin origin, Size size)
    {
        std::string failure;
        if (!texture)
            failure = "no texture";
        else if (texture->GetStorageMode() == kStorageModeMemoryless)
            failure = "the memoryless texture " + texture->Name();
        else if (texture->IsFramebufferOnly())
            failure = "the framebuffer-only texture " + texture->Name();
        else if (level < 0 || level >= texture->MipmapLevelCount() || slice < 0 || slice >= texture->SliceCount())
            failure = "level " + std::to_string(level) + " or slice " + std::to_string(slice) + " is past " + texture->Name();
        else
        {
            Size levelSize = texture->LevelSize(level);
            // Compressed levels end on whole blocks: a copy may round a level's edge up to its block.
            const PixelFormatLayout layout = FormatLayout(texture->Format());
            if (IsCompressedFormat(texture->Format()))
            {
                // Example with blocks 4 wide: a level 10 wide becomes (10 + 3) / 4 * 4 = 12, so a
                // copy of 12 passes; a level 2 wide becomes 4. Without this the last, partly used
                // blocks could not be copied whole.
                levelSize.width = (levelSize.width + layout.blockWidth - 1) / layout.blockWidth * layout.blockWidth;
                levelSize.height = (levelSize.height + layout.blockHeight - 1) / layout.blockHeight * layout.blockHeight;
            }
            // Origin and size are tested for negative values first, so the sums cannot come out
            // small by mistake. A region that ends exactly at the edge passes, and so does an
            // empty one.
            if (origin.x < 0 || origin.y < 0 || origin.z < 0 || size.width < 0 || size.height < 0 || size.depth < 0 ||
                origin.x + size.width > levelSize.width || origin.y + size.height > levelSize.height || origin.z + size.depth > levelSize.depth)
                failure = "the region is past level " + std::to_string(level) + " of " + texture->Name();
        }
        if (failure.empty())
            return true;
        Validation(std::string(call) + " " + failure);
        return false;
    }

    namespace
    {
        // Copies a box of pixels between two images of the same pixel size.
        void CopyBox(const std::vector<uint8_t>& from, Size fromSize, Origin fromOrigin, std::vector<uint8_t>& to, Size toSize, Origin toOrigin, Size box,
                     size_t bpp)
        {
            // Images are stored row after row and plane after plane, without gaps. For an image 8
            // wide and 4 high with 4 bytes each, the point (2, 1, 0) is at ((0 * 4 + 1) * 8 + 2) *
            // 4 = 40. A row of the box is copied at once, since its pixels lie next to each other.
            for (int z = 0; z < box.depth; ++z)
                for (int y = 0; y < box.height; ++y)
                {
                    const size_t source = ((size_t(fromOrigin.z + z) * size_t(fromSize.height) + size_t(fromOrigin.y + y)) * size_t(fromSize.width) +
                                           size_t(fromOrigin.x)) * bpp;
                    const size_t target =
                        ((size_t(toOrigin.z + z) * size_t(toSize.height) + size_t(toOrigin.y + y)) * size_t(toSize.width) + size_t(toOrigin.x)) * bpp;
                    std::memcpy(to.data() + target, from.data() + source, size_t(box.width) * bpp);
                }
        }
    }

    // Checks everything while encoding and moves the pixels at execution. The one size serves both
    // sides, so it must fit the source level at its origin and the destination level at its own.
    void BlitCommandEncoder::CopyFromTexture(const TextureRef& source, int sourceSlice, int sourceLevel, Origin sourceOrigin, Size sourceSize,
                                             const TextureRef& destination, int destinationSlice, int destinationLevel, Origin destinationOrigin)
    {
        const char* call = "copyFromTexture:sourceSlice:sourceLevel:sourceOrigin:sourceSize:toTexture:destinationSlice:destinationLevel:destinationOrigin:";
        if (!Usable(call) || !TextureRegionOk(call, source, sourceSlice, sourceLevel, sourceOrigin, sourceSize) ||
            !TextureRegionOk(call, destination, destinationSlice, destinationLevel, destinationOrigin, sourceSize))
            return;
        const PixelFormatLayout from = FormatLayout(source->Format()), to = FormatLayout(destination->Format());
        // The formats need not be equal: two formats with the same block size in pixels and bytes
        // can be copied, as the bytes are moved unchanged.
        if (from.bytesPerBlock != to.bytesPerBlock || from.blockWidth != to.blockWidth || from.blockHeight != to.blockHeight ||
            source->SampleCount() != destination->SampleCount())
        {
            Validation(std::string(call) + " the textures " + source->Name() + " and " + destination->Name() + " differ in pixel size or sample count");
            return;
        }
        // From here on the regions are counted in blocks. For a format with 4 x 4 blocks, 8 x 8
        // pixels are 2 x 2 blocks; a region that does not sit on whole blocks is refused.
        Region sourceBlocks, destinationBlocks;
        if (!source->RegionBlocks(Region{sourceOrigin, sourceSize}, sourceLevel, sourceBlocks) ||
            !destination->RegionBlocks(Region{destinationOrigin, sourceSize}, destinationLevel, destinationBlocks))
        {
            Validation(std::string(call) + " the regions are not on whole blocks of " + PixelFormatName(source->Format()));
            return;
        }
        Record("copyFromTexture:" + source->Name() + " sourceSlice:" + std::to_string(sourceSlice) + " sourceLevel:" + std::to_string(sourceLevel) +
               " toTexture:" + destination->Name() + " destinationSlice:" + std::to_string(destinationSlice) + " destinationLevel:" +
               std::to_string(destinationLevel) + " size:" + std::to_string(sourceSize.width) + " x " + std::to_string(sourceSize.height));
        // The step holds its own shared pointers, so both textures live until it has run, even if
        // the caller lets them go after the commit.
        TextureRef a = source, b = destination;
        const size_t bytes = size_t(from.bytesPerBlock);
        Perform([=] {
            // The source is read at execution, so it includes what earlier steps wrote. Both
            // images are copies, so a copy within one texture reads the old pixels even where the
            // two regions overlap.
            const std::vector<uint8_t> image = a->CopyImage(sourceLevel, sourceSlice);
            std::vector<uint8_t> target = b->CopyImage(destinationLevel, destinationSlice);
            // Passes sizes and origins in blocks and the bytes of one block as the pixel size, so
            // the one routine serves plain and compressed formats.
            CopyBox(image, a->LevelBlocks(sourceLevel), sourceBlocks.origin, target, b->LevelBlocks(destinationLevel), destinationBlocks.origin,
                    sourceBlocks.size, bytes);
            b->WriteImage(destinationLevel, destinationSlice, target);
        });
    }

    // The ranges are checked now and the bytes are read at execution, so a change made to the
    // source buffer between the two is what gets copied.
    void BlitCommandEncoder::CopyFromBuffer(const BufferRef& source, size_t sourceOffset, const BufferRef& destination, size_t destinationOffset, size_t size)
    {
        const char* call = "copyFromBuffer:sourceOffset:toBuffer:destinationOffset:size:";
        if (!Usable(call))
            return;
        if (!source || !destination || sourceOffset + size > source->Length() || destinationOffset + size > destination->Length())
        {
            Validation(std::string(call) + " the range of " + std::to_string(size) + " bytes is past a buffer");
            return;
        }
        Record("copyFromBuffer:" + source->Name() + " sourceOffset:" + std::to_string(sourceOffset) + " toBuffer:" + destination->Name() +
               " destinationOffset:" + std::to_string(destinationOffset) + " size:" + std::to_string(size));
        BufferRef from = source, to = destination;
        // memmove and not memcpy, because source and destination may be the same buffer with
        // overlapping ranges.
        Perform([=] { std::memmove(to->Bytes() + destinationOffset, from->Bytes() + sourceOffset, size); });
    }

    // Uploads rows from a buffer into a box of one texture level. The call takes no bytes per
    // image, although the selector names them: the planes of a 3D box follow each other with no
    // gap in the buffer.
    void BlitCommandEncoder::CopyFromBufferToTexture(const BufferRef& source, size_t sourceOffset, size_t sourceBytesPerRow, Size sourceSize,
                                                     const TextureRef& destination, int destinationSlice, int destinationLevel, Origin destinationOrigin)
    {
        const char* call = "copyFromBuffer:sourceOffset:sourceBytesPerRow:sourceBytesPerImage:sourceSize:toTexture:destinationSlice:destinationLevel:destinationOrigin:";
        if (!Usable(call) || !TextureRegionOk(call, destination, destinationSlice, destinationLevel, destinationOrigin, sourceSize))
            return;
        Region blocks;
        if (!destination->RegionBlocks(Region{destinationOrigin, sourceSize}, destinationLevel, blocks))
        {
            Validation(std::string(call) + " the region is not on whole blocks of " + PixelFormatName(destination->Format()));
            return;
        }
        const size_t bytes = size_t(FormatLayout(destination->Format()).bytesPerBlock);
        // Rows of blocks over all planes: for 16 x 16 pixels in 4 x 4 blocks and depth 1 that is 4
        // rows, not 16.
        const size_t rows = size_t(blocks.size.height) * size_t(blocks.size.depth);
        // The last row needs just its own bytes, not a full stride: 4 rows of 200 bytes at 256
        // bytes per row need 3 * 256 + 200 = 968 bytes after the offset. The test for rows above 0
        // keeps rows - 1 from wrapping round on an empty region.
        if (!source || sourceBytesPerRow < size_t(blocks.size.width) * bytes ||
            (rows > 0 && sourceOffset + (rows - 1) * sourceBytesPerRow + size_t(blocks.size.width) * bytes > source->Length()))
        {
            Validation(std::string(call) + " the source rows are past the buffer");
            return;
        }
        Record("copyFromBuffer:" + source->Name() + " sourceOffset:" + std::to_string(sourceOffset) + " toTexture:" + destination->Name() +
               " destinationLevel:" + std::to_string(destinationLevel));
        BufferRef from = source;
        TextureRef to = destination;
        Perform([=] {
            // Takes the whole level, changes the box and writes the level back, so the pixels
            // outside the box keep their values.
            std::vector<uint8_t> target = to->CopyImage(destinationLevel, destinationSlice);
            const Size size = to->LevelBlocks(destinationLevel);
            for (int z = 0; z < blocks.size.depth; ++z)
                for (int y = 0; y < blocks.size.height; ++y)
                {
                    // The texture side uses the level's own width and height and the buffer side
                    // uses the row stride. With a box 4 rows high, plane 1, row 2 is row 1 * 4 + 2
                    // = 6 of the buffer.
                    const size_t at = ((size_t(blocks.origin.z + z) * size_t(size.height) + size_t(blocks.origin.y + y)) * size_t(size.width) +
                                       size_t(blocks.origin.x)) * bytes;
                    std::memcpy(target.data() + at, from->Bytes() + sourceOffset + (size_t(z) * size_t(blocks.size.height) + size_t(y)) * sourceBytesPerRow,
                                size_t(blocks.size.width) * bytes);
                }
            to->WriteImage(destinationLevel, destinationSlice, target);
        });
    }

    // The reverse of CopyFromBufferToTexture, with the same layout in the buffer: rows at the
    // given stride, planes directly after one another.
    void BlitCommandEncoder::CopyFromTextureToBuffer(const TextureRef& source, int sourceSlice, int sourceLevel, Origin sourceOrigin, Size sourceSize,
                                                     const BufferRef& destination, size_t destinationOffset, size_t destinationBytesPerRow)
    {
        const char* call = "copyFromTexture:sourceSlice:sourceLevel:sourceOrigin:sourceSize:toBuffer:destinationOffset:destinationBytesPerRow:destinationBytesPerImage:";
        if (!Usable(call) || !TextureRegionOk(call, source, sourceSlice, sourceLevel, sourceOrigin, sourceSize))
            return;
        Region blocks;
        if (!source->RegionBlocks(Region{sourceOrigin, sourceSize}, sourceLevel, blocks))
        {
            Validation(std::string(call) + " the region is not on whole blocks of " + PixelFormatName(source->Format()));
            return;
        }
        const size_t bytes = size_t(FormatLayout(source->Format()).bytesPerBlock);
        const size_t rows = size_t(blocks.size.height) * size_t(blocks.size.depth);
        // The stride may be larger than a row but not smaller, or rows would overwrite each other.
        // As with the upload, the last row counts without its padding.
        if (!destination || destinationBytesPerRow < size_t(blocks.size.width) * bytes ||
            (rows > 0 && destinationOffset + (rows - 1) * destinationBytesPerRow + size_t(blocks.size.width) * bytes > destination->Length()))
        {
            Validation(std::string(call) + " the destination rows are past the buffer");
            return;
        }
        Record("copyFromTexture:" + source->Name() + " sourceLevel:" + std::to_string(sourceLevel) + " toBuffer:" + destination->Name() +
               " destinationOffset:" + std::to_string(destinationOffset));
        TextureRef from = source;
        BufferRef to = destination;
        Perform([=] {
            // The image is fetched when the step runs, so a read-back encoded after a render pass
            // or a copy in the same buffer sees their queued results.
            const std::vector<uint8_t> image = from->CopyImage(sourceLevel, sourceSlice);
            const Size size = from->LevelBlocks(sourceLevel);
            for (int z = 0; z < blocks.size.depth; ++z)
                for (int y = 0; y < blocks.size.height; ++y)
                {
                    const size_t at = ((size_t(blocks.origin.z + z) * size_t(size.height) + size_t(blocks.origin.y + y)) * size_t(size.width) +
                                       size_t(blocks.origin.x)) * bytes;
                    // Writes straight into the buffer's memory, row by row. The padding between
                    // rows is left as it was.
                    std::memcpy(to->Bytes() + destinationOffset + (size_t(z) * size_t(blocks.size.height) + size_t(y)) * destinationBytesPerRow,
                                image.data() + at, size_t(blocks.size.width) * bytes);
                }
        });
    }

    // The range is checked while encoding and filled at execution, in order with the other steps.
    // An empty range at the very end of the buffer passes and sets nothing.
    void BlitCommandEncoder::FillBuffer(const BufferRef& buffer, Range range, uint8_t value)
    {
        const char* call = "fillBuffer:range:value:";
        if (!Usable(call))
            return;
        if (!buffer || range.location + range.length > buffer->Length())
        {
            Validation(std::string(call) + " the range is past the buffer");
            return;
        }
        Record("fillBuffer:" + buffer->Name() + " range:(" + std::to_string(range.location) + ", " + std::to_string(range.length) + ") value:" +
               std::to_string(value));
        BufferRef target = buffer;
        // The range and the value are copied into the step, and the shared pointer keeps the
        // buffer's memory alive until it runs.
        Perform([=] { std::memset(target->Bytes() + range.location, value, range.length); });
    }

    // Fills levels 1 and up from level 0. Compressed and multisample textures are refused because
    // the step below copies single pixels, and memoryless ones because they have no stored image
    // to read.
    void BlitCommandEncoder::GenerateMipmapsForTexture(const TextureRef& texture)
    {
        const char* call = "generateMipmapsForTexture:";
        if (!Usable(call))
            return;
        if (!texture || texture->GetStorageMode() == kStorageModeMemoryless || texture->SampleCount() > 1 || IsCompressedFormat(texture->Format()))
        {
            Validation(std::string(call) + " needs an uncompressed single-sample texture with storage");
            return;
        }
        // With one level there is nothing to generate, and this is reported as a mistake of the
        // caller, not passed over.
        if (texture->MipmapLevelCount() < 2)
        {
            Validation(std::string(call) + " the texture " + texture->Name() + " has one level");
            return;
        }
        Record("generateMipmapsForTexture:" + texture->Name());
        TextureRef target = texture;
        Perform([target] {
            const size_t bpp = size_t(BytesPerPixel(target->Format()));
            // The levels must go upwards, since each is made from the one before it, which has
            // been written back by then. Each slice has its own chain of levels.
            for (int slice = 0; slice < target->SliceCount(); ++slice)
                for (int level = 1; level < target->MipmapLevelCount(); ++level)
                {
                    const std::vector<uint8_t> above = target->CopyImage(level - 1, slice);
                    const Size aboveSize = target->LevelSize(level - 1);
                    const Size size = target->LevelSize(level);
                    std::vector<uint8_t> image(size_t(size.width) * size_t(size.height) * size_t(size.depth) * bpp);
                    for (int z = 0; z < size.depth; ++z)
                        for (int y = 0; y < size.height; ++y)
                            for (int x = 0; x < size.width; ++x)
                            {
                                // Takes one pixel for each group, the first of its 2 x 2 x 2, and
                                // does not average. Pixel (3, 1) comes from (6, 2) above. As bytes
                                // are copied and not computed, this works for any uncompressed
                                // format. The min keeps the position inside the level above where
                                // a side is already down to 1.
                                const int sx = std::min(2 * x, aboveSize.width - 1), sy = std::min(2 * y, aboveSize.height - 1),
                                          sz = std::min(2 * z, aboveSize.depth - 1);
                                std::memcpy(image.data() + ((size_t(z) * size_t(size.height) + size_t(y)) * size_t(size.width) + size_t(x)) * bpp,
                                            above.data() + ((size_t(sz) * size_t(aboveSize.height) + size_t(sy)) * size_t(aboveSize.width) + size_t(sx)) * bpp,
                                            bpp);
                            }
                    // Written back before the next round, whose CopyImage of this level has to see
                    // the new pixels.
                    target->WriteImage(level, slice, image);
                }
        });
    }

    // Leaves a line in the record and queues no work. Buffers and textures share the base class,
    // so one call takes both, and nil is recorded as "nil".
    void BlitCommandEncoder::SynchronizeResource(const ObjectRef& resource)
    {
        if (Usable("synchronizeResource:"))
            Record("synchronizeResource:" + NameOf(resource));
    }
}
