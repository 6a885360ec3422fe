// The Subtitle collection of script functions: the four lists of functions the subtitles call (a
// line with text coming into view and going, a sequence beginning and ending), a subtitle's line
// (its text, without director's comments and acting commands unless the preferences keep them; its
// speaker, its agent, its director's comments), the agent whose text object shows it, its
// controller, and the jump of a subtitle to its end.  Ids are numbers truncated to integers; one
// outside the integers names no subtitle (with a line).  An id of no live subtitle gives the empty
// text, 0 or nil.

#include "dlg/ActorAgentMapper.h"
#include "engine/GameEngine.h"
#include "language/LanguageDB.h"
#include "language/LanguageRes.h"
#include "language/LanguageResource.h"
#include "language/MarkedText.h"
#include "meta/props/PropertySet.h"
#include "playback/PlaybackController.h"
#include "scene/modules/AgentModules.h"
#include "script_api/ScriptCall.h"
#include "scripting/ScriptServices.h"
#include "speech/Subtitle.h"
#include "text/RenderObject_Text.h"

#include "lua.h"

namespace {

// The live subtitle whose id is the number at `index`, or null.
Subtitle* LuaHelperSubtitleArgument(ScriptCall& call, int index)
{
    const int32_t id = call.ReadInteger(index, -1, "subtitle id");
    return id >= 1 ? Subtitle::SubtitleByID(id) : nullptr;
}

// Empties the list and adds the named global function (an empty or missing name adds an entry
// that calls nothing).
void LuaHelperSetCallback(ScriptCall& call, Callbacks<int>& list)
{
    const String function = call.ReadText(1);
    call.Clear();
    list.Clear();
    list.AddCallback(function);
}

ZQ_QUIET_SCRIPT_FUNCTION(Subtitle, SubtitleSetCreateCallback)
{
    LuaHelperSetCallback(call, Subtitle::GetSubCreateCallback());
    return 0;
}

ZQ_QUIET_SCRIPT_FUNCTION(Subtitle, SubtitleBindDisplayAgent)
{
    Subtitle* subtitle = LuaHelperSubtitleArgument(call, 1);
    Ptr<Agent> agent = call.ReadAgent(2);
    call.Clear();
    if (subtitle && agent)
        subtitle->BindDisplayAgent(agent);
    return 0;
}

// The line of a subtitle read by `read`: its classic line when that can be had, else its dialog
// graph's line found again by id among the loaded databases, for that database's active
// localizations; else the empty text.
template <class ClassicRead, class GraphRead>
String LuaHelperReadLine(Subtitle& subtitle, ClassicRead classicRead, GraphRead graphRead)
{
    Handle<LanguageResource> classic = subtitle.GetLanguageResource();
    if (LanguageResource* line = classic.ObjectPointer())
        return classicRead(*line);
    Handle<LanguageRes> graph = subtitle.GetLanguageRes();
    if (LanguageRes* line = graph.ObjectPointer()) {
        Ptr<LanguageDB> db;
        LanguageRes* found = LanguageDB::FindResourceGlobal(uint32_t(line->mID), &db, false);
        const LocalizeInfo* active = found && db ? db->GetActiveLocalizations() : nullptr;
        if (active)
            return graphRead(*found, *active);
    }
    return String();
}

String LuaHelperLineText(Subtitle& subtitle)
{
    return LuaHelperReadLine(
        subtitle, [](const LanguageResource& line) { return line.GetText(); },
        [](const LanguageRes& line, const LocalizeInfo& active) { return line.GetText(active, false); });
}

String LuaHelperLinePrefix(Subtitle& subtitle)
{
    return LuaHelperReadLine(
        subtitle, [](const LanguageResource& line) { return line.GetPrefix(); },
        [](const LanguageRes& line, const LocalizeInfo& active) { return line.GetPrefix(active, false); });
}

ZQ_QUIET_SCRIPT_FUNCTION(Subtitle, SubtitleGetText)
{
    Subtitle* subtitle = LuaHelperSubtitleArgument(call, 1);
    call.Clear();
    String text = subtitle ? LuaHelperLineText(*subtitle) : String();
    PropertySet* preferences = GameEngine::GetPreferences().ObjectPointer();
    const bool* strip =
        preferences ? preferences->GetKeyValue<bool>(Symbol(LanguageResource::msStripCommentsKey), true) : nullptr;
    if (!strip || *strip)
        RemoveAllComments(text);
    return call.PushText(text);
}

ZQ_QUIET_SCRIPT_FUNCTION(Subtitle, SubtitleSetBeginSequenceCallback)
{
    LuaHelperSetCallback(call, Subtitle::GetSubBeginSequenceCallback());
    return 0;
}

ZQ_QUIET_SCRIPT_FUNCTION(Subtitle, SubtitleSetEndSequenceCallback)
{
    LuaHelperSetCallback(call, Subtitle::GetSubEndSequenceCallback());
    return 0;
}

ZQ_QUIET_SCRIPT_FUNCTION(Subtitle, SubtitleSetDestroyCallback)
{
    LuaHelperSetCallback(call, Subtitle::GetSubDestroyCallback());
    return 0;
}

ZQ_QUIET_SCRIPT_FUNCTION(Subtitle, SubtitleGetPrefix)
{
    Subtitle* subtitle = LuaHelperSubtitleArgument(call, 1);
    call.Clear();
    return call.PushText(subtitle ? LuaHelperLinePrefix(*subtitle) : String());
}

// The director's comments of the line's whole text, in order, joined by ", ".
ZQ_QUIET_SCRIPT_FUNCTION(Subtitle, SubtitleGetTextComments)
{
    Subtitle* subtitle = LuaHelperSubtitleArgument(call, 1);
    call.Clear();
    String joined;
    if (subtitle) {
        DCArray<String> comments;
        RetrieveMarkedText(LuaHelperLineText(*subtitle), comments, "[", "]", nullptr);
        for (int i = 0; i < comments.mSize; ++i) {
            if (i)
                joined += ", ";
            joined += comments[i];
        }
    }
    return call.PushText(joined);
}

// The agent's text object stops following any controller; the subtitle keeps its display agent.
ZQ_QUIET_SCRIPT_FUNCTION(Subtitle, SubtitleUnbindDisplayAgent)
{
    Subtitle* subtitle = LuaHelperSubtitleArgument(call, 1);
    Ptr<Agent> agent = call.ReadAgent(2);
    call.Clear();
    RenderObject_Text* text = subtitle && agent ? GetAgentModule<RenderObject_Text>(*agent) : nullptr;
    if (text)
        text->SetPlaybackController(Ptr<PlaybackController>());
    return 0;
}

ZQ_QUIET_SCRIPT_FUNCTION(Subtitle, SubtitleGetDlgInstanceID)
{
    Subtitle* subtitle = LuaHelperSubtitleArgument(call, 1);
    call.Clear();
    if (!subtitle || subtitle->GetDialogInstanceID() == -1)
        return call.PushNil();
    return call.PushNumber(float(subtitle->GetDialogInstanceID()));
}

ZQ_QUIET_SCRIPT_FUNCTION(Subtitle, SubtitleAdvanceToEnd)
{
    Subtitle* subtitle = LuaHelperSubtitleArgument(call, 1);
    call.Clear();
    if (subtitle)
        subtitle->AdvanceToEnd();
    return 0;
}

ZQ_QUIET_SCRIPT_FUNCTION(Subtitle, AdvanceActiveSubtitles)
{
    call.Clear();
    Subtitle::AdvanceActiveSubtitles();
    return 0;
}

ZQ_QUIET_SCRIPT_FUNCTION(Subtitle, SubtitleGetContribution)
{
    Subtitle* subtitle = LuaHelperSubtitleArgument(call, 1);
    call.Clear();
    PlaybackController* controller = subtitle ? subtitle->GetController() : nullptr;
    return call.PushNumber(controller ? controller->GetContribution() : 0.0f);
}

ZQ_QUIET_SCRIPT_FUNCTION(Subtitle, SubtitleGetController)
{
    Subtitle* subtitle = LuaHelperSubtitleArgument(call, 1);
    call.Clear();
    PlaybackController* controller = subtitle ? subtitle->GetController() : nullptr;
    if (!controller)
        return call.PushNil();
    ScriptManager::PushObject(L, controller, ScriptPlaybackServices::Get().GetControllerClass());
    return call.Results();
}

ZQ_QUIET_SCRIPT_FUNCTION(Subtitle, SubtitleGetLength)
{
    Subtitle* subtitle = LuaHelperSubtitleArgument(call, 1);
    call.Clear();
    PlaybackController* controller = subtitle ? subtitle->GetController() : nullptr;
    return call.PushNumber(controller ? controller->GetLength() : 0.0f);
}

// The speaker prefix mapped from the dialogs' actor to the agent that plays it.
ZQ_QUIET_SCRIPT_FUNCTION(Subtitle, SubtitleGetAgentName)
{
    Subtitle* subtitle = LuaHelperSubtitleArgument(call, 1);
    call.Clear();
    return call.PushText(subtitle ? ActorAgentMapper::GameActorToAgent(LuaHelperLinePrefix(*subtitle)) : String());
}

}  // namespace
