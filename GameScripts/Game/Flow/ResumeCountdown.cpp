/*
 * Counts a stopped run back into play with a coroutine that shows one picture after another and
 * then acts on the stored after-countdown choice. StartCountdown starts the routine;
 * PrepareAfterCountdown runs before the first picture and FinishCountdown after the third, and
 * both look the choice up for themselves. The count can end early in two ways: a pause screen
 * found open after a wait, or CancelCountdown. Neither way reaches FinishCountdown, so the run is
 * then not set going from here.
 */
#include "GameScripts/Game/Flow/ResumeCountdown.h"

#include <string>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Flow/FlowData.h"
#include "GameScripts/Game/Flow/FlowSupport.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "GameScripts/Game/Flow/OptionsPause.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/PlayerPrefs.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    using GameFlow::Live;
    using GameFlow::Text;

    // Read afresh at the start and at the end of the count with nothing kept between, so a choice
    // written while the pictures show decides what the end does.
    std::string CountdownChoice()
    {
        return GameFlow::ToStd(ve::PlayerPrefs_GetString(Text(GameNames::kAfterCountdownKey), Text("")));
    }

    managed::Iterator CountdownSteps(ResumeCountdown* self)
    {
        self->HideDigits();
        self->PrepareAfterCountdown();
        // Steps 0, 1 and 2 show digits[0], digits[1] and digits[2] for stepDelay each; with the
        // constructor's 1 second the count takes 3 seconds.
        for (int32_t step = 0;; ++step)
        {
            self->HideDigits();
            // A missing or shorter array leaves the step without a picture but keeps its wait, so
            // the length of the count does not depend on the pictures.
            if (self->digits != nullptr && size_t(step) < self->digits->Length())
                GameFlow::SetActive(static_cast<ve::GameObject*>(self->digits->Elements<managed::Object*>()[step]), true);
            co_yield ve::NewWaitForSeconds(self->stepDelay);
            // A pause opened over the countdown holds the run: the countdown's screen closes, so
            // that the pause's own close opens it afresh and its show counts again.
            if (GameFlow::PauseScreenOpen())
            {
                self->HideDigits();
                (void)GameFlow::CloseScreen(GameNames::kCountdownScreen);
                co_return;
            }
            // The pause check above comes first, so a pause opened during the third picture also
            // keeps FinishCountdown from running.
            if (step == 2)
            {
                self->FinishCountdown();
                co_return;
            }
        }
    }
}

void ResumeCountdown_ctor(ResumeCountdown* self) { self->stepDelay = 1.0f; }

void ResumeCountdown::StartCountdown() { (void)ve::MonoBehaviour_StartCoroutine(this, CountdownRoutine()); }

void ResumeCountdown::CancelCountdown()
{
    // A cancelled countdown counts no further: its end would resume (or start) a run that is no
    // longer there.
    ve::MonoBehaviour_StopAllCoroutines(this);
    pauseKept = false;
    (void)GameFlow::CloseScreen(GameNames::kPauseScreen);
    (void)GameFlow::CloseScreen(GameNames::kCountdownScreen);
    // The stopped routine can no longer take down the picture it was showing, so that is done
    // here.
    HideDigits();
}

void ResumeCountdown::HideDigits()
{
    const size_t count = digits != nullptr ? digits->Length() : 0;
    for (size_t i = 0; i < count; ++i)
        GameFlow::SetActive(static_cast<ve::GameObject*>(digits->Elements<managed::Object*>()[i]), false);
}

void ResumeCountdown::PrepareAfterCountdown()
{
    const std::string choice = CountdownChoice();
    if (choice == GameNames::kAfterCountdownResume)
    {
        GameFlow::OpenScreen(GameNames::kHudScreen);
    }
    else if (choice == GameNames::kAfterCountdownPlay)
    {
        GameFlow::OpenScreen(GameNames::kHudScreen);
        // The player is reset before the first picture; the run itself starts only in
        // FinishCountdown.
        if (GameDirector* director = GameDirector_Find())
            director->ResetPlayerForNewRun();
    }
    else
    {
        LogTool_Log(GameFlow::kUnknownChoiceText + choice, 4, 18);
    }
}

void ResumeCountdown::FinishCountdown()
{
    const std::string choice = CountdownChoice();
    if (choice == GameNames::kAfterCountdownResume)
    {
        // FreezeRun muted the effects, so the saved volume goes back to the sound board, provided
        // the service is set and the save store is there to read it from.
        const GameServices& services = GameFlow::Services();
        if (services.setSoundBoardEffectsVolume != nullptr && FlowData::StorePresent())
            services.setSoundBoardEffectsVolume(FlowData::EffectsVolume());
        // The clock, the HUD and the cursor are put back before ResumeRun is called.
        GameFlow::SetGameTimeScale(1.0f);
        (void)GameFlow::CloseScreen(GameNames::kCountdownScreen);
        GameFlow::OpenScreen(GameNames::kHudScreen);
        GameFlow::LockCursorForMouseMode();
        LogTool_LogPlain(std::string(GameFlow::kResumedText) + GameFlow::RunFigures());
        if (GameDirector* director = GameDirector_Find())
            director->ResumeRun();
    }
    else if (choice == GameNames::kAfterCountdownPlay)
    {
        // The countdown's screen closes here too: a screen still shown ignores its next opening, so
        // the countdown after a later card or pause would never start and the run stay stopped.
        (void)GameFlow::CloseScreen(GameNames::kCountdownScreen);
        if (GameDirector* director = GameDirector_Find())
            director->StartGame();
    }
    else
    {
        LogTool_Log(GameFlow::kUnknownChoiceText + choice, 4, 18);
    }
    (void)GameFlow::CloseScreen(GameNames::kLoadingScreen);
}

managed::Object* ResumeCountdown::CountdownRoutine()
{
    // The receiver is checked before the iterator is made, because the steps go on using it
    // through self over many frames.
    ve::RequireReceiver(this);
    return CountdownSteps(this).Get();
}

void DeclareResumeCountdownClasses(managed::Image* image)
{
    using namespace managed;
    Class* enumerator = ClassFromName(GetCoreImage(), "System.Collections", "IEnumerator");
    auto countdown = DeclareClass<ResumeCountdown>(image, "", "ResumeCountdown", ClassOf<ve::MonoBehaviour>());
    // The C++ member is a bare managed::Array*, so its managed type, a one-dimensional array of
    // GameObject, is spelled out here.
    countdown.FieldOf("digits", &ResumeCountdown::digits, TypeRef{ArrayClassOf(ClassOf<ve::GameObject>(), 1)});
    countdown.Field("stepDelay", &ResumeCountdown::stepDelay);
    countdown.Field("pauseKept", &ResumeCountdown::pauseKept, kFieldPrivate | kFieldNotSerialized);
    countdown.InstanceMethod<&ResumeCountdown_ctor>(".ctor");
    countdown.Method<&ResumeCountdown::StartCountdown>("StartCountdown");
    countdown.Method<&ResumeCountdown::CancelCountdown>("CancelCountdown");
    countdown.Method<&ResumeCountdown::HideDigits>("HideDigits");
    countdown.Method<&ResumeCountdown::PrepareAfterCountdown>("PrepareAfterCountdown");
    countdown.Method<&ResumeCountdown::FinishCountdown>("FinishCountdown");
    countdown.Method<&ResumeCountdown::CountdownRoutine>("CountdownRoutine").Returns(enumerator);
}
