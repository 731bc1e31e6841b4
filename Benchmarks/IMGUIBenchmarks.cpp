// One OnGUI with 500 GUI.Button calls in the player started headless on the sample as main starts
// it: each call is the display's repaint, which sends the script its layout event and then its
// repaint event (control ids, the native button, the skin's button style drawn: background nine-slice
// and the cached text layout). Against it, the same 500 backgrounds drawn directly through
// DrawGUITextureClipped with the button style's texture and borders, and the same 500 cached text
// meshes drawn with the clip-text material, under the same pixel matrix. The GUI's path is expected
// within 2.5 times the direct drawing.
//
// Then automatic layout: one OnGUI with 200 GUILayout.Label calls in a vertical group (each call the
// display's repaint: the layout event records and lays out the tree, the repaint event walks it and
// draws), against the same 200 labels drawn with GUI.Label at rectangles computed once. The layout is
// expected within 2 times the fixed rectangles.
//
// Each figure times its two sides on the main thread's processor clock in alternating rounds
// (AlternatingRounds.h): one frame of each a round, one right after the other, so that a slow
// stretch of the shared machine falls on both, after untimed frames of each (the first text meshes,
// the dynamic buffer's growth, the layout's first allocations); the goals read the median of the
// round pairs' ratios.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Benchmarks/AlternatingRounds.h"
#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/HeadlessPlayer.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/IMGUIModule/GUI.h"
#include "ManagedApi/IMGUIModule/GUIContent.h"
#include "ManagedApi/IMGUIModule/GUILayout.h"
#include "ManagedApi/IMGUIModule/GUISkin.h"
#include "Modules/IMGUI/GUIManager.h"
#include "Modules/IMGUI/GUIManagerDrawing.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIStyle.h"
#include "Modules/TextRendering/Font.h"
#include "Modules/TextRendering/TextMeshGenerator.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Camera/DeviceMatrixUtility.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Misc/ComponentRules/ComponentRules.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/MeshVertexFormat.h"
#include "ManagedApi/IMGUIModule/GUIStyle.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Screen/ScreenManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/Material/ProceduralDrawing.h"

namespace
{
    constexpr int kIMGUIButtons = 500;
    constexpr int kIMGUIColumns = 20;

    Rectf IMGUIButtonRect(int i) { return Rectf(float(i % kIMGUIColumns) * 50.0f, float(i / kIMGUIColumns) * 30.0f, 48.0f, 28.0f); }

    // The contents, made once: the script's OnGUI allocates nothing of its own.
    std::vector<VeltoEngine::GUIContent*> s_IMGUIContents;

    class IMGUIButtonsScript : public VeltoEngine::MonoBehaviour
    {
    };
    // Which of the scripts' OnGUI draws: the buttons, the layout labels or the fixed labels.
    enum class IMGUIBenchScene
    {
        Buttons,
        LayoutLabels,
        FixedLabels,
    };
    IMGUIBenchScene s_IMGUIScene = IMGUIBenchScene::Buttons;

    void IMGUIButtonsOnGUI(IMGUIButtonsScript*)
    {
        if (s_IMGUIScene != IMGUIBenchScene::Buttons)
            return;
        for (int i = 0; i < kIMGUIButtons; ++i)
        {
            const Rectf r = IMGUIButtonRect(i);
            (void)VeltoEngine::GUI_Button(VeltoEngine::Rect{r.x, r.y, r.width, r.height}, s_IMGUIContents[size_t(i)]);
        }
    }

    constexpr int kIMGUILabels = 200;
    std::vector<VeltoEngine::GUIContent*> s_IMGUILabelContents;
    std::vector<VeltoEngine::Rect> s_IMGUILabelRects;

