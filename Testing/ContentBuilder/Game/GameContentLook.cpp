/*
 * Builds the runner's look in code: one rig, a clip per motion, a trigger-driven controller and
 * three box figures, then describes the objects that wear them. A single bone table feeds the rig,
 * the clips' paths and the meshes' bones, so the three stay in step. MakeGameLookAssets has to run
 * first: it samples the pose functions into clips and files the results in the asset set by name,
 * where DescribeGameFigure and AddGameRunnerAnimator look them up with at(). What it makes also
 * goes on a preload list kept for the process. The launch title's canvas is separate and uses none
 * of the figures.
 */
#include "Testing/ContentBuilder/Game/GameContentLook.h"

#include <array>
#include <cmath>
#include <functional>
#include <string_view>
#include <vector>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Play/Player/PlayerController.h"
#include "GameScripts/Play/World/Presentation.h"
#include "ManagedApi/UI/FontData.h"
#include "ManagedApi/UI/Graphic.h"
#include "ManagedApi/UI/Image.h"
#include "ManagedApi/UI/ImageMesh.h"
#include "ManagedApi/UI/Text.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/2D/Sprite.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Testing/AnimationWriter/AnimatorControllerWriter.h"
#include "Testing/AnimationWriter/AvatarWriter.h"
#include "Testing/AnimationWriter/ValueClipWriter.h"
#include "Testing/ContentBuilder/Game/GameAssets.h"
#include "Testing/ContentBuilder/Game/GameContentText.h"
#include "Testing/ContentBuilder/Game/GameContentUI.h"

namespace contentbuilder
{
    namespace
    {
        constexpr float kLookPi = 3.14159265358979f;
        constexpr int kBoneCount = 7;
        // These values index kBones, both arrays of a LookPose and the curves of a clip, so a bone
        // added or moved here needs the same change in the table and in kBoneCount.
        enum Bone
        {
            kHips,
            kSpine,
            kHead,
            kArmL,
            kArmR,
            kLegL,
            kLegR,
        };
        // Each bone's name, parent and place in the figure's space while it stands straight.
        struct LookBone
        {
            const char* name;
            // The full path from the object holding the Animator. Clips and skinned meshes both
            // address a bone by it, so it must agree with the parent below.
            const char* path;
            // An index into kBones, or -1 for the one root.
            int parent;
            Vector3f position;
        };
        // Rows stand in the order of Bone, each parent before its children. Positions are measured
        // from the figure's origin, not from the parent; LookRest makes the difference.
        const LookBone kBones[kBoneCount] = {
            {"Hips", "Hips", -1, Vector3f(0, 0.95f, 0)},
            {"Spine", "Hips/Spine", kHips, Vector3f(0, 1.1f, 0)},
            {"Head", "Hips/Spine/Head", kSpine, Vector3f(0, 1.7f, 0)},
            {"ArmL", "Hips/Spine/ArmL", kSpine, Vector3f(-0.33f, 1.6f, 0)},
            {"ArmR", "Hips/Spine/ArmR", kSpine, Vector3f(0.33f, 1.6f, 0)},
            {"LegL", "Hips/LegL", kHips, Vector3f(-0.13f, 0.9f, 0)},
            {"LegR", "Hips/LegR", kHips, Vector3f(0.13f, 0.9f, 0)},
        };

        // The bone's offset from its parent, which is what the rig and the clips store. ArmL, for
        // example, gives (-0.33, 1.6, 0) - (0, 1.1, 0) = (-0.33, 0.5, 0); the hips have no parent
        // and keep their own place.
        Vector3f LookRest(int bone)
        {
            const LookBone& b = kBones[bone];
            return b.parent < 0 ? b.position : b.position - kBones[b.parent].position;
        }

        // A pose: per bone its move from the rest place and its turn (degrees about x, y, z).
        struct LookPose
        {
            // Added to the rest offset, so zero leaves the bone where it stands. A pose function
            // therefore sets only the bones it moves.
            std::array<Vector3f, kBoneCount> move{};
            std::array<Vector3f, kBoneCount> turn{};
        };
        typedef std::function<LookPose(float t)> LookMotion;  // t from 0 to 1 over the clip

        // The phase counts in cycles, not radians: 0.25 starts the wave at its peak of 1. With a
        // whole number of cycles the values at t = 0 and t = 1 agree, which lets a looping clip
        // close without a jump.
        float Wave(float t, float cycles, float phase = 0.0f) { return std::sin(2.0f * kLookPi * (cycles * t + phase)); }
        // Rises from 0 to 1 at t = 0.5 and falls back to 0. A motion scaled by it starts and ends
        // in the rest pose; the clamp keeps a t outside 0..1 at rest too.
        float Arc(float t) { return std::sin(kLookPi * std::fmin(std::fmax(t, 0.0f), 1.0f)); }

