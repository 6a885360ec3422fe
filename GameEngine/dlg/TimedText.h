#pragma once
// TimedText: the lines of an exchange without a chore, shown one after another as subtitles, then
// the exchange reported complete to its conversation (found again by instance id, through
// DialogRuntimeServices). The dialog interface (dlg/DialogUI.h) makes and owns every timed text and
// deletes it at the frame step after its report.
//
// Text mode (the default): one controller times every line. Lines of action-line actors (the game's
// actor map) never enter the list. At each frame step after the previous line completed, the next
// line shows on a new subtitle: for its voice's length when it has a voice that loads (the sound
// plays on the controller, flagged as voice), otherwise for
//     max(min seconds, text bytes x seconds per letter)   (single precision)
// counted on the text without comments and acting commands; both figures are preferences ("Timed
// Text Min Seconds" 1.0, "Timed Text Seconds Per Letter" 0.075), read at each use. A preference that
// is not a finite number >= 0 counts as its default, and a product past the float range as the
// largest float, so a line never gets a length that is not finite. The lip sync plays on the agent
// the actor map names (through the conversation's agent remap). Before each line, the previous
// line's sound, voice flag and lip sync leave the controller, so no voice plays twice. The first
// line with text begins a subtitle sequence (flag 1) and the last one with text ends it (flag 2).
//
// Chore mode (GetFlags() bit 1, set by the scripts and never cleared): a generated chore (no
// resources, length 0) plays on a controller of its own, and its completion reports the exchange.
//
// EarlyTerminate cuts either course short; the report then reaches nobody once the conversation is
// gone. Main thread only.

#include "core/containers/DCArray.h"
#include "core/memory/Ptr.h"
#include "core/text/String.h"
#include "core/thread/Periodic.h"
#include "resources/cache/Handle.h"

class Chore;
class DialogExchange;
class LanguageResource;
class PlaybackController;
class Sound;
class Subtitle;

class TimedText;
// The dialog interface owns timed texts; pointers count nothing.
inline void PtrModifyRefCount(TimedText*, int) {}

class TimedText : public Periodic {
public:
    enum : int { eCreateChores = 1 };
    // The generated chore's object-data name on its controller.
    static const char* const kGeneratedChoreName;  // "TimedText-generated chore"
    // The priority of exchange chores (the dialog manager's).
    static constexpr int kDialogChorePriority = 9900;

    TimedText(int id, Ptr<DialogExchange> exchange);
    ~TimedText() override;
    TimedText(const TimedText&) = delete;
    TimedText& operator=(const TimedText&) = delete;

    void PeriodicCall() override;
    // The controller's completion: the next frame step moves on.
    void TimedTextComplete(PlaybackController* controller);
    // Ends at once: the subtitle to its end, the chore's controller completed, no line left.
    void EarlyTerminate();
    // The chore's controller (null in text mode).
    Ptr<PlaybackController> GetPlaybackController() { return mpChoreController; }

    int GetDialogInstanceID() const { return mDialogInstanceID; }
    bool IsDone() const { return mbDone; }
    Subtitle* GetSubtitle() const { return mpSubtitle; }
    PlaybackController* GetTextController() const { return mpTextController.Get(); }

    // An empty chore with a handle on a record of its own; empty for a null exchange.
    static Handle<Chore> BuildChore(Ptr<DialogExchange> exchange);
    // Plays the line's lip sync on the agent the actor map names for the line's actor (remapped
    // by the conversation), under `controller`. `agentName` is not consulted.
    static bool PreviewLipSync(Ptr<LanguageResource> line, const String& agentName, Ptr<PlaybackController> controller);
    // How long a line of this text shows without a voice (comments already removed).
    static float GetTextDuration(const String& text);
    static int& GetFlags() { return msFlags; }

private:
    void ShowNextLine();
    void ReportComplete();
    // The previous line's sound, voice flag and lip sync off the text controller.
    void ReleaseLine();

    Ptr<PlaybackController> mpTextController;
    Subtitle* mpSubtitle = nullptr;
    DCArray<Ptr<LanguageResource>> mLangResources;
    int mNumLines = 0;
    bool mbAdvance = false;
    int mDialogInstanceID = -1;
    int mFirstTextIndex = -1;
    int mLastTextIndex = -1;
    bool mbDone = false;
    Ptr<PlaybackController> mpChoreController;
    // Made when the chore-mode flag was set.
    bool mbChoreMode = false;
    // The sound of the line shown now (owned by the text controller's object data).
    Sound* mpLineSound = nullptr;

    static int msFlags;
};
