// Declares the log viewer's classes into "Assembly-CSharp.dll": ViewerLog, ViewerSample,
// ViewerImages, LogViewer (every field, the messages the engine calls and the handlers its
// delegates and coroutines name) and LogViewerMessageReceiver.
#include "GameScripts/LogViewer/LogViewer.h"
#include "GameScripts/LogViewer/LogViewerGui.h"
#include "GameScripts/LogViewer/LogViewerMembers.h"
#include "GameScripts/LogViewer/LogViewerTest.h"

#include <utility>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/TextureApi.h"
#include "ManagedApi/IMGUIModule/GUIContent.h"
#include "ManagedApi/IMGUIModule/GUISkin.h"
#include "ManagedApi/IMGUIModule/GUIStyle.h"
#include "ManagedApi/IMGUIModule/IMGUIModule.h"
#include "ManagedApi/VeltoWebRequestModule/UriReference.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    // Class handles, null until LogViewerDeclareClasses fills them. The accessors below just
    // return them, so the rest of the viewer reaches its classes without a lookup by name.
    managed::Class* g_ViewerLogClass = nullptr;
    managed::Class* g_ViewerSampleClass = nullptr;
    managed::Class* g_ViewerImagesClass = nullptr;
    managed::Class* g_LogViewerClass = nullptr;
    managed::Class* g_LogViewerReceiverClass = nullptr;
    // The closed collection types of the viewer, such as a list of ViewerLog. They are built once
    // during declaration and shared, so that a field's declared type and the collections made
    // through the accessors can use the same class.
    managed::Class* g_LogViewerEntryList = nullptr;
    managed::Class* g_LogViewerSampleList = nullptr;
    managed::Class* g_LogViewerPointList = nullptr;
    managed::Class* g_LogViewerStringMap = nullptr;
    managed::Class* g_LogViewerStackMap = nullptr;
    managed::Class* g_LogViewerIndexMap = nullptr;
}

namespace LogViewerMembers
{
    // Null before the declaration has run, so none of these six may be used to create a collection
    // earlier than that.
    managed::Class* EntryListClass() { return g_LogViewerEntryList; }
    managed::Class* SampleListClass() { return g_LogViewerSampleList; }
    managed::Class* PointListClass() { return g_LogViewerPointList; }
    managed::Class* StringMapClass() { return g_LogViewerStringMap; }
    managed::Class* StackMapClass() { return g_LogViewerStackMap; }
    managed::Class* IndexMapClass() { return g_LogViewerIndexMap; }
}

// Like the collection accessors, these answer null until the declaration has run. They are written
// out at global scope because other code of the viewer calls them by these names.
managed::Class* ViewerLogClass() { return g_ViewerLogClass; }
managed::Class* ViewerSampleClass() { return g_ViewerSampleClass; }
managed::Class* ViewerImagesClass() { return g_ViewerImagesClass; }
managed::Class* LogViewerClass() { return g_LogViewerClass; }
managed::Class* LogViewerMessageReceiverClass() { return g_LogViewerReceiverClass; }

