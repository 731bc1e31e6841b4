// The sound board's music and effects sources, heard through the pumped output frame by frame:
// switching by list name, one-clip lists looping, drawn tracks one after another with the watcher,
// stopping, the playlist warnings, the looping single clip, the volumes from the save and the
// option fields, and the effects source's one-shots.
#include <string>

#include "GameScripts/Effects/Tests/EffectsTestSupport.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Data/SaveData.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Mono/ScriptingWrappers.h"

namespace ve = VeltoEngine;

namespace
{
    class SoundBoardMusicTest : public EffectsWorldTest
    {
    protected:
        ::AudioSource* Music(SoundBoard* board) { return Native(board->musicSource); }
        std::string MusicClipName(SoundBoard* board)
        {
            ::AudioClip* clip = Music(board)->GetAudioClip();
            return clip != nullptr ? clip->GetName() : "";
        }
    };
}

// An unknown name, a null name and the list already switched to change nothing, even once the
// music was stopped; another list switches.
TEST_F(SoundBoardMusicTest, PlayMusicSwitchesOnlyToAnotherKnownList)
{
    SoundBoard* board = NewBoard();
    AddMusicList(board, "Menu", {ToneClip(2.0f, "MenuTone")});
    AddMusicList(board, "Level", {ToneClip(2.0f, "LevelTone")});
    Activate(board);
    EXPECT_EQ(-1, board->currentMusicIndex);

    SoundBoard_PlayMusic(board, Text("Menu"));
    EXPECT_EQ(0, board->currentMusicIndex);
    EXPECT_GT(Step(), 0.0f);
    EXPECT_EQ("MenuTone", MusicClipName(board));

    SoundBoard_StopMusic(board);
    EXPECT_EQ(0.0f, Step());
    for (const char* name : {"Menu", "Nothing", "menu"})
    {
        SoundBoard_PlayMusic(board, Text(name));
        EXPECT_EQ(0, board->currentMusicIndex) << name;
        EXPECT_EQ(0.0f, Step()) << name;
    }
    SoundBoard_PlayMusic(board, nullptr);
    EXPECT_EQ(0.0f, Step());

    SoundBoard_PlayMusic(board, Text("Level"));
    EXPECT_EQ(1, board->currentMusicIndex);
    EXPECT_GT(Step(), 0.0f);
    EXPECT_EQ("LevelTone", MusicClipName(board));
}

// A one-clip list loops its clip well past its length and starts no watcher.
TEST_F(SoundBoardMusicTest, AOneClipListLoopsWithoutAWatcher)
{
    SoundBoard* board = NewBoard();
    AddMusicList(board, "Menu", {ToneClip(0.2f)});
    Activate(board);
    SoundBoard_PlayMusic(board, Text("Menu"));
    EXPECT_EQ(nullptr, board->musicRoutine);
    EXPECT_TRUE(Music(board)->GetLoop());
    for (int frame = 0; frame < 20; ++frame)
        ASSERT_GT(Step(), 0.0f) << "frame " << frame;
}

// A two-clip list plays drawn clips one after another: the music is never silent for more than the
// watcher's 0.2 s poll (and the frame it ends in), and every track is one of the list's clips.
// StopMusic mid-list ends it: nothing starts again.
TEST_F(SoundBoardMusicTest, ALongerListPlaysDrawnTracksBackToBackUntilStopped)
{
    SoundBoard* board = NewBoard();
    AddMusicList(board, "Menu", {ToneClip(0.3f, "First"), ToneClip(0.3f, "Second")});
    Activate(board);
    SoundBoard_PlayMusic(board, Text("Menu"));
    EXPECT_NE(nullptr, board->musicRoutine);
    EXPECT_FALSE(Music(board)->GetLoop());

    int silentRun = 0, longestSilence = 0, starts = 0;
    bool wasPlaying = true;
    for (int frame = 0; frame < 80; ++frame)  // 4 s of 0.05 s frames: about ten tracks
    {
        const bool sounding = Step() > 0.0f;
        silentRun = sounding ? 0 : silentRun + 1;
        longestSilence = std::max(longestSilence, silentRun);
        if (sounding && !wasPlaying)
        {
            ++starts;
            const std::string name = MusicClipName(board);
            EXPECT_TRUE(name == "First" || name == "Second") << name;
        }
        wasPlaying = sounding;
    }
    EXPECT_LE(longestSilence, 5) << "0.2 s of polling and the frame the track ended in";
    EXPECT_GE(starts, 8);

    SoundBoard_StopMusic(board);
    EXPECT_FALSE(board->musicActive);
    EXPECT_EQ(0.0f, StepFor(1.5f)) << "the watcher ends at its next poll without a track";
    EXPECT_FALSE(Music(board)->IsPlaying());
}

