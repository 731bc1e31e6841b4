// The OpenGL ES device's texture slots: records by texture id, uploads of every dimension (with
// conversion of formats the device cannot sample), deletion, copies, native and sparse textures.
#include <algorithm>
#include <map>
#include <vector>

#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/TranslateGLES.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

// ---- Records ----

TextureGLES* FindTextureGLES(TextureID id)
{
    // Find gives back the address of the value passed in when the id is unknown, and 0 then reads
    // as a null record. The map holds record pointers as 64-bit integers.
    static const uint64_t kNone = 0;
    return reinterpret_cast<TextureGLES*>((uintptr_t)*TextureIdMap::Find(id, &kNone));
}

namespace
{
    // Every record the device made, with its id: freed with the device.
    std::map<const TextureGLES*, uint32_t>& LiveRecords()
    {
        static std::map<const TextureGLES*, uint32_t> s_Records;
        return s_Records;
    }

    // Does not touch the TextureIdMap. A caller must take the id out of the map first, or a later
    // look-up would return a pointer to freed memory.
    void FreeRecord(TextureGLES* record)
    {
        LiveRecords().erase(record);
        VELTO_DELETE(record, kMemGfxDevice);
    }
}

// Returns the id's record, adding a copy of value if there is none. An existing record is returned
// as it is and value is ignored. The result is null for id 0 or when the map does not exist, so
// callers have to check it.
TextureGLES* EnterTextureRecordGLES(TextureID id, const TextureGLES& value)
{
    if (TextureGLES* found = FindTextureGLES(id))
        return found;
    if (!TextureIdMap::Exists() || id.id == 0)
        return nullptr;
    TextureGLES* record = VELTO_NEW(TextureGLES, kMemGfxDevice, value);
    // Update returns the slot that is in force afterwards. Comparing it with the new pointer shows
    // whether this record went in or another entry was there.
    uint64_t* slot = TextureIdMap::Update(id, (uint64_t)(uintptr_t)record);
    if (slot == nullptr || *slot != (uint64_t)(uintptr_t)record)
    {
        // Entered meanwhile (or present with no record): the map's value stands.
        VELTO_DELETE(record, kMemGfxDevice);
        return FindTextureGLES(id);
    }
    // Listed only once the map has accepted the record, so a rejected one is not freed twice.
    LiveRecords()[record] = id.id;
    return record;
}

// A record made here has no GL texture yet; TextureForUpload recognises that by name 0 and
// generates one.
TextureGLES* FindOrCreateTextureGLES(TextureID id)
{
    return EnterTextureRecordGLES(id, TextureGLES());
}

// Removes the id and frees the record but issues no GL call, so the GL texture itself survives. An
// id without a record is still taken out of the map.
void RemoveTextureRecordGLES(TextureID id)
{
    TextureGLES* record = FindTextureGLES(id);
    TextureIdMap::Remove(id);
    if (record != nullptr)
        FreeRecord(record);
}

void ReleaseTextureRecordsGLES()
{
    // FreeRecord erases the entry it is given, so each pass starts again from begin() and the loop
    // ends when the list is empty.
    while (!LiveRecords().empty())
    {
        auto first = LiveRecords().begin();
        TextureID id;
        id.id = first->second;
        // The id may point to a different record by now. Its map entry is removed only while it
        // still refers to the one being freed.
        if (FindTextureGLES(id) == first->first)
            TextureIdMap::Remove(id);
        FreeRecord(const_cast<TextureGLES*>(first->first));
    }
}

namespace
{
    // What a tile upload needs to turn tile numbers into texels. An entry exists only after a
    // sparse texture was created successfully, so its presence also tells sparse ids from others.
    struct SparseTextureInfo
    {
        int width, height, tileWidth, tileHeight, mipCount, format;
    };
    std::map<uint32_t, SparseTextureInfo>& SparseTextures()
    {
        static std::map<uint32_t, SparseTextureInfo> s_Sparse;
        return s_Sparse;
    }

    // Halves the size once per level but stops at 1, as GL does: a 16 x 4 texture is 2 x 1 at
    // level 3, not 2 x 0.
    int LevelSize(int size, int level) { return std::max(size >> level, 1); }

