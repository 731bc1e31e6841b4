// A command buffer's texture copies and conversions run through the copies' and the conversion's
// argument checks: a broken rule logs its message and reaches no device copy.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/CommandBuffer/Tests/CommandBufferTestSupport.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Utilities/Tests/LogMessageCapture.h"

namespace
{
    // Keeps every texture the tests make so that TearDown can return it the right way: pooled
    // render textures go back to the render buffer manager, and plain textures are deleted. Both
    // happen before the base fixture is torn down.
    class CommandBufferCopies : public CommandBufferFixture
    {
    protected:
        void SetUp() override
        {
            CommandBufferFixture::SetUp();
            // Each test starts from 31. The case table lowers it to 15, which lacks the bit worth
            // 16, and that alone makes a conversion between two valid textures be refused.
            GetGraphicsCaps().features.copyTextureSupport = 31;
        }
        void TearDown() override
        {
            for (RenderTexture* texture : pooled)
                GetRenderBufferManager()->ReleaseTempBuffer(texture);
            for (Texture2D* texture : textures)
                DeleteEngineObject(texture);
            CommandBufferFixture::TearDown();
        }

        Texture2D* Make2D(int size, int format)
        {
            Texture2D* texture = CreateObjectOfType<Texture2D>();
            texture->Reset();
            // EXPECT is used because the ASSERT macros return without a value and so do not
            // compile in a function that returns a pointer.
            EXPECT_TRUE(texture->InitTexture(size, size, format, 0, 1, 1));
            textures.push_back(texture);
            return texture;
        }

        RenderTexture* MakeDepth(int size)
        {
            RenderTextureDescriptor desc;
            desc.width = desc.height = size;
            desc.colorFormat = 1;
            RenderTexture* texture = GetRenderBufferManager()->GetTempBufferWithDesc(desc);
            // The texture stays in use in the manager until TearDown, so a test can predict
            // CountInUse from the number of MakeDepth calls.
            pooled.push_back(texture);
            return texture;
        }

        // A buffer of one CopyTexture command between the two objects (null: no object).
        RenderingCommandBuffer* CopyCommand(Texture* source, Texture* destination, int mode, int x, int y, int width, int height, int destinationX,
                                            int destinationY)
        {
            RenderingCommandBuffer* buffer = NewBuffer();
            // Value-initialised, so the fields not set below stay zero. They show up as the "0 0"
            // pairs in the device strings that AcceptedCopiesReachTheDevice expects.
            CommandCopyTexture command{};
            // The command holds an index into the buffer's own texture table, not the instance ID.
            // A null texture is entered as ID 0, so it is only found to be missing when the buffer
            // is executed.
            command.sourceIndex = buffer->AddTextureID(source != nullptr ? source->GetInstanceID() : 0);
            command.destIndex = buffer->AddTextureID(destination != nullptr ? destination->GetInstanceID() : 0);
            command.sourceX = x;
            command.sourceY = y;
            command.width = width;
            command.height = height;
            command.destX = destinationX;
            command.destY = destinationY;
            command.mode = mode;
            // AppendCommand reserves the payload's bytes in the stream and returns where they
            // start, so the size passed to it must equal the size copied.
            std::memcpy(buffer->AppendCommand(kRenderCommandCopyTexture, sizeof(command)), &command, sizeof(command));
            return buffer;
        }

        RenderingCommandBuffer* ConvertCommand(Texture* source, Texture* destination)
        {
            RenderingCommandBuffer* buffer = NewBuffer();
            // Braced initialisers are evaluated left to right, so the source enters the texture
            // table before the destination. The zeros after each index are left as they are in
            // every case.
            const uint32_t payload[4] = {buffer->AddTextureID(source != nullptr ? source->GetInstanceID() : 0), 0,
                                         buffer->AddTextureID(destination != nullptr ? destination->GetInstanceID() : 0), 0};
            std::memcpy(buffer->AppendCommand(kRenderCommandConvertTexture, sizeof(payload)), payload, sizeof(payload));
            return buffer;
        }

        std::vector<Texture2D*> textures;
        std::vector<RenderTexture*> pooled;
    };

