/*
 * Keeps one current language database in shLangDb and resolves lines from it by id or by file
 * name. SetGameLangDB swaps databases: it shuts the old one down, names the new one and loads it.
 * It then enables that database's localized data, pins it in the cache, sets the game language
 * from the name and lets failed line loads try again. Shutdown reverses the enabling and the pin
 * and clears the line records.
 */
#include "language/LanguageDatabase.h"

#include "core/CoreValueTypesMeta.h"
#include "engine/GameEngine.h"
#include "language/LanguageDB.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"
#include "resources/cache/HandleObjectInfo.h"

Handle<LanguageDatabase> LanguageDatabase::shLangDb;

namespace {

// Strips only the extension, so "name.ext" gives "name".
String ClassicBaseName(const String& name)
{
    String base = name;
    base.RemoveExtention();
    return base;
}

// Null and the shared not-found record are not real database records.
bool IsClassicRecord(const HandleObjectInfo* record)
{
    return record && record != HandleBase::kNotFound.GetHandleObjectInfo();
}

}  // namespace

void LanguageDatabase::SetGameLangDB(const String& name)
{
    Handle<LanguageDatabase> wanted;
    if (!name.empty())
        wanted = name;
    // Asking for the current database again does nothing, so the database is not reloaded.
    if (shLangDb.EqualTo(wanted))
        return;
    // Shutdown runs before the reassignment, so the old record is unpinned and its localized data
    // disabled.
    Shutdown();
    shLangDb = wanted;
    HandleObjectInfo* record = shLangDb.GetHandleObjectInfo();
    if (!IsClassicRecord(record))
        return;
    // Loads it when it can be loaded; a database that cannot stays named and nothing else changes.
    if (!shLangDb.ObjectPointer())
        return;
    // Localized data is enabled under the record's stored name, while the game language below
    // comes from the name passed in.
    GameEngine::EnabledLocalizedData(ClassicBaseName(record->mObjectName), true);
    // Pinned so the cache cannot unload the current database; Shutdown removes the pin.
    record->LockAsNotUnloadable(true);
    LanguageDB::SetGameLanguage(ClassicBaseName(name));
    // Runs after the language is set, so lines that failed earlier load against the new database.
    RetryFailedLines();
}

void LanguageDatabase::RetryFailedLines()
{
    const MetaClassDescription* lineClass = MetaClassDescription_Typed<LanguageResource>::GetMetaClassDescription();
    // Walks every handle record and resets only failed records whose class is exactly
    // LanguageResource.
    for (HandleObjectInfo* record = HandleObjectInfo::sHandleList.mpHead; record; record = record->mpNext) {
        if (record->mpClassDescription == lineClass && record->TestFlag(HandleObjectInfo::eLoadFailed))
            record->ResetLoadStatus();
    }
}

void LanguageDatabase::Shutdown()
{
    HandleObjectInfo* record = shLangDb.GetHandleObjectInfo();
    if (IsClassicRecord(record)) {
        // Localized data is disabled only if the database was loaded, but the pin is released in
        // either case.
        if (shLangDb.HasObject())
            GameEngine::EnabledLocalizedData(ClassicBaseName(record->mObjectName), false);
        record->LockAsNotUnloadable(false);
        // mpHandleObject is null when the database never loaded, and then there are no line
        // records to release.
        if (LanguageDatabase* db = static_cast<LanguageDatabase*>(record->mpHandleObject))
            db->ReleaseLineRecords();
    }
    shLangDb.Clear();
}

void LanguageDatabase::EnforceNewlines(String& text)
{
    // The "\r\n" pairs are replaced first; replacing lone "\r" first would turn each pair into two
    // newlines.
    text.ReplaceAllOccurrences("\r\n", "\n");
    text.ReplaceAllOccurrences("\r", "\n");
}

void LanguageDatabase::ReleaseLineRecords()
{
    for (auto& entry : mLanguageResources)
        entry.second.ClearHOI();
}

Ptr<LanguageResource> LanguageDatabase::GetResource(int id) const
{
    // The returned pointer refers to the map's own entry, so it stays valid only while that entry
    // exists.
    return Ptr<LanguageResource>(const_cast<LanguageResource*>(mLanguageResources.ValueAtKey(id)));
}

Ptr<LanguageResource> LanguageDatabase::GetResourceByFile(const String& name) const
{
    // An empty handle's name is empty too: an empty name would pick the first line without a
    // stored animation or voice, which is never the line of a file.
    if (name.empty())
        return Ptr<LanguageResource>();
    // A result of 0 means the name gives no number, so only the animation and voice names are
    // compared; the first match in map order wins.
    const int number = LanguageResource::IDFromResourceName(name);
    for (const auto& entry : mLanguageResources) {
        const LanguageResource& line = entry.second;
        if (line.mhAnimation.GetObjectName() == name || line.mhVoiceData.GetObjectName() == name ||
            (number != 0 && number == line.mId))
            return Ptr<LanguageResource>(const_cast<LanguageResource*>(&line));
    }
    return Ptr<LanguageResource>();
}

// Ignores the id and always returns an empty pointer.
Ptr<LanguageResource> LanguageDatabase::AddResource(int) { return Ptr<LanguageResource>(); }

// --- description ---

MetaOpResult LanguageDatabase::MetaOperation_Serialize(void* pObj, const MetaClassDescription* pClassDescription,
                                                       const MetaMemberDescription* pContextDescription,
                                                       void* pUserData)
{
    const MetaOpResult result = Meta::MetaOperation_Serialize(pObj, pClassDescription, pContextDescription, pUserData);
    // The generic serializer runs first; the stream's file name then becomes mName on both read
    // and write.
    static_cast<LanguageDatabase*>(pObj)->mName = static_cast<MetaStream*>(pUserData)->mFileName;
    return result;
}

MetaOpResult LanguageDatabase::MetaOperation_OpenEditor(void*, const MetaClassDescription*,
                                                        const MetaMemberDescription*, void*)
{
    // Opening an editor does nothing and reports success.
    return eMetaOp_Succeed;
}

void LanguageDatabase::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[1];
    static MetaOperationDescription sSerialize = {eMetaOpSerialize, &MetaOperation_Serialize, nullptr};
    static MetaOperationDescription sOpenEditor = {eMetaOpOpenEditor, &MetaOperation_OpenEditor, nullptr};
    pDesc->mExtension = kExtension;
    ZQ_META_MEMBER(pDesc, m[0], LanguageDatabase, mLanguageResources, 0);
    pDesc->InstallSpecializedMetaOperation(&sSerialize);
    pDesc->InstallSpecializedMetaOperation(&sOpenEditor);
}
