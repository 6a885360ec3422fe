#pragma once
// The footsteps agent module: makes a character's steps audible. It watches the agent's foot
// nodes named by "Footsteps - Foot Nodes"; a foot that comes down below the minimum height (in
// the agent's own frame) after having been above the maximum plays the next sound of "Footsteps
// - Sound files", in the list's own order, on a new controller on real time at the volume adjust
// (one sound a frame however many feet come down). While "Footsteps - Use Walk Animator" holds
// (absent: true) and the agent has a walk animator, feet count only while its forward slot plays
// at a contribution of 0.9 or more. A paused scene steps nothing.
//
// On for an agent whose set has "module_footsteps.prop" among its ancestors; object data of the
// agent's node under the empty symbol, a Periodic. Main thread only.

#include "audio/SoundData.h"
#include "core/containers/DCArray.h"
#include "core/memory/Ptr.h"
#include "core/text/String.h"
#include "core/thread/Periodic.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/description/MetaClassNames.h"
#include "meta/props/PropertySet.h"
#include "resources/cache/Handle.h"
#include "scene/Node.h"

#include <cstddef>

class Agent;
class FootSteps;

inline void PtrModifyRefCount(FootSteps*, int) {}

class FootSteps : public Periodic {
public:
    static constexpr const char* kFootStepSoundsKey = "Footsteps - Sound files";
    static constexpr const char* kFootStepVolumeKey = "Footsteps - Volume Adjust";
    static constexpr const char* kFootStepMinHeightKey = "Footsteps - Min Height";
    static constexpr const char* kFootStepMaxHeightKey = "Footsteps - Max Height";
    static constexpr const char* kFootStepUseWalkAnimatorKey = "Footsteps - Use Walk Animator";
    static constexpr const char* kFootStepsPreload = "Footsteps - Preload";
    static constexpr const char* kFootNodesKey = "Footsteps - Foot Nodes";

    // One foot: down after sinking below the minimum height, up again above the maximum.
    class FootStepMonitor {
    public:
        void SetNode(Ptr<Node>& node)
        {
            mpNode = node;
            mbDown = false;
        }
        // Whether the foot came down this frame.
        bool Update();

        Ptr<Node> mpNode;
        Ptr<Agent> mpAgent;
        float mMinHeight = 0.05f;
        float mMaxHeight = 0.075f;
        bool mbDown = false;
    };

    static void* operator new(size_t size);
    static void operator delete(void* p);

    FootSteps() = default;
    FootSteps(const FootSteps&) = delete;
    FootSteps& operator=(const FootSteps&) = delete;
    ~FootSteps() override;

    static void OnSetupAgent(Ptr<Agent>& agent, Handle<PropertySet>& moduleProps);
    void SetAgent(Ptr<Agent> agent);
    void PeriodicCall() override;
    void PlayFootStepSound();
    void Shuffle();

    void SetFootStepSounds(const DCArray<Handle<SoundData>>& sounds);
    void SetFootStepVolumeAdjust(const float& volume) { mVolumeAdjust = volume; }
    void SetMinHeight(const float& height);
    void SetMaxHeight(const float& height);
    void SetUseWalkAnimator(const bool& on) { mbUseWalkAnimator = on; }
    void SetPreload(const bool& on);
    void SetFootNodes(const DCArray<String>& names);

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    Ptr<Agent> mpAgent;
    bool mbPreload = false;
    int mNextIndex = 0;
    float mVolumeAdjust = 0.5f;
    float mMinHeight = 0.05f;
    float mMaxHeight = 0.075f;
    bool mbUseWalkAnimator = true;
    DCArray<int> mPlayOrder;
    DCArray<String> mFootNodeNames;
    DCArray<Handle<SoundData>> mSounds;
    DCArray<FootStepMonitor> mMonitors;

private:
    void PreloadSounds();
};

ZQ_META_CLASS_NAME(FootSteps);
