#pragma once
// The frame every script function is written on: one ScriptCall per call, made by
// ZQ_SCRIPT_FUNCTION before the function's own code runs.
//
//     ZQ_SCRIPT_FUNCTION(Math, VectorScale)
//     {
//         const Vector3 v = call.ReadVector(1);
//         const float s = call.ReadNumber(2);
//         call.Clear();
//         return call.PushVector(v * s);
//     }
//
// declares `luaVectorScale`, registered into gLuaCollectionLuaMath as the global "VectorScale" by
// `luaVectorScaleRegObject`.  Before the body runs, the call asks Lua for two free stack slots; a
// refusal writes a line and the function returns no results without running.
//
// The contract of a script function, which the readers below keep:
//   - Arguments are read by position (1 is the first) and by kind.  An argument that is missing or
//     nil takes the function's default, silently.  A value of another kind takes the kind's empty
//     value (0, "", no object) and writes one "ScriptError" line naming the script position, the
//     function and the argument: "<position>: <function>: argument <n> is not a number (table)".
//     The host's readers (vectors, colours, symbols, script objects, agents, scenes, resources)
//     write their own line instead, once, as the host words it; an explicit nil where a script
//     object is read stays silent.
//   - Integers are numbers truncated toward zero by TruncateToInt: NaN and numbers outside the int
//     range count as 0x80000000, with a line.
//   - A quiet function (ZQ_QUIET_SCRIPT_FUNCTION), one of those that write no line of their own,
//     reads a value of another kind, or a number outside the integers, the same way without the
//     line; the host's readers still write theirs.
//   - As a rule a function reads its arguments, clears the stack (Clear), works, pushes its
//     results and returns Results().  The functions that keep their arguments never call Clear:
//     whatever the script passed comes back first, unchanged, ahead of the results.  A number
//     argument read as text is copied first, so a kept argument keeps its type.
//   - A function that pushes one result per item asks for room per item (Room); a refusal writes a
//     line and the function pushes no more.
//   - No script function raises a Lua error of its own: a store into a table argument checks that
//     it is a table first (ReadTable).
//   - A function that waits returns one of the Wait forms: the executing script thread sleeps on
//     what is named and the call yields, to resume with no values when the thread wakes.  Where no
//     script thread can yield (outside any thread, inside pcall or a metamethod, in a coroutine the
//     script made itself), nothing sleeps: a line says so and the call returns at once.
//
// Main thread only, as the Lua host.

#include "core/containers/DCArray.h"
#include "core/math/Color.h"
#include "core/math/Polar.h"
#include "core/math/Quaternion.h"
#include "core/math/TRange.h"
#include "core/math/Vector.h"
#include "core/memory/Ptr.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "scripting/LuaFunctionRegistration.h"
#include "scripting/ScriptManager.h"
#include "scripting/ScriptValues.h"

#include <cstdint>

class Agent;
class ConsoleBase;
class PlaybackController;
class Scene;
class ScriptObject;

// The console channels of script output and script errors: the global console at `level` in the
// category "ScriptOutput" or "ScriptError", to stream one line into.
ConsoleBase& ScriptOutputConsole(int level);
ConsoleBase& ScriptErrorConsole(int level);

class ScriptCall {
public:
    // `quiet`: the readers of plain kinds write no line (see the contract above).
    ScriptCall(lua_State* L, const char* function, bool quiet = false);
    ScriptCall(const ScriptCall&) = delete;
    ScriptCall& operator=(const ScriptCall&) = delete;

    lua_State* State() const { return mpL; }
    const char* Function() const { return mpFunction; }
    // False when Lua refused the two stack slots (the line is written).
    bool HasRoom() const { return mbRoom; }
    // The number of arguments the script passed.
    int Count() const { return mCount; }
    // Missing or nil.
    bool IsAbsent(int index) const;
    // A string or a number.
    bool IsText(int index) const;

    // --- arguments of plain kinds: absent gives `otherwise`, another kind 0 / "" and a line ---
    float ReadNumber(int index, float otherwise = 0.0f);
    // `name` names the argument in the line of a number outside the integers ("the priority").
    int32_t ReadInteger(int index, int32_t otherwise = 0, const char* name = nullptr);
    bool ReadBoolean(int index, bool otherwise = false);
    // A string, or a number's text (read from a copy: the argument stays a number).
    String ReadText(int index, const String& otherwise = String());
    // True when the argument is a function; anything else writes a line (nil included).
    bool ReadFunction(int index);
    // True when the argument is a table the function may store into; anything else (nil
    // included) writes a line and the function stores nothing.
    bool ReadTable(int index);

