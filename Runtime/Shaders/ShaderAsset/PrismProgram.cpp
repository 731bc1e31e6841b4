/*
 * Answers a keyword set with the best-scoring compiled variant of a stage, makes its GPU program
 * on first demand and remembers the answer. A request passes through the answer cache, then a scan
 * of the variants that skips failed sets, then creation on the front device. A refused variant
 * goes to the failed list instead of the cache, so that a repeated request can move on to another
 * one. Programs own their sub-programs, which own their GPU programs. The cache and the failed
 * list have separate locks, and neither is held while the device creates a program.
 */
#include "Runtime/Shaders/ShaderAsset/PrismProgram.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/PluginInterface.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/xxHash32.h"

namespace
{

    // False also when no device exists; FindSubProgram then treats a program that could not be
    // made as failed.
    bool IsNullDeviceRunning()
    {
        GfxDevice* device = GetRealGfxDevicePointer();
        return device != nullptr && device->GetRenderer() == kGfxRendererNull;
    }

    void DestroyProgramOnDevice(GpuProgram* program)
    {
        if (program == nullptr)
            return;
        // Without a device the program is deleted here under kMemGfxDevice, so one handed to
        // AdoptGpuProgram has to be allocated with that label.
        if (GfxDevice* device = GetFrontGfxDevicePointer())
            device->DestroyGpuProgram(program);
        else
            VELTO_DELETE(program, kMemGfxDevice);
    }

    // Through the device when one runs (so that its own queue orders the destruction), else at once.
    void DestroySubProgramOnDevice(Prism::SubProgram* subProgram)
    {
        GfxDevice* device = GetFrontGfxDevicePointer();
        if (device != nullptr && GetGfxDeviceServices().destroySubProgram != nullptr)
            device->DestroySubProgram(subProgram);
        else
            Prism::DestroySubProgramObject(subProgram);
    }

    // A linear search that takes no lock: for a failed list, the caller must already hold
    // m_FailedLock.
    bool Contains(const dynamic_array<ShaderKeywordSet>& list, const ShaderKeywordSet& keywords)
    {
        return std::find(list.begin(), list.end(), keywords) != list.end();
    }
}

uint32_t HashKeywordSet(const ShaderKeywordSet& keywords) { return ComputeXXHash32(keywords.words, sizeof(keywords.words), kShaderDataHashSeed); }

namespace Prism
{
    // Frees under kMemShader, so sub-programs have to be allocated with that label. The destructor
    // run here also gives up the GPU program.
    void DestroySubProgramObject(void* subProgram)
    {
        if (subProgram != nullptr)
            VELTO_DELETE(static_cast<SubProgram*>(subProgram), kMemShader);
    }

    // With A, B and C asked, a variant of A and B scores 2, one of A, B, C and D scores 3 - 16 =
    // -13, and one without keywords scores 0. A variant with a keyword nobody asked for thus loses
    // to the plain one unless it matches more than 16 asked keywords.
    int ScoreVariant(const ShaderKeywordSet& asked, const ShaderKeywordSet& variant)
    {
        int matched = 0, extra = 0;
        for (int i = 0; i < 4; ++i)
        {
            matched += std::popcount(asked.words[i] & variant.words[i]);
            extra += std::popcount(variant.words[i] & ~asked.words[i]);
        }
        return matched - 16 * extra;
    }

    // ---- SubProgram ----------------------------------------------------------------------------------

    SubProgram::SubProgram(const char* shaderName, int programType, const uint8_t* code, size_t codeSize, std::vector<int32_t>* passUsedPropertyIds,
                           const ShaderKeywordSet& keywords)
        : m_Keywords(keywords), m_ProgramType(programType), m_Code(kMemShader), m_ShaderName(shaderName != nullptr ? shaderName : ""),
          m_PassUsedPropertyIds(passUsedPropertyIds)
    {
        // The code is copied, so the caller's buffer may go away. The passUsedPropertyIds pointer
        // is kept as it is, and its vector must live until the GPU program has been made.
        if (code != nullptr && codeSize > 0)
            m_Code.assign(code, code + codeSize);
        for (int32_t& entry : m_TexcoordForChannel)
            entry = -1;
    }

    SubProgram::~SubProgram() { DestroyProgramOnDevice(m_GpuProgram.load(std::memory_order_acquire)); }

    void SubProgram::AdoptGpuProgram(GpuProgram* program)
    {
        // Takes the same lock as EnsureGpuProgram, so adoption and creation cannot both store a
        // program and leak one of them.
        std::lock_guard<std::mutex> guard(m_CreateLock);
        if (m_GpuProgram.load(std::memory_order_relaxed) != nullptr)
        {
            DestroyProgramOnDevice(program);
            return;
        }
        m_GpuProgram.store(program, std::memory_order_release);
    }

