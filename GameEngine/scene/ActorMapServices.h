#pragma once
// The classic dialogs' map from game actors to agents, as the acting commands of dialog text and
// the mood runtime ask it, and the dialog instance running now. The acting subsystem and the
// classic dialogs (dlg/) share a layer, so the class stands here, below both; dlg/ answers it (the
// game's actor map; the current instance from its manager). The default is an engine without
// classic dialogs: no word names a game actor, no actor maps to an agent, and no dialog instance is
// current.

#include "core/ServiceSeam.h"
#include "core/text/String.h"

class ActorMapServices : public ServiceSeam<ActorMapServices> {
public:
    virtual ~ActorMapServices() = default;

    // Whether `name` is a game actor of the map.
    virtual bool GameActorExists(const String&) { return false; }
    // The agent name the map gives for the actor; empty: none.
    virtual String GameActorToAgent(const String&) { return String(); }
    // The current classic dialog instance, else the only solo one; -1: none.
    virtual int GetCurrentSingleDialogInstanceID() { return -1; }
};
