#pragma once
// Subtitle: one spoken line on screen while the playback controller that plays the line runs. It
// draws nothing itself. Once a frame (PeriodicCall) it compares its controller's effective
// contribution (the controller's own times its parents') with the one it saw last frame and tells
// the scripts, through four static callback lists called with the subtitle's id, when the line
// comes into view (create) and leaves it (destroy), and when a sequence of lines begins and ends.
// It lends its controller to the text object of a display agent that scripts bind, so the text
// reveals along the line; it cuts the line short on request by jumping the controller's root
// forward by what remains of the line; and it decides whether the line is hidden.
//
// A subtitle shows a classic line (LanguageResource), a dialog graph's line (LanguageRes) or
// nothing; the classic line is asked first. Line playback attaches the
// subtitle to the line's controller as anonymous object data: the controller owns it and deletes
// it with itself. The subtitle counts the controller until the controller completes (or the
// subtitle is given another one), so the controller outlives the line it plays.
//
// Hidden: a line flagged "Hide Subtitles" is hidden; a silent line is hidden too unless its
// controller's root carries the dialog-line flag (a chore the dialog systems made from an exchange).
// A line of a classic dialog instance is also hidden when that instance shows no subtitles
// (scene/SubtitleDialogServices.h; without the classic dialogs no instance is found). A hidden
// line calls no callback of any list and opens no sequence.
//
// Sequences: a line flagged as the first of a sequence adds its description to the set of open
// sequences when it comes into view, and the begin callbacks run only when the set was empty; a
// line flagged as the last removes its description when it leaves view, and the end callbacks run
// only when the set is then empty. The set outlives subtitles; scene opening empties it
// (ResetActiveSequenceDescriptions), with a console line when something was left open.
//
// Ids: unique among live subtitles, counted up from 1 and wrapping from 2^24 to 1, skipping those in
// use (a set of live ids, so the search does not rescan the list per candidate). Scripts receive ids
// as Lua numbers, single-precision floats here, which hold every integer only up to 2^24: a larger
// id would reach a script rounded, naming another subtitle or none.
//
// Callbacks may end or delete the subtitle that calls them: every step after a callback checks
// that the subtitle is still alive. Main thread only.

#include "core/containers/LinkedListBase.h"
#include "core/containers/Set.h"
#include "core/memory/Ptr.h"
#include "core/memory/WeakPtr.h"
#include "core/text/String.h"
#include "core/thread/Periodic.h"
#include "meta/description/MetaClassNames.h"
#include "meta/props/Callbacks.h"
#include "resources/cache/Handle.h"

#include <cstddef>
#include <cstdint>

class Agent;
class LanguageRes;
class LanguageResource;
class MetaClassDescription;
class PlaybackController;

class Subtitle;
// Subtitles are owned by the controller that plays their line (or by whoever made them); pointers
// count nothing.
inline void PtrModifyRefCount(Subtitle*, int) {}

class Subtitle : public Periodic, public ListNode<Subtitle, 0>, public WeakPointerID {
public:
    // Sequence flags.
    enum : uint32_t { eBeginSequence = 1, eEndSequence = 2 };
    // The flags this class reads on the root controller and sets on the jump to a line's end.
    enum : int {
        kRootDialogLine = 0x400000,
        kRootTimeSet = 0x100000,
        kLineTimeSkipped = 0x2000000,
    };
    static constexpr int kMaxID = 1 << 24;

    // Takes a fresh id, joins the list of subtitles (at its tail) and the periodic objects.
    Subtitle();
    // Ends the current playback (destroy and end-of-sequence callbacks as due), leaves the list and
    // releases the line, the controller and the display agent.
    ~Subtitle() override;
    Subtitle(const Subtitle&) = delete;
    Subtitle& operator=(const Subtitle&) = delete;
    // On the engine heap, where the controller that owns a subtitle gives it back; `new` answers
    // null when the heap refuses.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* p);

    // Follows `controller` with a classic line or a dialog graph's line, which replaces the line of
    // either kind held before (any earlier controller's playback ends first).
    void Display(Ptr<PlaybackController> controller, Handle<LanguageResource> line);
    void Display(Ptr<PlaybackController> controller, Handle<LanguageRes> line);
    // Follows `controller` without changing the line.
    void DisplayCommon(Ptr<PlaybackController> controller);
    // The controller's completion: ends the playback.
    void PlaybackComplete(PlaybackController* controller);
    // Unbinds the display agent, lets go of the controller, and gives the destroy callback (when
    // the line was in view) and the end-of-sequence callback (when its sequence is open).
    void EndCurrentPlayback();

