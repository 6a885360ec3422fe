#pragma once
// Spoken lines in chores. A chore resource whose object is a language line ("lang") plays the line
// when the chore builds: the resource's controller becomes the line's controller, with the line
// priority (10000) and the voice flag, so that its sounds go to the voice group; while a dialog runs
// the line the controller carries the dialog instance's id ("dialog_instance"); a subtitle for the
// line joins the controller; then, on the speaking agent, the line's lip-sync animation (or the
// agent's "Mumble Mouth Animation" when the line has none) and the agent's "Phoneme Base
// Animation" join the agent instance, and the voice plays under the controller.
//
// A line that stands for another (its alias) gets the subtitle of the line the chore names, and
// the lip sync and voice of the line it stands for; when that line is nowhere, the subtitle alone.
// A silent line plays neither lip sync nor voice; chore resources flagged "no lip sync" (0x2,
// 0x400) play no lip sync.
//
// A classic line ("langres") plays the same way with the classic dialogs' instance id, its
// subtitle, its own lip-sync animation only (no mouth fallback, no phoneme base) and its voice.
//
// The handlers sit on the line class's description, installed by this folder's registration.
// Main thread only, inside chore building.

#include "meta/ops/MetaOperation.h"

class ChoreAgentInst;
class HandleBase;
class LanguageRes;
class LanguageResource;
template <class T>
class Handle;
class MetaClassDescription;
class MetaMemberDescription;
class PlaybackController;

namespace LinePlayback {

constexpr int kLinePriority = 10000;

// What every line does first to the controller it plays under: the line priority, the voice flag,
// and the dialog instance's id when there is one (not -1).
void PrepareController(PlaybackController& controller, int dialogInstanceID);
// A subtitle for the line played by the agent instance's current chore resource, owned by the
// resource's controller: its sequence flags from the resource's flags, its sequence named after the
// chore.
void AttachSubtitle(ChoreAgentInst& instance, const Handle<LanguageRes>& line);
void AttachSubtitle(ChoreAgentInst& instance, const Handle<LanguageResource>& line);
// The lip sync of a spoken line: its animation handle (empty or missing: the agent's mumble mouth),
// then the agent's phoneme base animation.
void PlayLipSync(ChoreAgentInst& instance, const HandleBase& animation);
// The voice under the resource's controller, when the sound is there; a voice the line names
// that is not there gets a line naming it and the line (`line`, its resource name).
void PlayVoice(ChoreAgentInst& instance, const HandleBase& voice, const String& line);

}  // namespace LinePlayback

// Operations 2 and 3 of the language line class.
MetaOpResult LanguageRes_AddToChore(void*, const MetaClassDescription*, const MetaMemberDescription*, void*);
MetaOpResult LanguageRes_AddToChoreInst(void*, const MetaClassDescription*, const MetaMemberDescription*, void*);
// Operation 3 of the classic line class.
MetaOpResult LanguageResource_AddToChoreInst(void*, const MetaClassDescription*, const MetaMemberDescription*, void*);
