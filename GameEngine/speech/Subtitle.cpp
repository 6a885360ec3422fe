/*
 * Tracks subtitles for playing lines. Each Subtitle watches one playback controller and turns
 * changes in that controller's contribution into create, destroy, sequence-begin and sequence-end
 * callbacks for listeners. Subtitles sit in a static intrusive list, and their unique ids are kept
 * in a live-id set, so a subtitle can be looked up by id even after a callback might have deleted
 * it. Display binds a controller and a line, PeriodicCall compares the contribution with the last
 * value seen, and EndCurrentPlayback unbinds and sends the closing callbacks. Open sequence
 * descriptions are shared static state: the begin callback goes out only when no sequence is open,
 * and the end callback only when the last one closes.
 */
#include "speech/Subtitle.h"

#include "core/debug/ConsoleBase.h"
#include "core/memory/MacHeap.h"
#include "language/LanguageDB.h"
#include "language/LanguageRes.h"
#include "language/LanguageResource.h"
#include "language/MarkedText.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "playback/PlaybackController.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/SubtitleDialogServices.h"
#include "scene/modules/AgentModules.h"
#include "text/RenderObject_Text.h"

#include <vector>

// Every constructed subtitle is in this list until its destructor removes it. Every lookup walks
// it from the head.
LinkedListBase<Subtitle, 0> Subtitle::msSubtitleList;
// This is the next id to try. It stays within 1..kMaxID and wraps back to 1.
int Subtitle::msNextSubID = 1;
// Holds the descriptions of sequences begun and not yet ended. Because it is a set, two open
// sequences with the same chore name count once.
Set<String> Subtitle::msActiveSequenceDescriptions;
bool Subtitle::smbEnabled = true;
// Holds the ids of constructed, not yet destroyed subtitles, so a stale id is rejected without
// walking the list.
Set<int> Subtitle::msLiveIDs;
Callbacks<int> Subtitle::msSubCreateCallback;
Callbacks<int> Subtitle::msSubDestroyCallback;
Callbacks<int> Subtitle::msSubSequenceBeginCallback;
Callbacks<int> Subtitle::msSubSequenceEndCallback;

namespace {

// The text object on an agent's node, or null.
RenderObject_Text* TextObjectOf(Agent& agent) { return GetAgentModule<RenderObject_Text>(agent); }

// The id after `id`: kMaxID is followed by 1.
int NextSubtitleID(int id) { return (id >= Subtitle::kMaxID || id < 1) ? 1 : id + 1; }

}  // namespace

// --- construction ------------------------------------------------------------------------------

void* Subtitle::operator new(size_t size) noexcept { return MacHeap::Alloc(int(size)); }
// This frees from the same heap that operator new allocates from.
void Subtitle::operator delete(void* p) { MacHeap::Free(p); }

Subtitle::Subtitle()
{
    ListNode<Subtitle, 0>::mpPrev = ListNode<Subtitle, 0>::mpNext = nullptr;
    // The id is issued and recorded before list insertion, and it stays fixed for the subtitle's
    // life.
    mSubtitleID = GenerateNewSubtitleID();
    msLiveIDs.insert(mSubtitleID);
    msSubtitleList.push_back(this);
}

Subtitle::~Subtitle()
{
    // Playback ends while the subtitle is still listed and its id is live. That way the destroy
    // and end callbacks it sends can still find this subtitle and check whether it is hidden.
    EndCurrentPlayback();
    msSubtitleList.remove(this);
    // Another live subtitle may not share the id (ids are unique), so the id is free again.
    msLiveIDs.erase(mSubtitleID);
    mhLanguageResource.Clear();
    mhLanguageRes.Clear();
    mpController = nullptr;
    mpDisplayAgent = nullptr;
}

// --- playback ------------------------------------------------------------------------------------

void Subtitle::Display(Ptr<PlaybackController> controller, Handle<LanguageResource> line)
{
    // DisplayCommon may end an earlier playback, whose callbacks could delete this subtitle. The
    // weak pointer catches that before any member is touched.
    WeakPtr<Subtitle> alive(this);
    DisplayCommon(controller);
    if (!alive.Get())
        return;
    // Only one of the two handles is set at a time. HasText and GetSubtitlesHidden test the
    // classic handle first.
    mhLanguageResource = line;
    mhLanguageRes.Clear();
}

void Subtitle::Display(Ptr<PlaybackController> controller, Handle<LanguageRes> line)
{
    WeakPtr<Subtitle> alive(this);
    DisplayCommon(controller);
    if (!alive.Get())
        return;
    mhLanguageRes = line;
    mhLanguageResource.Clear();
}

