#pragma once
// The classic dialogs' map from game actors to agents, as the acting commands of dialog text ask
// it. The acting subsystem and the classic dialogs (dlg/) share a layer, so the class stands here,
// below both; dlg/ answers it once built. The default is an engine without the map: no word names
// a game actor.

#include "core/ServiceSeam.h"

class String;

class ActorMapServices : public ServiceSeam<ActorMapServices> {
public:
    virtual ~ActorMapServices() = default;

    // Whether `name` is a game actor of the map.
    virtual bool GameActorExists(const String&) { return false; }
};
