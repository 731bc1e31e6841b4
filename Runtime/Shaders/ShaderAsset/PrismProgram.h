#pragma once
// The runtime programs of a pass: one Program per stage slot (1 vertex, 2 fragment, 3 geometry,
// 4 hull, 5 domain), each the compiled variants (sub-programs) of that stage keyed by keyword set.
// Drawing asks a program for the variant that best fits the keywords in effect; the answer is
// remembered per keyword set, the variant's GPU program is made on first use, and variants the device
// refuses are marked failed so that the next best one is tried.
//
// Selection may run on several render threads at once: the failed lists, the answer cache and the
// GPU program of a sub-program are each guarded; the variant lists change only on the main thread
// while no render work runs (removal of failed variants).
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Threads/SpinLockWord.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

enum
{
    kShaderStageSlotCount = 6,
    kShaderStageVertex = 1,
    kShaderStageFragment = 2,
    // The program type of a combined GLSL program (every stage in one text).
    kGpuProgramTypeGLSL = 6,
    kSubProgramStatusFound = 0,
    kSubProgramStatusFailed = 2,
};

// The seed of every hash over shader data (keyword sets, state keys, variant caches).
inline constexpr uint32_t kShaderDataHashSeed = 0x8F37154Bu;

uint32_t HashKeywordSet(const ShaderKeywordSet& keywords);

namespace Prism
{
    // One compiled variant of one stage.
    class SubProgram
    {
    public:
        SubProgram(const char* shaderName, int programType, const uint8_t* code, size_t codeSize, std::vector<int32_t>* passUsedPropertyIds,
                   const ShaderKeywordSet& keywords);
        ~SubProgram();
        SubProgram(const SubProgram&) = delete;
        SubProgram& operator=(const SubProgram&) = delete;

        // Makes the GPU program on the running device when there is none yet (once, whatever the
        // number of threads asking). True when a supported program exists afterwards.
        bool EnsureGpuProgram();
        // Takes over a program made elsewhere (kept only when none is stored yet; otherwise destroyed).
        void AdoptGpuProgram(GpuProgram* program);
        GpuProgram* GetGpuProgram() const { return m_GpuProgram.load(std::memory_order_acquire); }

        const ShaderKeywordSet& GetKeywords() const { return m_Keywords; }
        int GetProgramType() const { return m_ProgramType; }
        GpuProgramParameters& GetParameters() { return m_Parameters; }
        const GpuProgramParameters& GetParameters() const { return m_Parameters; }
        bool HasCode() const { return !m_Code.empty(); }

        int32_t m_RequiredChannels = -1;
        int32_t m_TexcoordForChannel[kGpuProgramVertexChannelCount];

    private:
        void StoreCreated(GpuProgram* program, GpuProgramCreationParams* params);

        GpuProgramParameters m_Parameters;
        std::atomic<GpuProgram*> m_GpuProgram{nullptr};
        std::mutex m_CreateLock;
        ShaderKeywordSet m_Keywords;
        int m_ProgramType;
        dynamic_array<uint8_t> m_Code;
        core::string m_ShaderName;
        std::vector<int32_t>* m_PassUsedPropertyIds;
    };

    // The answers given so far: an open-addressing table from keyword set to sub-program (null when no
    // variant fits), a power-of-two bucket count of at least 32, kept under half full.
    class VariantCache
    {
    public:
        VariantCache() { Clear(); }
        bool Find(const ShaderKeywordSet& keywords, uint32_t hash, SubProgram*& outSubProgram) const;
        // Nothing when the set is present already (or is the all-ones set that marks empty buckets).
        void Insert(const ShaderKeywordSet& keywords, uint32_t hash, SubProgram* subProgram);
        void Clear();
        size_t GetCount() const { return m_Count; }
        size_t GetBucketCount() const { return m_Buckets.size(); }

    private:
        struct Bucket
        {
            ShaderKeywordSet keywords;
            uint32_t hash;
            SubProgram* subProgram;
        };
        static bool IsEmpty(const Bucket& bucket);
        void Rehash(size_t bucketCount);

        std::vector<Bucket> m_Buckets;
        size_t m_Count = 0;
    };

    class Program
    {
    public:
        Program(MemLabelId label, size_t variantCount, int stage);
        Program(const Program&) = delete;
        Program& operator=(const Program&) = delete;

        void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
        // Drops one reference; the last one destroys the program and its sub-programs.
        void Release();

        // Keeps the variant unless its GPU program exists and the (real) device refuses it; a refused
        // one is destroyed and its keywords counted as failed.
        void AddSubProgram(SubProgram* subProgram);
        bool IsUsable() const { return m_HasSubPrograms && !m_SubPrograms.empty(); }

        // The variant for the keywords: the remembered answer, else the best match, whose GPU program
        // is made. A variant the device refuses is returned with status kSubProgramStatusFailed (not
        // remembered); its keywords, and the asked ones, join the failed list, and `failedOut` (when
        // given) receives the variant's own keywords.
        SubProgram* FindSubProgram(const ShaderKeywordSet& keywords, ShaderKeywordSet* failedOut, int& status);
        // The index of the best variant (most asked keywords, each keyword not asked costing 16; the
        // earliest on ties; failed sets skipped), or -1.
        int FindBestVariant(const ShaderKeywordSet& keywords) const;

        void AddFailedKeywords(const ShaderKeywordSet& keywords);
        dynamic_array<ShaderKeywordSet> GetFailedKeywords() const;
        bool HasVariantIn(const dynamic_array<ShaderKeywordSet>& list) const;
        // Forgets every remembered answer and removes (destroys) the variants whose sets are listed.
        void RemoveVariantsIn(const dynamic_array<ShaderKeywordSet>& list);

        size_t GetVariantCount() const { return m_SubPrograms.size(); }
        SubProgram* GetSubProgram(size_t index) const { return m_SubPrograms[index]; }
        size_t GetCachedAnswerCount() const;
        int GetStage() const { return m_Stage; }
        bool HasShadowVariants() const { return m_HasShadowVariants; }
        int32_t m_GpuProgramID = -1;

        // Called through Release only (public for the allocator).
        ~Program();

    private:
        bool IsFailedLocked(const ShaderKeywordSet& keywords) const;
        void AddFailedLocked(const ShaderKeywordSet& keywords);

        MemLabelId m_Label;
        std::atomic<int32_t> m_RefCount{1};
        dynamic_array<SubProgram*> m_SubPrograms;
        dynamic_array<ShaderKeywordSet> m_VariantKeywords;
        VariantCache m_VariantCache;
        mutable SpinLockWord m_CacheLock;
        dynamic_array<ShaderKeywordSet> m_FailedKeywords;
        mutable SpinLockWord m_FailedLock;
        int m_Stage;
        bool m_HasSubPrograms = false;
        bool m_HasShadowVariants = false;
    };

    // Destroys and frees a sub-program (the devices' DestroySubProgram ends here).
    void DestroySubProgramObject(void* subProgram);

    // The keyword-set score of a variant for the asked set: matched bits - 16 x bits not asked.
    int ScoreVariant(const ShaderKeywordSet& asked, const ShaderKeywordSet& variant);
}
