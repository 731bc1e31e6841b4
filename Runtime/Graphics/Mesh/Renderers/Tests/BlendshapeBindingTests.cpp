// The blend-shape weight binding of skinned mesh renderers: which curve attributes it takes, the
// channel a curve binds to, the weight it reads and writes, the translation between weight paths and
// curve attributes, and its registration with the animation module.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderers/BlendshapePropertyBinding.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Mesh/Renderers/Tests/MeshRenderersTestSupport.h"
#include "Runtime/Misc/GenericPropertyBinding.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Objects/Core/EngineClasses.h"

namespace
{
    // A skinned mesh renderer over a mesh with the named channels.
    class SkinmatBindingFixture : public MeshRenderersFixture
    {
    protected:
        void SetUp() override
        {
            MeshRenderersFixture::SetUp();
            go = NewGameObject("Body");
            renderer = AddComponent<SkinnedMeshRenderer>(*go);
        }
        void TearDown() override
        {
            for (Mesh* mesh : meshes)
                DeleteEngineObject(mesh);
            MeshRenderersFixture::TearDown();
        }
        void UseChannels(const std::vector<std::string>& names)
        {
            Mesh* mesh = CreateObjectOfType<Mesh>();
            meshes.push_back(mesh);
            for (size_t i = 0; i < names.size(); ++i)
            {
                MeshBlendShapeChannel channel;
                channel.name = names[i].c_str();
                channel.nameHash = GenericPropertyHash(names[i].c_str());
                channel.frameIndex = int32_t(i);
                channel.frameCount = 1;
                mesh->GetBlendShapeData().channels.push_back(channel);
            }
            renderer->SetMesh(mesh);
        }
        GenericPropertyBindingRecord Record(const char* attribute) const
        {
            GenericPropertyBindingRecord record;
            EXPECT_TRUE(binding.GenerateBinding(attribute, false, record)) << attribute;
            return record;
        }

        BlendshapePropertyBinding binding;
        GameObject* go = nullptr;
        SkinnedMeshRenderer* renderer = nullptr;
        std::vector<Mesh*> meshes;
    };

    // Float curves whose attribute starts with "blendShape." (exactly so) are taken, with the CRC-32 of
    // the channel name as their attribute.
    TEST_F(SkinmatBindingFixture, OnlyFloatCurvesWithTheExactPrefixAreTaken)
    {
        const struct
        {
            const char* attribute;
            bool objectReference;
            bool taken;
        } cases[] = {
            {"blendShape.Bulge", false, true},  {"blendshape.Bulge", false, false}, {"BlendShape.Bulge", false, false},
            {"blendShape.Bulge", true, false},  {"Bulge", false, false},            {"blendShape", false, false},
        };
        for (const auto& c : cases)
        {
            GenericPropertyBindingRecord record;
            record.attribute = 7;
            EXPECT_EQ(c.taken, binding.GenerateBinding(c.attribute, c.objectReference, record)) << c.attribute << " " << c.objectReference;
            EXPECT_EQ(c.taken ? GenericPropertyHash("Bulge") : 7u, record.attribute) << c.attribute;
        }
    }

    // A curve binds to the first channel of the renderer's mesh with its name, and then reads and
    // writes that channel's weight; a name the mesh lacks, or no mesh, does not bind.
    TEST_F(SkinmatBindingFixture, ACurveBindsToItsChannelAndMovesItsWeight)
    {
        uint32_t index = 99;
        EXPECT_EQ(nullptr, binding.BindValue(*renderer, Record("blendShape.Bulge"), index)) << "no mesh";
        UseChannels({"Bulge", "Pinch", "Bulge"});
        EXPECT_EQ(TYPEOF_BUILTIN(float), binding.BindValue(*renderer, Record("blendShape.Pinch"), index));
        EXPECT_EQ(1u, index);
        EXPECT_EQ(TYPEOF_BUILTIN(float), binding.BindValue(*renderer, Record("blendShape.Bulge"), index));
        EXPECT_EQ(0u, index) << "the first of that name";
        index = 99;
        EXPECT_EQ(nullptr, binding.BindValue(*renderer, Record("blendShape.Smile"), index));
        EXPECT_EQ(99u, index);

        BoundCurve bound;
        bound.targetObject = renderer;
        bound.customIndex = 1;
        bound.customBinding = &binding;
        binding.SetFloatValue(bound, 30.0f);
        EXPECT_EQ(30.0f, renderer->GetBlendShapeWeight(1));
        EXPECT_EQ(0.0f, renderer->GetBlendShapeWeight(0));
        EXPECT_EQ(30.0f, binding.GetFloatValue(bound));
    }

