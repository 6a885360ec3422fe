// The Subtitle collection of script functions, so far the two a caption needs: the function the
// subtitles call when a line with text comes into view, and the agent whose text object shows a
// subtitle. Ids are numbers truncated to integers; one outside the integers names no subtitle (with
// a line).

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

}  // namespace