    class IMGUILabelsScript : public VeltoEngine::MonoBehaviour
    {
    };
    void IMGUILabelsOnGUI(IMGUILabelsScript*)
    {
        if (s_IMGUIScene == IMGUIBenchScene::LayoutLabels)
        {
            VeltoEngine::GUILayout_BeginVertical(nullptr);
            for (int i = 0; i < kIMGUILabels; ++i)
                VeltoEngine::GUILayout_Label(s_IMGUILabelContents[size_t(i)], nullptr);
            VeltoEngine::GUILayout_EndVertical();
        }
        else if (s_IMGUIScene == IMGUIBenchScene::FixedLabels)
        {
            for (int i = 0; i < kIMGUILabels; ++i)
                VeltoEngine::GUI_Label(s_IMGUILabelRects[size_t(i)], s_IMGUILabelContents[size_t(i)]);
        }
    }

    constexpr uint32_t kIMGUIBenchTextChannels = 25;  // position, colour, uv0
    StaticVertexFormat& IMGUIBenchTextFormat()
    {
        static StaticVertexFormat format;
        static const bool registered = [] {
            RegisterStaticVertexFormat(format, kIMGUIBenchTextChannels);
            return true;
        }();
        (void)registered;
        return format;
    }
    // Registered before graphics start so that the start resolves it.
    struct IMGUIBenchTextFormatRegistration
    {
        IMGUIBenchTextFormatRegistration() { (void)IMGUIBenchTextFormat(); }
    } s_IMGUIBenchTextFormatRegistration;

    // The button style of the default skin, its normal background and the 500 cached text layouts.
    const GUIStyle* s_ButtonStyle = nullptr;
    Texture* s_ButtonTexture = nullptr;
    std::vector<TextMeshGenerator*> s_Layouts;

    bool IMGUIAddScript(const char* className, const char* objectName)
    {
        managed::Class* scriptClass = managed::ClassFromName(managed::ImageFromName("IMGUIBenchmarks.dll"), "Bench", className);
        if (scriptClass == nullptr)
        {
            std::printf("the script class Bench.%s is missing\n", className);
            return false;
        }
        const TypeRecord* types[] = {TYPEOF(Transform)};
        GameObject* go = CreateGameObjectWithComponents(objectName, types, 1);
        core::string error;
        auto* behaviour = static_cast<MonoBehaviour*>(AddComponentWithRequirements(*go, TYPEOF(MonoBehaviour), scriptClass, &error));
        if (behaviour == nullptr || behaviour->GetInstance() == nullptr)
            std::printf("the script Bench.%s: %s %s\n", className, error.c_str(),
                        behaviour != nullptr && behaviour->GetScriptCache() != nullptr
                            ? GetScriptClassErrorMessage(behaviour->GetScriptCache()->scriptType, className).c_str()
                            : "");
        return behaviour != nullptr && behaviour->GetInstance() != nullptr;
    }

    bool IMGUIAddButtonsScript()
    {
        for (int i = 0; i < kIMGUIButtons; ++i)
        {
            VeltoEngine::GUIContent* content = VeltoEngine::GUIContent_New(managed::StringNew(("B" + std::to_string(i)).c_str()));
            (void)managed::GCHandleNew(content, false);
            s_IMGUIContents.push_back(content);
        }
        return IMGUIAddScript("ButtonsScript", "GUI Buttons");
    }

    // The labels' contents and the fixed rectangles: a column of 200 rows 20 points apart.
    bool IMGUIAddLabelsScript()
    {
        for (int i = 0; i < kIMGUILabels; ++i)
        {
            VeltoEngine::GUIContent* content = VeltoEngine::GUIContent_New(managed::StringNew(("Label " + std::to_string(i)).c_str()));
            (void)managed::GCHandleNew(content, false);
            s_IMGUILabelContents.push_back(content);
            s_IMGUILabelRects.push_back(VeltoEngine::Rect{3.0f, 3.0f + float(i) * 20.0f, 120.0f, 20.0f});
        }
        return IMGUIAddScript("LabelsScript", "GUI Labels");
    }

