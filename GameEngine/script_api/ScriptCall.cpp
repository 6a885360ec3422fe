// The script functions' frame: argument readers, results, lines and waits (ScriptCall.h).
#include "script_api/ScriptCall.h"

#include "core/debug/ConsoleBase.h"
#include "engine/GameEngine.h"
#include "resources/cache/HandleObjectInfo.h"
#include "scripting/ScriptNumbers.h"
#include "scripting/ScriptObject.h"

#include "lua.h"

#include <climits>

// Both consoles log at the given level under their channel name; ScriptCall::Error writes to the
// error one.
ConsoleBase& ScriptOutputConsole(int level) { return ConsoleBase::Log(level, "ScriptOutput"); }

ConsoleBase& ScriptErrorConsole(int level) { return ConsoleBase::Log(level, "ScriptError"); }

// mCount fixes the argument count at entry, so values pushed later never count as arguments. The
// two checked slots hold the temporary copies that ReadText and ReadInteger push, plus a result.
// When those slots cannot be had, mbRoom is false and a line is written.
ScriptCall::ScriptCall(lua_State* L, const char* function, bool quiet)
    : mpL(L), mpFunction(function), mCount(lua_gettop(L)), mbRoom(lua_checkstack(L, 2) != 0), mbQuiet(quiet)
{
    if (!mbRoom)
        Error() << "no room on the Lua stack for the call (" << mCount << " arguments); it does nothing\n";
}

// Missing and nil are the same. With two arguments, index 3 is absent, and so is index 2 when it
// holds nil.
bool ScriptCall::IsAbsent(int index) const { return index > mCount || lua_isnil(mpL, index); }

// Numbers count, because Lua turns them into text on request.
bool ScriptCall::IsText(int index) const
{
    const int type = lua_type(mpL, index);
    return type == LUA_TSTRING || type == LUA_TNUMBER;
}

// --- plain kinds ---

// The common case first: one question to Lua for a number argument.
float ScriptCall::ReadNumber(int index, float otherwise)
{
    // otherwise is returned only for a missing or nil argument. A numeric string such as "2.5"
    // converts, while any other kind is complained about and gives 0, not otherwise. The double
    // narrows to float.
    if (index > mCount)
        return otherwise;
    const int type = lua_type(mpL, index);
    if (type == LUA_TNUMBER || (type == LUA_TSTRING && lua_isnumber(mpL, index)))
        return float(lua_tonumber(mpL, index));
    if (type == LUA_TNIL)
        return otherwise;
    Complain(index, "a number");
    return 0.0f;
}

int32_t ScriptCall::ReadInteger(int index, int32_t otherwise, const char* name)
{
    if (index > mCount)
        return otherwise;
    const int type = lua_type(mpL, index);
    if (type == LUA_TNIL)
        return otherwise;
    if (type != LUA_TNUMBER && !(type == LUA_TSTRING && lua_isnumber(mpL, index))) {
        Complain(index, "a number");
        return 0;
    }
    const float number = float(lua_tonumber(mpL, index));
    // TruncateToInt's INT32_MIN doubles as an out-of-range mark. It is reported unless the number
    // really was -2147483648, and it is never reported on a quiet call.
    const int32_t value = TruncateToInt(number);
    if (value == INT32_MIN && number != -2147483648.0f && !mbQuiet) {
        lua_pushnumber(mpL, number);  // its text from a copy
        ConsoleBase& out = Error();
        if (name)
            out << "the " << name << " " << lua_tostring(mpL, -1);
        else
            out << "argument " << index << " (" << lua_tostring(mpL, -1) << ")";
        out << " lies outside the integers; it counts as " << value << "\n";
        lua_pop(mpL, 1);
    }
    return value;
}

bool ScriptCall::ReadBoolean(int index, bool otherwise)
{
    if (index > mCount)
        return otherwise;
    // Lua truth applies: only nil and false are false, so 0 and "" read as true. A nil argument
    // gives false, not otherwise; only a missing one gives otherwise.
    return lua_toboolean(mpL, index) != 0;
}

