#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderAsset/PrismPassState.h"
#include "Runtime/Shaders/ShaderAsset/PrismProgram.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace prism_program_tests
{
    // A device program that is supported or not and counts its destruction.
    class CountedProgram : public GpuProgram
    {
    public:
        explicit CountedProgram(bool supported, int stageWord = kGpuProgramTypeGLSL)
        {
            m_NotSupported = !supported;
            m_StageWord = stageWord;
        }
        // Programs may be destroyed on several threads at once, so the counter is atomic. It is
        // never reset; a test reads it first and compares the difference.
        ~CountedProgram() override { s_Destroyed.fetch_add(1); }
        static std::atomic<int> s_Destroyed;
    };
    std::atomic<int> CountedProgram::s_Destroyed{0};

    ShaderKeywordSet Keys(std::initializer_list<int> indices)
    {
        ShaderKeywordSet set;
        for (int i : indices)
            set.Enable(i);
        return set;
    }

    // A program of the given variants, each with its device program made (supported unless the flag
    // says otherwise; refused ones are attached after AddSubProgram, as when they fail at draw time).
    Prism::Program* MakeProgram(int stage, const std::vector<ShaderKeywordSet>& variants, const std::vector<bool>& supported = {})
    {
        // The caller receives a reference and must call Release on the program when done with it.
        Prism::Program* program = VELTO_NEW(Prism::Program, kMemShader, kMemShader, variants.size(), stage);
        for (size_t i = 0; i < variants.size(); ++i)
        {
            // The list of flags may be shorter than the list of variants; a variant without a flag
            // counts as supported.
            const bool ok = i < supported.size() ? supported[i] : true;
            // The sub-program gets no program data (null and 0), so the device program it uses is
            // the one adopted below.
            Prism::SubProgram* sub = VELTO_NEW(Prism::SubProgram, kMemShader, "Test", kGpuProgramTypeGLSL, nullptr, 0, nullptr, variants[i]);
            program->AddSubProgram(sub);
            if (!ok)
                sub->AdoptGpuProgram(VELTO_NEW(CountedProgram, kMemGfxDevice, false));
            else
                sub->AdoptGpuProgram(VELTO_NEW(CountedProgram, kMemGfxDevice, true));
        }
        return program;
    }

    // The indices themselves do not matter, only that they differ.
    const int A = 40, B = 41, C = 42;
}
using namespace prism_program_tests;

TEST(PrismProgramTest, BestVariantScoresMatchesAndPenalisesExtraKeywords)
{
    Prism::Program* program = MakeProgram(1, {Keys({}), Keys({A}), Keys({A, C}), Keys({A, B})});
    // Variant 3 matches both keywords. Once its set has been recorded as failed, {A} and {A, C}
    // each match one, and {A} wins because C was not asked for.
    EXPECT_EQ(3, program->FindBestVariant(Keys({A, B})));
    program->AddFailedKeywords(Keys({A, B}));
    EXPECT_EQ(1, program->FindBestVariant(Keys({A, B})));
    EXPECT_EQ(0, program->FindBestVariant(Keys({})));
    program->Release();

    // Ties take the earlier; without a keyword-free variant the fewest keywords win.
    Prism::Program* ties = MakeProgram(1, {Keys({A, C}), Keys({B}), Keys({A}), Keys({C})});
    // Nothing asked for and no empty variant: {B}, {A} and {C} have one keyword each, and {B}
    // comes first. For {A, B}, both {B} and {A} match one keyword with no extra, so the earlier
    // wins again.
    EXPECT_EQ(1, ties->FindBestVariant(Keys({})));
    EXPECT_EQ(1, ties->FindBestVariant(Keys({A, B})));
    ties->Release();

    Prism::Program* empty = VELTO_NEW(Prism::Program, kMemShader, kMemShader, 0, 1);
    int status = -1;
    EXPECT_EQ(nullptr, empty->FindSubProgram(Keys({A}), nullptr, status));
    // A program without variants reports the found status together with a null result, so a caller
    // has to test the pointer as well as the status.
    EXPECT_EQ(kSubProgramStatusFound, status);
    empty->Release();
}