        // Each wave here runs exactly one cycle, so the last key equals the first. The phases
        // shift the spine and the head against the hips, so they don't all peak together.
        LookPose IdlePose(float t)
        {
            LookPose p;
            p.move[kHips].y = 0.02f * Wave(t, 1);
            p.turn[kSpine].z = 3.0f * Wave(t, 1, 0.25f);
            p.turn[kHead].z = 6.0f * Wave(t, 1, 0.5f);
            p.turn[kArmL] = Vector3f(8.0f * Wave(t, 1), 0, -8.0f);
            p.turn[kArmR] = Vector3f(-8.0f * Wave(t, 1), 0, 8.0f);
            return p;
        }

        // Each arm swings against the leg on its own side: at t = 0.25 the stride is 1, the left
        // leg turns 40 degrees and the left arm -45.
        LookPose RunPose(float t)
        {
            LookPose p;
            const float stride = Wave(t, 1);
            // The absolute value gives two bounces a cycle, one for each step. The quarter phase
            // puts the hips highest (0.06) where the legs pass each other at stride 0, and lowest
            // at full stride.
            p.move[kHips].y = 0.06f * std::fabs(Wave(t, 1, 0.25f));
            p.turn[kSpine].x = 12.0f;
            p.turn[kHead].x = -8.0f;
            p.turn[kLegL].x = 40.0f * stride;
            p.turn[kLegR].x = -40.0f * stride;
            p.turn[kArmL] = Vector3f(-45.0f * stride, 0, -6.0f);
            p.turn[kArmR] = Vector3f(45.0f * stride, 0, 6.0f);
            return p;
        }

        // A whole roll about the running direction while lifted off the track, legs tucked and arms
        // out; `side` is +1 for the left roll.
        LookPose FlipPose(float t, float side)
        {
            LookPose p;
            p.move[kHips].y = 0.7f * Arc(t);
            p.move[kHips].x = -0.3f * side * Arc(t);
            // The turn grows evenly with t and isn't scaled by Arc, so it ends a full 360 degrees
            // on, which looks the same as the start. It needs keys in between: the first and last
            // alone would show no roll.
            p.turn[kHips].z = side * 360.0f * t;
            p.turn[kLegL].x = p.turn[kLegR].x = -70.0f * Arc(t);
            p.turn[kArmL].z = -80.0f * Arc(t);
            p.turn[kArmR].z = 80.0f * Arc(t);
            return p;
        }

        // Lifts the hips by 1.2 at the middle of the clip. The legs tuck unevenly, -60 and -30
        // degrees, and all of it scales with Arc, so the clip joins the rest pose at both ends.
        LookPose JumpPose(float t)
        {
            LookPose p;
            p.move[kHips].y = 1.2f * Arc(t);
            p.turn[kSpine].x = 15.0f * Arc(t);
            p.turn[kLegL].x = -60.0f * Arc(t);
            p.turn[kLegR].x = -30.0f * Arc(t);
            p.turn[kArmL].z = -140.0f * Arc(t);
            p.turn[kArmR].z = 140.0f * Arc(t);
            return p;
        }

        // A recoil: the hips shift back along z while the spine and head tip the opposite way to
        // the run's forward lean of 12 degrees.
        LookPose ReactPose(float t)
        {
            LookPose p;
            p.move[kHips].z = -0.15f * Arc(t);
            p.turn[kSpine].x = -25.0f * Arc(t);
            p.turn[kHead].x = -15.0f * Arc(t);
            p.turn[kArmL].z = -50.0f * Arc(t);
            p.turn[kArmR].z = 50.0f * Arc(t);
            return p;
        }

        LookPose CelebratePose(float t)
        {
            LookPose p;
            // A ramp with a plateau: the arms go up over the first quarter, stay up, and come down
            // over the last. At t = 0.1 and at t = 0.9 it is 0.4.
            const float raised = t < 0.25f ? t * 4.0f : (t > 0.75f ? (1.0f - t) * 4.0f : 1.0f);
            p.move[kHips].y = 0.3f * std::fabs(Wave(t, 1));
            // The wave swings the raised arm by 10 degrees, three times over the clip. It is zero
            // at both ends, as is the ramp, so the arm starts and ends at rest. The right arm
            // mirrors it.
            p.turn[kArmL].z = -160.0f * raised + 10.0f * Wave(t, 3);
            p.turn[kArmR].z = 160.0f * raised - 10.0f * Wave(t, 3);
            p.turn[kHead].x = -10.0f * raised;
            return p;
        }

