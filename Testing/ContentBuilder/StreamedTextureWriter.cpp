/*
 * Turns textures into streamed ones by gathering their pixels in one byte buffer and leaving each
 * texture with its sizes, an offset and a byte count. The sample texture goes in first, then the
 * extra textures, then the cube map, each filled with pixels before it is moved. The buffer
 * travels in the sample beside the objects and is not written to a file here.
 * AddStreamedTextureAssets comes last and needs a sample that was made successfully.
 */
#include "Testing/ContentBuilder/StreamedTextureWriter.h"

#include <cstring>

#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Texture/Cubemap.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/SceneLoading/PreloadData.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

namespace contentbuilder
{
    namespace
    {
        // Moves the texture's pixels to the end of the resource: the texture keeps its sizes, no bytes,
        // and the reference to where they now lie.
        bool StreamedWriterMovePixels(Texture2D& texture, std::vector<uint8_t>& resource)
        {
            // A texture without bytes is refused before the resource is touched, which also stops
            // one from being moved twice.
            SharedTextureData* data = texture.GetImageData();
            if (data == nullptr || !data->HasBytes())
                return false;
            // Each texture's bytes start on a 16-byte boundary of the resource file.
            resource.resize((resource.size() + 15) & ~size_t(15), 0);
            // Taken after the padding, so it is the aligned start: a resource of 20 bytes is first
            // padded to 32, while one of 32 stays as it is.
            const uint64_t offset = resource.size();
            resource.insert(resource.end(), data->GetData(), data->GetData() + data->GetDataSize());
            SharedTextureData* sizesOnly = NewSharedTextureData(kMemTexture, data->GetWidth(), data->GetHeight(), data->GetFormat(), data->GetImageSize(),
                                                                data->GetImageCount(), data->GetMipCount(), false, false);
            // Read before the swap, since the old data may be gone once the texture takes the new
            // one.
            const uint64_t bytes = data->GetDataSize();
            const bool shared = texture.ShareImageData(sizesOnly);
            // Gives up this function's own reference, whether or not the texture accepted the
            // data.
            sizesOnly->Release();
            if (!shared)
                return false;
            texture.SetIsReadable(false);
            texture.GetStreamData().path = kStreamedTextureResource;
            texture.GetStreamData().offset = offset;
            texture.GetStreamData().size = uint32_t(bytes);
            return true;
        }
    }

    // Enlarges the given texture in place, so references to it still hold, and makes the other
    // textures through make. The enlarged texture is not put in sample.textures; adding it to a
    // file stays with the caller.
    bool MakeStreamedTextureSample(const std::function<Object*(const TypeRecord*)>& make, Texture2D& sampleTexture, StreamedTextureSample& sample,
                                   std::string& error)
    {
        // The 4 x 4 sample's texels, each becoming a block of the large texture.
        uint8_t small[4 * 4 * 4];
        if (sampleTexture.GetImageData() == nullptr || sampleTexture.GetImageData()->GetDataSize() < sizeof(small))
        {
            error = "the sample texture has no pixels to stream";
            return false;
        }
        // The copy has to come before InitTexture, which replaces the pixels it reads.
        memcpy(small, sampleTexture.GetImageData()->GetData(), sizeof(small));
        if (!sampleTexture.InitTexture(kStreamedTextureSize, kStreamedTextureSize, kTexFormatRGBA32, 0, 1, 1))
        {
            error = "cannot size the streamed sample texture";
            return false;
        }
        // The size must be a multiple of 4, or x / block could reach 4 and read past the small
        // texels. With a size of 256 a block is 64 wide, and pixel (70, 130) takes column 1 of row
        // 2, texel 9.
        const int block = kStreamedTextureSize / 4;
        uint8_t* pixels = sampleTexture.GetImageData()->GetData();
        for (int y = 0; y < kStreamedTextureSize; ++y)
            for (int x = 0; x < kStreamedTextureSize; ++x)
                memcpy(pixels + (size_t(y) * kStreamedTextureSize + size_t(x)) * 4, small + ((y / block) * 4 + (x / block)) * 4, 4);
        if (!StreamedWriterMovePixels(sampleTexture, sample.resource))
        {
            error = "cannot stream the sample texture";
            return false;
        }

        // Counting from 1 gives the names "Streamed1" onwards, and the same number picks the byte
        // pattern.
        for (int n = 1; n <= kStreamedExtraTextureCount; ++n)
        {
            Texture2D* texture = static_cast<Texture2D*>(make(TYPEOF(Texture2D)));
            if (texture == nullptr)
            {
                error = "the texture class is not registered";
                return false;
            }
            texture->Reset();
            if (!texture->InitTexture(kStreamedTextureSize, kStreamedTextureSize, kTexFormatRGBA32, Texture2D::kMipmapMask, 1, -1))
            {
                error = "cannot make a streamed texture";
                return false;
            }
            texture->SetName(("Streamed" + std::to_string(n)).c_str());
            SharedTextureData* data = texture->GetImageData();
            // Runs over the whole data size, so the smaller mip levels are filled along with the
            // first.
            for (uint64_t i = 0; i < data->GetDataSize(); ++i)
                data->GetData()[i] = StreamedTexturePatternByte(n, i);
            if (!StreamedWriterMovePixels(*texture, sample.resource))
            {
                error = "cannot stream a texture";
                return false;
            }
            sample.textures.push_back(texture);
        }

        Cubemap* cube = static_cast<Cubemap*>(make(TYPEOF(Cubemap)));
        if (cube == nullptr)
        {
            error = "the cube map class is not registered";
            return false;
        }
        cube->Reset();
        if (!cube->InitTexture(kStreamedCubeSize, kStreamedCubeSize, kTexFormatRGBA32, 0, 6, 1))
        {
            error = "cannot make the streamed cube map";
            return false;
        }
        cube->SetName("StreamedCube");
        SharedTextureData* faces = cube->GetImageData();
        // The byte index restarts on each face, so only the pattern number tells faces apart: face
        // 2 starts two image sizes in and uses pattern 12.
        for (int face = 0; face < 6; ++face)
            for (uint64_t i = 0; i < faces->GetImageSize(); ++i)
                faces->GetData()[uint64_t(face) * faces->GetImageSize() + i] = StreamedTexturePatternByte(10 + face, i);
        if (!StreamedWriterMovePixels(*cube, sample.resource))
        {
            error = "cannot stream the cube map";
            return false;
        }
        sample.cube = cube;
        return true;
    }

    // The cube is used without a null check. Local IDs follow the list order, so "Streamed1" gets
    // the first, and the range must not run into the cube's ID.
    void AddStreamedTextureAssets(const StreamedTextureSample& sample, serializedwriter::SerializedFileWriter& shared, PreloadData& preload)
    {
        for (size_t i = 0; i < sample.textures.size(); ++i)
        {
            shared.AddObject(*sample.textures[i], kStreamedTextureLocalID + int64_t(i));
            preload.GetAssets().push_back(PPtr<Object>(sample.textures[i]));
        }
        shared.AddObject(*sample.cube, kStreamedCubeLocalID);
        preload.GetAssets().push_back(PPtr<Object>(sample.cube));
    }
}