    // --- arguments read by the host's readers, with the host's lines ---
    // A required vector: anything but a table or a vector's text writes the host's line and gives
    // `otherwise`.  The optional form gives `otherwise` silently when the argument is absent.
    Vector3 ReadVector(int index, const Vector3& otherwise = Vector3::Zero);
    Vector3 ReadOptionalVector(int index, const Vector3& otherwise);
    Vector2 ReadVector2(int index, const Vector2& otherwise = Vector2());
    Quaternion ReadQuaternion(int index, const Quaternion& otherwise = Quaternion::kIdentity);
    Color ReadColor(int index, const Color& otherwise);
    Polar ReadPolar(int index, const Polar& otherwise);
    TRange<float> ReadRange(int index, const TRange<float>& otherwise);
    Symbol ReadSymbol(int index);
    // A script object (explicit nil: none, silently; `quiet`: no line for a table without one).
    Ptr<ScriptObject> ReadObject(int index, bool quiet = false);
    // The object a script object stands for when it is of class T (a resource's, loaded); an
    // object of another class is none, with a line.
    template <class T>
    T* ReadObjectOf(int index)
    {
        Ptr<ScriptObject> object = ReadObject(index);
        const MetaClassDescription* cls = MetaClassDescription_Typed<T>::GetMetaClassDescription();
        return object ? static_cast<T*>(ObjectPointer(index, *object, cls)) : nullptr;
    }
    Ptr<Agent> ReadAgent(int index);
    Ptr<Scene> ReadScene(int index);
    // A resource of class T: a name (its extension replaced by `extension`; null keeps it) or a
    // resource's table.  Nothing is loaded.
    template <class T>
    Handle<T> ReadResource(int index, const char* extension = ScriptManager::OwnExtension())
    {
        return ScriptManager::GetResourceHandle<T>(mpL, index, extension);
    }
    HandleBase ReadAnyResource(int index);

    // --- the stack ---
    void Clear();
    // Room for `count` more values; false after a line.
    bool Room(int count);
    // What the function returns: the height of the stack.
    int Results() const;

    // --- results (each pushes one value and answers Results()) ---
    int PushNil();
    int PushBoolean(bool value);
    int PushNumber(float value);
    int PushText(const String& text);
    int PushText(const char* text);
    int PushVector(const Vector3& value);
    int PushQuaternion(const Quaternion& value);
    // The table of a script object; nil for none.
    int PushObject(ScriptObject* object);
    // One string per text, asking for room before each.
    int PushTexts(const DCArray<String>& texts);

    // --- lines ---
    // "<position>: <function>: argument <n> is not <what> (<the type it has>)"; nothing in a quiet
    // function.
    void Complain(int index, const char* what);
    // The error channel at level 0 after "<position>: <function>: ", to finish with a line.
    ConsoleBase& Error();
    // The script position without a line end.
    String Position() const;

    // --- waits: each answers what the function returns ---
    // Whether a script thread runs this call and may yield from it.
    bool CanWait() const;
    // Until the controller's play ends (or something wakes the thread).
    int WaitOnController(PlaybackController* controller);
    // For seconds of frame time.  `needsTempBuffer`: without the calling thread's temporary
    // buffer (off the engine's thread, or before it starts) the thread sleeps without yielding.
    int WaitSeconds(float seconds, bool needsTempBuffer);
    // Until the classic dialog instance of that id ends; at once when no conversation has that id.
    int WaitOnDialog(int dialogId);
    // Until the dialog-graph instance of that id ends; at once when no running graph has that id.
    int WaitOnDlg(int dlgId);
    // Until another call wakes the thread.
    int WaitUntilWoken();
    // The thread stays executing and runs again at the next script update; outside any thread,
    // or without the temporary buffer, the call returns at once without a line.
    int YieldFrame();
    // After the executing thread was handed to a service that may answer later: yields when the
    // service put the thread to sleep; where it cannot yield the sleep is undone, with a line.
    int YieldIfSleeping();

private:
    void* ObjectPointer(int index, ScriptObject& object, const MetaClassDescription* cls);
    bool BeginWait();
    int EndWait(bool needsTempBuffer);
    void ReportCannotWait();

    lua_State* mpL;
    const char* mpFunction;
    int mCount;
    bool mbRoom;
    bool mbQuiet;
};

// Defines and registers the script function `Name` of the collection gLuaCollectionLua<Collection>:
// the native function lua<Name> and its registration lua<Name>RegObject.  The braces that follow
// are the body, with `call` (the ScriptCall) and `L` (the Lua state) in scope.
#define ZQ_SCRIPT_FUNCTION(Collection, Name) ZQ_SCRIPT_FUNCTION_OF_KIND(Collection, Name, false)
// The same for a function that writes no line of its own: its call is quiet.
#define ZQ_QUIET_SCRIPT_FUNCTION(Collection, Name) ZQ_SCRIPT_FUNCTION_OF_KIND(Collection, Name, true)

#define ZQ_SCRIPT_FUNCTION_OF_KIND(Collection, Name, quiet)                                                            \
    int lua##Name##Body(ScriptCall& call, lua_State* L);                                                               \
    int lua##Name(lua_State* L)                                                                                        \
    {                                                                                                                  \
        ScriptCall call(L, #Name, quiet);                                                                              \
        return call.HasRoom() ? lua##Name##Body(call, L) : 0;                                                          \
    }                                                                                                                  \
    LuaFunctionRegObject lua##Name##RegObject(gLuaCollectionLua##Collection, lua##Name, #Name);                        \
    int lua##Name##Body([[maybe_unused]] ScriptCall& call, [[maybe_unused]] lua_State* L)