    // A program the device does not support is stored too, so later calls return false at once
    // instead of compiling again. When there is no device, or it returns null, nothing is stored
    // and the next call tries anew.
    bool SubProgram::EnsureGpuProgram()
    {
        GpuProgram* existing = m_GpuProgram.load(std::memory_order_acquire);
        if (existing == nullptr)
        {
            // One thread makes the program; the others wait for it and use it.
            std::lock_guard<std::mutex> guard(m_CreateLock);
            // Read again under the lock, since a thread that waited here finds the program stored
            // by the one before it. Relaxed order is enough because the mutex already orders the
            // two.
            existing = m_GpuProgram.load(std::memory_order_relaxed);
            if (existing == nullptr)
            {
                GfxDevice* device = GetFrontGfxDevicePointer();
                if (device == nullptr)
                    return false;
                GpuProgramCreationParams params;
                params.name = m_ShaderName.c_str();
                params.vertexChannelMask = m_RequiredChannels;
                std::memcpy(params.channelBindings, m_TexcoordForChannel, sizeof(m_TexcoordForChannel));
                params.inputParameters = m_Parameters;
                std::memcpy(params.keywords, m_Keywords.words, sizeof(params.keywords));
                params.extensionFlag = AnyPluginHandlesGpuProgramType(m_ProgramType) ? 1 : 0;
                std::vector<int32_t> referencedNames;
                params.referencedNames = &referencedNames;
                GpuProgramSource source;
                source.data = m_Code.data();
                source.size = m_Code.size();
                source.params = &params;
                int result = 0;
                GpuProgram* created = device->CreateGpuProgram(m_ProgramType, &source, &result);
                if (created == nullptr)
                    return false;
                if (created->IsSupported())
                {
                    // Name and bindings are set before StoreCreated, which empties m_ShaderName
                    // and shows the program to threads that read the pointer without the lock.
                    device->SetGpuProgramName(created, m_ShaderName.c_str());
                    std::memcpy(created->m_ChannelBindings, m_TexcoordForChannel, sizeof(m_TexcoordForChannel));
                }
                if (m_PassUsedPropertyIds != nullptr)
                    for (int32_t id : referencedNames)
                        AddReferencedName(m_PassUsedPropertyIds, id);
                StoreCreated(created, &params);
                existing = created;
            }
        }
        return existing->IsSupported();
    }

    // Runs with m_CreateLock held. The params carry results back: the device may have supplied new
    // parameters or changed the channel mask.
    void SubProgram::StoreCreated(GpuProgram* program, GpuProgramCreationParams* params)
    {
        if (params->outputParameters != nullptr)
            m_Parameters = *params->outputParameters;
        if (params->vertexChannelMask != m_RequiredChannels)
            m_RequiredChannels = params->vertexChannelMask;
        // Stored after the parameters and the mask, so a thread that loads the pointer with
        // acquire sees both. Code and name can go now, because a non-null pointer keeps creation
        // from running again.
        m_GpuProgram.store(program, std::memory_order_release);
        m_Code.clear_dealloc();
        m_ShaderName = core::string();
    }

    // ---- VariantCache --------------------------------------------------------------------------------

    bool VariantCache::IsEmpty(const Bucket& bucket)
    {
        // The AND of the four words is all ones exactly when every word is, so one comparison
        // tests the whole set.
        return (bucket.keywords.words[0] & bucket.keywords.words[1] & bucket.keywords.words[2] & bucket.keywords.words[3]) == ~uint64_t(0);
    }

    void VariantCache::Clear()
    {
        Bucket empty;
        std::memset(empty.keywords.words, 0xFF, sizeof(empty.keywords.words));
        empty.hash = 0;
        empty.subProgram = nullptr;
        // The bucket count must stay a power of two, because size - 1 serves as the index mask.
        m_Buckets.assign(32, empty);
        m_Count = 0;
    }

    bool VariantCache::Find(const ShaderKeywordSet& keywords, uint32_t hash, SubProgram*& outSubProgram) const
    {
        const size_t mask = m_Buckets.size() - 1;
        size_t index = hash & mask;
        for (size_t probe = 1; probe <= m_Buckets.size(); ++probe)
        {
            const Bucket& bucket = m_Buckets[index];
            // An empty bucket ends the search: entries are never removed singly, so no probe chain
            // has a gap.
            if (IsEmpty(bucket))
                return false;
            if (bucket.hash == hash && bucket.keywords == keywords)
            {
                outSubProgram = bucket.subProgram;
                return true;
            }
            // Hash 5 in 32 buckets visits 5, 6, 8, 11 and so on. With a power-of-two size these
            // steps reach each bucket once within one pass.
            index = (index + probe) & mask;  // triangular probing: h + i(i+1)/2
        }
        return false;
    }