        // The clip of the motion: per bone a position and a rotation keyed `keys` times over its
        // length (straight between keys), in the Animator's terms (paths below it).
        void FillLookClip(jorvane::AnimationClip& clip, const char* name, float length, bool loop, const LookMotion& motion, int keys)
        {
            // Seven curves a bone, place x, y, z then rotation x, y, z, w, with channel c of bone
            // b at b * 7 + c. The rotation w of ArmL (bone 3) is curve 27. The clip writer gets
            // the curves in this order, matching the paths below.
            std::vector<AnimationCurve> curves(size_t(kBoneCount * 7));
            std::array<Quaternionf, kBoneCount> previous;
            // Both ends are included, so `keys` counts the intervals: 8 gives nine keyframes at t
            // = 0, 0.125 and so on to 1. It must be above zero, as it divides.
            for (int k = 0; k <= keys; ++k)
            {
                const float t = float(k) / float(keys);
                const LookPose pose = motion(t);
                for (int b = 0; b < kBoneCount; ++b)
                {
                    const Vector3f place = LookRest(b) + pose.move[size_t(b)];
                    Quaternionf q = EulerToQuaternion(pose.turn[size_t(b)] * (kLookPi / 180.0f));
                    // Neighbouring keys on the same side, so that a whole turn interpolates the short way.
                    if (k > 0 && Dot(q, previous[size_t(b)]) < 0.0f)
                        q = Quaternionf(-q.x, -q.y, -q.z, -q.w);
                    // Keeps the quaternion as written, after any sign change, so that the next key
                    // compares with its real neighbour and the whole chain stays on one side.
                    previous[size_t(b)] = q;
                    const float values[7] = {place.x, place.y, place.z, q.x, q.y, q.z, q.w};
                    for (int c = 0; c < 7; ++c)
                        (void)curves[size_t(b * 7 + c)].AddKey(AnimationCurve::Keyframe(t * length, values[c]));
                }
            }
            // The pointers are taken only once the curves are complete; the vector must not grow
            // after this, or they would dangle.
            std::vector<const AnimationCurve*> pointers;
            for (AnimationCurve& curve : curves)
            {
                // Comes after the last key is added, since a linear tangent depends on the
                // neighbouring keys.
                curve.SetLinearTangents();
                pointers.push_back(&curve);
            }
            std::vector<std::string> paths;
            for (const LookBone& bone : kBones)
                paths.push_back(bone.path);
            animationwriter::FillStreamedPoses(clip, name, paths, pointers, length, loop);
        }

        // A character's build: its boxes on the rig's bones, its palette.
        struct LookCharacter
        {
            TexelColour palette[4];  // suit, skin, dark, accent
            // Each box rides on a single bone, so the parts move rigidly and a character may have
            // as many boxes as it likes on the shared rig.
            std::vector<FigureBox> boxes;
        };

        // The palette texel of colour c (0..3) of the 4 x 1 texture.
        float Swatch(int c) { return (float(c) + 0.5f) / 4.0f; }
        // The centre is in the standing figure's space, as in kBones, not relative to the bone.
        // The whole box takes one texture point, the middle of a palette texel, so neighbouring
        // colours don't bleed in: colour 2 gives u = 2.5 / 4 = 0.625.
        FigureBox LookBox(int bone, Vector3f centre, Vector3f size, int colour) { return {bone, centre, size, Swatch(colour), 0.5f}; }

        // Indexes LookCharacter's palette and, through Swatch, the texture's columns. The order is
        // shared by both.
        enum Swatches
        {
            kSuit,
            kSkin,
            kDark,
            kAccent,
        };

