#pragma once
// What subtitles (speech/) ask of the classic dialogs (dlg/): the dialog instance that plays a
// line and whether that instance shows subtitles. Subtitles and the classic dialogs share a layer,
// so the class stands here, below both; dlg/'s runtime answers it. The default is an engine
// without classic dialogs: no line belongs to an instance.

#include "core/ServiceSeam.h"

class PlaybackController;

class SubtitleDialogServices : public ServiceSeam<SubtitleDialogServices> {
public:
    virtual ~SubtitleDialogServices() = default;

    // The id of the classic dialog instance whose line the controller plays (the controller's
    // "dialog_instance" object data); -1 when it has none.
    virtual int DialogInstanceID(PlaybackController&) { return -1; }
    // Whether a classic dialog instance with that id lives; `showSubtitles` then gets whether it
    // shows subtitles.
    virtual bool FindDialogInstance(int /*id*/, bool& /*showSubtitles*/) { return false; }
    // The classic dialog instance whose chore is being made at this moment, for the classic lines
    // that chore plays (speech/); -1 at all other times.
    virtual int CurrentDialogInstanceID() { return -1; }
};
