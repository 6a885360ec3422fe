/*
 * Forwards each engine language question to the folder's own classes: LanguageDB for names and the
 * game language, LocalizeInfo for enumeration, LanguageDatabase for the classic database.
 */
#include "language/LanguageEngineServices.h"

#include "language/LanguageDB.h"
#include "language/LanguageDatabase.h"
#include "language/LocalizeInfo.h"

bool LanguageEngineServices::IsLanguageName(const String& name) { return LanguageDB::IsLanguageName(name); }

bool LanguageEngineServices::EnumerateLanguage(const String& name)
{
    // Any non-zero result from LocalizeInfo counts as true.
    return LocalizeInfo::EnumerateLanguage(name) != 0;
}

String LanguageEngineServices::GetGameLanguage() { return LanguageDB::GetGameLanguage(); }

void LanguageEngineServices::SetGameLanguage(const String& language) { LanguageDB::SetGameLanguage(language); }

void LanguageEngineServices::SetGameLangDB(const String& name) { LanguageDatabase::SetGameLangDB(name); }