        // Character 1 is the slim build and 2 the broad one. The last branch below takes every
        // index other than 0 and 1, while the proportions test for 2 itself.
        LookCharacter LookCharacterOf(int character)
        {
            LookCharacter c;
            // Shared limbs, widened by the build.
            const float bulk = character == 2 ? 1.35f : (character == 1 ? 0.85f : 1.0f);
            const float torsoWidth = character == 2 ? 0.66f : (character == 1 ? 0.38f : 0.46f);
            // Only the boxes change with the build; the bones don't, so one set of clips fits all
            // three. A bulk of 1.35 moves the arm boxes out by 0.35 * 0.15 = 0.0525 to 0.3825, and
            // 0.85 draws them in to 0.3075, while the arm bones stay at 0.33.
            c.boxes = {
                LookBox(kHips, Vector3f(0, 0.95f, 0), Vector3f(torsoWidth * 0.85f, 0.22f, 0.26f * bulk), kDark),
                LookBox(kSpine, Vector3f(0, kRunnerTorsoCentreY, 0), Vector3f(torsoWidth, 0.55f, 0.28f * bulk), kSuit),
                LookBox(kHead, Vector3f(0, 1.88f, 0), Vector3f(0.3f, 0.32f, 0.3f), kSkin),
                LookBox(kArmL, Vector3f(-0.33f - (bulk - 1) * 0.15f, 1.34f, 0), Vector3f(0.13f * bulk, 0.56f, 0.13f * bulk), kSuit),
                LookBox(kArmR, Vector3f(0.33f + (bulk - 1) * 0.15f, 1.34f, 0), Vector3f(0.13f * bulk, 0.56f, 0.13f * bulk), kSuit),
                LookBox(kLegL, Vector3f(-0.13f, 0.47f, 0), Vector3f(0.16f * bulk, 0.86f, 0.18f * bulk), kDark),
                LookBox(kLegR, Vector3f(0.13f, 0.47f, 0), Vector3f(0.16f * bulk, 0.86f, 0.18f * bulk), kDark),
                LookBox(kLegL, Vector3f(-0.13f, 0.04f, 0.05f), Vector3f(0.18f * bulk, 0.08f, 0.3f), kAccent),
                LookBox(kLegR, Vector3f(0.13f, 0.04f, 0.05f), Vector3f(0.18f * bulk, 0.08f, 0.3f), kAccent),
            };
            // The branches set the suit and accent colours and hang extra boxes on existing bones;
            // skin and dark are common and follow after them. Together they fill all four palette
            // entries.
            if (character == 0)
            {
                c.palette[kSuit] = kRunnerSuitColour;
                c.palette[kAccent] = {240, 240, 235, 255};
                // A cap and a pack on the back.
                c.boxes.push_back(LookBox(kHead, Vector3f(0, 2.06f, 0.02f), Vector3f(0.33f, 0.07f, 0.36f), kAccent));
                c.boxes.push_back(LookBox(kSpine, Vector3f(0, 1.42f, -0.2f), Vector3f(0.3f, 0.36f, 0.12f), kAccent));
            }
            else if (character == 1)
            {
                c.palette[kSuit] = {50, 120, 220, 255};
                c.palette[kAccent] = {120, 240, 250, 255};
                // A visor across the face and a fin on top.
                c.boxes.push_back(LookBox(kHead, Vector3f(0, 1.92f, 0.15f), Vector3f(0.28f, 0.08f, 0.04f), kAccent));
                c.boxes.push_back(LookBox(kHead, Vector3f(0, 2.1f, -0.02f), Vector3f(0.05f, 0.14f, 0.3f), kSuit));
            }
            else
            {
                c.palette[kSuit] = {60, 160, 70, 255};
                c.palette[kAccent] = {200, 200, 190, 255};
                // Shoulder pads and a helmet.
                c.boxes.push_back(LookBox(kArmL, Vector3f(-0.44f, 1.62f, 0), Vector3f(0.26f, 0.14f, 0.32f), kAccent));
                c.boxes.push_back(LookBox(kArmR, Vector3f(0.44f, 1.62f, 0), Vector3f(0.26f, 0.14f, 0.32f), kAccent));
                c.boxes.push_back(LookBox(kHead, Vector3f(0, 2.0f, -0.01f), Vector3f(0.36f, 0.16f, 0.36f), kDark));
            }
            c.palette[kSkin] = {235, 200, 170, 255};
            c.palette[kDark] = {45, 45, 55, 255};
            return c;
        }

        // The states are named after the player's triggers.
        static_assert(std::string_view(kRunnerStateNames[1]) == GamePlayer::kRunTrigger);
        // A rename on either side stops the build here, instead of leaving a trigger that matches
        // no state. The checks begin at index 1 because state 0, "Idle", has no trigger.
        static_assert(std::string_view(kRunnerStateNames[2]) == GamePlayer::kFlipLeftTrigger);
        static_assert(std::string_view(kRunnerStateNames[3]) == GamePlayer::kFlipRightTrigger);
        static_assert(std::string_view(kRunnerStateNames[4]) == GamePlayer::kJumpTrigger);
        static_assert(std::string_view(kRunnerStateNames[5]) == GamePlayer::kReactTrigger);
        static_assert(std::string_view(kRunnerStateNames[6]) == GamePlayer::kCelebrateTrigger);

