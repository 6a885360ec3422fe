#pragma once
// The subtitle tests' fixture: the scene fixture (a running Lua state, an object cache, a scene in
// memory) with a dialog graph's language database holding the lines the tests show, real playback
// controllers advanced by the controllers' frame step, the periodic pass that runs the subtitles,
// and Lua functions in the four callback lists that record "<kind> <id>" in the global `log` and
// then call the global `hook[kind]` when there is one.

#include "core/thread/Periodic.h"
#include "language/LanguageDB.h"
#include "language/LanguageResource.h"
#include "playback/PlaybackController.h"
#include "scene/SceneTestHelpers.h"
#include "scene/modules/AgentModules.h"
#include "scripting/LuaTestHelpers.h"
#include "speech/Subtitle.h"
#include "text/RenderObject_Text.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace subtest {

// Lua functions in the four callback lists that record "<kind> <id>" in the global `log`, then call
// the global `hook[kind]` when a test sets one.
inline void InstallCallbackRecorders(lua_State* L)
{
    zqtest::RunLua(L, "log = {} hook = {} "
                      "local function recorder(kind) return function(id) "
                      "  log[#log + 1] = kind .. ' ' .. id if hook[kind] then hook[kind](id) end end end "
                      "onCreate = recorder('create') onDestroy = recorder('destroy') "
                      "onBegin = recorder('begin') onEnd = recorder('end')");
    Subtitle::GetSubCreateCallback().AddCallback(String("onCreate"));
    Subtitle::GetSubDestroyCallback().AddCallback(String("onDestroy"));
    Subtitle::GetSubBeginSequenceCallback().AddCallback(String("onBegin"));
    Subtitle::GetSubEndSequenceCallback().AddCallback(String("onEnd"));
}

class SubtitleTest : public zqtest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        mTextModule = NewSet("module_text.prop");
        InitializeAgentModules();
        mpScene = NewScene("street.scene");
        mpDB = std::make_unique<LanguageDB>();
        InstallCallbackRecorders(State());
        Subtitle::msActiveSequenceDescriptions.clear();
        Subtitle::msNextSubID = 1;
        Clear();
    }
    void TearDown() override
    {
        mSubtitles.clear();
        for (Ptr<PlaybackController>& controller : mControllers)
            controller->DoPlaybackEndAndComplete();
        mControllers.clear();
        PlaybackController::GarbageCollect();
        Subtitle::ClearCallbacks();
        Subtitle::msActiveSequenceDescriptions.clear();
        Subtitle::msNextSubID = 1;
        mpDB.reset();
        SceneTest::TearDown();
        ShutdownAgentModules();
    }

    // A line of the database with one variant; its handle.
    Handle<LanguageRes> Line(uint32_t id, const char* text, int flags = 0)
    {
        LanguageRes line;
        line.mID = id;
        LanguageResLocal* variant = line.mLocalData.Push_Back();
        variant->mPrefix = "HERO";
        variant->mText = text;
        variant->mLocalInfo = LocalizeInfo(1);
        line.mFlags = Flags(flags);
        mpDB->mLanguageResources.insert(ZqULong(id), line);
        return Handle<LanguageRes>(String(int(id)) + ".lang");
    }
    // A classic line registered in the cache as "<id>.langres" (the test owns it); its handle.
    Handle<LanguageResource> ClassicLine(int id, const char* text, int flags = 0)
    {
        LanguageResource& line = mClassicLines.emplace_back();
        line.SetID(id);
        line.mPrefix = "HERO";
        line.SetText(text);
        line.mFlags = Flags(flags);
        return Handle<LanguageResource>(mpCache->AddCachedObject<LanguageResource>(line.GetResourceName(), &line));
    }
    // A playing controller of that length; `parent` makes it a time-following child.
    Ptr<PlaybackController> Controller(float length, PlaybackController* parent = nullptr)
    {
        Ptr<PlaybackController> controller = new PlaybackController();
        controller->SetLength(length);
        if (parent) {
            controller->SetParent(Ptr<PlaybackController>(parent));
            controller->SetTimeParent();
        }
        controller->Play();
        mControllers.push_back(controller);
        return controller;
    }
    // A subtitle the test owns.
    Subtitle* NewSubtitle()
    {
        mSubtitles.push_back(std::make_unique<Subtitle>());
        return mSubtitles.back().get();
    }
    // Forgets a subtitle the test owned that something else deleted.
    void Disown(Subtitle* subtitle)
    {
        for (std::unique_ptr<Subtitle>& owned : mSubtitles) {
            if (owned.get() == subtitle)
                owned.release();
        }
    }
    // One frame: the controllers advance, then the periodic pass.
    static void Frame(float seconds = 0.1f)
    {
        PlaybackController::UpdatePlaybackControllers(seconds, seconds);
        Periodic::CallPeriodics();
    }
    // Frames until the controller has completed (at most two seconds of them).
    static void FramesUntilComplete(PlaybackController* controller)
    {
        for (int i = 0; i < 20 && !controller->TestFlag(PlaybackController::ePlaybackCompleted); ++i)
            Frame();
    }
    // The callbacks recorded since the last call, comma-separated.
    std::string TakeLog()
    {
        std::string log = zqtest::RunLua(State(), "return table.concat(log, ',')");
        zqtest::RunLua(State(), "log = {}");
        return log;
    }
    // An agent of the scene with a text object.
    Agent* CaptionAgent(const char* name)
    {
        Agent* agent = NewAgent(name, mpScene, {mTextModule});
        Agent::SetupNewAgents();
        return agent;
    }
    static RenderObject_Text* TextOf(Agent* agent) { return GetAgentModule<RenderObject_Text>(*agent); }

    Handle<PropertySet> mTextModule;
    Scene* mpScene = nullptr;
    std::unique_ptr<LanguageDB> mpDB;
    std::deque<LanguageResource> mClassicLines;
    std::vector<Ptr<PlaybackController>> mControllers;
    std::vector<std::unique_ptr<Subtitle>> mSubtitles;
};

}  // namespace subtest