    TEST_F(CommandBufferCopies, BrokenRulesAreReportedAndNothingIsCopied)
    {
        Texture2D* colour = Make2D(16, 4);
        Texture2D* compressed = Make2D(16, 10);
        RenderTexture* depth = MakeDepth(16);
        RenderTexture* depthCopy = MakeDepth(16);

        struct Case
        {
            // Labels the case in failure output, since every case runs through the same
            // assertions.
            const char* rule;
            RenderingCommandBuffer* buffer;
            int copySupport;
            std::string message;
        };
        // All the buffers are recorded while the array is initialised, before any of them runs. In
        // the depth cases the level is 16 by 16: a region of 8 by 16 is too narrow, and one of 8
        // by 8 placed at 8, 8 covers only a quarter.
        const Case cases[] = {
            {"whole copy onto itself", CopyCommand(colour, colour, 1, 0, 0, 0, 0, 0, 0), 31,
             "Graphics.CopyTexture(Texture, Texture) called with identical source and destination texture."},
            {"depth region short of the level", CopyCommand(depth, depthCopy, 4, 0, 0, 8, 16, 0, 0), 31,
             "Graphics.CopyTexture called with depth resource with region not fitting whole subresource"},
            {"depth region away from the destination's origin", CopyCommand(depth, depthCopy, 4, 0, 0, 8, 8, 8, 8), 31,
             "Graphics.CopyTexture called with depth resource with region not fitting whole subresource"},
            {"conversion without device support", ConvertCommand(colour, compressed), 15, "Graphics.ConvertTexture is not supported on the target device."},
            {"conversion into a render texture, before the null check", ConvertCommand(nullptr, depth), 31,
             "Graphics.ConvertTexture called with a RenderTexture destination.  Please use Graphics.Blit instead."},
            {"conversion from nothing", ConvertCommand(nullptr, colour), 31, "Graphics.CopyTexture called with null source texture"},
            {"conversion into format 10", ConvertCommand(colour, compressed), 31,
             "Unsupported destination format in Graphics.ConvertTexture (10). This is likely because the device does not support this format as a "
             "rendertarget format."},
        };
        for (const Case& c : cases)
        {
            // Set just before execution because the rules are checked when the buffer runs, not
            // when it is recorded.
            GetGraphicsCaps().features.copyTextureSupport = c.copySupport;
            // A fresh capture for each case, so the count of one below cannot include messages
            // from an earlier case.
            LogMessageCapture log;
            Execute(*c.buffer);
            // ASSERT stops the test here if nothing was logged, before messages[0] is read.
            ASSERT_EQ(log.messages.size(), 1u) << c.rule;
            EXPECT_EQ(log.messages[0], c.message) << c.rule;
        }
        EXPECT_TRUE(device.copies.empty());
        // The two are depth and depthCopy from above, still held until TearDown. A higher number
        // would mean a refused conversion had taken a temporary and kept it.
        EXPECT_EQ(GetRenderBufferManager()->CountInUse(), 2u) << "no conversion left a temporary behind";
    }

    TEST_F(CommandBufferCopies, AcceptedCopiesReachTheDevice)
    {
        Texture2D* a = Make2D(16, 4);
        Texture2D* b = Make2D(16, 4);
        RenderTexture* depth = MakeDepth(16);
        RenderTexture* depthCopy = MakeDepth(16);
        const std::string idA = std::to_string(a->GetTextureID().id), idB = std::to_string(b->GetTextureID().id);
        const std::string idDepth = std::to_string(depth->GetTextureID().id), idDepthCopy = std::to_string(depthCopy->GetTextureID().id);

        LogMessageCapture log;
        Execute(*CopyCommand(a, b, 1, 0, 0, 0, 0, 0, 0));
        // The numbers 2 to 7 all differ, so an offset, size or destination passed in the wrong
        // place changes the expected string.
        Execute(*CopyCommand(a, b, 4, 2, 3, 4, 5, 6, 7));
        // The region starts at 0, 0 and spans 16 by 16, the full size of both depth textures, so
        // it passes the rule that the smaller regions break in the test above.
        Execute(*CopyCommand(depth, depthCopy, 4, 0, 0, 16, 16, 0, 0));
        EXPECT_TRUE(log.messages.empty());
        const std::vector<std::string> expected = {
            "CopyTexture " + idA + " " + idB,
            "CopyTextureRegion " + idA + " 0 0 2 3 4 5 " + idB + " 0 0 6 7",
            "CopyTextureElementMip " + idDepth + " 0 0 " + idDepthCopy + " 0 0",
        };
        EXPECT_EQ(device.copies, expected) << "a depth region covering the level copies the whole element";
    }
}