        // One list for the whole process, made on first use. It holds plain pointers, so clearing
        // it destroys none of the objects.
        std::vector<Object*>& LookPreload()
        {
            static std::vector<Object*> s_Objects;
            return s_Objects;
        }
    }

    // Hands out the live list, not a copy: the next MakeGameLookAssets empties and refills it.
    const std::vector<Object*>& GameLookPreloadObjects() { return LookPreload(); }

    // Stops at the first object it can't make, with the reason in `error`. What was added by then
    // stays in the shared file, the preload list and the asset set, so a false result leaves a
    // partial set.
    bool MakeGameLookAssets(const MakeBuiltObject& make, GameSharedFile& shared, GameAssetSet& assets, std::string& error)
    {
        // Without this a second build would keep the pointers of the one before it.
        LookPreload().clear();
        auto* rig = static_cast<jorvane::Avatar*>(make(TYPEOF(Avatar)));
        auto* controller = static_cast<jorvane::AnimatorController*>(make(TYPEOF(AnimatorController)));
        if (rig == nullptr || controller == nullptr)
        {
            error = "the animation classes are not registered";
            return false;
        }
        std::vector<std::string> names;
        std::vector<int32_t> parents;
        std::vector<jorvane::float3> offsets;
        for (int b = 0; b < kBoneCount; ++b)
        {
            names.push_back(kBones[b].name);
            parents.push_back(kBones[b].parent);
            const Vector3f rest = LookRest(b);
            offsets.push_back(jorvane::float3(rest.x, rest.y, rest.z));
        }
        // The rig takes offsets from the parent, unlike the figures' bones further down, which
        // take places in the figure's space.
        animationwriter::FillTreeRig(*rig, kRunnerRigName, names, parents, offsets);

        // This array and the two below run parallel to kRunnerStateNames. The asserts above check
        // the names only, so the order here has to be kept by hand: idle, run, left roll, right
        // roll, jump, react, celebrate.
        const LookMotion motions[] = {IdlePose, RunPose, [](float t) { return FlipPose(t, 1.0f); }, [](float t) { return FlipPose(t, -1.0f); },
                                      JumpPose, ReactPose, CelebratePose};
        const bool loops[] = {true, true, false, false, false, false, false};
        // Enough keys to catch each motion's peaks, as the clips are straight between them.
        // Celebrating swings the arms three times, so 12 keys give four a swing: 0, 1, 0, -1. With
        // 6 each key would fall on a zero and the swing would vanish.
        const int keys[] = {8, 8, 16, 16, 10, 6, 12};
        std::vector<int32_t> clipIDs;
        std::vector<float> lengths;
        std::vector<animationwriter::TriggerState> states;
        // The bound comes from the names, so a new state also needs an entry in motions, loops and
        // keys, or these are read past their end.
        for (size_t i = 0; i < std::size(kRunnerStateNames); ++i)
        {
            auto* clip = static_cast<jorvane::AnimationClip*>(make(TYPEOF(AnimationClip)));
            if (clip == nullptr)
            {
                error = "the animation clip class is not registered";
                return false;
            }
            const std::string clipName = std::string("Runner") + kRunnerStateNames[i];
            FillLookClip(*clip, clipName.c_str(), kRunnerStateLengths[i], loops[i], motions[i], keys[i]);
            shared.Add(*clip);
            LookPreload().push_back(clip);
            // The controller refers to clips by instance ID. IDs and lengths are pushed in state
            // order, so a state's clip index is simply i.
            clipIDs.push_back(clip->GetInstanceID());
            lengths.push_back(kRunnerStateLengths[i]);
            // "Idle" is only the default; every other state has its trigger, the moves end in "Run".
            states.push_back({kRunnerStateNames[i], int32_t(i), loops[i], i == 0 ? nullptr : kRunnerStateNames[i], loops[i] ? -1 : 1});
        }
        // Filled after the loop because it needs the IDs and lengths of all the clips.
        animationwriter::FillTriggerStatesController(*controller, kRunnerControllerName, states, clipIDs, lengths, 0, 0.1f);
        shared.Add(*rig);
        shared.Add(*controller);
        LookPreload().push_back(rig);
        LookPreload().push_back(controller);
        // Stored under the base type; AddGameRunnerAnimator casts each back by its key without a
        // check, so a key must keep its kind of object.
        assets.looks[kRunnerRigName] = rig;
        assets.looks[kRunnerControllerName] = controller;

        // Borrows the shader of the "Skin" material, which must therefore be in the asset set
        // before this function is called.
        Shader* lit = assets.materials.at("Skin")->GetShaderPtr();
        std::vector<FigureBone> bones;
        for (const LookBone& bone : kBones)
            bones.push_back({bone.path, bone.position});
        for (int i = 0; i < 3; ++i)
        {
            const LookCharacter character = LookCharacterOf(i);
            // The same name serves the mesh, the texture, the material and the keys in the asset
            // set. DescribeGameFigure puts it together again from the character's key, so the
            // suffix must match there.
            const std::string name = std::string(GameNames::kCharacterKeys[i]) + "Figure";
            auto* mesh = static_cast<Mesh*>(make(TYPEOF(Mesh)));
            auto* texture = static_cast<Texture2D*>(make(TYPEOF(Texture2D)));
            // The tests run left to right, so a null mesh or texture ends the chain before either
            // is dereferenced.
            if (mesh == nullptr || texture == nullptr || !BuildGameFigure(*mesh, name.c_str(), bones, character.boxes) ||
                !MakeGameTexture(*texture, name.c_str(), 4, 1, [&character](int x, int) { return character.palette[x & 3]; }, true))
            {
                error = "cannot make the figure of " + name;
                return false;
            }
            Material* material = MakeGameMaterial(make, name.c_str(), lit, texture);
            if (material == nullptr)
            {
                error = "the material class is not registered";
                return false;
            }
            for (Object* object : {static_cast<Object*>(mesh), static_cast<Object*>(texture), static_cast<Object*>(material)})
            {
                shared.Add(*object);
                LookPreload().push_back(object);
            }
            // The texture gets no entry of its own: figures reach it through the material.
            assets.meshes[name] = mesh;
            assets.materials[name] = material;
        }
        return true;
    }