    uint32_t TargetOfDimension(int dimension)
    {
        const uint32_t target = TranslateGLES::GetDefaultTarget(dimension);
        // A dimension without a target of its own is treated as a plain 2D texture.
        return target != 0 ? target : (uint32_t)GL_TEXTURE_2D;
    }
}

// ---- Uploads ----

void GfxDeviceGLES::FullUpload(TextureGLES* texture, int sourceFormat, const uint8_t* data, size_t elementStride, int width, int height,
                               int depth, int elements, int mipCount)
{
    m_Barriers.IssueNow(m_Api, texture->writeStamp, kBarrierTextureUpdate);  // after a random write into it
    // The swizzle call below addresses the texture by target and not by name, so the texture must
    // be bound first.
    m_StateCache.BindTexture(texture->name, texture->target, 0, -1);
    const GraphicsCaps& caps = GetGraphicsCaps();
    // A format the device cannot sample is replaced by one it can. A result of 0 means there is no
    // substitute to use, and the source format is kept.
    int uploadFormat = caps.FindSampleFallbackFormat(sourceFormat);
    if (uploadFormat == 0)
        uploadFormat = sourceFormat;
    // The swizzle describes the channel order of the source format, so it is skipped when the
    // pixels will be converted to another format. Packed 16-bit formats are left out as well.
    if (uploadFormat == sourceFormat && caps.gles.hasTextureSwizzle && !IsPacked16BitColorFormat((uint32_t)sourceFormat))
    {
        const GraphicsFormatDesc& desc = GetGraphicsFormatDesc((uint32_t)sourceFormat);
        m_Api.SetTextureSwizzle(texture->target, (int)desc.swizzle[0], (int)desc.swizzle[1], (int)desc.swizzle[2], (int)desc.swizzle[3]);
    }
    // Dimension 3 is a volume, 4 a cube, 5 a 2D array and 6 a cube array. Volumes are one element
    // with depth, while arrays and cubes are several flat elements.
    const int dimension = TranslateGLES::GetTargetDimension(texture->target);
    const bool volume = dimension == 3;
    const bool layered = dimension == 5 || dimension == 6;
    texture->format = uploadFormat;
    texture->width = width;
    texture->height = height;
    // Depth holds the number of layers as well: 6 for a cube, the element count for arrays and 1
    // for a 2D texture. CopyTextureCommon relies on it to copy every slice.
    texture->depth = dimension == 4 ? 6 : (volume ? depth : (layered ? elements : 1));
    texture->mipCount = mipCount;
    // Volumes and arrays get their storage allocated as a whole whatever the row says; 2D textures
    // and cubes follow the row's useStorage.
    const bool storage = volume || layered || m_Api.GetTranslate().GetFormat(uploadFormat).useStorage != 0;
    // The count that comes back replaces the requested one in the record, as it can be smaller:
    // nine levels of a 256 x 256 format with 4 x 4 blocks come back as seven.
    if (storage)
        texture->mipCount = m_Api.AllocateTextureStorage(texture->name, texture->target, uploadFormat, mipCount, 1, width, height,
                                                         volume ? depth : (layered ? elements : 1));
    if (data == nullptr)
    {
        // No pixels: mutable textures still get their levels, undefined until written.
        if (!storage)
            for (int element = 0; element < elements; ++element)
                for (int mip = 0; mip < mipCount; ++mip)
                {
                    // Each level is rounded down separately per side, so 5 x 3 is followed by 2 x
                    // 1 and then 1 x 1.
                    const int w = LevelSize(width, mip), h = LevelSize(height, mip);
                    m_Api.UploadTexture(texture->name, texture->target, element, uploadFormat, mip, w, h, 1,
                                        (int)ComputeImageSize((uint32_t)w, (uint32_t)h, (uint32_t)uploadFormat), nullptr);
                }
        return;
    }

    // From here on source sizes and upload sizes can differ, so the two are computed from their
    // own formats.
    const bool convert = uploadFormat != sourceFormat;
    void (*convertImages)(uint32_t, const uint8_t*, uint32_t, uint8_t*, uint32_t, int32_t, int32_t, int32_t) = GetGfxDeviceServices().convertImages;
    if (convert && convertImages == nullptr)
        return;  // nothing here converts the format: the levels stay unset
    std::vector<uint8_t> converted;
    // Sized for level 0, the largest, and then reused for the smaller levels of every element.
    if (convert)
        converted.resize((size_t)ComputeVolumeSize((uint32_t)width, (uint32_t)height, (uint32_t)(volume ? depth : 1), (uint32_t)uploadFormat));
    for (int element = 0; element < elements; ++element)
    {
        // Elements start a fixed stride apart. Textures with a single element pass a stride of 0,
        // which does no harm because element 0 begins at data anyway.
        const uint8_t* level = data + elementStride * (size_t)element;
        for (int mip = 0; mip < mipCount; ++mip)
        {
            const int w = LevelSize(width, mip), h = LevelSize(height, mip), d = volume ? LevelSize(depth, mip) : 1;
            // Measured in the source format even when converting, because it is the step through
            // the caller's data. Volumes also shrink in depth from level to level.
            const size_t sourceSize = (size_t)ComputeVolumeSize((uint32_t)w, (uint32_t)h, (uint32_t)d, (uint32_t)sourceFormat);
            const uint8_t* pixels = level;
            size_t size = sourceSize;
            if (convert)
            {
                // The converter writes tightly packed rows, so the row size is that of an image
                // one texel high.
                const uint32_t rowBytes = (uint32_t)ComputeImageSize((uint32_t)w, 1, (uint32_t)uploadFormat);
                convertImages((uint32_t)sourceFormat, level, (uint32_t)uploadFormat, converted.data(), rowBytes, w, h, d);
                pixels = converted.data();
                size = (size_t)ComputeVolumeSize((uint32_t)w, (uint32_t)h, (uint32_t)d, (uint32_t)uploadFormat);
            }
            m_Api.UploadTexture(texture->name, texture->target, element, uploadFormat, mip, w, h, d, (int)size, pixels);
            // Levels follow each other without gaps. A 4 x 4 texture of 4 bytes per texel has its
            // levels at offsets 0, 64 and 80.
            level += sourceSize;
        }
    }
}