String ScriptCall::ReadText(int index, const String& otherwise)
{
    if (index > mCount)
        return otherwise;
    const int type = lua_type(mpL, index);
    if (type == LUA_TNIL)
        return otherwise;
    if (type == LUA_TSTRING) {
        size_t length = 0;
        const char* text = lua_tolstring(mpL, index, &length);
        // The length is kept, so embedded zero bytes survive.
        return String(text, length);
    }
    if (type != LUA_TNUMBER) {
        // Tables, booleans and the other kinds give an empty string after the complaint.
        Complain(index, "a string");
        return String();
    }
    lua_pushvalue(mpL, index);  // lua_tolstring turns the value it reads into text
    size_t length = 0;
    const char* text = lua_tolstring(mpL, -1, &length);
    String result(text, length);
    lua_pop(mpL, 1);
    return result;
}

// Neither this reader nor ReadTable checks the argument count: an index past the top has type none
// and is complained about as well.
bool ScriptCall::ReadFunction(int index)
{
    if (lua_isfunction(mpL, index))
        return true;
    Complain(index, "a function");
    return false;
}

bool ScriptCall::ReadTable(int index)
{
    if (lua_istable(mpL, index))
        return true;
    Complain(index, "a table to store into; nothing is stored");
    return false;
}

// --- the host's kinds ---

Vector3 ScriptCall::ReadVector(int index, const Vector3& otherwise)
{
    // Each host reader hands a copy of otherwise to the matching ScriptManager pop and returns the
    // copy as that pop leaves it.
    Vector3 value = otherwise;
    ScriptManager::PopVector3(mpL, index, value);
    return value;
}

Vector3 ScriptCall::ReadOptionalVector(int index, const Vector3& otherwise)
{
    // A missing or nil argument never reaches PopVector3, so otherwise comes back untouched.
    return IsAbsent(index) ? otherwise : ReadVector(index, otherwise);
}

Vector2 ScriptCall::ReadVector2(int index, const Vector2& otherwise)
{
    Vector2 value = otherwise;
    ScriptManager::PopVector2(mpL, index, value);
    return value;
}

Quaternion ScriptCall::ReadQuaternion(int index, const Quaternion& otherwise)
{
    Quaternion value = otherwise;
    ScriptManager::PopQuaternion(mpL, index, value);
    return value;
}

Color ScriptCall::ReadColor(int index, const Color& otherwise)
{
    Color value = otherwise;
    ScriptManager::PopColor(mpL, index, value);
    return value;
}

Polar ScriptCall::ReadPolar(int index, const Polar& otherwise)
{
    Polar value = otherwise;
    ScriptManager::PopPolar(mpL, index, value);
    return value;
}

TRange<float> ScriptCall::ReadRange(int index, const TRange<float>& otherwise)
{
    TRange<float> value = otherwise;
    ScriptManager::PopRangeFloat(mpL, index, value);
    return value;
}

Symbol ScriptCall::ReadSymbol(int index) { return ScriptManager::PopSymbol(mpL, index); }

Ptr<ScriptObject> ScriptCall::ReadObject(int index, bool quiet)
{
    return ScriptManager::GetScriptObject(mpL, index, quiet);
}

void* ScriptCall::ObjectPointer(int index, ScriptObject& object, const MetaClassDescription* cls)
{
    void* pointer = object.GetObjectPtr(cls);
    if (pointer)
        return pointer;
    // Of another class (a resource that could not be loaded is of the right one).  The host names
    // a resource of another class itself while a thread runs.
    const bool record = object.mpObject && object.mpObjectDescription ==
                                               MetaClassDescription_Typed<HandleObjectInfo>::GetMetaClassDescription();
    // A HandleObjectInfo record stands for a resource, so the record's own class description, not
    // the record's type, is the class compared.
    const MetaClassDescription* has =
        record ? static_cast<HandleObjectInfo*>(object.mpObject)->mpClassDescription : object.mpObjectDescription;
    // For example, a record of class cls whose resource did not load gives null without a line,
    // while a plain object of another class gives null and a complaint.
    if (has != cls && !(record && ScriptManager::smpExecutingState))
        Complain(index, (String("an object of class ") + cls->GetToolDescriptionName()).c_str());
    return nullptr;
}