    void VariantCache::Rehash(size_t bucketCount)
    {
        std::vector<Bucket> old;
        old.swap(m_Buckets);
        // Clear resets the count, which the loop below builds up again, and supplies the empty
        // bucket used to fill the new table.
        Clear();
        Bucket empty = m_Buckets[0];
        m_Buckets.assign(bucketCount, empty);
        for (const Bucket& bucket : old)
        {
            if (IsEmpty(bucket))
                continue;
            const size_t mask = m_Buckets.size() - 1;
            size_t index = bucket.hash & mask;
            // No comparison of keys is needed, as the old table held no duplicates. The loop ends
            // because Insert asks for a size that leaves empty buckets.
            for (size_t probe = 1; !IsEmpty(m_Buckets[index]); ++probe)
                index = (index + probe) & mask;
            m_Buckets[index] = bucket;
            ++m_Count;
        }
    }

    void VariantCache::Insert(const ShaderKeywordSet& keywords, uint32_t hash, SubProgram* subProgram)
    {
        Bucket probeKey;
        probeKey.keywords = keywords;
        if (IsEmpty(probeKey))
            return;  // the all-ones set marks empty buckets and cannot be stored
        SubProgram* present = nullptr;
        // Two threads can miss the same set and both come to insert it; the first answer stays.
        if (Find(keywords, hash, present))
            return;
        if ((m_Count + 1) * 2 > m_Buckets.size())
        {
            size_t bucketCount = 32;
            // With 16 entries in 32 buckets, a 17th gives 34 > 32; 16 <= 17 doubles the size to
            // 64, and 32 <= 17 ends the loop. At most half the buckets are ever filled.
            while (bucketCount / 2 <= m_Count + 1)
                bucketCount *= 2;
            Rehash(bucketCount);
        }
        const size_t mask = m_Buckets.size() - 1;
        size_t index = hash & mask;
        for (size_t probe = 1; !IsEmpty(m_Buckets[index]); ++probe)
            index = (index + probe) & mask;
        m_Buckets[index] = Bucket{keywords, hash, subProgram};
        ++m_Count;
    }

    // ---- Program -------------------------------------------------------------------------------------

    Program::Program(MemLabelId label, size_t variantCount, int stage)
        : m_Label(label), m_SubPrograms(label), m_VariantKeywords(label), m_FailedKeywords(label), m_Stage(stage)
    {
        // Room for the expected variants; when that fails the lists grow as variants come.
        if (!m_SubPrograms.reserve(variantCount) || !m_VariantKeywords.reserve(variantCount))
            return;
    }

    Program::~Program()
    {
        for (SubProgram* subProgram : m_SubPrograms)
            DestroySubProgramOnDevice(subProgram);
    }

    void Program::Release()
    {
        // fetch_sub returns the count before the drop, so 1 means this was the last reference. The
        // object must not be touched after this call.
        if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            VELTO_DELETE(this, m_Label);
    }

    void Program::AddSubProgram(SubProgram* subProgram)
    {
        if (subProgram == nullptr)
            return;
        // Set even if the variant is refused below, so IsUsable also checks that the list is not
        // empty.
        m_HasSubPrograms = true;
        GpuProgram* gpuProgram = subProgram->GetGpuProgram();
        // A variant without a GPU program is kept untested; EnsureGpuProgram finds out at first
        // use whether the device takes it.
        if (gpuProgram == nullptr || gpuProgram->IsSupported() || IsNullDeviceRunning())
        {
            const ShaderKeywordSet& keywords = subProgram->GetKeywords();
            if (keywords.IsEnabled(kShaderKeywordShadowsDepth) || keywords.IsEnabled(kShaderKeywordShadowsScreen) || keywords.IsEnabled(kShaderKeywordShadowsCube))
                m_HasShadowVariants = true;
            // The two lists run in parallel: index i in one belongs to index i in the other, so
            // they must change together.
            m_SubPrograms.push_back(subProgram);
            m_VariantKeywords.push_back(keywords);
            return;
        }
        // Must come before the destruction, since GetKeywords returns a reference into the
        // sub-program.
        AddFailedKeywords(subProgram->GetKeywords());
        DestroySubProgramOnDevice(subProgram);
    }