    bool IMGUIPrepareDirectDrawing()
    {
        MonoBehaviour* skin = GetDefaultGUISkin(0);
        if (skin == nullptr || skin->GetInstance() == nullptr)
            return false;
        auto* managedSkin = static_cast<VeltoEngine::GUISkin*>(skin->GetInstance());
        VeltoEngine::GUIStyle* button = VeltoEngine::GUISkin_get_button(managedSkin);
        if (button == nullptr)
            return false;
        s_ButtonStyle = static_cast<const GUIStyle*>(button->m_Ptr);
        s_ButtonTexture = s_ButtonStyle->State(0).background.Resolve();
        GUIState& state = GetGUIState(0);
        for (int i = 0; i < kIMGUIButtons; ++i)
        {
            GUIContent content;
            FillGUIContentFromManaged(s_IMGUIContents[size_t(i)], content);
            TextMeshGenerator* layout = s_ButtonStyle->GetTextGenerator(state, IMGUIButtonRect(i), content);
            if (layout == nullptr)
                return false;
            s_Layouts.push_back(layout);
        }
        return s_ButtonTexture != nullptr;
    }

    Rectf IMGUIScreenRect()
    {
        ScreenManager& screen = GetScreenManager();
        return Rectf(0.0f, 0.0f, float(screen.GetWidth()), float(screen.GetHeight()));
    }

    // Ends a frame of the device as the player ends it, its dynamic vertex buffer's frame too (else
    // the buffer's chunk records pile up from frame to frame and every frame pays for all the
    // earlier ones).
    void EndBenchFrame(GfxDevice& device)
    {
        device.EndFrame();
        EndDynamicVBOFrame(device);
    }

    // One repaint of the display with the scripts drawing the scene, in a frame of the device.
    bool IMGUIRepaintScene(IMGUIBenchScene scene)
    {
        s_IMGUIScene = scene;
        GfxDevice& device = GetGfxDevice();
        device.BeginFrame();
        GUIManager::RepaintDisplay(0);
        EndBenchFrame(device);
        s_IMGUIScene = IMGUIBenchScene::Buttons;
        return true;
    }
    bool IMGUIRepaintButtons() { return IMGUIRepaintScene(IMGUIBenchScene::Buttons); }
    bool IMGUIRepaintLayoutLabels() { return IMGUIRepaintScene(IMGUIBenchScene::LayoutLabels); }
    bool IMGUIRepaintFixedLabels() { return IMGUIRepaintScene(IMGUIBenchScene::FixedLabels); }

    // The 500 backgrounds and text meshes drawn directly, in a frame of the device.
    bool IMGUIDrawDirectly()
    {
        static const int s_ColorID = ShaderPropertyNameToID("_Color");
        static const int s_MainTexID = ShaderPropertyNameToID("_MainTex");
        const IMGUI::RectOffset& border = s_ButtonStyle->Border();
        GfxDevice& device = GetGfxDevice();
        device.BeginFrame();
        LoadPixelMatrix(IMGUIScreenRect(), device, true);
        for (int i = 0; i < kIMGUIButtons; ++i)
            DrawGUITextureClipped(IMGUIButtonRect(i), s_ButtonTexture, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), border.left, border.right, border.top,
                                  border.bottom);
        Material* material = GetGUITextureClipTextMaterial();
        material->SetColorFromScript(s_ColorID, Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
        TextRendering::Font* font = s_ButtonStyle->GetCurrentFont();
        material->SetTextureFromScript(s_MainTexID, font != nullptr ? font->GetTexture().Resolve() : nullptr);
        const Matrix4x4f savedView = device.GetViewMatrix();
        for (int i = 0; i < kIMGUIButtons; ++i)
        {
            const Vector2f anchor = GetAlignmentAnchor(*s_Layouts[size_t(i)], IMGUIButtonRect(i));
            Matrix4x4f view;
            view.SetTranslate(Vector3f(std::floor(anchor.x + 0.5f), std::floor(anchor.y + 0.5f), 0.0f));
            device.SetViewMatrix(view);
            const int channels = material->SetPass(0, GetRenderLoopPassContext(), 0);
            if (channels != -1 && s_Layouts[size_t(i)]->GetMesh() != nullptr)
                DrawMeshThroughDynamicVBO(uint32_t(channels), *s_Layouts[size_t(i)]->GetMesh(), kIMGUIBenchTextChannels, IMGUIBenchTextFormat());
        }
        device.SetViewMatrix(savedView);
        EndBenchFrame(device);
        return true;
    }
}