namespace
{
    // The record of the id with a GL texture of the dimension's target.
    TextureGLES* TextureForUpload(ApiGLES& api, TextureID id, uint32_t target)
    {
        TextureGLES* texture = FindOrCreateTextureGLES(id);
        // Target and name are set together, and only while there is no GL texture. An id that
        // already has one keeps its target, since GL fixes a texture's target at its first bind.
        // The result is null when no record could be made.
        if (texture != nullptr && texture->name == 0)
        {
            texture->target = target;
            texture->name = api.GenTexture();
        }
        return texture;
    }
}

void GfxDeviceGLES::UploadTexture2D(TextureID id, int dimension, const uint8_t* data, int, int width, int height, int format, int mipCount,
                                    uint32_t, int)
{
    // One element, so the stride is 0. A mip count of 0 is raised to 1, because a texture has at
    // least its base level.
    if (TextureGLES* texture = TextureForUpload(m_Api, id, TargetOfDimension(dimension)))
        FullUpload(texture, format, data, 0, width, height, 1, 1, std::max(mipCount, 1));
}

void GfxDeviceGLES::UploadTextureCube(TextureID id, const uint8_t* data, int, int faceDataSize, int size, int format, int mipCount, uint32_t)
{
    // Six elements, one per face, each with its full mip chain before the next face begins. A
    // negative face size is clamped first, since it would turn into a huge stride as size_t.
    if (TextureGLES* texture = TextureForUpload(m_Api, id, GL_TEXTURE_CUBE_MAP))
        FullUpload(texture, format, data, (size_t)std::max(faceDataSize, 0), size, size, 1, 6, std::max(mipCount, 1));
}

void GfxDeviceGLES::UploadTexture3D(TextureID id, const uint8_t* data, int, int width, int height, int depth, int format, int mipCount, uint32_t)
{
    // The slices are passed as depth and not as elements, so they shrink with each mip level.
    if (TextureGLES* texture = TextureForUpload(m_Api, id, GL_TEXTURE_3D))
        FullUpload(texture, format, data, 0, width, height, depth, 1, std::max(mipCount, 1));
}

