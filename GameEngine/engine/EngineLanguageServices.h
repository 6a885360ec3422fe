#pragma once
// What the preferences and the data folders ask of the systems above the engine record, one class
// per answering folder. Until a system installs its implementation the defaults answer as an
// engine without it.
//
//   EngineLanguageServices   language/: no language is known, the game language is empty, the
//                            language database goes nowhere
//   EngineSpeechServices     speech/: the subtitles switch goes nowhere
//   EngineDialogServices     dialog/: the dialog graphs are off (the classic dialogs are live) and
//                            their settings go nowhere

#include "core/ServiceSeam.h"
#include "core/text/String.h"

class PropertySet;
template <class T>
class Handle;

class EngineLanguageServices : public ServiceSeam<EngineLanguageServices> {
public:
    virtual ~EngineLanguageServices() = default;

    // Language names ("english", "german"...) and the language of the game.
    virtual bool IsLanguageName(const String&) { return false; }
    virtual bool EnumerateLanguage(const String&) { return false; }
    virtual String GetGameLanguage() { return String(); }
    virtual void SetGameLanguage(const String&) {}
    // The game's language database by resource name ("french.langdb").
    virtual void SetGameLangDB(const String&) {}
};

// The subtitles answer apart from the language folder: they live in speech/, above it.
class EngineSpeechServices : public ServiceSeam<EngineSpeechServices> {
public:
    virtual ~EngineSpeechServices() = default;

    // "Enable Subtitles".
    virtual void EnableSubtitles(bool) {}
};

class EngineDialogServices : public ServiceSeam<EngineDialogServices> {
public:
    virtual ~EngineDialogServices() = default;

    // Whether the dialog graphs (rather than the classic dialogs) are the live dialog system.
    virtual void ResetDialog20Enabled() {}
    virtual bool Dialog20Enabled() { return false; }
    virtual void Dialog20SetEnabled(bool) {}
    virtual void DlgSetGameLanguage(const String&) {}
    virtual void DlgSetDebuggingMode(bool) {}
    virtual void OnProjectPresentationPropsChanged(const Handle<PropertySet>&) {}
};
