// The Misc collection of script functions, so far its first family: loading a main script,
// running Lua text and command lines, printing, the collector, the current script's name, the
// shutdown and per-frame hooks, whole text files, what a value is, and script enumerations.

#include "core/debug/ConsoleBase.h"
#include "core/memory/TempBuffer.h"
#include "engine/GameEngine.h"
#include "lifecycle/GameEngineLifecycle.h"
#include "meta/description/MetaClassDescription.h"
#include "meta/description/MetaMemberDescription.h"
#include "resources/files/FileSysBase.h"
#include "script_api/ScriptCall.h"
#include "scripting/ScriptEnum.h"
#include "scripting/ScriptObject.h"

#include "lua.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// The class flags and member flags of a script enumeration's description.
constexpr uint32_t kScriptEnumClassFlags =
    kMetaClass_Intrinsic | kMetaClass_EditorHide | kMetaClass_ScriptEnum | kMetaClass_HeapAllocated;
constexpr uint32_t kScriptEnumMemberFlags = 0x80;

// LoadScript(name): the main script run at the next script update, in a new Lua state.
ZQ_SCRIPT_FUNCTION(Misc, LoadScript)
{
    const String name = call.ReadText(1);
    call.Clear();
    ScriptManager::Load(name, false);
    return 0;
}

// DoString(text): the text run as a script thread; one string per value its first run left, or
// "FAILED" when it does not compile.
ZQ_SCRIPT_FUNCTION(Misc, DoString)
{
    const String text = call.ReadText(1);
    call.Clear();
    const DCArray<String> results = ScriptManager::Execute(text);
    call.Clear();
    return call.PushTexts(results);
}

// Execute(command [, parameters]): the command line (the command, a blank and the parameters)
// run by the system's shell; its status as the shell gives it.  Game scripts are the game's own
// code: they may run what they like.
ZQ_SCRIPT_FUNCTION(Misc, Execute)
{
    String line = call.ReadText(1);
    if (call.Count() >= 2 && call.IsText(2)) {
        line += " ";
        line += call.ReadText(2);
    } else if (call.Count() >= 2) {
        call.ReadText(2);  // a line for a value of another kind
    }
    // Two further texts are read and not used.
    for (int index = 3; index <= 4 && index <= call.Count(); ++index)
        call.ReadText(index);
    call.Clear();
    return call.PushNumber(float(std::system(line.c_str())));
}

// Print(text [, level [, is error]]): one console line on the output channel, or on the error
// channel; the text "BREAK" is announced on the error channel first.
ZQ_SCRIPT_FUNCTION(Misc, Print)
{
    const int count = call.Count();
    // A value that is no text prints nothing, and says nothing.
    const bool hasText = call.IsText(1);
    const String text = hasText ? call.ReadText(1) : String();
    const int level = count == 2 || count == 3 ? call.ReadInteger(2) : 0;
    const bool isError = count == 3 && call.ReadBoolean(3);
    call.Clear();
    if (!hasText)
        return 0;
    if (std::strcmp(text.c_str(), "BREAK") == 0)
        ScriptErrorConsole(0) << "USER BREAK\n";
    (isError ? ScriptErrorConsole(level) : ScriptOutputConsole(level)) << text.c_str() << "\n";
    return 0;
}

ZQ_SCRIPT_FUNCTION(Misc, ConsoleSetVerbosity)
{
    call.ReadNumber(1);
    call.Clear();
    return 0;
}

ZQ_SCRIPT_FUNCTION(Misc, GarbageCollect)
{
    ScriptManager::GarbageCollect(1);
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Misc, ScriptManagerGetCurrentScriptName) { return call.PushText(ScriptManager::sMostRecentFile); }

ZQ_SCRIPT_FUNCTION(Misc, ScriptManagerSetCurrentScriptName)
{
    ScriptManager::sMostRecentFile = call.ReadText(1);
    call.Clear();
    return 0;
}

ZQ_SCRIPT_FUNCTION(Misc, LuaSetTrace)
{
    call.Clear();
    return 0;
}

ZQ_SCRIPT_FUNCTION(Misc, LuaNotTrace)
{
    call.Clear();
    return 0;
}