TEST(PrismProgramTest, AnswersAreRememberedUntilVariantsAreRemoved)
{
    Prism::Program* program = MakeProgram(1, {Keys({}), Keys({A}), Keys({A, B})});
    int status = -1;
    Prism::SubProgram* ab = program->FindSubProgram(Keys({A, B}), nullptr, status);
    EXPECT_EQ(program->GetSubProgram(2), ab);
    // No variant is exactly {A, C}, so the best partial match {A} is returned. The answer is
    // remembered under the set that was asked for, not the set of the variant, which is why the
    // count becomes 2 and asking for {A, B} again leaves it there.
    EXPECT_EQ(program->GetSubProgram(1), program->FindSubProgram(Keys({A, C}), nullptr, status));
    EXPECT_EQ(2u, program->GetCachedAnswerCount());
    EXPECT_EQ(ab, program->FindSubProgram(Keys({A, B}), nullptr, status));
    EXPECT_EQ(2u, program->GetCachedAnswerCount());

    dynamic_array<ShaderKeywordSet> removed(kMemTempAlloc);
    removed.push_back(Keys({A, B}));
    EXPECT_TRUE(program->HasVariantIn(removed));
    const int destroyedBefore = CountedProgram::s_Destroyed.load();
    // Removing a variant destroys its sub-program and device program, so ab must not be used after
    // this line. The remembered answers go too, since one of them pointed at the removed variant.
    program->RemoveVariantsIn(removed);
    EXPECT_EQ(destroyedBefore + 1, CountedProgram::s_Destroyed.load());
    EXPECT_EQ(0u, program->GetCachedAnswerCount());
    EXPECT_EQ(2u, program->GetVariantCount());
    EXPECT_FALSE(program->HasVariantIn(removed));
    // The same question is now worked out afresh and gets {A}, the best of the two variants left.
    Prism::SubProgram* chosen = program->FindSubProgram(Keys({A, B}), nullptr, status);
    ASSERT_NE(nullptr, chosen);
    EXPECT_EQ(Keys({A}), chosen->GetKeywords());
    program->Release();
}

TEST(PrismProgramTest, CacheGrowsAndFindsEveryAnswer)
{
    Prism::VariantCache cache;
    std::vector<ShaderKeywordSet> sets;
    for (int i = 0; i < 200; ++i)
    {
        ShaderKeywordSet set;
        // Multiplying by an odd constant gives a different 64-bit word for each i, so sets that
        // use the same word never repeat. The index modulo 4 spreads the sets over all four words
        // of the key.
        set.words[i % 4] = uint64_t(i) * 0x9E3779B97F4A7C15ull + 1;
        sets.push_back(set);
        // Made-up addresses from 8 to 1600, one for each i. They are compared and never followed.
        cache.Insert(set, HashKeywordSet(set), reinterpret_cast<Prism::SubProgram*>(uintptr_t(i + 1) * 8));
        // This says that twice the count never exceeds the bucket count, so the table is at most
        // half full. With 200 entries, 256 buckets would be too few (400 > 256), hence the 512
        // expected below.
        ASSERT_LT(cache.GetCount() * 2, cache.GetBucketCount() + 1);
    }
    EXPECT_EQ(200u, cache.GetCount());
    EXPECT_EQ(512u, cache.GetBucketCount());
    for (size_t i = 0; i < sets.size(); ++i)
    {
        Prism::SubProgram* found = nullptr;
        // Looked up after all the growth, so an entry lost or misplaced while the table was
        // enlarged would be missed here.
        ASSERT_TRUE(cache.Find(sets[i], HashKeywordSet(sets[i]), found));
        EXPECT_EQ(reinterpret_cast<Prism::SubProgram*>(uintptr_t(i + 1) * 8), found);
    }
    // The all-ones set marks empty buckets: it is never stored.
    ShaderKeywordSet all;
    for (uint64_t& w : all.words)
        w = ~uint64_t(0);
    cache.Insert(all, HashKeywordSet(all), nullptr);
    EXPECT_EQ(200u, cache.GetCount());
    cache.Clear();
    // Clearing also gives up the enlarged table and goes back to 32 buckets.
    EXPECT_EQ(32u, cache.GetBucketCount());
}