    // The display model gets its own name, so both prefabs of a character can stand side by side.
    GameSceneDescription DescribeGameCharacter(const GameAssetSet& assets, int character, bool display)
    {
        const std::string key = GameNames::kCharacterKeys[character];
        return DescribeGameFigure(assets, display ? key + GameNames::kDisplayModelSuffix : key, character, display);
    }

    // Splices a display figure into a larger scene and returns the index of its root there.
    // Position, yaw and the active flag go to that root alone; the children follow it.
    int AddGameStageFigure(GameSceneDescription& scene, const GameAssetSet& assets, int character, const Vector3f& position, float yawDegrees,
                           int parent, bool active)
    {
        GameSceneDescription figure = DescribeGameFigure(assets, std::string(kStageFigurePrefix) + GameNames::kCharacterKeys[character], character, true);
        // Taken before anything is added, as the shift from the figure's own indices to the
        // scene's. With 10 objects already there, the root lands at 10 and a child's parent 0
        // becomes 10.
        const int first = int(scene.objects.size());
        for (GameSceneObject& object : figure.objects)
        {
            if (object.parent < 0)
            {
                // The given parent is already an index of the scene, so unlike the children's it
                // isn't shifted.
                object.parent = parent;
                object.position = position;
                object.rotation = EulerToQuaternion(Vector3f(0, yawDegrees * kLookPi / 180.0f, 0));
                object.active = active;
            }
            else
                object.parent += first;
            scene.Add(std::move(object));
        }
        return first;
    }

    // Makes a root with two children, "Body" and the skinned "Figure". `display` chooses between a
    // model that animates and the tagged player object; `hitBox` matters only for the latter. A
    // given material replaces the character's own.
    GameSceneDescription DescribeGameFigure(const GameAssetSet& assets, const std::string& name, int character, bool display, bool hitBox,
                                            Material* material)
    {
        const std::string key = GameNames::kCharacterKeys[character];
        GameSceneDescription prefab;
        prefab.name = name;
        GameSceneObject root;
        root.name = prefab.name;
        // The display model's callback runs when the object is built and holds the asset set by
        // reference, so the set must outlive the description.
        if (!display)
            root.tag = ::kPlayerTag;
        else
            root.finish = [&assets](const MakeBuiltObject& make, GameObject& go, std::string& error) { return AddGameRunnerAnimator(make, assets, go, error); };
        const int rootIndex = prefab.Add(root);
        GameSceneObject body;
        body.name = "Body";
        body.parent = rootIndex;
        body.position = Vector3f(0, 1.0f, 0);
        // "Body" is added in either case; only its collider and layer depend on this.
        if (!display && hitBox)
        {
            body.colliders.push_back({GameCollider::kBox, false, Vector3f(0, 0, 0), Vector3f(1, 2, 1), 0.5f});
            body.layer = GameNames::kPlayerLayer;  // where the enemies' bolts look for the runner
        }
        prefab.Add(body);
        GameSceneObject figure;
        figure.name = "Figure";
        figure.parent = rootIndex;
        const std::string figureName = key + "Figure";
        figure.skin.mesh = assets.meshes.at(figureName);
        // A replacement material is still sampled at the palette's texel centres, as the mesh
        // keeps its texture coordinates.
        figure.skin.materials = {material != nullptr ? material : assets.materials.at(figureName)};
        figure.skin.boundsCentre = Vector3f(0, kRunnerBoundsCentreY, 0);
        figure.skin.boundsExtent = Vector3f(kRunnerBoundsExtent[0], kRunnerBoundsExtent[1], kRunnerBoundsExtent[2]);
        prefab.Add(figure);
        return prefab;
    }

