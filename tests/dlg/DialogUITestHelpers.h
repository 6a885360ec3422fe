#pragma once
// Shared by the dialog interface and timed text tests: the scene fixture (a running Lua state, an
// object cache, files in memory, agents) with an engine record whose preferences name the actor
// map tests/data/dlg/actors.aam ("hero", "Guard" and the empty actor mapped; "Action" and "SFX"
// action actors), the classic game language database classic_timed.langdb
// (tools/fixtures/make_language_fixtures.py), the test clock, exchanges built in memory from line
// ids, frames that advance the controllers and run the periodic objects, and a fake conversation
// runtime behind DialogRuntimeServices that records what the timed texts report.

#include "animation/AnimationManager.h"
#include "core/debug/TimeStamp.h"
#include "core/thread/Periodic.h"
#include "dlg/ActorAgentMapper.h"
#include "dlg/DialogResource.h"
#include "dlg/DialogRuntimeServices.h"
#include "dlg/DialogUI.h"
#include "dlg/TimedText.h"
#include "language/LanguageDatabase.h"
#include "playback/PlaybackController.h"
#include "scene/SceneTestHelpers.h"
#include "scripting/LuaTestHelpers.h"
#include "scripting/ScriptHostTestHelpers.h"
#include "speech/Subtitle.h"
#include "support/MemoryFileSysScope.h"
#include "support/ServiceScope.h"

#include <set>
#include <string>
#include <vector>

namespace dlgtest {

// The conversations as the timed texts ask them: the ids in mKnown exist; each report is kept.
class FakeConversations : public DialogRuntimeServices {
public:
    bool HasDialogInstance(int id) override { return mKnown.count(id) != 0; }
    void SetExecutingItemComplete(int id) override { mCompleted.push_back(id); }
    const Map<String, String>* GetChoreAgentRemap() override { return &mRemap; }

    std::set<int> mKnown;
    std::vector<int> mCompleted;
    Map<String, String> mRemap;
};

// Microseconds and nanoseconds that move only with the test's frames.
class TestClock {
public:
    TestClock() { mSaved = ZqSetClockSources({&Absolute, &Micros}); }
    ~TestClock() { ZqSetClockSources(mSaved); }
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;

    static void Advance(float seconds) { sMicros += uint64_t(double(seconds) * 1e6); }

private:
    static uint64_t Absolute() { return sMicros * 1000u; }
    static uint64_t Micros() { return sMicros; }
    static inline uint64_t sMicros = 1000000u;
    ZqClockSources mSaved;
};

class DialogUITest : public zqtest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        ASSERT_NE(DialogUI::msDialogUI, nullptr) << "the folder's install step makes the interface";
        AddFile("actors.aam", zqtest::MemoryFileSysScope::ReadFixture("dlg/actors.aam"));
        AddFile("classic_timed.langdb", zqtest::MemoryFileSysScope::ReadFixture("language/classic_timed.langdb"));
        Preferences().SetKeyValue(Symbol(ActorAgentMapper::msActorAgentPropKey), String("actors.aam"));
        AddResources();
        LanguageDatabase::SetGameLangDB("classic_timed.langdb");
        TimedText::GetFlags() = 0;
    }
    void TearDown() override
    {
        DialogUI::msDialogUI->DeleteAll();
        for (int list = DialogUI::eNewChoice; list <= DialogUI::eExchangeEnd; ++list)
            DialogUI::msDialogUI->GetCallbacks(DialogUI::CallbackList(list)).Clear();
        DialogUI::msDialogUI->SetDialogTestCallback(String());
        TimedText::GetFlags() = 0;
        Subtitle::ClearCallbacks();
        Subtitle::msActiveSequenceDescriptions.clear();
        PlaybackController::TerminateAll();
        PlaybackController::GarbageCollect();
        LanguageDatabase::Shutdown();
        SceneTest::TearDown();
        // The record does not free its live preferences' values.
        Preferences().ClearKeys(false);
    }

    // Resources the lines name, put in the cache before the database names them.
    virtual void AddResources() {}
    static PropertySet& Preferences() { return zqtest::EngineRecord::LivePreferences(); }

    // An exchange of the test's resource whose lines name these classic line ids, in order.
    Ptr<DialogExchange> Exchange(std::initializer_list<int> lineIDs)
    {
        DialogExchange* exchange = new DialogExchange();
        exchange->mpResource = &mRes;
        mRes.mResExchanges.insert(int(mRes.mResExchanges.size()) + 1, exchange);
        for (int id : lineIDs) {
            DialogLine* line = new DialogLine();
            line->mpResource = &mRes;
            line->mLangResProxy.SetID(id);
            line->mLangResProxy.GetText(true);  // filled as reading a dialog file fills it
            const int key = int(mRes.mResLines.size()) + 1;
            mRes.mResLines.insert(key, line);
            exchange->mElems.Push_Back(DialogExchange::ExchangeElem{key, DialogExchange::eExchangeElemLine});
        }
        return Ptr<DialogExchange>(exchange);
    }
    // A timed text of the interface for conversation `id`.
    TimedText* Show(int id, Ptr<DialogExchange> exchange)
    {
        DialogUI::DisplayTempSpokenText(id, exchange);
        const DCArray<Ptr<TimedText>>& texts = DialogUI::msDialogUI->GetTimedTexts();
        return texts.mSize ? texts[texts.mSize - 1].Get() : nullptr;
    }
    // One frame as the engine runs it: the clock, the controllers, the periodic objects (timed
    // texts before the interface), the animation managers.
    virtual void Frame(float seconds = 0.1f)
    {
        TestClock::Advance(seconds);
        PlaybackController::UpdatePlaybackControllers(seconds, seconds);
        Periodic::CallPeriodics();
        AnimationManager::UpdateAnimationManagers(-2);
    }
    static bool Alive(TimedText* text)
    {
        for (const Ptr<TimedText>& held : DialogUI::msDialogUI->GetTimedTexts())
            if (held.Get() == text)
                return true;
        return false;
    }

    zqtest::EngineRecord mEngine;
    TestClock mClock;
    FakeConversations mConversations;
    zqtest::ServiceScope<DialogRuntimeServices> mConversationScope{&mConversations};
    DialogResource mRes;
};

}  // namespace dlgtest
