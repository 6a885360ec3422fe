/*
 * Get answers the installed object, else a static default; Install replaces it and returns the
 * previous one.
 */
#include "mesh/MeshSkeletons.h"

namespace {

MeshSkeletons sAbsent;
MeshSkeletons* spInstalled = nullptr;

}  // namespace

MeshSkeletons& MeshSkeletons::Get() { return spInstalled ? *spInstalled : sAbsent; }

MeshSkeletons* MeshSkeletons::Install(MeshSkeletons* skeletons)
{
    MeshSkeletons* previous = spInstalled;
    spInstalled = skeletons;
    return previous;
}
