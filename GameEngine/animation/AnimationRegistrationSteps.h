#pragma once
// The class steps of the animation folder's parts, each defined beside the classes it registers
// and run from AnimationRegistration.cpp.

namespace AnimationRegistrationSteps {

void RegisterAnimationClasses();        // Animation.cpp: the resource and its handles
void RegisterCompressedTrackClasses();  // CompressedTracks.cpp: the bit-packed tracks, packed poses
void RegisterVertexTrackClasses();      // CompressedVertexTracks.cpp: the vertex tracks
void RegisterChoreClasses();            // Chore.cpp: chores, their parts, handles
void RegisterChorePlayback();           // ChoreInst.cpp: instances, add-to-chore handlers
void RegisterAnimOrChoreClasses();      // AnimOrChore.cpp: the reference and its animated values
void RegisterSkeletonClasses();         // Skeleton.cpp: the skeleton resource and its handles
void RegisterProceduralClasses();       // ProceduralLookAt.cpp, InverseKinematics.cpp: look-at, eyes, IK
void RegisterLipSyncClasses();          // LipSync.cpp: phoneme tables, their handles, the module
void InstallLipSyncServices();          // LipSync.cpp: the lip-sync module's row
void RemoveLipSyncServices();
void InstallSkeletonServices();  // Skeleton.cpp: the skeleton module's row, scene's bone nodes
void RemoveSkeletonServices();

}  // namespace AnimationRegistrationSteps
