#pragma once
// The exchange node's model: where characters speak. An ordered list of entries, each naming a
// line of the node's own line collection or a note of its own note collection, and the chore that
// performs the exchange (voice, lip sync and subtitles are that chore's resources). The game-wide
// agent remap, which scripts fill, lets a dialog written for one cast be spoken by other agents.
//
// Stored form: the members (the chore handle, the node base with its flags, the entries), then,
// without length blocks, the note collection when flag 1 is set and the line collection when flag
// 2 is set. A collection that exists but holds nothing is deleted before writing, with its flag and
// its entries. A copy owns copies of the collections.

#include "core/containers/DCArray.h"
#include "core/containers/Map.h"
#include "core/text/String.h"
#include "dialog/DlgNode.h"
#include "resources/cache/Handle.h"

class Chore;
class DlgLine;
class DlgLineCollection;
class NoteCollection;

class DlgNodeExchange : public DlgNode {
    ZQ_DLG_NODE_CLASS(DlgNodeExchange)
public:
    enum EntryType : int {
        eLine = 1,
        eNote = 2,
    };
    // The node's flags that say which collections exist.
    static constexpr int kFlagHasNotes = 1;
    static constexpr int kFlagHasLines = 2;

    class Entry {
    public:
        static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
        int mID = 0;  // in the collection of its kind
        int mType = eLine;
    };

    DlgNodeExchange();
    DlgNodeExchange(const DlgNodeExchange& other);
    DlgNodeExchange& operator=(const DlgNodeExchange&) = delete;
    ~DlgNodeExchange() override;

    bool CollectLanguage(Set<Ptr<LanguageResProxy>>& lines) override;
    Ptr<DlgNodeInstance> CreateInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg) override;

    // The collections, made empty (and flagged) when missing.
    DlgLineCollection* GetLineCollection();
    NoteCollection* GetNoteCollection();
    // The line of that id; null when the collection does not hold it.
    DlgLine* GetLine(int id);
    // Appends the ids of the entries of that type, in order; how many were appended.
    int GetEntryIDs(EntryType type, DCArray<int>& ids) const;
    // Drops the entries whose line or note does not exist; the rest keep their order.
    void CleanupEntries();
    // Deletes (true: the flag cleared too) or empties an existing collection, then cleans the entries.
    void ClearLineCollection(bool deleteIt);
    void ClearNoteCollection(bool deleteIt);

    // --- the agent remap: agent names written in chores -> the agents that play them ---
    static Map<String, String>* GetAgentRemap() { return &msAgentRemapMap; }
    static void SetAgentRemap(const Map<String, String>& remap) { msAgentRemapMap = remap; }
    static void ClearAgentRemap() { msAgentRemapMap.clear(); }

    static MetaOpResult MetaOperation_Serialize(void* pObj, const MetaClassDescription* pClassDescription,
                                                const MetaMemberDescription* pContextDescription, void* pUserData);

    static Map<String, String> msAgentRemapMap;

    Handle<Chore> mhChore;
    DCArray<Entry> mEntries;                        // in playing order
    NoteCollection* mpNoteCollection = nullptr;     // owned
    DlgLineCollection* mpLineCollection = nullptr;  // owned
};
ZQ_DLG_NODE_FACTORY(DlgNodeFactoryExchange);

ZQ_META_CLASS_NAME_AS(DlgNodeExchange::Entry, "DlgNodeExchange::Entry");
ZQ_META_CLASS_NAME(DlgNodeExchange);