namespace
{
    // Works in a fixed order: first the class shells, then the collection types that need them as
    // arguments, then the fields that need those types, and last the methods. The GUI and test
    // classes follow once the viewer is described. A new field of a new collection type therefore
    // needs its type inflated in the middle part first.
    void LogViewerDeclareClasses(managed::Image* image)
    {
        using namespace managed;
        using namespace VeltoEngine;
        // The string and the open generic definitions come from the core library; the viewer's own
        // list and dictionary types are made from them below.
        Class* stringClass = GetCoreClass("System", "String");
        Class* listDefinition = GetCoreClass("System.Collections.Generic", "List`1");
        Class* dictionaryDefinition = GetCoreClass("System.Collections.Generic", "Dictionary`2");

        // The three plain data classes name no parent and are marked serializable. ViewerImages
        // needs that to be stored inside the viewer's images field in a scene.
        auto entry = DeclareClass<ViewerLog>(image, "", "ViewerLog", nullptr, kClassPublic | kClassSerializable);
        auto sample = DeclareClass<ViewerSample>(image, "", "ViewerSample", nullptr, kClassPublic | kClassSerializable);
        auto pictures = DeclareClass<ViewerImages>(image, "", "ViewerImages", nullptr, kClassPublic | kClassSerializable);
        // The two components derive from MonoBehaviour, whose class must already be declared;
        // RegisterLogViewerScripts sees to that.
        auto viewer = DeclareClass<LogViewer>(image, "", "LogViewer", ClassOf<MonoBehaviour>());
        auto receiver = DeclareClass<LogViewerMessageReceiver>(image, "", "LogViewerMessageReceiver", ClassOf<MonoBehaviour>());
        // Stored before any member is declared, so the accessors already answer for the GUI and
        // test declarations called at the end.
        g_ViewerLogClass = entry.Get();
        g_ViewerSampleClass = sample.Get();
        g_ViewerImagesClass = pictures.Get();
        g_LogViewerClass = viewer.Get();
        g_LogViewerReceiverClass = receiver.Get();

        // Held in named variables because ClassInflate takes a pointer to its type arguments, and
        // the result of Get has no address to pass.
        Class* entryClass = entry.Get();
        Class* sampleClass = sample.Get();
        Class* vector2 = ClassOf<Vector2>();
        // The last argument is the number of type arguments: one for a list, two for a dictionary.
        Class* entryList = ClassInflate(listDefinition, &entryClass, 1);
        Class* sampleList = ClassInflate(listDefinition, &sampleClass, 1);
        Class* pointList = ClassInflate(listDefinition, &vector2, 1);
        // The order of the pair is key, then value.
        Class* stringPair[] = {stringClass, stringClass};
        Class* stringMap = ClassInflate(dictionaryDefinition, stringPair, 2);
        // The inner level of the entry index: one string leads to the entry.
        Class* stackPair[] = {stringClass, entryClass};
        Class* stackMap = ClassInflate(dictionaryDefinition, stackPair, 2);
        // The outer level has a whole stackMap as its value, so that type has to be inflated
        // first. Finding an entry thus takes two lookups, one string per level.
        Class* indexPair[] = {stringClass, stackMap};
        Class* indexMap = ClassInflate(dictionaryDefinition, indexPair, 2);
        // Published together once all six exist.
        g_LogViewerEntryList = entryList;
        g_LogViewerSampleList = sampleList;
        g_LogViewerPointList = pointList;
        g_LogViewerStringMap = stringMap;
        g_LogViewerStackMap = stackMap;
        g_LogViewerIndexMap = indexMap;

        // Field takes the managed type from the C++ member. That works for numbers, flags, strings
        // and value types; members whose C++ type does not tell the managed one go through FieldOf
        // with an explicit type.
        entry.Field("repeatCount", &ViewerLog::repeatCount);
        entry.Field("logKind", &ViewerLog::logKind);
        entry.Field("messageText", &ViewerLog::messageText);
        entry.Field("stackText", &ViewerLog::stackText);
        entry.Field("sampleIndex", &ViewerLog::sampleIndex);
        entry.Method<&ViewerLog_MemoryUsage>("MemoryUsage");
        entry.InstanceMethod<&ViewerLog_Copy>("Copy");

        sample.Field("realTime", &ViewerSample::realTime);
        sample.Field("sceneIndex", &ViewerSample::sceneIndex);
        sample.Field("heapSizeMb", &ViewerSample::heapSizeMb);
        sample.Field("frameRate", &ViewerSample::frameRate);
        sample.Field("frameRateText", &ViewerSample::frameRateText);
        sample.InstanceMethod<&ViewerSample_SceneName>("SceneName");
        sample.Method<&ViewerSample_SampleSize>("SampleSize");

        Class* texture2D = ClassOf<Texture2D>();
        // Matched by position with the two name lists below: 20 icons first, then 5 backgrounds.
        // All members have one type, so a swapped pair would compile and show the wrong picture
        // under a name. A new picture needs its place here and in the matching list, and the lists
        // together may not name more than these 25.
        Texture2D* ViewerImages::* const textures[] = {
            &ViewerImages::clearIcon, &ViewerImages::collapseIcon, &ViewerImages::clearOnSceneLoadIcon, &ViewerImages::timeIcon,
            &ViewerImages::sceneIcon, &ViewerImages::userIcon, &ViewerImages::memoryIcon, &ViewerImages::softwareIcon,
            &ViewerImages::dateIcon, &ViewerImages::fpsIcon, &ViewerImages::infoIcon, &ViewerImages::searchIcon,
            &ViewerImages::closeIcon, &ViewerImages::buildIcon, &ViewerImages::systemInfoIcon, &ViewerImages::graphicsInfoIcon,
            &ViewerImages::backIcon, &ViewerImages::logIcon, &ViewerImages::warningIcon, &ViewerImages::errorIcon,
            &ViewerImages::barImage, &ViewerImages::buttonActiveImage, &ViewerImages::evenRowImage, &ViewerImages::oddRowImage,
            &ViewerImages::selectedImage};
        // Shared by both loops and not reset between them: the background names go on where the
        // icon names stopped.
        int textureIndex = 0;
        for (const char* name : kViewerImagesIconFields)
            pictures.FieldOf(name, textures[textureIndex++], TypeRef{texture2D});
        for (const char* name : kViewerImagesBackgroundFields)
            pictures.FieldOf(name, textures[textureIndex++], TypeRef{texture2D});
        // Not in the array above because it is a skin and not a texture.
        pictures.FieldOf("scrollerSkin", &ViewerImages::scrollerSkin, TypeRef{ClassOf<GUISkin>()});

        // The scene sets these three; every other field is the viewer's own state.
        viewer.FieldOf("images", &LogViewer::images, TypeRef{pictures.Get()});
        // Declared without the state flags, so a scene can set it; the C++ initial value of 20
        // applies when it does not.
        viewer.Field("memoryLimitMb", &LogViewer::memoryLimitMb);
        viewer.Field("circlesToOpen", &LogViewer::circlesToOpen);
        // Keeps a field out of the scene data and out of other classes' reach. Such a field begins
        // with the value from its C++ initializer or the managed constructor, so a new piece of
        // run-time state should carry these flags.
        constexpr uint32_t kState = kFieldPrivate | kFieldNotSerialized;
        // In C++ each of these lists is the same ListObject pointer, so the compiler cannot tell a
        // list of samples from one of entries. The type named here has to be right by hand.
        viewer.FieldOf("samples", &LogViewer::samples, TypeRef{sampleList}, kState);
        viewer.FieldOf("allEntries", &LogViewer::allEntries, TypeRef{entryList}, kState);
        viewer.FieldOf("uniqueEntries", &LogViewer::uniqueEntries, TypeRef{entryList}, kState);
        viewer.FieldOf("visibleEntries", &LogViewer::visibleEntries, TypeRef{entryList}, kState);
        // The two-level dictionary, not the inner one; both are plain KeyedStoreObject pointers in
        // C++.
        viewer.FieldOf("entryIndex", &LogViewer::entryIndex, TypeRef{indexMap}, kState);
        viewer.FieldOf("stringCache", &LogViewer::stringCache, TypeRef{stringMap}, kState);
        viewer.FieldOf("pendingEntries", &LogViewer::pendingEntries, TypeRef{entryList}, kState);
        // Only ever serves as something to lock on, so the plain base object type is enough.
        viewer.FieldOf("pendingLock", &LogViewer::pendingLock, TypeRef{GetCoreClass("System", "Object")}, kState);
        // Has the same type as pendingEntries, since the entries move from that list to this one
        // as they are.
        viewer.FieldOf("drainingEntries", &LogViewer::drainingEntries, TypeRef{entryList}, kState);
        viewer.Field("draining", &LogViewer::draining, kState);
        viewer.Field("logCount", &LogViewer::logCount, kState);
        viewer.Field("warningCount", &LogViewer::warningCount, kState);
        viewer.Field("errorCount", &LogViewer::errorCount, kState);
        viewer.Field("uniqueLogCount", &LogViewer::uniqueLogCount, kState);
        viewer.Field("uniqueWarningCount", &LogViewer::uniqueWarningCount, kState);
        viewer.Field("uniqueErrorCount", &LogViewer::uniqueErrorCount, kState);
        viewer.Field("entriesMemoryMb", &LogViewer::entriesMemoryMb, kState);
        viewer.Field("samplesMemoryMb", &LogViewer::samplesMemoryMb, kState);
        viewer.Field("heapMb", &LogViewer::heapMb, kState);
        viewer.Field("frameRate", &LogViewer::frameRate, kState);
        viewer.Field("frameRateText", &LogViewer::frameRateText, kState);
        viewer.Field("frameCount", &LogViewer::frameCount, kState);
        viewer.Field("firstFrame", &LogViewer::firstFrame, kState);
        viewer.Field("initialized", &LogViewer::initialized, kState);
        viewer.Field("lastMeasureTime", &LogViewer::lastMeasureTime, kState);
        viewer.Field("currentScene", &LogViewer::currentScene, kState);
        viewer.Field("startDate", &LogViewer::startDate, kState);
        viewer.Field("buildInfo", &LogViewer::buildInfo, kState);
        viewer.Field("userData", &LogViewer::userData, kState);
        viewer.FieldOf("selectedEntry", &LogViewer::selectedEntry, TypeRef{entryClass}, kState);
        // The loop works because the members share one type: an initializer list holds a single
        // element type, and std::pair turns the names, whatever their length, into const char*. A
        // member of another type needs a loop or line of its own.
        for (auto [name, member] : {std::pair{"deviceModel", &LogViewer::deviceModel}, std::pair{"deviceType", &LogViewer::deviceType},
                                    std::pair{"deviceName", &LogViewer::deviceName}, std::pair{"graphicsMemorySize", &LogViewer::graphicsMemorySize},
                                    std::pair{"maxTextureSize", &LogViewer::maxTextureSize}, std::pair{"systemMemorySize", &LogViewer::systemMemorySize}})
            viewer.Field(name, member, kState);
        // An int32_t in the class and not a ViewerPage, so it is declared as a plain integer; code
        // that sets it converts from the enum.
        viewer.Field("page", &LogViewer::page, kState);
        // The switches of the settings. They carry the state flags like the rest, because their
        // lasting copy is in the player preferences and a scene must not bring a second one.
        for (auto [name, member] : {std::pair{"isOpen", &LogViewer::isOpen}, std::pair{"collapseDuplicates", &LogViewer::collapseDuplicates},
                                    std::pair{"clearOnSceneLoad", &LogViewer::clearOnSceneLoad}, std::pair{"showTimeColumn", &LogViewer::showTimeColumn},
                                    std::pair{"showSceneColumn", &LogViewer::showSceneColumn}, std::pair{"showMemoryColumn", &LogViewer::showMemoryColumn},
                                    std::pair{"showFpsColumn", &LogViewer::showFpsColumn}, std::pair{"showGraphPanel", &LogViewer::showGraphPanel},
                                    std::pair{"showLogs", &LogViewer::showLogs}, std::pair{"showWarnings", &LogViewer::showWarnings},
                                    std::pair{"showErrors", &LogViewer::showErrors}, std::pair{"toolClearOnSceneLoad", &LogViewer::toolClearOnSceneLoad},
                                    std::pair{"toolTime", &LogViewer::toolTime}, std::pair{"toolScene", &LogViewer::toolScene},
                                    std::pair{"toolMemory", &LogViewer::toolMemory}, std::pair{"toolFps", &LogViewer::toolFps},
                                    std::pair{"toolSearch", &LogViewer::toolSearch}})
            viewer.Field(name, member, kState);
        viewer.Field("filter", &LogViewer::filter, kState);
        // A value type held inside the object, so Field can read its managed type from the member,
        // unlike the list of points on the next line.
        viewer.Field("unitSize", &LogViewer::unitSize, kState);
        viewer.FieldOf("gesturePoints", &LogViewer::gesturePoints, TypeRef{pointList}, kState);
        viewer.Field("gestureSum", &LogViewer::gestureSum, kState);
        viewer.Field("gestureLength", &LogViewer::gestureLength, kState);
        viewer.Field("gestureCount", &LogViewer::gestureCount, kState);
        viewer.Field("lastTapTime", &LogViewer::lastTapTime, kState);

        Class* content = ClassOf<GUIContent>();
        // The type is the same for the whole group and given once through content, so only
        // GUIContent members belong in this list.
        for (auto [name, member] : {std::pair{"clearContent", &LogViewer::clearContent}, std::pair{"collapseContent", &LogViewer::collapseContent},
                                    std::pair{"clearOnSceneLoadContent", &LogViewer::clearOnSceneLoadContent}, std::pair{"timeContent", &LogViewer::timeContent},
                                    std::pair{"sceneContent", &LogViewer::sceneContent}, std::pair{"userContent", &LogViewer::userContent},
                                    std::pair{"memoryContent", &LogViewer::memoryContent}, std::pair{"softwareContent", &LogViewer::softwareContent},
                                    std::pair{"dateContent", &LogViewer::dateContent}, std::pair{"fpsContent", &LogViewer::fpsContent},
                                    std::pair{"infoContent", &LogViewer::infoContent}, std::pair{"searchContent", &LogViewer::searchContent},
                                    std::pair{"closeContent", &LogViewer::closeContent}, std::pair{"buildContent", &LogViewer::buildContent},
                                    std::pair{"systemInfoContent", &LogViewer::systemInfoContent}, std::pair{"graphicsInfoContent", &LogViewer::graphicsInfoContent},
                                    std::pair{"backContent", &LogViewer::backContent}, std::pair{"logContent", &LogViewer::logContent},
                                    std::pair{"warningContent", &LogViewer::warningContent}, std::pair{"errorContent", &LogViewer::errorContent},
                                    std::pair{"measureContent", &LogViewer::measureContent}})
            viewer.FieldOf(name, member, TypeRef{content}, kState);
        Class* style = ClassOf<GUIStyle>();
        for (auto [name, member] : {std::pair{"barStyle", &LogViewer::barStyle}, std::pair{"buttonActiveStyle", &LogViewer::buttonActiveStyle},
                                    std::pair{"plainStyle", &LogViewer::plainStyle}, std::pair{"overlayLabelStyle", &LogViewer::overlayLabelStyle},
                                    std::pair{"backStyle", &LogViewer::backStyle}, std::pair{"evenRowStyle", &LogViewer::evenRowStyle},
                                    std::pair{"oddRowStyle", &LogViewer::oddRowStyle}, std::pair{"rowButtonStyle", &LogViewer::rowButtonStyle},
                                    std::pair{"selectedRowStyle", &LogViewer::selectedRowStyle}, std::pair{"selectedTextStyle", &LogViewer::selectedTextStyle},
                                    std::pair{"stackTextStyle", &LogViewer::stackTextStyle}, std::pair{"searchStyle", &LogViewer::searchStyle},
                                    std::pair{"sliderBackStyle", &LogViewer::sliderBackStyle}, std::pair{"sliderThumbStyle", &LogViewer::sliderThumbStyle}})
            viewer.FieldOf(name, member, TypeRef{style}, kState);
        // These three are the viewer's own skins and carry the state flags, in contrast to
        // scrollerSkin in ViewerImages, which is declared without them.
        Class* skin = ClassOf<GUISkin>();
        for (auto [name, member] : {std::pair{"toolbarSkin", &LogViewer::toolbarSkin}, std::pair{"listSkin", &LogViewer::listSkin}, std::pair{"graphSkin", &LogViewer::graphSkin}})
            viewer.FieldOf(name, member, TypeRef{skin}, kState);
        // Rectangles and vectors are declared in separate loops, as one initializer list cannot
        // mix two member types.
        for (auto [name, member] : {std::pair{"screenRect", &LogViewer::screenRect}, std::pair{"toolbarRect", &LogViewer::toolbarRect},
                                    std::pair{"listRect", &LogViewer::listRect}, std::pair{"stackRect", &LogViewer::stackRect},
                                    std::pair{"graphRect", &LogViewer::graphRect}, std::pair{"bottomBarRect", &LogViewer::bottomBarRect}})
            viewer.Field(name, member, kState);
        // infoLastDrag is listed here and not with the other last drags, because it is a vector
        // while those are single floats.
        for (auto [name, member] : {std::pair{"toolbarScroll", &LogViewer::toolbarScroll}, std::pair{"listScroll", &LogViewer::listScroll},
                                    std::pair{"stackScroll", &LogViewer::stackScroll}, std::pair{"infoScroll", &LogViewer::infoScroll},
                                    std::pair{"graphScroll", &LogViewer::graphScroll}, std::pair{"infoLastDrag", &LogViewer::infoLastDrag},
                                    std::pair{"downPosition", &LogViewer::downPosition}, std::pair{"mousePosition", &LogViewer::mousePosition}})
            viewer.Field(name, member, kState);
        // Drag positions, the column width and the graph's extremes have nothing in common but
        // their type, float, which is what the loop needs.
        for (auto [name, member] : {std::pair{"toolbarLastDrag", &LogViewer::toolbarLastDrag}, std::pair{"listLastDrag", &LogViewer::listLastDrag},
                                    std::pair{"stackLastDrag", &LogViewer::stackLastDrag}, std::pair{"graphLastDrag", &LogViewer::graphLastDrag},
                                    std::pair{"graphColumnWidth", &LogViewer::graphColumnWidth}, std::pair{"maxFrameRate", &LogViewer::maxFrameRate},
                                    std::pair{"minFrameRate", &LogViewer::minFrameRate}, std::pair{"maxHeap", &LogViewer::maxHeap},
                                    std::pair{"minHeap", &LogViewer::minHeap}})
            viewer.Field(name, member, kState);
        for (auto [name, member] : {std::pair{"startIndex", &LogViewer::startIndex}, std::pair{"graphFirstColumn", &LogViewer::graphFirstColumn},
                                    std::pair{"graphSelectedColumn", &LogViewer::graphSelectedColumn}})
            viewer.Field(name, member, kState);
        // A static field is declared by the address of its native storage, so managed code and the
        // viewer's C++ code see one and the same variable. The storage must live as long as the
        // class does.
        viewer.StaticFieldOf("sceneNames", &LogViewerMembers::SceneNamesSlot(), ArrayOf(stringClass), kFieldPrivate | kFieldNotSerialized);
        viewer.StaticField("created", &LogViewerMembers::CreatedSlot(), kFieldPrivate | kFieldNotSerialized);

        // The name by which the runtime finds a constructor. It has to be declared, since it makes
        // the collections and texts that the member initializers leave out.
        viewer.InstanceMethod<&LogViewerMembers::Construct>(".ctor");
        // The engine finds its messages by name, so these methods can be private, but the spelling
        // must be exact: a misspelt one would compile and never be called.
        viewer.InstanceMethod<&LogViewerMembers::Awake>("Awake", kMethodPrivate);
        viewer.InstanceMethod<&LogViewerMembers::Start>("Start", kMethodPrivate);
        viewer.InstanceMethod<&LogViewerMembers::OnEnable>("OnEnable", kMethodPrivate);
        viewer.InstanceMethod<&LogViewerMembers::OnDestroy>("OnDestroy", kMethodPrivate);
        viewer.InstanceMethod<&LogViewerMembers::Update>("Update", kMethodPrivate);
        viewer.InstanceMethod<&LogViewerMembers::OnLevelWasLoaded>("OnLevelWasLoaded", kMethodPrivate);
        viewer.InstanceMethod<&LogViewerMembers::OnApplicationQuit>("OnApplicationQuit", kMethodPrivate);
        // Not an engine message like its neighbours; it is declared so that it can be started by
        // its name as a coroutine.
        viewer.InstanceMethod<&LogViewerMembers::ReadBuildInfo>("ReadBuildInfo", kMethodPrivate);
        // A delegate needs a managed method to point at, so the handler of the log event is
        // declared although native code could call the function directly. From here on the methods
        // are declared without the private flag.
        viewer.InstanceMethod<&LogViewer_CaptureLogThreaded>("CaptureLogThreaded");
        viewer.InstanceMethod<&LogViewer_CaptureLog>("CaptureLog");
        viewer.InstanceMethod<&LogViewer_AddLog>("AddLog");
        viewer.InstanceMethod<&LogViewer_AddSample>("AddSample");
        viewer.InstanceMethod<&LogViewer_Clear>("Clear");
        viewer.InstanceMethod<&LogViewer_RebuildVisibleList>("RebuildVisibleList");
        viewer.InstanceMethod<&LogViewer_UpdateStartIndex>("UpdateStartIndex");
        viewer.InstanceMethod<&LogViewer_TotalMemoryMb>("TotalMemoryMb");
        viewer.InstanceMethod<&LogViewer_Initialize>("Initialize");
        viewer.InstanceMethod<&LogViewer_SaveSettings>("SaveSettings");
        viewer.InstanceMethod<&LogViewer_Show>("Show");
        viewer.InstanceMethod<&LogViewer_Hide>("Hide");
        viewer.InstanceMethod<&LogViewer_IsCircleGestureDone>("IsCircleGestureDone");
        viewer.InstanceMethod<&LogViewer_IsDoubleTapDone>("IsDoubleTapDone");

        // Uses the viewer's class as its type, so the viewer has to be declared before this line.
        // It has no state flags, so a scene can set the link.
        receiver.FieldOf("viewer", &LogViewerMessageReceiver::viewer, TypeRef{viewer.Get()});
        receiver.InstanceMethod<&LogViewerMembers::ReceiverStart>("Start", kMethodPrivate);
        // The names come from the constants the viewer sends with, so sender and receiver cannot
        // drift apart. With a literal here, a renamed message would simply stop arriving.
        receiver.InstanceMethod<&LogViewerMembers::ReceiverPreStart>(LogViewerConstants::kPreStartMessage, kMethodPrivate);
        receiver.InstanceMethod<&LogViewerMembers::ReceiverShow>(LogViewerConstants::kShowMessage, kMethodPrivate);
        receiver.InstanceMethod<&LogViewerMembers::ReceiverHide>(LogViewerConstants::kHideMessage, kMethodPrivate);
        receiver.InstanceMethod<&LogViewerMembers::ReceiverLog>(LogViewerConstants::kLogMessage, kMethodPrivate);

        // The GUI companion and the drawing members of the viewer.
        DeclareLogViewerGui(image);
        // The log viewer's test scene component.
        DeclareLogViewerTestClasses(image);
    }
}

void RegisterLogViewerScripts()
{
    // One flag for the whole process, so the player and the content builder may both call this and
    // the classes are still registered once.
    static bool s_Registered = false;
    if (s_Registered)
        return;
    // Set before the work and not after it, so a call that comes back here during the
    // registrations below returns at once.
    s_Registered = true;
    // LogViewerDeclareClasses looks up MonoBehaviour, Texture2D, GUISkin and others, so their
    // images have to be registered before its own contents are.
    RegisterCoreModuleImage();  // the base classes are declared first
    RegisterIMGUIModuleImage();
    RegisterWebRequestModuleImage();
    // Hands over the function instead of calling it: the runtime supplies the image it declares
    // into. Until it has run, the class accessors above return null.
    managed::RegisterImageContents("Assembly-CSharp.dll", &LogViewerDeclareClasses);
}
