// The Animation collection of script functions: an animation resource played on an agent through
// the agent's animation manager, on a new playback controller at a priority, once, looping or
// while the calling thread waits; an animation's name and length read, its values cleared; a new
// empty animation file written during development.

#include "animation/Animation.h"
#include "animation/AnimationManager.h"
#include "core/debug/ConsoleBase.h"
#include "core/text/StringMask.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"
#include "playback/PlaybackController.h"
#include "resources/files/FileSysBase.h"
#include "resources/files/FileSys_Directory.h"
#include "scene/Agent.h"
#include "script_api/ScriptCall.h"
#include "scripting/ScriptServices.h"

#include "lua.h"

namespace {

enum class Looping { kNo, kBeforePlay, kAfterPlay };

// Plays every value of the animation on the agent (all target kinds) on a new controller, named
// after the animation and playing; null when the agent is missing or the animation cannot be had
// (a missing one is named in a line).
PlaybackController* StartAnimation(ScriptCall& call, Ptr<Agent> agent, Handle<Animation>& handle, int priority,
                                   Looping looping)
{
    Animation* animation = agent && handle.HasObject() ? handle.ObjectPointer() : nullptr;
    if (agent && !animation)
        handle.LogIfMissing((call.Position() + ": " + call.Function()).c_str());
    AnimationManager* manager = animation ? AnimationManager::GetManager(*agent, true) : nullptr;
    if (!manager)
        return nullptr;
    PlaybackController* controller = new PlaybackController();
    controller->SetLength(animation->mLength);
    controller->SetPriority(priority);
    controller->mFlags.Set(PlaybackController::ePlaybackLooping, looping == Looping::kBeforePlay);
    Ptr<PlaybackController> playing(controller);
    manager->ApplyAnimation(playing, animation, AnimationManager::eTargetAll);
    controller->SetName(animation->mName);
    controller->Play();
    if (looping == Looping::kAfterPlay)
        controller->mFlags.Set(PlaybackController::ePlaybackLooping);
    return controller;
}

int PushAnimationController(ScriptCall& call, PlaybackController* controller)
{
    if (!controller)
        return call.PushNil();
    ScriptManager::PushObject(call.State(), controller, ScriptPlaybackServices::Get().GetControllerClass());
    return call.Results();
}

// The animation argument at 1, loaded; null when it cannot be had.
Animation* ReadAnimation(ScriptCall& call)
{
    Handle<Animation> handle = call.ReadResource<Animation>(1);
    call.Clear();
    return handle.HasObject() ? handle.ObjectPointer() : nullptr;
}

// A name the function may write: relative, without a ".." part, not empty.
bool IsWritableName(const String& name)
{
    if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find(':') != String::npos)
        return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == String::npos)
            end = name.size();
        if (name.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

// AnimationCreate(name): writes a new empty animation of that name (its extension the class's)
// into the folder the name gives under the game data folder, or into its "Animations\\" folder
// for a bare name; false when a file of that name is there, and false with a line when the name
// leaves the game data folder or the file cannot be written.
ZQ_SCRIPT_FUNCTION(Animation, AnimationCreate)
{
    String name = call.ReadText(1);
    call.Clear();
    FileSysBase* fs = FileSysBase::pgFileSys;
    if (!IsWritableName(name)) {
        call.Error() << "won't write \"" << name << "\": name a file inside the game data folder\n";
        return call.PushBoolean(false);
    }
    name.SetExtention(MetaClassDescription_Typed<Animation>::GetMetaClassDescription()->mExtension);
    const String file = name.FileName();
    String home = fs ? fs->GetHomeDirName(FileSysBase::kHomeGameData) : String();
    if (home.empty()) {
        call.Error() << "won't write \"" << file << "\": there is no game data folder\n";
        return call.PushBoolean(false);
    }
    if (home.back() != '/' && home.back() != '\\')
        home += "\\";
    const String path = name.PathName();
    const String folder = home + (path.empty() ? String("Animations\\") : path);
    Ptr<FileSys_Directory> dir = fs->CreateDir(folder);
    if (!dir) {
        call.Error() << "won't write \"" << file << "\": the folder \"" << folder << "\" cannot be made\n";
        return call.PushBoolean(false);
    }
    if (!dir->FindFirst(StringMask(file)).empty())
        return call.PushBoolean(false);
    Animation animation;
    animation.mName = Symbol(file);
    MetaStream stream;
    const bool opened = stream.Open(dir->GetDirectoryName() + file, eMetaStream_Write, 0);
    const bool written = opened && PerformMetaSerialize(&stream, &animation);
    const bool closed = opened && stream.Close();
    if (!written || !closed) {
        call.Error() << "could not write \"" << (opened ? stream.mFullName : folder + file) << "\"\n";
        return call.PushBoolean(false);
    }
    ConsoleBase::Log(0) << "Created: \"" << stream.mFullName << "\".\n";
    return call.PushBoolean(true);
}

ZQ_SCRIPT_FUNCTION(Animation, AnimationGetName)
{
    Animation* animation = ReadAnimation(call);
    if (!animation)
        return call.PushNil();
    ScriptManager::PushObject(L, animation->mName);
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Animation, AnimationGetLength)
{
    Animation* animation = ReadAnimation(call);
    return call.PushNumber(animation ? animation->mLength : 0.0f);
}

ZQ_SCRIPT_FUNCTION(Animation, AnimationClear)
{
    Animation* animation = ReadAnimation(call);
    if (animation)
        animation->Clear();
    return call.PushBoolean(animation != nullptr);
}

// PlayAnimationAndWait(agent, animation [, priority]): the priority only when exactly three
// arguments are given; once, and the calling thread sleeps until the play ends.
ZQ_SCRIPT_FUNCTION(Animation, PlayAnimationAndWait)
{
    const int count = call.Count();
    Ptr<Agent> agent = call.ReadAgent(1);
    Handle<Animation> handle = call.ReadResource<Animation>(2);
    const int priority = count == 3 ? call.ReadInteger(3, 0, "priority") : 0;
    call.Clear();
    PlaybackController* controller = StartAnimation(call, agent, handle, priority, Looping::kNo);
    if (!controller)
        return call.PushNil();
    return call.WaitOnController(controller);
}

// PlayAnimation(agent, animation [, priority [, loop]]): nil when the agent is missing or the
// animation cannot be had.
ZQ_SCRIPT_FUNCTION(Animation, PlayAnimation)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    Handle<Animation> handle = call.ReadResource<Animation>(2);
    const int priority = call.ReadInteger(3, 0, "priority");
    const bool loop = call.ReadBoolean(4);
    call.Clear();
    return PushAnimationController(
        call, StartAnimation(call, agent, handle, priority, loop ? Looping::kBeforePlay : Looping::kNo));
}

// PlayAnimationLooping(agent, animation): at priority 0, looping.
ZQ_SCRIPT_FUNCTION(Animation, PlayAnimationLooping)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    Handle<Animation> handle = call.ReadResource<Animation>(2);
    call.Clear();
    return PushAnimationController(call, StartAnimation(call, agent, handle, 0, Looping::kAfterPlay));
}

}  // namespace