TEST(PrismProgramTest, ConcurrentSelectionGivesTheSameAnswersAsOneThread)
{
    std::vector<ShaderKeywordSet> variants;
    // The 32 variants pair one of eight keywords (40 to 47) with one of four (50 to 53).
    for (int i = 0; i < 32; ++i)
        variants.push_back(Keys({i % 8 + 40, i / 8 + 50}));
    Prism::Program* program = MakeProgram(1, variants);
    std::vector<ShaderKeywordSet> asked;
    // The second keyword runs from 50 to 55, so some questions have no full match, and the third
    // is in no variant. The first two repeat every 48 steps and the third every 37, so all 300
    // sets are different.
    for (int i = 0; i < 300; ++i)
        asked.push_back(Keys({i % 8 + 40, (i / 8) % 6 + 50, i % 37 + 60}));
    // The reference answers are worked out on one thread before the others start.
    std::vector<int> expected;
    for (const ShaderKeywordSet& k : asked)
        expected.push_back(program->FindBestVariant(k));

    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round)
                for (size_t i = 0; i < asked.size(); ++i)
                {
                    // 7 shares no factor with 300, so a round visits each question once. The
                    // offsets differ by thread and by round, so threads meet the same question at
                    // different moments, some before its answer is stored and some after.
                    const size_t k = (i * 7 + size_t(t) * 13 + size_t(round)) % asked.size();
                    int status = 0;
                    Prism::SubProgram* sub = program->FindSubProgram(asked[k], nullptr, status);
                    if (sub != program->GetSubProgram(size_t(expected[k])) || status != kSubProgramStatusFound)
                        wrong.fetch_add(1);
                }
        });
    // The threads use locals of this test by reference, so they must all be joined before the
    // results are read and the program is released.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, wrong.load());
    // Six threads asked every question, but each answer is stored once, even when several threads
    // worked it out at the same time.
    EXPECT_EQ(300u, program->GetCachedAnswerCount());
    program->Release();
}

TEST(PrismProgramTest, AProgramOfferedTwiceConcurrentlyKeepsOne)
{
    Prism::SubProgram* sub = VELTO_NEW(Prism::SubProgram, kMemShader, "Test", kGpuProgramTypeGLSL, nullptr, 0, nullptr, Keys({}));
    const int destroyedBefore = CountedProgram::s_Destroyed.load();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([sub] { sub->AdoptGpuProgram(VELTO_NEW(CountedProgram, kMemGfxDevice, true)); });
    for (std::thread& thread : threads)
        thread.join();
    // Adopting passes ownership: of eight programs offered, one is kept and the other seven are
    // destroyed by the time the threads are joined. Destroying the sub-program then accounts for
    // the eighth.
    EXPECT_EQ(destroyedBefore + 7, CountedProgram::s_Destroyed.load());
    EXPECT_TRUE(sub->EnsureGpuProgram());
    Prism::DestroySubProgramObject(sub);
    EXPECT_EQ(destroyedBefore + 8, CountedProgram::s_Destroyed.load());
}

// ---- Selecting the sub-programs of a pass -----------------------------------------------------------

namespace prism_program_tests
{
    struct PassFixture
    {
        PassFixture(const std::vector<ShaderKeywordSet>& variants, const std::vector<bool>& supported)
        {
            Prism::Program* vertex = MakeProgram(kShaderStageVertex, variants, supported);
            Prism::Program* fragment = MakeProgram(kShaderStageFragment, variants, supported);
            state.AttachProgram(kShaderStageVertex, vertex);
            state.AttachProgram(kShaderStageFragment, fragment);
            // The pass state holds its own references after attaching, so the ones from
            // MakeProgram are given up here. The error programs are not attached to the state, so
            // the fixture keeps those references until its destructor.
            vertex->Release();
            fragment->Release();
            errorVertex = MakeProgram(kShaderStageVertex, {Keys({})});
            errorFragment = MakeProgram(kShaderStageFragment, {Keys({})});
            errorPrograms[kShaderStageVertex] = errorVertex;
            errorPrograms[kShaderStageFragment] = errorFragment;
        }
        ~PassFixture()
        {
            errorVertex->Release();
            errorFragment->Release();
        }
        Prism::PassState state;
        Prism::Program* errorVertex;
        Prism::Program* errorFragment;
        // Slots for stages without a program stay null, both here and in chosen.
        Prism::Program* errorPrograms[kShaderStageSlotCount] = {};
        Prism::SubProgram* chosen[kShaderStageSlotCount] = {};
    };
}

TEST(PrismPassStateTest, AFailedVariantGivesWayToTheNextBest)
{
    PassFixture pass({Keys({}), Keys({A}), Keys({A, C}), Keys({A, B})}, {true, true, true, false});
    // {A, B} is the best match, but its device program is not supported. The selection drops it
    // and tries again, and {A} beats {A, C}, which has an extra keyword. Both stages must end on
    // the same variant.
    EXPECT_EQ(Prism::kSelectionChosen, pass.state.SelectSubPrograms(Keys({A, B}), pass.chosen, pass.errorPrograms));
    ASSERT_NE(nullptr, pass.chosen[kShaderStageVertex]);
    EXPECT_EQ(Keys({A}), pass.chosen[kShaderStageVertex]->GetKeywords());
    EXPECT_EQ(Keys({A}), pass.chosen[kShaderStageFragment]->GetKeywords());
    // The failed variant is gone from both programs.
    EXPECT_EQ(3u, pass.state.GetProgram(kShaderStageVertex)->GetVariantCount());
    EXPECT_EQ(3u, pass.state.GetProgram(kShaderStageFragment)->GetVariantCount());
    // One failed variant does not mark the pass as broken as long as another can draw.
    EXPECT_FALSE(pass.state.IsBroken());
}