void GfxDeviceGLES::UploadTexture2DArray(TextureID id, const uint8_t* data, size_t sliceSize, int width, int height, int slices, int format,
                                         int mipCount, uint32_t)
{
    // Slices are elements here: each keeps its own mip chain and their number is the same at every
    // level.
    if (TextureGLES* texture = TextureForUpload(m_Api, id, GL_TEXTURE_2D_ARRAY))
        FullUpload(texture, format, data, sliceSize, width, height, 1, slices, std::max(mipCount, 1));
}

void GfxDeviceGLES::UploadTextureCubeArray(TextureID id, const uint8_t* data, size_t faceSize, int size, int cubes, int format, int mipCount,
                                           uint32_t)
{
    // GL counts the layers of a cube array in faces, so two cubes are 12 elements and the record's
    // depth becomes 12.
    if (TextureGLES* texture = TextureForUpload(m_Api, id, GL_TEXTURE_CUBE_MAP_ARRAY))
        FullUpload(texture, format, data, faceSize, size, size, 1, cubes * 6, std::max(mipCount, 1));
}

void GfxDeviceGLES::UploadTextureSubData2D(TextureID id, const uint8_t* data, int, int mip, int x, int y, int width, int height, int format)
{
    TextureGLES* texture = TextureForUpload(m_Api, id, GL_TEXTURE_2D);
    // Without data there is nothing to write, though an unknown id already has its record and GL
    // name by now.
    if (texture == nullptr || data == nullptr)
        return;
    m_Barriers.IssueNow(m_Api, texture->writeStamp, kBarrierTextureUpdate);
    m_StateCache.BindTexture(texture->name, texture->target, 0, -1);
    // The same fallback choice as in FullUpload, so the region arrives in the format the texture
    // was made with.
    int uploadFormat = GetGraphicsCaps().FindSampleFallbackFormat(format);
    if (uploadFormat == 0)
        uploadFormat = format;
    const uint8_t* pixels = data;
    std::vector<uint8_t> converted;
    if (uploadFormat != format)
    {
        auto convertImages = GetGfxDeviceServices().convertImages;
        if (convertImages == nullptr)
            return;
        // Only the region is converted, into rows packed to its own width and not to that of the
        // texture.
        converted.resize((size_t)ComputeImageSize((uint32_t)width, (uint32_t)height, (uint32_t)uploadFormat));
        convertImages((uint32_t)format, data, (uint32_t)uploadFormat, converted.data(), (uint32_t)ComputeImageSize((uint32_t)width, 1, (uint32_t)uploadFormat),
                      width, height, 1);
        pixels = converted.data();
    }
    m_Api.UploadTextureRegion(texture->name, texture->target, uploadFormat, mip, x, y, 0, width, height, 1,
                              (int)ComputeImageSize((uint32_t)width, (uint32_t)height, (uint32_t)uploadFormat), pixels);
}

// ---- Deletion, mips, native textures ----

void GfxDeviceGLES::DeleteTexture(TextureID id)
{
    // Done before the record is looked up, so that a reused id does not inherit the tile layout of
    // the old texture.
    SparseTextures().erase(id.id);
    TextureGLES* texture = FindTextureGLES(id);
    if (texture == nullptr)
    {
        TextureIdMap::Remove(id);
        return;
    }
    // Must come before m_Api.DeleteTexture, which overwrites the name with the invalid value; the
    // state cache needs the real name to find the units that hold it.
    m_StateCache.ForgetTexture(texture->name, GetGraphicsCaps().features.maxTextureUnits);
    TextureIdMap::Remove(id);
    m_Api.DeleteTexture(texture->name);
    // A record without a view needs no check, because a name of 0 is ignored by the api.
    m_Api.DeleteTexture(texture->viewName);
    // Last, as both deletes above write into the record's name fields.
    FreeRecord(texture);
}

void GfxDeviceGLES::GenerateMips(RenderSurfaceBase* surface)
{
    // A null surface, an unknown id and a record without a GL texture all end quietly with no GL
    // call.
    const TextureGLES* texture = surface != nullptr ? FindTextureGLES(surface->textureID) : nullptr;
    if (texture != nullptr && texture->name != 0)
        m_Api.GenerateMipmaps(texture->name, texture->target);
}