int main()
{
    HeadlessPlayer player(VELTO_SAMPLE_BUNDLE);
    // The script's image is declared once the engine's classes are there (its base class).
    managed::RegisterImageContents("IMGUIBenchmarks.dll", [](managed::Image* image) {
        auto script = managed::DeclareClass<IMGUIButtonsScript>(image, "Bench", "ButtonsScript", managed::ClassOf<VeltoEngine::MonoBehaviour>());
        script.InstanceMethod<&IMGUIButtonsOnGUI>("OnGUI", managed::kMethodPrivate);
        auto labels = managed::DeclareClass<IMGUILabelsScript>(image, "Bench", "LabelsScript", managed::ClassOf<VeltoEngine::MonoBehaviour>());
        labels.InstanceMethod<&IMGUILabelsOnGUI>("OnGUI", managed::kMethodPrivate);
    });
    const char* failure = nullptr;
    if (!player.Started())
        failure = "the player did not start on the sample";
    else if (!IMGUIAddButtonsScript())
        failure = "the buttons' script could not be added";
    else if (!IMGUIAddLabelsScript())
        failure = "the labels' script could not be added";
    else if (!IMGUIPrepareDirectDrawing())
        failure = "the default skin's button style, texture or text layouts are missing";
    if (failure != nullptr)
    {
        std::printf("%s\n", failure);
        std::fflush(stdout);
        return 1;
    }

    // Frames of a few milliseconds in blocks of 40 rounds, at least four seconds of them a figure,
    // more while the last two blocks lie more than 1.1 times apart.
    const AlternatingPlan plan{.warmUp = 20, .roundsPerBlock = 40, .maxBlocks = 40, .minSeconds = 4.0, .maxSeconds = 15.0, .steady = 1.1};
    const AlternatingResult buttons = TimeAlternatingRounds(&IMGUIRepaintButtons, &IMGUIDrawDirectly, RoundClock::kThreadProcessor, plan);
    PrintAlternatingRounds("500 OnGUI buttons against the same backgrounds and text meshes drawn directly, the main thread's processor time", buttons);
    const double ratioFigure = buttons.ratio;
    if (std::isfinite(ratioFigure))
    {
        std::printf("500 OnGUI buttons (layout and repaint) / the same backgrounds and cached text meshes drawn directly, time: %.2f (%.3f ms against "
                    "%.3f ms, medians)\n",
                    ratioFigure, 1e3 * buttons.firstSeconds, 1e3 * buttons.secondSeconds);
    }
    ReportGoal("IMGUI 1", ratioFigure, 2.5, GoalBound::kAtMost);
    const AlternatingResult labels = TimeAlternatingRounds(&IMGUIRepaintLayoutLabels, &IMGUIRepaintFixedLabels, RoundClock::kThreadProcessor, plan);
    PrintAlternatingRounds("200 GUILayout labels against the same labels by GUI.Label at fixed rectangles, the main thread's processor time", labels);
    const double ratio2 = labels.ratio;
    if (std::isfinite(ratio2))
    {
        std::printf("200 GUILayout labels in a vertical group / the same labels by GUI.Label at fixed rectangles (layout and repaint), time: %.2f "
                    "(%.3f ms against %.3f ms, medians)\n",
                    ratio2, 1e3 * labels.firstSeconds, 1e3 * labels.secondSeconds);
    }
    ReportGoal("IMGUI 2", ratio2, 2.0, GoalBound::kAtMost);
    return 0;
}