TEST(PrismPassStateTest, WhenNothingCanDrawTheErrorProgramsDrawAndTheShaderIsRechecked)
{
    PassFixture pass({Keys({}), Keys({A})}, {false, false});
    // {A} fails first and then the empty variant, which leaves nothing to choose. The error
    // programs fill both slots, the result asks for a recheck and the pass is marked as broken.
    EXPECT_EQ(Prism::kSelectionErrorRecheck, pass.state.SelectSubPrograms(Keys({A}), pass.chosen, pass.errorPrograms));
    EXPECT_EQ(pass.errorVertex->GetSubProgram(0), pass.chosen[kShaderStageVertex]);
    EXPECT_EQ(pass.errorFragment->GetSubProgram(0), pass.chosen[kShaderStageFragment]);
    EXPECT_TRUE(pass.state.IsBroken());
}

TEST(PrismPassStateTest, AGLSLFragmentWithoutVertexStageTakesTheErrorShader)
{
    Prism::PassState state;
    Prism::Program* fragment = MakeProgram(kShaderStageFragment, {Keys({})});
    state.AttachProgram(kShaderStageFragment, fragment);
    fragment->Release();
    Prism::Program* errorVertex = MakeProgram(kShaderStageVertex, {Keys({})});
    // Filled by position: the second slot is the vertex stage, so this list has to stay in step
    // with the stage numbering.
    Prism::Program* errorPrograms[kShaderStageSlotCount] = {nullptr, errorVertex};
    Prism::SubProgram* chosen[kShaderStageSlotCount] = {};
    // The fragment program itself is supported; the missing vertex stage is what turns the
    // selection to the error shader. As there is no error program for the fragment stage, that
    // slot stays null.
    EXPECT_EQ(Prism::kSelectionErrorShader, state.SelectSubPrograms(Keys({}), chosen, errorPrograms));
    EXPECT_EQ(errorVertex->GetSubProgram(0), chosen[kShaderStageVertex]);
    EXPECT_EQ(nullptr, chosen[kShaderStageFragment]);
    errorVertex->Release();
}

// ---- Render state --------------------------------------------------------------------------------------

namespace prism_program_tests
{
    class PassStateDescriptorTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            CleanupShaderPropertyNames();
            InitializeShaderPropertyNames();
        }
        // Makes a value that refers to a property instead of holding a number. The number is
        // looked up in the sheets when the state is resolved, so a test may set it after assigning
        // the value.
        Prism::FloatVal Prop(const char* name)
        {
            Prism::FloatVal v;
            v.propertyId = ShaderPropertyNameToID(name);
            return v;
        }
        void Resolve(const Prism::PassState& state)
        {
            // Overwrites the four descriptor members, so checks must follow the call they belong
            // to. The local sheet is consulted before the global one.
            state.ResolveDescriptors(&local, &global, blend, depth, raster, stencil);
        }
        ShaderPropertySheet local{kMemShader};
        ShaderPropertySheet global{kMemShader};
        GfxBlendState blend;
        GfxDepthState depth;
        GfxRasterState raster;
        GfxStencilState stencil;
    };
}

TEST_F(PassStateDescriptorTest, PropertyValuesAreClampedIntoTheDeviceRanges)
{
    Prism::PassState state;
    state.m_Blend[0].srcBlend = Prop("_Src");
    state.m_Blend[0].destBlend = Prop("_Dst");
    state.m_Blend[0].blendOp = Prop("_Op");
    state.m_Blend[0].colMask = Prop("_Mask");
    state.m_ZTest = Prop("_ZTest");
    local.SetFloat(ShaderPropertyNameToID("_Src"), 0, 12.7f);
    local.SetFloat(ShaderPropertyNameToID("_Dst"), 0, -3.0f);
    local.SetFloat(ShaderPropertyNameToID("_Op"), 0, 40.0f);
    local.SetFloat(ShaderPropertyNameToID("_Mask"), 0, 31.0f);
    global.SetFloat(ShaderPropertyNameToID("_Mask"), 0, 1.0f);       // the local sheet wins
    global.SetFloat(ShaderPropertyNameToID("_ZTest"), 0, 1.0e20f);  // far out of range
    Resolve(state);
    // Each value lands on the nearest limit: 12.7 becomes 10, -3 becomes 0, 40 becomes 35 and the
    // mask 31 becomes 15. The global mask of 1 would have been kept as 1. The 1.0e20 does not fit
    // an int, so it has to be limited while still a float.
    EXPECT_EQ(10, blend.renderTargets[0].srcBlend);
    EXPECT_EQ(0, blend.renderTargets[0].dstBlend);
    EXPECT_EQ(35, blend.renderTargets[0].blendOp);
    EXPECT_EQ(15, blend.renderTargets[0].writeMask);
    EXPECT_EQ(8, depth.depthFunc);
    EXPECT_EQ(0, stencil.stencilEnable);
    EXPECT_EQ(255, stencil.readMask);
}