// RegisterShutdownCallback(name): the global function of that name, as it is now, is called once
// early in the engine's shutdown.
ZQ_SCRIPT_FUNCTION(Misc, RegisterShutdownCallback)
{
    const String name = call.ReadText(1);
    call.Clear();
    GameEngine::SetShutdownLuaCallback(name);
    return 0;
}

// SetDoPostUpdateScriptCall(on): "EnginePostUpdate" is called once a frame while on.
ZQ_SCRIPT_FUNCTION(Misc, SetDoPostUpdateScriptCall)
{
    const bool on = call.ReadBoolean(1);
    call.Clear();
    GameEngineLifecycle::SetDoPostUpdateScriptCall(on);
    return 0;
}

// GetTextFileContents(name): the file's text up to its first zero byte, without its trailing
// line ends; the empty text when it is missing, unreadable or empty.
ZQ_SCRIPT_FUNCTION(Misc, GetTextFileContents)
{
    const String name = call.ReadText(1);
    call.Clear();
    String text;
    FileSysBase* fileSys = FileSysBase::pgFileSys;
    if (fileSys && !name.empty() && fileSys->ExistResource(name)) {
        if (FileInterface* file = fileSys->OpenFile(name, kFileModeRead, kFilePlain)) {
            const int size = file->FileSize();
            if (size > 0 && size < INT_MAX) {
                // From the thread's temporary buffer, or the heap when the file is larger.
                TempBuffer buffer(size + 1);
                if (char* bytes = buffer.GetBuffer()) {
                    int got = file->Read(bytes, size);
                    got = got < 0 ? 0 : (got > size ? size : got);
                    bytes[got] = 0;
                    text = bytes;
                    text.Chomp();
                }
            }
            fileSys->CloseFile(file);
        }
    }
    return call.PushText(text);
}

// TypeName(value): Lua's name of the value's type; for a script object its label (a thread's
// state, "Symbol", the class name, "Handle<class>").
ZQ_SCRIPT_FUNCTION(Misc, TypeName)
{
    String name;
    const int type = lua_type(L, 1);
    if (type == LUA_TLIGHTUSERDATA) {
        name = "lightuserdata";
    } else if (type == LUA_TTABLE && !ScriptManager::IsScriptObject(L, 1)) {
        name = "table";
    } else if (type != LUA_TTABLE && type != LUA_TNONE) {
        name = lua_typename(L, type);
    } else if (Ptr<ScriptObject> object = call.ReadObject(1)) {
        name = object->GetObjectLabel();
    }
    call.Clear();
    return call.PushText(name);
}

ZQ_SCRIPT_FUNCTION(Misc, IsScriptObject)
{
    const bool isObject = ScriptManager::IsScriptObject(L, 1);
    call.Clear();
    return call.PushBoolean(isObject);
}

ZQ_SCRIPT_FUNCTION(Misc, ValidateZqObject)
{
    const bool valid = call.ReadObject(1) != nullptr;
    call.Clear();
    return call.PushBoolean(valid);
}

// SymbolToString(symbol): the empty text, since a symbol keeps no text.
ZQ_SCRIPT_FUNCTION(Misc, SymbolToString)
{
    call.ReadSymbol(1);
    call.Clear();
    return call.PushText("");
}

// ScriptEnumSetValues(name, value, ...): the enumeration type "ScriptEnum:<name>" with the values
// in argument order.  The first definition of a name stays until the program ends.
ZQ_SCRIPT_FUNCTION(Misc, ScriptEnumSetValues)
{
    const String name = call.ReadText(1);
    DCArray<String> values;  // a value of another kind is named in a line, also for a name defined before
    for (int i = 2; i <= call.Count(); ++i)
        values.Push_Back(call.ReadText(i));
    call.Clear();
    if (ScriptEnum::FindEnumDescription(name))
        return 0;
    MetaClassDescription* desc = ScriptEnum::GetEnumDescription(name);
    if (!desc)
        return 0;
    desc->mClassFlags |= kScriptEnumClassFlags;
    if (MetaMemberDescription* member = desc->mpFirstMember) {
        member->GetMemberClassDescription();
        member->mMemberFlags |= kScriptEnumMemberFlags;
    }
    // Each value goes in front of the ones after it.
    for (int i = values.mSize - 1; i >= 0; --i)
        ScriptEnum::AddEnumValue(desc, values[i]);
    ScriptEnum::InitializeSpecilizations(desc);
    return 0;
}

}  // namespace