Ptr<Agent> ScriptCall::ReadAgent(int index) { return ScriptManager::GetAgentObject(mpL, index); }

Ptr<Scene> ScriptCall::ReadScene(int index) { return ScriptManager::GetSceneObject(mpL, index); }

HandleBase ScriptCall::ReadAnyResource(int index) { return ScriptManager::GetResourceHandle(mpL, index); }

// --- the stack and results ---

void ScriptCall::Clear() { lua_settop(mpL, 0); }

bool ScriptCall::Room(int count)
{
    // Asks Lua to grow the stack by count slots. On false, the stack is left as it was and a line
    // is written.
    if (lua_checkstack(mpL, count))
        return true;
    Error() << "no room on the Lua stack for " << count << " more results; the rest are left out\n";
    return false;
}

// The stack top is the count a function returns as its results. That holds only after Clear has
// removed the arguments: pushing one value onto two arguments and returning this yields three
// values.
int ScriptCall::Results() const { return lua_gettop(mpL); }

int ScriptCall::PushNil()
{
    lua_pushnil(mpL);
    return Results();
}

int ScriptCall::PushBoolean(bool value)
{
    lua_pushboolean(mpL, value ? 1 : 0);
    return Results();
}

int ScriptCall::PushNumber(float value)
{
    lua_pushnumber(mpL, value);
    return Results();
}

int ScriptCall::PushText(const String& text)
{
    lua_pushlstring(mpL, text.c_str(), text.length());
    return Results();
}

int ScriptCall::PushText(const char* text)
{
    // A null pointer pushes an empty string.
    lua_pushstring(mpL, text ? text : "");
    return Results();
}

int ScriptCall::PushVector(const Vector3& value) { return ScriptManager::PushVector3(mpL, value); }

int ScriptCall::PushQuaternion(const Quaternion& value) { return ScriptManager::PushQuaternion(mpL, value); }

int ScriptCall::PushObject(ScriptObject* object)
{
    if (object)
        object->PushTable(mpL, false);
    else
        lua_pushnil(mpL);
    return Results();
}

int ScriptCall::PushTexts(const DCArray<String>& texts)
{
    for (int i = 0; i < texts.mSize; ++i) {
        // The first push without room ends the loop, so a long array comes back cut short, with
        // one line.
        if (!Room(1))
            break;
        PushText(texts[i]);
    }
    return Results();
}

// --- lines ---

String ScriptCall::Position() const
{
    String position = ScriptManager::GetCurrentLine(mpL);
    // Trailing newlines are removed, so the position can open a line that goes on.
    while (!position.empty() && position.back() == '\n')
        position.pop_back();
    return position;
}

// Every line starts with the position and the function's name.
ConsoleBase& ScriptCall::Error() { return ScriptErrorConsole(0) << Position() << ": " << mpFunction << ": "; }

void ScriptCall::Complain(int index, const char* what)
{
    // A quiet call complains of nothing, though the reader still gives its fallback value.
    if (mbQuiet)
        return;
    // An index past the top has type none, which Lua names "no value".
    const char* type = lua_typename(mpL, lua_type(mpL, index));
    Error() << "argument " << index << " is not " << what << " (" << (type ? type : "?") << ")\n";
}

// --- waits ---

bool ScriptCall::CanWait() const
{
    // The running thread's own coroutine, with no pcall, metamethod or C call between this
    // function and the resume (Lua would refuse the yield there).
    return ScriptManager::smpExecutingThread && mpL == ScriptManager::smpExecutingState && lua_canyield(mpL);
}

void ScriptCall::ReportCannotWait()
{
    // Only BeginWait and YieldFrame report this; a call that cannot wait returns its current
    // results.
    Error() << "no script thread can wait here (outside a thread, or inside pcall or a metamethod); "
               "the call returns at once\n";
}