// A missing playlist is a warning; an empty one clears and stops the music source and warns that
// it has no clip.
TEST_F(SoundBoardMusicTest, AMissingOrEmptyPlaylistWarnsAndAnEmptyOneStopsTheMusic)
{
    SoundBoard* board = NewBoard();
    Activate(board);
    {
        ScriptLogCapture log;
        SoundBoard_PlayPlaylist(board, nullptr);
        EXPECT_TRUE(log.Contains(SoundBoardText::kMissingPlaylist)) << ::testing::PrintToString(log.messages);
    }
    SoundBoard_PlayMusicClip(board, ToneClip(2.0f));
    EXPECT_GT(Step(), 0.0f);
    ScriptLogCapture log;
    SoundBoard_PlayPlaylist(board, ClipList({}));
    EXPECT_TRUE(log.Contains(SoundBoardText::kNoClip)) << ::testing::PrintToString(log.messages);
    EXPECT_EQ(nullptr, Music(board)->GetAudioClip());
    EXPECT_EQ(0.0f, Step());
}

// PlayMusicClip loops one clip, over a running playlist too, and leaves the watcher alone.
TEST_F(SoundBoardMusicTest, PlayMusicClipLoopsAndLeavesTheWatcher)
{
    SoundBoard* board = NewBoard();
    AddMusicList(board, "Menu", {ToneClip(0.3f, "First"), ToneClip(0.3f, "Second")});
    Activate(board);
    SoundBoard_PlayMusic(board, Text("Menu"));
    VeltoEngine::Coroutine* watcher = board->musicRoutine;
    ASSERT_NE(nullptr, watcher);

    SoundBoard_PlayMusicClip(board, ToneClip(0.2f, "Single"));
    EXPECT_EQ(watcher, board->musicRoutine);
    EXPECT_TRUE(Music(board)->GetLoop());
    for (int frame = 0; frame < 20; ++frame)
        ASSERT_GT(Step(), 0.0f) << "frame " << frame;
    EXPECT_EQ("Single", MusicClipName(board)) << "the watcher starts nothing over a looping clip";

    SoundBoard_StopMusic(board);
    SoundBoard_PlayMusicClip(board, ToneClip(0.2f, "Again"));
    EXPECT_TRUE(board->musicActive);
    EXPECT_GT(Step(), 0.0f);
}

// Start takes the save's music and effects volumes; the four public fields reach the two sources
// on the next Update.
TEST_F(SoundBoardMusicTest, StartTakesTheSavedVolumesAndTheFieldsReachTheSources)
{
    // The store stays on an inactive object: registered by hand, it loads nothing.
    auto* store = AddGameScript<DataStore>("DataStore", NewGameObject("DataStore", false));
    DataStore::InstanceSlot() = store;
    store->save = NewSaveData();
    store->save->optionLevel1 = 0.25f;  // the effects volume
    store->save->optionLevel2 = 0.75f;  // the music volume

    SoundBoard* board = NewBoard();
    Activate(board);
    EXPECT_FLOAT_EQ(0.75f, board->musicVolume);
    EXPECT_FLOAT_EQ(0.25f, board->effectsVolume);
    Step();
    EXPECT_FLOAT_EQ(0.75f, Music(board)->GetVolume());
    EXPECT_FLOAT_EQ(0.25f, Native(board->effectsSource)->GetVolume());

    board->musicVolume = 0.5f;
    board->musicPitch = 0.8f;
    board->effectsVolume = 0.1f;
    board->effectsPitch = 1.2f;
    EXPECT_FLOAT_EQ(0.75f, Music(board)->GetVolume()) << "not before the next Update";
    Step();
    EXPECT_FLOAT_EQ(0.5f, Music(board)->GetVolume());
    EXPECT_FLOAT_EQ(0.8f, Music(board)->GetPitch());
    EXPECT_FLOAT_EQ(0.1f, Native(board->effectsSource)->GetVolume());
    EXPECT_FLOAT_EQ(1.2f, Native(board->effectsSource)->GetPitch());
    DataStore::InstanceSlot() = nullptr;
}

// One-shots are heard on the effects source; a random one from an empty array plays nothing, from
// a missing array it warns; StopEffects silences the source.
TEST_F(SoundBoardMusicTest, TheEffectsSourcePlaysOneShotsAndStops)
{
    SoundBoard* board = NewBoard();
    Activate(board);
    ve::AudioClip* tone = ToneClip(1.0f);
    SoundBoard_PlayOneShot(board, tone, 1.0f);
    EXPECT_GT(Step(), 0.0f);
    SoundBoard_StopEffects(board);
    EXPECT_EQ(0.0f, Step());

    SoundBoard_PlayRandom(board, managed::ArrayNew(managed::ClassOf<ve::AudioClip>(), 0));
    EXPECT_EQ(0.0f, Step());
    {
        ScriptLogCapture log;
        SoundBoard_PlayRandom(board, nullptr);
        EXPECT_TRUE(log.Contains(SoundBoardText::kMissingClips)) << ::testing::PrintToString(log.messages);
        EXPECT_EQ(0.0f, Step());
    }
    managed::Array* one = managed::ArrayNew(managed::ClassOf<ve::AudioClip>(), 1);
    one->Elements<ve::AudioClip*>()[0] = tone;
    SoundBoard_PlayRandom(board, one);
    EXPECT_GT(Step(), 0.0f);
    SoundBoard_StopEffects(board);
    SoundBoard_PlayRandomFromList(board, ClipList({tone}));
    EXPECT_GT(Step(), 0.0f);
}