    namespace
    {
        namespace ve = VeltoEngine;

        // Adds a square image and returns its index, for use as a parent or to attach more
        // scripts. `radial` picks an image filled around its centre instead of a flat one.
        int LaunchImage(GameSceneDescription& scene, const GameAssetSet& assets, int parent, const char* name, float x, float y, float size,
                        const ve::Color& colour, bool radial)
        {
            const int index = AddGameTopLeftRect(scene, parent, name, x, y, size, size);
            // Fetched after the rect is added, as adding an object may move the others in memory.
            // Callers keep the index for the same reason.
            GameSceneObject& object = scene.objects[size_t(index)];
            object.canvasRenderer = true;
            object.scripts.push_back(radial ? GameFilledImageScript(assets, colour, ve::UI::ImageFillMethod::Radial360, 0.0f) : GameFlatImageScript(assets, colour));
            return index;
        }

        int LaunchText(GameSceneDescription& scene, const GameAssetSet& assets, int parent, const char* name, float x, float y, float width, float height,
                       const char* text, int32_t size, const ve::Color& colour)
        {
            const int index = AddGameTopLeftRect(scene, parent, name, x, y, width, height);
            GameSceneObject& object = scene.objects[size_t(index)];
            object.canvasRenderer = true;
            GameScript label = GameLabelScript(assets);
            // Copies the text into the callback, which runs later and so can't depend on the
            // caller's pointer.
            const std::string shown = text;
            // Wraps the label's own set-up instead of replacing it: the captured copy runs first
            // and sets the font, then the text, colour and size go over it.
            label.fields = [inFont = label.fields, shown, size, colour](MonoBehaviour& behaviour) {
                inFont(behaviour);
                auto* self = static_cast<ve::UI::Text*>(behaviour.GetInstance());
                self->m_Text = managed::StringNew(shown.c_str());
                reinterpret_cast<ve::UI::Graphic*>(self)->m_Color = colour;
                // Without font data the text and colour are still set; only size and alignment are
                // skipped.
                if (self->m_FontData != nullptr)
                {
                    self->m_FontData->m_FontSize = size;
                    self->m_FontData->m_Alignment = ve::TextAnchor::MiddleCenter;
                }
            };
            object.scripts.push_back(label);
            return index;
        }

        // The cast is unchecked: T must be the script class named, or a base of it, as where an
        // "Image" is taken as a Graphic.
        template <class T>
        T* LaunchScriptOn(GameObject* go, const char* className)
        {
            return reinterpret_cast<T*>(GameScriptInstanceOn(go, className));
        }
        // Gives null when no object has that name.
        ve::Transform* LaunchTransform(const GameSceneObjects& made, const char* name)
        {
            GameObject* go = made.Named(name);
            return go != nullptr ? ve::GameObject_get_transform(reinterpret_cast<ve::GameObject*>(GetOrCreateScriptingWrapper(go))) : nullptr;
        }
    }