bool ScriptCall::BeginWait()
{
    if (CanWait())
        return true;
    ReportCannotWait();
    return false;
}

int ScriptCall::EndWait(bool needsTempBuffer)
{
    // Without a temporary buffer the call returns without yielding; nothing here undoes the sleep
    // set just before.
    if (needsTempBuffer && !GameEngine::ExistTempBuffer())
        return Results();
    return ScriptManager::DoYield(mpL);
}

int ScriptCall::WaitOnController(PlaybackController* controller)
{
    // A null controller returns at once, without a line.
    if (!controller || !BeginWait())
        return Results();
    ScriptManager::SleepThread(ScriptManager::smpExecutingThread, controller);
    return EndWait(false);
}

int ScriptCall::WaitSeconds(float seconds, bool needsTempBuffer)
{
    if (!BeginWait())
        return Results();
    ScriptManager::SleepThread(ScriptManager::smpExecutingThread, seconds);
    return EndWait(needsTempBuffer);
}

int ScriptCall::WaitOnDialog(int dialogId)
{
    // -1 stands for no dialog and returns at once, without a line. The sleep names the dialog id
    // and -1 for the dlg id, the reverse of WaitOnDlg.
    if (dialogId == -1 || !BeginWait())
        return Results();
    ScriptManager::SleepThread(ScriptManager::smpExecutingThread, dialogId, -1);
    // No conversation bears that id: the sleep was undone, and the thread goes on in this frame.
    if (ScriptManager::smpExecutingThread->mType != ScriptObject::eSleepingThread)
        return Results();
    return EndWait(false);
}

int ScriptCall::WaitOnDlg(int dlgId)
{
    if (dlgId == -1 || !BeginWait())
        return Results();
    ScriptManager::SleepThread(ScriptManager::smpExecutingThread, -1, dlgId);
    // No graph runs under that id: the sleep was undone, and the thread goes on in this frame.
    if (ScriptManager::smpExecutingThread->mType != ScriptObject::eSleepingThread)
        return Results();
    return EndWait(false);
}

int ScriptCall::WaitUntilWoken()
{
    if (!BeginWait())
        return Results();
    ScriptManager::SleepThread(ScriptManager::smpExecutingThread);
    return EndWait(false);
}

int ScriptCall::YieldFrame()
{
    ScriptObject* thread = ScriptManager::smpExecutingThread;
    // Without a temporary buffer or a running thread the yield is skipped silently, unlike the
    // waits.
    if (!GameEngine::ExistTempBuffer() || !thread)
        return Results();
    if (!CanWait()) {
        ReportCannotWait();
        return Results();
    }
    // A thread marked eMustNotSleep only gets a line; it yields all the same.
    if (thread->mFlags.Test(ScriptObject::eMustNotSleep))
        ScriptErrorConsole(0) << ScriptManager::GetCurrentLine(mpL) << "This thread is not allowed to sleep!\n";
    return ScriptManager::DoYield(mpL);
}

int ScriptCall::YieldIfSleeping()
{
    ScriptObject* thread = ScriptManager::smpExecutingThread;
    // Only a thread that the platform call left sleeping yields; an executing thread, or no
    // thread, returns at once.
    if (!thread || thread->mType != ScriptObject::eSleepingThread)
        return Results();
    if (CanWait())
        return ScriptManager::DoYield(mpL);
    // The sleep the service began is taken back, so the thread does not sleep for ever.
    if (--thread->mWaitCount <= 0) {
        // With mWaitCount 1, it drops to 0 and the thread is executing again with no waits. With
        // 2, it drops to 1 and the thread stays sleeping.
        thread->mWaitCount = 0;
        thread->DropWaits();
        thread->mFlags.Clear(ScriptObject::eSleepTimed);
        thread->SetType(ScriptObject::eExecutingThread);
    }
    ReportCannotWait();
    return Results();
}