TEST_F(PassStateDescriptorTest, StencilFacesFollowTheCullMode)
{
    Prism::PassState state;
    state.m_StencilOp.pass.value = 2;       // replace on both faces
    state.m_StencilOpFront.pass.value = 3;  // increment on front faces
    state.m_StencilOpBack.pass.value = 4;
    struct Case
    {
        float cull;
        int front, back;
    };
    // Cull 0 uses the shared op on both faces. Cull 1 lets the front record replace it and cull 2
    // the back record, while the other face keeps the shared 2.
    for (const Case& c : {Case{0, 2, 2}, Case{1, 3, 2}, Case{2, 2, 4}})
    {
        state.m_Culling.value = c.cull;
        Resolve(state);
        EXPECT_EQ(1, stencil.stencilEnable) << c.cull;
        EXPECT_EQ(c.front, stencil.front.pass) << c.cull;
        EXPECT_EQ(c.back, stencil.back.pass) << c.cull;
    }
    // Without a shared op the face records stand alone; an unset face leaves stencil off.
    Prism::PassState faces;
    faces.m_StencilOpBack.fail.value = 9;
    faces.m_StencilReadMask.value = 511;
    Resolve(faces);
    // One op on one face is enough to turn stencil on. The front face, left unset, resolves to 0,
    // and the back face's 9 is limited to 7.
    EXPECT_EQ(1, stencil.stencilEnable);
    EXPECT_EQ(0, stencil.front.fail);
    EXPECT_EQ(7, stencil.back.fail);
    EXPECT_EQ(255, stencil.readMask);  // kept in 8 bits, not clamped
}

TEST_F(PassStateDescriptorTest, UndeclaredPropertiesMakeTheStateDynamicAndKeysFollowValues)
{
    Prism::PassState state;
    state.m_ZTest = Prop("_GlobalZTest");
    state.m_Blend[0].srcBlend = Prop("_Src");
    ShaderPropertySheet declared{kMemShader};
    declared.SetFloat(ShaderPropertyNameToID("_Src"), 0, 1.0f);
    dynamic_array<int32_t> shaderList(kMemTempAlloc);
    state.CollectPropertyIds(declared, shaderList);
    // Both ids are collected, and in the order of the state's fields rather than the order of
    // assignment above. "_GlobalZTest" is missing from the declared sheet, which is what makes the
    // state dynamic. The ids are added to the shader's list as well.
    ASSERT_EQ(2u, state.GetPropertyIds().size());
    EXPECT_EQ(ShaderPropertyNameToID("_Src"), state.GetPropertyIds()[0]);  // blend before depth
    EXPECT_TRUE(state.HasDynamicState());
    EXPECT_EQ(2u, shaderList.size());

    dynamic_array<int32_t> none(kMemTempAlloc);
    // With no properties to read, the key is 0 whatever the sheets contain.
    EXPECT_EQ(0u, Prism::ComputeStateKey(none, &local, &global));
    local.SetFloat(ShaderPropertyNameToID("_Src"), 0, 5.0f);
    ShaderPropertySheet other{kMemShader};
    other.SetFloat(ShaderPropertyNameToID("_Src"), 0, 5.0f);
    const uint32_t key = Prism::ComputeStateKey(state.GetPropertyIds(), &local, &global);
    // A different sheet with the same value 5 gives the same key, so the key depends on the values
    // and not on which sheet holds them. Changing the value to 6 must change it.
    EXPECT_EQ(key, Prism::ComputeStateKey(state.GetPropertyIds(), &other, &global));
    other.SetFloat(ShaderPropertyNameToID("_Src"), 0, 6.0f);
    EXPECT_NE(key, Prism::ComputeStateKey(state.GetPropertyIds(), &other, &global));
}