void Subtitle::DisplayCommon(Ptr<PlaybackController> controller)
{
    // Rebinding to a new controller first ends the old playback, sending its closing callbacks.
    if (mpController) {
        WeakPtr<Subtitle> alive(this);
        EndCurrentPlayback();
        if (!alive.Get())
            return;
    }
    mpController = controller;
    if (!mpController)
        return;
    // This callback ends the playback when the controller completes. EndCurrentPlayback removes it
    // again, so an unbound controller stops calling into this subtitle.
    mpController->mPlaybackCompletedCallbacks.AddCallback(this, &Subtitle::PlaybackComplete);
    // The dialog instance id is captured once per display. GetSubtitlesHidden and
    // ActiveSubtitleByDialogInstanceID use it later.
    mDialogInstanceID = SubtitleDialogServices::Get().DialogInstanceID(*mpController);
}

void Subtitle::PlaybackComplete(PlaybackController*) { EndCurrentPlayback(); }

void Subtitle::EndCurrentPlayback()
{
    WeakPtr<Subtitle> alive(this);
    // Unbinding the display agent first clears that agent's text object's controller.
    BindDisplayAgent(Ptr<Agent>());
    if (mpController) {
        mpController->mPlaybackCompletedCallbacks.RemoveCallback(this, &Subtitle::PlaybackComplete);
        mpController = nullptr;
    }
    const int id = mSubtitleID;
    // A positive last contribution means the line was in view, so a destroy is owed. The destroy
    // callback is sent only when the line has text, matching the create.
    if (mPreviousContribution > 0.0f) {
        // Cleared first: a destroy callback that ends the playback again finds nothing in view.
        mPreviousContribution = 0.0f;
        if (HasText()) {
            DoSubDestroyCallback(id);
            if (!alive.Get())
                return;
        }
    }
    // The end callback is sent only while this chore's description is still open. If PeriodicCall
    // already closed the sequence when the line left view, nothing more is sent.
    if ((mSequenceFlags & eEndSequence) && msActiveSequenceDescriptions.Contains(mSequenceDescription))
        DoSubEndSequenceCallback(id);
}

void Subtitle::PeriodicCall()
{
    WeakPtr<Subtitle> alive(this);
    if (mpController) {
        PlaybackController* watched = mpController.Get();
        const float now = watched->GetContribution();
        const float before = mPreviousContribution;
        // Stored before the callbacks run, so one that ends the playback sees the line as it now
        // stands (and gives its destroy callback when it came into view).
        mPreviousContribution = now;
        const int id = mSubtitleID;
        // A callback may delete this subtitle or end its playback; what follows is then skipped.
        auto stillWatching = [&] { return alive.Get() && mpController.Get() == watched; };
        // For example, before 0 and now 0.5 means the line came into view: sequence begin (when
        // flagged), then create. Before 0.5 and now 0 sends destroy, then sequence end. A change
        // such as 0.3 to 0.7 sends nothing.
        if (before <= 0.0f && now > 0.0f) {
            if (mSequenceFlags & eBeginSequence) {
                DoSubBeginSequenceCallback(id);
                if (!stillWatching())
                    return;
            }
            if (HasText()) {
                DoSubCreateCallback(id);
                if (!stillWatching())
                    return;
            }
        } else if (before > 0.0f && now <= 0.0f) {
            if (HasText()) {
                DoSubDestroyCallback(id);
                if (!stillWatching())
                    return;
            }
            if (mSequenceFlags & eEndSequence) {
                DoSubEndSequenceCallback(id);
                if (!stillWatching())
                    return;
            }
        }
    }
    // An advance moves the root forward by the line's remaining time. For example, line length 4,
    // line time 1 and root time 10 give a root time of 13. Both flags then mark the skip.
    if (mbAdvanceRequested && mpController) {
        Ptr<PlaybackController> line = mpController;
        Ptr<PlaybackController> root = line->GetTopParent();
        root->SetTime(line->GetLength() - line->GetTime() + root->GetTime());
        root->mFlags.Set(kRootTimeSet);
        line->mFlags.Set(kLineTimeSkipped);
        mbAdvanceRequested = false;
    }
}

// --- display agent, text and hiding ----------------------------------------------------------------