    bool Program::IsFailedLocked(const ShaderKeywordSet& keywords) const { return Contains(m_FailedKeywords, keywords); }

    void Program::AddFailedLocked(const ShaderKeywordSet& keywords)
    {
        if (!IsFailedLocked(keywords))
            m_FailedKeywords.push_back(keywords);
    }

    void Program::AddFailedKeywords(const ShaderKeywordSet& keywords)
    {
        ScopedSpinLock lock(m_FailedLock);
        AddFailedLocked(keywords);
    }

    dynamic_array<ShaderKeywordSet> Program::GetFailedKeywords() const
    {
        ScopedReadSpinLock lock(m_FailedLock);
        return m_FailedKeywords;
    }

    int Program::FindBestVariant(const ShaderKeywordSet& keywords) const
    {
        ScopedReadSpinLock lock(m_FailedLock);
        int best = -1;
        int bestScore = 0;
        for (size_t i = 0; i < m_VariantKeywords.size(); ++i)
        {
            const int score = ScoreVariant(keywords, m_VariantKeywords[i]);
            // bestScore counts only once a variant is chosen, so the first one that has not failed
            // wins even with a negative score. Testing the score first saves the failed-list
            // search for variants that could not win.
            if (best != -1 && score <= bestScore)
                continue;
            if (!m_FailedKeywords.empty() && IsFailedLocked(m_VariantKeywords[i]))
                continue;
            best = int(i);
            bestScore = score;
        }
        return best;
    }

    // A null result with status found means that no variant fits; callers have to check the
    // pointer as well as the status.
    SubProgram* Program::FindSubProgram(const ShaderKeywordSet& keywords, ShaderKeywordSet* failedOut, int& status)
    {
        status = kSubProgramStatusFound;
        if (m_GpuProgramID == -1 && m_SubPrograms.empty())
            return nullptr;
        const uint32_t hash = HashKeywordSet(keywords);
        {
            ScopedReadSpinLock lock(m_CacheLock);
            SubProgram* cached = nullptr;
            if (m_VariantCache.Find(keywords, hash, cached))
                return cached;
        }
        const int best = FindBestVariant(keywords);
        SubProgram* chosen = best >= 0 ? m_SubPrograms[size_t(best)] : nullptr;
        if (chosen != nullptr && !chosen->EnsureGpuProgram() && !IsNullDeviceRunning())
        {
            {
                ScopedSpinLock lock(m_FailedLock);
                // The locked form is used because AddFailedKeywords would take m_FailedLock a
                // second time. FindBestVariant compares the variants' own sets with this list, so
                // adding the chosen set is what makes the next try pass over it.
                AddFailedLocked(keywords);
                if (failedOut != nullptr)
                    AddFailedLocked(chosen->GetKeywords());
            }
            if (failedOut != nullptr)
                *failedOut = chosen->GetKeywords();
            status = kSubProgramStatusFailed;
            return chosen;
        }
        ScopedSpinLock lock(m_CacheLock);
        // A null answer is remembered too, which spares later requests the scan. On the null
        // device a variant is cached even if its program is missing or unsupported.
        m_VariantCache.Insert(keywords, hash, chosen);
        return chosen;
    }

    bool Program::HasVariantIn(const dynamic_array<ShaderKeywordSet>& list) const
    {
        for (const ShaderKeywordSet& keywords : m_VariantKeywords)
            if (Contains(list, keywords))
                return true;
        return false;
    }

    void Program::RemoveVariantsIn(const dynamic_array<ShaderKeywordSet>& list)
    {
        ScopedSpinLock lock(m_CacheLock);
        // Remembered answers point at sub-programs that may be destroyed below, so they are
        // dropped first.
        m_VariantCache.Clear();
        for (size_t i = 0; i < m_SubPrograms.size();)
        {
            if (!Contains(list, m_VariantKeywords[i]))
            {
                ++i;
                continue;
            }
            DestroySubProgramOnDevice(m_SubPrograms[i]);
            // The last entry fills the hole and i stays put, so the moved entry is tested next:
            // removing X from X, Y, Z leaves Z, Y. The changed order can alter which variant wins
            // a tie.
            m_SubPrograms[i] = m_SubPrograms.back();
            m_VariantKeywords[i] = m_VariantKeywords.back();
            m_SubPrograms.pop_back();
            m_VariantKeywords.pop_back();
        }
    }

    size_t Program::GetCachedAnswerCount() const
    {
        ScopedReadSpinLock lock(m_CacheLock);
        return m_VariantCache.GetCount();
    }
}