    void PeriodicCall() override;

    // The agent whose text object shows the line; an empty agent unbinds.
    void BindDisplayAgent(Ptr<Agent> agent);
    bool HasText() const;
    bool GetSubtitlesHidden() const;
    // The jump to the line's end happens at the next PeriodicCall that finds a controller.
    void AdvanceToEnd() { mbAdvanceRequested = true; }

    void DoSubBeginSequenceCallback(int id);
    void DoSubEndSequenceCallback(int id);

    int GetID() const { return mSubtitleID; }
    int GetDialogInstanceID() const { return mDialogInstanceID; }
    PlaybackController* GetController() const { return mpController.Get(); }
    Agent* GetDisplayAgent() const { return mpDisplayAgent.Get(); }
    const Handle<LanguageResource>& GetLanguageResource() const { return mhLanguageResource; }
    const Handle<LanguageRes>& GetLanguageRes() const { return mhLanguageRes; }
    bool GetAdvanceRequested() const { return mbAdvanceRequested; }
    float GetPreviousContribution() const { return mPreviousContribution; }
    void SetSequenceDescription(const String& description) { mSequenceDescription = description; }
    const String& GetSequenceDescription() const { return mSequenceDescription; }
    void SetSequenceFlags(uint32_t flags) { mSequenceFlags = flags; }
    uint32_t GetSequenceFlags() const { return mSequenceFlags; }

    // --- the subtitles ---
    // The first live subtitle with the id, or null.
    static Subtitle* SubtitleByID(int id);
    // The first live subtitle of that dialog instance whose controller is in view, or null.
    static Subtitle* ActiveSubtitleByDialogInstanceID(int id);
    // Of the subtitles in view, the one with the least time left (the older on ties) jumps to its
    // end at its next PeriodicCall.
    static void AdvanceActiveSubtitles();
    // The next id not in use, from msNextSubID on.
    static int GenerateNewSubtitleID();
    // The create or destroy list with the id, unless a live subtitle with it is hidden.
    static void DoSubCreateCallback(int id);
    static void DoSubDestroyCallback(int id);
    // Empties the open sequences, with a console line when one was open.
    static void ResetActiveSequenceDescriptions();
    // Ends the playback of every live subtitle, oldest first.
    static void Shutdown();
    // The "Enable Subtitles" preference; nothing here consults it.
    static void Enable(bool enable) { smbEnabled = enable; }
    static bool IsEnabled() { return smbEnabled; }

    static Callbacks<int>& GetSubCreateCallback() { return msSubCreateCallback; }
    static Callbacks<int>& GetSubDestroyCallback() { return msSubDestroyCallback; }
    static Callbacks<int>& GetSubBeginSequenceCallback() { return msSubSequenceBeginCallback; }
    static Callbacks<int>& GetSubEndSequenceCallback() { return msSubSequenceEndCallback; }
    // Empties the four lists (the scripting host's shutdown).
    static void ClearCallbacks();

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    // --- fields ---
    Ptr<Agent> mpDisplayAgent;
    Ptr<PlaybackController> mpController;
    HandleLock<LanguageResource> mhLanguageResource;
    HandleLock<LanguageRes> mhLanguageRes;
    int mSubtitleID = 0;
    int mDialogInstanceID = -1;
    bool mbAdvanceRequested = false;
    String mSequenceDescription;
    uint32_t mSequenceFlags = 0;
    float mPreviousContribution = 0.0f;

    static LinkedListBase<Subtitle, 0> msSubtitleList;
    static int msNextSubID;
    static Set<String> msActiveSequenceDescriptions;
    static bool smbEnabled;
    // The ids of the live subtitles.
    static Set<int> msLiveIDs;

private:
    static Callbacks<int> msSubCreateCallback;
    static Callbacks<int> msSubDestroyCallback;
    static Callbacks<int> msSubSequenceBeginCallback;
    static Callbacks<int> msSubSequenceEndCallback;
};

ZQ_META_CLASS_NAME(Subtitle);
