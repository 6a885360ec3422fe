#pragma once
// LanguageResProxy: how dialog graphs, text objects and scripts hold a line: its id alone, resolved
// at every use through LanguageDB::FindResourceGlobal, so it follows changes of the game language,
// reloads of per-language databases and lines that move between databases. Text, prefix and flags
// are read for the active localizations of the database the line is found in. Nothing is cached.

#include "core/Flags.h"
#include "core/text/String.h"
#include "language/LocalizeInfo.h"
#include "meta/ops/MetaOperation.h"

class LanguageRes;
class MetaClassDescription;
class MetaMemberDescription;

class LanguageResProxy {
public:
    LanguageResProxy() = default;
    explicit LanguageResProxy(uint32_t id) : mID(id) {}
    LanguageResProxy(const LanguageResProxy& other) = default;
    LanguageResProxy& operator=(const LanguageResProxy& other) = default;
    ~LanguageResProxy() { mID = 0; }

    // Start-up and shutdown steps of the engine; nothing to do.
    static void Initialize() {}
    static void Shutdown() {}

    // The line, or null (id 0, or nowhere). `localizations` gets the active localizations of the
    // database it was found in and stays as it was otherwise.
    LanguageRes* GetLanguageRes(LocalizeInfo& localizations, bool followAlias) const;
    // The best variant's text or prefix; empty when the line is not found. The second bool has no
    // effect.
    String GetText(bool followAlias, bool unused) const;
    String GetPrefix(bool followAlias, bool unused) const;
    // The line's flags, or a shared word of 0 when the line is not found: never write through it.
    const Flags& GetFlags(bool followAlias, bool unused) const;

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    static MetaOpResult MetaOperation_ObjectState(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                  void*);
    static MetaOpResult MetaOperation_ToString(void*, const MetaClassDescription*, const MetaMemberDescription*, void*);

    ZqULong mID;
};

// References live inside the objects that hold them; pointers count nothing.
inline void PtrModifyRefCount(LanguageResProxy*, int) {}

ZQ_META_CLASS_NAME(LanguageResProxy);