    // "m_BlendShapeWeights.Array.data[i]" names the attribute of channel i of the renderer's mesh, and
    // a bound channel's path is that of its index.
    TEST_F(SkinmatBindingFixture, WeightPathsAndAttributesTranslateThroughTheChannels)
    {
        const char* const third = "m_BlendShapeWeights.Array.data[2]";
        UseChannels({"Bulge", "Pinch"});
        EXPECT_EQ("", binding.SerializedPropertyPathToCurveAttribute(*renderer, third)) << "two channels";
        UseChannels({"Bulge", "Pinch", "Twist"});
        const std::pair<const char*, const char*> cases[] = {
            {third, "blendShape.Twist"},
            {"m_BlendShapeWeights.Array.data[0]", "blendShape.Bulge"},
            {"m_BlendShapeWeights.Array.data[-1]", "blendShape."},
            {"m_BlendShapeWeights.Array.data[3]", ""},
            {"m_BlendShapeWeights.Array.data[]", ""},
            {"m_BlendShapeWeights.Array.size", ""},
            {"m_Materials.Array.data[0]", ""},
        };
        for (const auto& [path, attribute] : cases)
            EXPECT_EQ(attribute, std::string(binding.SerializedPropertyPathToCurveAttribute(*renderer, path).c_str())) << path;
        MeshRenderer* other = AddComponent<MeshRenderer>(*NewGameObject("Other"));
        EXPECT_EQ("", binding.SerializedPropertyPathToCurveAttribute(*other, third)) << "not a skinned mesh renderer";

        std::vector<std::string> eleven;
        for (int i = 0; i < 11; ++i)
            eleven.push_back("Shape" + std::to_string(i));
        UseChannels(eleven);
        EXPECT_EQ("m_BlendShapeWeights.Array.data[10]", std::string(binding.CurveAttributeToSerializedPath(*renderer, Record("blendShape.Shape10")).c_str()));
        EXPECT_EQ("", std::string(binding.CurveAttributeToSerializedPath(*renderer, Record("blendShape.Missing")).c_str()));
    }

    // The registrations the module receives.
    class SkinmatRecordingAnimation : public IAnimation
    {
    public:
        void RegisterBindingHandler(const TypeRecord* type, int kind, IAnimationBinding* handler) override
        {
            calls.push_back("register " + std::string(type->className) + " " + std::to_string(kind));
            registered = handler;
        }
        void UnregisterBinding(const TypeRecord* type, int kind) override
        {
            calls.push_back("unregister " + std::string(type->className) + " " + std::to_string(kind));
        }
        std::vector<std::string> calls;
        IAnimationBinding* registered = nullptr;
    };

    // One handler is registered for the skinned mesh renderer as kind 20, and unregistered before it
    // is freed; without a module nothing is made.
    TEST(SkinmatBindingRegistration, OneHandlerOfKindTwentyComesAndGoesWithTheModule)
    {
        IAnimation* previous = GetIAnimation();
        SetIAnimation(nullptr);
        RegisterBlendshapePropertyBinding();
        UnregisterBlendshapePropertyBinding();

        SkinmatRecordingAnimation animation;
        SetIAnimation(&animation);
        RegisterBlendshapePropertyBinding();
        RegisterBlendshapePropertyBinding();
        ASSERT_EQ(std::vector<std::string>{"register SkinnedMeshRenderer 20"}, animation.calls);
        EXPECT_NE(nullptr, dynamic_cast<BlendshapePropertyBinding*>(animation.registered));
        UnregisterBlendshapePropertyBinding();
        UnregisterBlendshapePropertyBinding();
        EXPECT_EQ((std::vector<std::string>{"register SkinnedMeshRenderer 20", "unregister SkinnedMeshRenderer 20"}), animation.calls);
        SetIAnimation(previous);
    }
}
