#pragma once
// The language folder's answers to the engine record's questions (engine/EngineLanguageServices.h):
// language names, the game language of the dialog graphs and the classic game language database.
// Installed at start-up from the folder's registration.

#include "engine/EngineLanguageServices.h"

class LanguageEngineServices : public EngineLanguageServices {
public:
    bool IsLanguageName(const String& name) override;
    // Whether the name is exactly one of the fifteen lower-case language names.
    bool EnumerateLanguage(const String& name) override;
    String GetGameLanguage() override;
    void SetGameLanguage(const String& language) override;
    void SetGameLangDB(const String& name) override;
};
