// The Subtitle collection of script functions, so far the three a caption needs: the function the
// subtitles call when a line with text comes into view, the agent whose text object shows a
// subtitle, and the text of a subtitle's line (director's comments and acting commands removed
// unless the preferences keep them). Ids are numbers truncated to integers; one outside the
// integers names no subtitle (with a line).

#include "engine/GameEngine.h"
#include "language/LanguageDB.h"
#include "language/LanguageRes.h"
#include "language/LanguageResource.h"
#include "language/MarkedText.h"
#include "meta/props/PropertySet.h"
#include "script_api/ScriptCall.h"
#include "speech/Subtitle.h"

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

ZQ_SCRIPT_FUNCTION(Subtitle, SubtitleSetCreateCallback)
{
    LuaHelperSetCallback(call, Subtitle::GetSubCreateCallback());
    return 0;
}

ZQ_SCRIPT_FUNCTION(Subtitle, SubtitleBindDisplayAgent)
{
    Subtitle* subtitle = LuaHelperSubtitleArgument(call, 1);
    Ptr<Agent> agent = call.ReadAgent(2);
    call.Clear();
    if (subtitle && agent)
        subtitle->BindDisplayAgent(agent);
    return 0;
}

// The text of the subtitle's line: its classic line when that can be had, else its dialog graph's
// line found again by id in the loaded databases, for that database's active localizations.
String LuaHelperLineText(Subtitle& subtitle)
{
    Handle<LanguageResource> classic = subtitle.GetLanguageResource();
    if (LanguageResource* line = classic.ObjectPointer())
        return line->GetText();
    Handle<LanguageRes> graph = subtitle.GetLanguageRes();
    if (LanguageRes* line = graph.ObjectPointer()) {
        Ptr<LanguageDB> db;
        LanguageRes* found = LanguageDB::FindResourceGlobal(uint32_t(line->mID), &db, false);
        const LocalizeInfo* active = found && db ? db->GetActiveLocalizations() : nullptr;
        if (active)
            return found->GetText(*active, false);
    }
    return String();
}

ZQ_SCRIPT_FUNCTION(Subtitle, SubtitleGetText)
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

}  // namespace