void GfxDeviceGLES::RegisterNativeTexture(TextureID id, intptr_t nativeTexture)
{
    TextureGLES* texture = FindOrCreateTextureGLES(id);
    if (texture == nullptr)
        return;
    texture->name = (uint32_t)nativeTexture;
    // The name has to be stored first, because the target is looked up for that GL texture. The
    // record's present target supplies the dimension for the look-up.
    texture->target = m_Api.GetTextureTarget(TranslateGLES::GetTargetDimension(texture->target), texture->name);
}

void GfxDeviceGLES::UnregisterNativeTexture(TextureID id)
{
    // The plug-in's GL texture stays.
    RemoveTextureRecordGLES(id);
}

void* GfxDeviceGLES::GetNativeTexturePointer(TextureID id)
{
    // The returned pointer is the GL name in pointer form and must not be dereferenced. An unknown
    // id and a record with name 0 both give null.
    const TextureGLES* texture = FindTextureGLES(id);
    return texture != nullptr ? reinterpret_cast<void*>((uintptr_t)texture->name) : nullptr;
}

// ---- Copies ----

void GfxDeviceGLES::CopyTextureCommon(TextureID sourceID, int sourceElement, int sourceMip, int x, int y, int width, int height,
                                      TextureID destinationID, int destinationElement, int destinationMip, int destinationX, int destinationY,
                                      bool whole)
{
    const TextureGLES* source = FindTextureGLES(sourceID);
    // A record can exist before its GL texture does, so name 0 is reported the same way as a
    // missing record.
    if (source == nullptr || source->name == 0)
    {
        PostLogMessage("Graphics.CopyTexture could not find source GL texture object. Maybe it is a RenderTexture that is not created yet?", 0,
                       __FILE__, __LINE__, kLogModePlainError);
        return;
    }
    const TextureGLES* destination = FindTextureGLES(destinationID);
    if (destination == nullptr || destination->name == 0)
    {
        PostLogMessage("Graphics.CopyTexture could not find destination GL texture object. Maybe it is a RenderTexture that is not created yet?",
                       0, __FILE__, __LINE__, kLogModePlainError);
        return;
    }
    const uint32_t sourceBlock = GetBlockSize((uint32_t)source->format);
    const uint32_t destinationBlock = GetBlockSize((uint32_t)destination->format);
    // A copy moves raw blocks without converting them, so the formats may differ as long as their
    // block sizes agree: one 4-byte format can go to another, but not to an 8-byte one.
    if (sourceBlock != destinationBlock)
    {
        const TranslateGLES& translate = m_Api.GetTranslate();
        PostLogMessageFormat(__FILE__, __LINE__, kLogModePlainError, 0,
                             "Graphics.CopyTexture can only copy between same texture format groups (OpenGL internal formats: src=%i, blockSize=%i ; dst=%i, blockSize=%i)",
                             (int)translate.GetFormat(source->format).internalFormat, (int)sourceBlock,
                             (int)translate.GetFormat(destination->format).internalFormat, (int)destinationBlock);
        return;
    }
    // Copies level 0 with all its slices and ignores the region arguments. The size comes from the
    // source record.
    if (whole)
    {
        // A cube's faces count as six slices, whatever depth its record holds.
        const int depth = TranslateGLES::GetTargetDimension(source->target) == 4 ? 6 : source->depth;
        m_Api.CopyTextureImages(source->name, source->target, 0, 0, 0, 0, destination->name, destination->target, 0, 0, 0, 0, source->width,
                                source->height, depth, 1, 1);
        return;
    }
    // One slice of one level. Width and height are raised to at least 1 so that an empty size does
    // not reach GL.
    m_Api.CopyTextureImages(source->name, source->target, sourceMip, x, y, sourceElement, destination->name, destination->target, destinationMip,
                            destinationX, destinationY, destinationElement, std::max(width, 1), std::max(height, 1), 1, 1, 1);
}

void GfxDeviceGLES::CopyTexture(TextureID source, TextureID destination)
{
    // The zeros are placeholders, as the whole-texture branch works out the extent itself.
    CopyTextureCommon(source, 0, 0, 0, 0, 0, 0, destination, 0, 0, 0, 0, true);
}