    // Lays the title and the loading marks out under one canvas. Objects are only appended, so the
    // indices kept here stay valid, and the links join scripts to their targets by name once the
    // objects exist.
    void AddGameLaunchTitle(GameSceneDescription& scene, const GameAssetSet& assets)
    {
        GameSceneObject canvasObject;
        canvasObject.name = "LaunchCanvas";
        canvasObject.rect = true;
        canvasObject.rectPlaced = true;
        canvasObject.overlayCanvas = true;
        // Laid out on the pages' screen and scaled with the window, as the game's other canvases.
        canvasObject.scripts.push_back(GameCanvasScalerScript(assets));
        const int canvas = scene.Add(canvasObject);
        const ve::Color gold = {float(kGameTitleColour[0]) / 255.0f, float(kGameTitleColour[1]) / 255.0f, float(kGameTitleColour[2]) / 255.0f, 1.0f};
        const ve::Color pale = {0.75f, 0.85f, 1.0f, 1.0f};
        LaunchText(scene, assets, canvas, "GameTitleText", 375, kGameTitleY, kGameTitleWidth, kGameTitleHeight, kGameTitleName, 72, gold);
        const int fill = LaunchImage(scene, assets, canvas, "LoadingFill", 375, 1040, 90, pale, true);
        scene.objects[size_t(fill)].scripts.push_back(GameScriptOf(assets, "FillSpinner"));
        // The spinner and the image it drives sit on the same object. If the spinner isn't found
        // the link changes nothing and still reports success.
        scene.objects[size_t(fill)].link = [](const GameSceneObjects&, GameObject& go, std::string&) {
            if (auto* self = LaunchScriptOn<FillSpinner>(&go, "FillSpinner"))
                self->fillImage = LaunchScriptOn<ve::UI::ImageGraphic>(&go, "Image");
            return true;
        };
        const int loading = AddGameTopLeftRect(scene, canvas, "LoadingAnimator", 375, 1150, 400, 120);
        scene.objects[size_t(loading)].scripts.push_back(GameScriptOf(assets, "LoadingAnimator"));
        // The marks' places count within the 400 x 120 parent: 120 and 280 lie 80 to either side
        // of its middle, at half its height.
        LaunchImage(scene, assets, loading, "LoadingMarkA", 120, 60, 30, gold, false);
        LaunchImage(scene, assets, loading, "LoadingMarkB", 280, 60, 30, gold, false);
        // The animator puts its sway target at its parent's place when it starts: the pivot holds it there.
        const int pivot = AddGameTopLeftRect(scene, canvas, "LoadingSwayPivot", 250, 1150, 40, 40);
        // The middle of the 40 x 40 pivot, so the sway target and its parent share one place.
        const int sway = AddGameTopLeftRect(scene, pivot, "LoadingSway", 20, 20, 40, 40);
        LaunchImage(scene, assets, sway, "LoadingSwayBlock", 20, 20, 24, pale, false);
        const int spin = AddGameTopLeftRect(scene, canvas, "LoadingSpin", 500, 1150, 40, 40);
        LaunchImage(scene, assets, spin, "LoadingSpinBlock", 20, 20, 24, pale, false);
        LaunchText(scene, assets, canvas, "LoadingText", 375, 1240, 300, 50, "", 32, pale);
        // The names must match those given above. Some of these objects were added after the
        // animator's own, which is why they are looked up here and not while describing it.
        scene.objects[size_t(loading)].link = [](const GameSceneObjects& made, GameObject& go, std::string&) {
            if (auto* self = LaunchScriptOn<LoadingAnimator>(&go, "LoadingAnimator"))
            {
                self->markA = LaunchScriptOn<ve::UI::Graphic>(made.Named("LoadingMarkA"), "Image");
                self->markB = LaunchScriptOn<ve::UI::Graphic>(made.Named("LoadingMarkB"), "Image");
                self->swayTarget = LaunchTransform(made, "LoadingSway");
                self->spinTarget = LaunchTransform(made, "LoadingSpin");
                self->cycleText = LaunchScriptOn<ve::UI::Text>(made.Named("LoadingText"), "Text");
            }
            return true;
        };
    }

    // Makes and sets up the animator completely before adding it to the object. Needs the rig and
    // controller from MakeGameLookAssets in the asset set.
    bool AddGameRunnerAnimator(const MakeBuiltObject& make, const GameAssetSet& assets, GameObject& go, std::string& error)
    {
        auto* animator = static_cast<Animator*>(make(TYPEOF(Animator)));
        if (animator == nullptr)
        {
            error = "the animator class is not registered";
            return false;
        }
        // Comes first, so that the defaults don't overwrite what is set below.
        animator->Reset();
        animator->SetAvatar(static_cast<jorvane::Avatar*>(assets.looks.at(kRunnerRigName)));
        animator->SetRuntimeAnimatorController(static_cast<jorvane::AnimatorController*>(assets.looks.at(kRunnerControllerName)));
        // The described figure has no objects for its bones, so the animator has to pose the skin
        // straight from the rig.
        animator->SetHasTransformHierarchy(false);
        animator->SetEnabledFlagInternal(true);
        // Added to an inactive object, so that it binds first in the player, not here.
        const bool active = go.IsActive();
        go.SetActiveFlagInternal(false);
        go.AddComponentInternal(animator);
        // Puts back the earlier state, so an object that was inactive stays so.
        go.SetActiveFlagInternal(active);
        return true;
    }
}