void Subtitle::BindDisplayAgent(Ptr<Agent> agent)
{
    // Binding the same agent again changes nothing.
    if (agent.Get() == mpDisplayAgent.Get())
        return;
    if (mpDisplayAgent) {
        if (RenderObject_Text* text = TextObjectOf(*mpDisplayAgent))
            text->SetPlaybackController(Ptr<PlaybackController>());
        mpDisplayAgent = nullptr;
    }
    mpDisplayAgent = agent;
    if (!mpDisplayAgent)
        return;
    // A controller with no scene takes the display agent's scene.
    if (mpController && !mpController->GetScene())
        mpController->SetScene(mpDisplayAgent->GetScene());
    if (RenderObject_Text* text = TextObjectOf(*mpDisplayAgent))
        text->SetPlaybackController(mpController);
}

bool Subtitle::HasText() const
{
    if (const LanguageResource* classic = mhLanguageResource.ObjectPointer()) {
        String text = classic->GetText();
        // Comments are stripped first, so a line whose text is only comments counts as having no
        // text and sends no create or destroy callbacks.
        RemoveAllComments(text);
        return !text.empty();
    }
    const LanguageRes* line = mhLanguageRes.ObjectPointer();
    if (!line)
        return false;
    Ptr<LanguageDB> database;
    // The line is looked up again by id to get its database, whose active localizations choose the
    // text.
    const LanguageRes* found = LanguageDB::FindResourceGlobal(line->mID, &database, false);
    if (!found || !database)
        return false;
    const LocalizeInfo* wanted = database->GetActiveLocalizations();
    if (!wanted)
        return false;
    String text = found->GetText(*wanted, false);
    RemoveAllComments(text);
    return !text.empty();
}

bool Subtitle::GetSubtitlesHidden() const
{
    // Silent lines show only in the chores the dialog systems make from an exchange.
    bool exchange = false;
    // A line counts as part of an exchange when the root of its controller tree carries
    // kRootDialogLine.
    if (mpController) {
        Ptr<PlaybackController> root = mpController->GetTopParent();
        exchange = root && root->TestFlag(kRootDialogLine);
    }
    if (const LanguageResource* classic = mhLanguageResource.ObjectPointer()) {
        bool hide = classic->mFlags.Test(LanguageResource::eHideSubtitles);
        // Outside an exchange a silent classic line is hidden. Inside one only the hide flag
        // counts.
        if (!exchange)
            hide = hide || classic->mFlags.Test(LanguageResource::eIsSilent);
        if (hide)
            return true;
        // The classic dialog instance that plays the line may show no subtitles.
        bool showSubtitles = true;
        // When the dialog instance is not found, the line is shown.
        if (SubtitleDialogServices::Get().FindDialogInstance(mDialogInstanceID, showSubtitles))
            return !showSubtitles;
        return false;
    }
    const LanguageRes* line = mhLanguageRes.ObjectPointer();
    if (!line)
        return false;
    // Lines of the newer class use the same rule, but without the dialog instance's setting.
    const bool hide = line->mFlags.Test(LanguageRes::eHideSubtitles);
    if (exchange)
        return hide;
    return hide || line->mFlags.Test(LanguageRes::eIsSilent);
}

// --- callbacks -----------------------------------------------------------------------------------

void Subtitle::DoSubCreateCallback(int id)
{
    Subtitle* subtitle = SubtitleByID(id);
    // An id with no live subtitle does not block the callback; only a found, hidden subtitle does.
    if (subtitle && subtitle->GetSubtitlesHidden())
        return;
    msSubCreateCallback(id);
}

void Subtitle::DoSubDestroyCallback(int id)
{
    Subtitle* subtitle = SubtitleByID(id);
    if (subtitle && subtitle->GetSubtitlesHidden())
        return;
    msSubDestroyCallback(id);
}

void Subtitle::DoSubBeginSequenceCallback(int id)
{
    const Subtitle* subtitle = SubtitleByID(id);
    const bool hidden = subtitle && subtitle->GetSubtitlesHidden();
    // The description is recorded even when no listener exists, so the matching end still balances
    // the set. The begin callback goes out only with listeners, a shown line, and no sequence
    // open.
    const bool fire =
        msSubSequenceBeginCallback.GetNumCallbacks() > 0 && !hidden && msActiveSequenceDescriptions.empty();
    if (!hidden)
        msActiveSequenceDescriptions.insert(mSequenceDescription);
    if (fire)
        msSubSequenceBeginCallback(id);
}

