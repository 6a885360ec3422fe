#pragma once
// What the preferences and the data folders ask of the language, subtitle and dialog systems,
// which sit above the engine record. Those systems install a subclass when they start; until
// then (and with null) the defaults answer as an engine without them: no language is known,
// the game language is empty, the classic dialogs are live, and settings go nowhere.

#include "core/text/String.h"

class PropertySet;
template <class T>
class Handle;

class EngineLanguageServices {
public:
    virtual ~EngineLanguageServices() = default;

    // The installed services (never null: the defaults when none is installed). Installing
    // answers the previous ones (null for the defaults).
    static EngineLanguageServices& Get();
    static EngineLanguageServices* Install(EngineLanguageServices* services);

    // Language names ("english", "german"...) and the language of the game.
    virtual bool IsLanguageName(const String&) { return false; }
    virtual bool EnumerateLanguage(const String&) { return false; }
    virtual String GetGameLanguage() { return String(); }
    virtual void SetGameLanguage(const String&) {}
    // The game's language database by resource name ("french.langdb").
    virtual void SetGameLangDB(const String&) {}
    virtual void EnableSubtitles(bool) {}

    // Whether the dialog graphs (rather than the classic dialogs) are the live dialog system.
    virtual void ResetDialog20Enabled() {}
    virtual bool Dialog20Enabled() { return false; }
    virtual void Dialog20SetEnabled(bool) {}
    virtual void DlgSetGameLanguage(const String&) {}
    virtual void DlgSetDebuggingMode(bool) {}
    virtual void OnProjectPresentationPropsChanged(const Handle<PropertySet>&) {}
};
