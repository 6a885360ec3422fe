#pragma once
// Seams inside the acting folder, answered by acting/ itself, so that tests can put a fake in and
// pieces built later can take their place.
//
//   ActingGuideServices    the palette classes of an actor's style guide, as the acting commands
//                          ask them; installed by the registration (StyleGuide.cpp)
//   ActingStatusServices   the runtime statuses of a palette class, ended when the class dies;
//                          installed by the registration (PaletteClassStatus.h); the default is a
//                          runtime with no statuses

#include "core/ServiceSeam.h"

class ActingPaletteClass;
class String;

class ActingGuideServices : public ServiceSeam<ActingGuideServices> {
public:
    virtual ~ActingGuideServices() = default;

    // Whether `word` names a palette class (by name or alternate name, ignoring case) of the guide
    // "<actor>.style". With `overrideFirst` the override map's replacement is taken whenever it
    // loads, also when the actor's own guide does not; without it only when the own guide loads.
    // `className` (when given and found) gets the class's own name. The default: no guides.
    virtual bool FindPaletteClass(const String& /*actor*/, const String& /*word*/, bool /*overrideFirst*/,
                                  String* /*className*/)
    {
        return false;
    }
};

class ActingStatusServices : public ServiceSeam<ActingStatusServices> {
public:
    virtual ~ActingStatusServices() = default;

    // Deletes, from every agent's status list, each status of `paletteClass`.
    virtual void DeletePaletteClassStatuses(ActingPaletteClass*) {}
};