void Subtitle::DoSubEndSequenceCallback(int id)
{
    const Subtitle* subtitle = SubtitleByID(id);
    if (subtitle && subtitle->GetSubtitlesHidden())
        return;
    // A description that is not open sends nothing.
    auto open = msActiveSequenceDescriptions.find(mSequenceDescription);
    if (open == msActiveSequenceDescriptions.end())
        return;
    msActiveSequenceDescriptions.erase(open);
    // For example, chore A opens and then chore B opens, giving {A,B}. B ends, leaving {A}, and no
    // callback goes out. A ends, leaving {}, and the end callback fires.
    if (msActiveSequenceDescriptions.empty())
        msSubSequenceEndCallback(id);
}

void Subtitle::ClearCallbacks()
{
    msSubCreateCallback.Clear();
    msSubDestroyCallback.Clear();
    msSubSequenceBeginCallback.Clear();
    msSubSequenceEndCallback.Clear();
}

// --- the subtitles -------------------------------------------------------------------------------

Subtitle* Subtitle::SubtitleByID(int id)
{
    // Checking the live-id set first rejects a stale id without walking the list.
    if (!msLiveIDs.Contains(id))
        return nullptr;
    for (Subtitle* subtitle = msSubtitleList.mpHead; subtitle; subtitle = subtitle->ListNode<Subtitle, 0>::mpNext) {
        if (subtitle->mSubtitleID == id)
            return subtitle;
    }
    return nullptr;
}

Subtitle* Subtitle::ActiveSubtitleByDialogInstanceID(int id)
{
    // This returns the first listed subtitle for the dialog instance that is in view, that is,
    // with positive contribution.
    for (Subtitle* subtitle = msSubtitleList.mpHead; subtitle; subtitle = subtitle->ListNode<Subtitle, 0>::mpNext) {
        if (subtitle->mDialogInstanceID == id && subtitle->mpController &&
            subtitle->mpController->GetContribution() > 0.0f)
            return subtitle;
    }
    return nullptr;
}

void Subtitle::AdvanceActiveSubtitles()
{
    // Of the subtitles in view, this chooses the one with the least remaining time. For example,
    // with 2.0 and 0.5 remaining, the 0.5 one is advanced. Because the comparison is strict, a tie
    // keeps the earlier one in the list.
    Subtitle* chosen = nullptr;
    float least = 0.0f;
    for (Subtitle* subtitle = msSubtitleList.mpHead; subtitle; subtitle = subtitle->ListNode<Subtitle, 0>::mpNext) {
        const PlaybackController* controller = subtitle->mpController.Get();
        if (!controller || controller->GetContribution() <= 0.0f)
            continue;
        const float remaining = controller->GetLength() - controller->GetTime();
        if (!chosen || remaining < least) {
            chosen = subtitle;
            least = remaining;
        }
    }
    if (chosen)
        chosen->AdvanceToEnd();
}

int Subtitle::GenerateNewSubtitleID()
{
    // 2^24 live subtitles would need gigabytes, far past the engine heap, so a free id always exists.
    int id = (msNextSubID < 1 || msNextSubID > kMaxID) ? 1 : msNextSubID;
    // Ids that are still live are skipped, wrapping from kMaxID back to 1.
    while (msLiveIDs.Contains(id))
        id = NextSubtitleID(id);
    // The next search starts after the issued id, so a freed id is not handed out again at once.
    msNextSubID = NextSubtitleID(id);
    return id;
}

void Subtitle::ResetActiveSequenceDescriptions()
{
    // A sequence still open at reset is reported, then dropped anyway.
    if (!msActiveSequenceDescriptions.empty())
        ConsoleBase::Log(0) << "Warning, subtitle sequence description is active at time of reset\n";
    msActiveSequenceDescriptions.clear();
}

void Subtitle::Shutdown()
{
    // A callback may delete other subtitles: each is reached through a weak pointer.
    std::vector<WeakPtr<Subtitle>> live;
    // The list is copied before any callback runs, because callbacks may delete subtitles and
    // unlink them.
    for (Subtitle* subtitle = msSubtitleList.mpHead; subtitle; subtitle = subtitle->ListNode<Subtitle, 0>::mpNext)
        live.emplace_back(subtitle);
    for (WeakPtr<Subtitle>& subtitle : live) {
        if (Subtitle* s = subtitle.Get())
            s->EndCurrentPlayback();
    }
}

// --- class description ---------------------------------------------------------------------------

void Subtitle::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // Three members are described: the controller and the two line handles.
    static MetaMemberDescription m[3];
    ZQ_META_MEMBER(pDesc, m[0], Subtitle, mpController, 0);
    ZQ_META_MEMBER(pDesc, m[1], Subtitle, mhLanguageResource, 0);
    ZQ_META_MEMBER(pDesc, m[2], Subtitle, mhLanguageRes, 0);
}