void GfxDeviceGLES::CopyTextureElementMip(TextureID source, int sourceElement, int sourceMip, TextureID destination, int destinationElement,
                                          int destinationMip)
{
    // The extent is that of the source level: a width of 256 at mip 3 gives 32. An unknown source
    // gets 1 x 1 just to reach CopyTextureCommon, which reports the missing texture.
    const TextureGLES* record = FindTextureGLES(source);
    const int width = record != nullptr ? LevelSize(record->width, sourceMip) : 1;
    const int height = record != nullptr ? LevelSize(record->height, sourceMip) : 1;
    CopyTextureCommon(source, sourceElement, sourceMip, 0, 0, width, height, destination, destinationElement, destinationMip, 0, 0, false);
}

void GfxDeviceGLES::CopyTextureRegion(TextureID source, int sourceElement, int sourceMip, int x, int y, int width, int height,
                                      TextureID destination, int destinationElement, int destinationMip, int destinationX, int destinationY)
{
    CopyTextureCommon(source, sourceElement, sourceMip, x, y, width, height, destination, destinationElement, destinationMip, destinationX,
                      destinationY, false);
}

// ---- Sparse textures ----

void GfxDeviceGLES::CreateSparseTexture(TextureID id, int width, int height, int format, int mipCount, int* outTileWidth, int* outTileHeight)
{
    // Dropped first, so that a failed creation leaves no old layout behind and later tile uploads
    // for this id return early.
    SparseTextures().erase(id.id);
    // A tile size of 1 x 1 is what the caller receives when the sparse texture could not be made.
    int tileWidth = 1, tileHeight = 1;
    TextureGLES* texture = TextureForUpload(m_Api, id, GL_TEXTURE_2D);
    if (texture != nullptr)
    {
        texture->format = format;
        texture->width = width;
        texture->height = height;
        texture->depth = 1;
        texture->mipCount = mipCount;
        // m_Api.CreateSparseTexture receives the target and no name, so it works on whatever is
        // bound there.
        m_StateCache.BindTexture(texture->name, texture->target, 0, -1);
        int pageWidth = 0, pageHeight = 0, sparseLevels = 0;
        if (m_Api.CreateSparseTexture(texture->target, format, mipCount, width, height, &pageWidth, &pageHeight, &sparseLevels))
        {
            tileWidth = pageWidth;
            tileHeight = pageHeight;
            // Entered only on success, with the page size reported by GL as the tile size.
            SparseTextures()[id.id] = SparseTextureInfo{width, height, tileWidth, tileHeight, mipCount, format};
        }
    }
    // Either output pointer may be null when the caller does not want that value.
    if (outTileWidth != nullptr)
        *outTileWidth = tileWidth;
    if (outTileHeight != nullptr)
        *outTileHeight = tileHeight;
}

void GfxDeviceGLES::UploadSparseTextureTile(TextureID id, int tileX, int tileY, int mip, const uint8_t* data, int, int)
{
    auto found = SparseTextures().find(id.id);
    TextureGLES* texture = FindTextureGLES(id);
    // Both are needed: the layout to place the tile and the record for its GL name. An ordinary
    // texture has no layout and is ignored.
    if (found == SparseTextures().end() || texture == nullptr)
        return;
    const SparseTextureInfo& info = found->second;
    m_StateCache.BindTexture(texture->name, texture->target, 0, -1);
    // Checked against the count given at creation, before the level is used to shift sizes or sent
    // to GL.
    if (mip < 0 || mip >= info.mipCount)
        return;
    // Tile numbers become texel offsets: with 128 x 128 tiles, tile (1, 0) starts at x = 128, y =
    // 0.
    const int x = tileX * info.tileWidth, y = tileY * info.tileHeight;
    // Null data releases the page and ends the work. Otherwise the page is committed before the
    // upload, since writes to a page without memory are discarded.
    m_Api.CommitSparsePage(texture->target, mip, x, y, 0, info.tileWidth, info.tileHeight, 1, data != nullptr);
    if (data == nullptr)
        return;
    // A level can be smaller than a tile: with 128-texel tiles, mip 2 of a 256-texel side is 64
    // texels, so the upload is cut to 64.
    const int width = std::min(info.tileWidth, LevelSize(info.width, mip));
    const int height = std::min(info.tileHeight, LevelSize(info.height, mip));
    m_Api.UploadTextureRegion(texture->name, texture->target, info.format, mip, x, y, 0, width, height, 1,
                              (int)ComputeImageSize((uint32_t)width, (uint32_t)height, (uint32_t)info.format), data);
}
