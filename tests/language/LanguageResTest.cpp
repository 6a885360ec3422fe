// Lines: ids, variants chosen for a wanted descriptor, text and its missing-text line, lengths, the
// default voice and animation names, and a line as a resource: loaded from the live databases,
// pinned, reloaded after its database lets go, and locking the dialog graphs that hold it.

#include "LanguageTestHelpers.h"

#include "language/LanguageLookupMap.h"

namespace {

using langtest::LineID;
using langtest::MakeLine;

using langtest::Fx;

class LanguageLines : public langtest::LanguageTest {};

TEST_F(LanguageLines, IdsAndResourceNames)
{
    EXPECT_EQ(LanguageRes::ConstructID(3, 5, 7), 3u * (1u << 21) + 5u * (1u << 12) + 7u);
    uint32_t project = 0, database = 0, entry = 0;
    LanguageRes::ParseID(LanguageRes::ConstructID(3, 5, 7), project, database, entry);
    EXPECT_EQ(project, 3u);
    EXPECT_EQ(database, 5u);
    EXPECT_EQ(entry, 7u);
    // Not masked: an entry past 12 bits runs into the database field, a database past 9 bits
    // into the project field.
    EXPECT_EQ(LanguageRes::ConstructID(0, 0, 4096), LanguageRes::ConstructID(0, 1, 0));
    EXPECT_EQ(LanguageRes::ConstructID(0, 1, 4096), LanguageRes::ConstructID(0, 1, 0));
    EXPECT_EQ(LanguageRes::ConstructID(1, 512, 0), LanguageRes::ConstructID(1, 0, 0));
    LanguageRes::ParseID(0xFFFFFFFFu, project, database, entry);
    EXPECT_EQ(project, 2047u);
    EXPECT_EQ(database, 511u);
    EXPECT_EQ(entry, 4095u);

    LanguageRes line;
    line.mID = 0xFFFFFFFFu;
    EXPECT_EQ(line.GetResourceName(), "4294967295.lang");

    // The number of a line name as a 32-bit strtoul reads it.
    const struct {
        const char* name;
        uint32_t id;
    } names[] = {
        {"123.lang", 123},
        {"4294967295.lang", 0xFFFFFFFFu},
        {"4294967296.lang", 0xFFFFFFFFu},
        {"99999999999999.lang", 0xFFFFFFFFu},
        {" 42.lang", 42},
        {"+7.lang", 7},
        {"-1.lang", 0xFFFFFFFFu},
        {"-5.lang", 0xFFFFFFFBu},
        {"abc.lang", 0},
        {"", 0},
    };
    for (const auto& n : names)
        EXPECT_EQ(LanguageRes::IDFromResourceName(n.name), n.id) << n.name;
}

// english (no flags), english with flag 0, german: the flagged variant when the flag is active,
// the plain one when not, the first when the language has no variant; a resolved line answers
// with its resolved variant; the exact match ignores scores.
TEST_F(LanguageLines, VariantsForAWantedDescriptor)
{
    LanguageDB db;
    ASSERT_TRUE(Read("lines.landb", db));
    const LanguageRes& line = *db.FindLine(Fx(1));
    const struct {
        uint32_t wanted;
        const char* best;
        const char* exact;
    } cases[] = {
        {1 | 0x100, "Hello, director.", "Hello, director."},
        {1 | 0x100 | 0x200, "Hello, director.", ""},
        {1, "Hello there.", "Hello there."},
        {1 | 0x200, "Hello there.", ""},
        {2, "Hallo.", "Hallo."},
        {3, "Hello there.", ""},  // french: every score 0, the first variant
        {0, "Hello there.", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.wanted);
        EXPECT_EQ(line.GetText(LocalizeInfo(c.wanted), false), c.best);
        EXPECT_EQ(line.GetText(LocalizeInfo(c.wanted), true), c.exact);
    }
    EXPECT_EQ(line.GetPrefix(LocalizeInfo(2), false), "FUHRER");
    EXPECT_EQ(line.GetPrefix(LocalizeInfo(3), true), "");

    const LanguageRes& resolved = *db.FindLine(Fx(6));
    for (uint32_t wanted : {1u, 2u, 3u, 0x102u})
        EXPECT_EQ(resolved.GetText(LocalizeInfo(wanted), false), "Resolved.") << wanted;
    EXPECT_EQ(resolved.GetText(LocalizeInfo(2), true), "Resolved.");
    EXPECT_EQ(resolved.GetText(LocalizeInfo(1), true), "");

    // An empty text of a found variant is reported; no variant at all is not.
    LanguageRes empty = MakeLine(77, "");
    mMemory->mLines.mLines.clear();
    EXPECT_EQ(empty.GetText(LocalizeInfo(1), false), "");
    EXPECT_TRUE(mMemory->mLines.Saw("Missing text for localization 77"));
    LanguageRes none;
    mMemory->mLines.mLines.clear();
    EXPECT_EQ(none.GetText(LocalizeInfo(1), false), "");
    EXPECT_EQ(none.GetBestLocalizedMatch(LocalizeInfo(1)), nullptr);
    EXPECT_TRUE(mMemory->mLines.mLines.empty());
}

// Lengths with the default timing (1 s at least, 0.075 s a letter), a silent line's acting
// command, and a stored override.
TEST_F(LanguageLines, Lengths)
{
    const LocalizeInfo english(1);
    LanguageRes ten = MakeLine(1, "0123456789");
    LanguageRes forty = MakeLine(2, "0123456789012345678901234567890123456789");
    EXPECT_FLOAT_EQ(ten.GetTextLength(english), 1.0f);
    EXPECT_FLOAT_EQ(forty.GetTextLength(english), 3.0f);
    EXPECT_FLOAT_EQ(forty.GetLength(english), 3.0f);  // no voice: the text
    LanguageRes none;
    EXPECT_FLOAT_EQ(none.GetTextLength(english), 1.0f);

    LanguageDB db;
    ASSERT_TRUE(Read("lines.landb", db));
    // "{s 2.5}" on a silent line: found once and kept.
    LanguageRes& silent = *db.FindLine(Fx(7));
    EXPECT_FLOAT_EQ(silent.GetLength(english), 2.5f);
    EXPECT_FLOAT_EQ(silent.mLengthOverride, 2.5f);
    const int parses = mActing.mParses;
    EXPECT_FLOAT_EQ(silent.GetLength(english), 2.5f);
    EXPECT_EQ(mActing.mParses, parses);
    // "{s}" without seconds: the text length, tested again at every call.
    LanguageRes& bare = *db.FindLine(Fx(8));
    EXPECT_FLOAT_EQ(bare.GetLength(english), 1.0f);
    EXPECT_FLOAT_EQ(bare.mLengthOverride, 0.0f);
    const int again = mActing.mParses;
    bare.GetLength(english);
    EXPECT_EQ(mActing.mParses, again + 1);
    // A stored override wins on a line that is not silent.
    EXPECT_FLOAT_EQ(db.FindLine(Fx(9))->GetLength(english), 3.0f);

    // The first valid silent command decides; invalid ones and other commands are passed over;
    // a line that is not silent is not parsed.
    const struct {
        const char* text;
        int flags;
        float length;
    } cases[] = {
        {"{bogus} {look at door} {  s 4  } {s 9}", LanguageRes::eIsSilent, 4.0f},
        {"{s} {s 9}", LanguageRes::eIsSilent, 0.0f},
        {"{s 0} {s 9}", LanguageRes::eIsSilent, 0.0f},
        {"{s 9}", 0, 0.0f},
        {"s 9", LanguageRes::eIsSilent, 0.0f},
    };
    for (const auto& c : cases) {
        LanguageRes line = MakeLine(5, c.text);
        line.mFlags.mFlags = c.flags;
        line.TestForLengthOverride(english);
        EXPECT_FLOAT_EQ(line.mLengthOverride, c.length) << c.text;
    }
}

// Default names by the alias (when it is another line) or the id; stored names win; "No Anim"
// gives no animation. Nothing here describes sounds or animations, so the voice that must exist
// is the empty stored handle.
TEST_F(LanguageLines, DefaultVoiceAndAnimationNames)
{
    LanguageRes line = MakeLine(1234, "x");
    EXPECT_EQ(line.RetrieveVoiceData(false).GetObjectName(), "1234.wav");
    EXPECT_EQ(line.RetrieveAnimation(false).GetObjectName(), "1234.anm");
    EXPECT_TRUE(line.RetrieveVoiceData(true).IsEmpty());
    EXPECT_FLOAT_EQ(line.GetVoiceLength(), 0.0f);
    line.mIDAlias = 5000;
    EXPECT_EQ(line.RetrieveVoiceData(false).GetObjectName(), "5000.wav");
    EXPECT_EQ(line.RetrieveAnimation(false).GetObjectName(), "5000.anm");
    line.mIDAlias = 1234;  // an alias to itself counts as none
    EXPECT_EQ(line.RetrieveAnimation(false).GetObjectName(), "1234.anm");
    line.mFlags.Set(LanguageRes::eNoAnim);
    EXPECT_TRUE(line.RetrieveAnimation(false).IsEmpty());

    LanguageDB db;
    ASSERT_TRUE(Read("lines.landb", db));
    const LanguageRes& stored = *db.FindLine(Fx(1));
    EXPECT_EQ(stored.RetrieveVoiceData(false).GetObjectName(), "guide_hello.wav");
    EXPECT_EQ(stored.RetrieveAnimation(false).GetObjectName(), "guide_hello.anm");
}

// A line resource loads the database's own line, pinned; a missing id warns; after the database
// clears the line, the record loads again at its next use.
TEST_F(LanguageLines, LinesAsResources)
{
    LanguageDB db;
    ASSERT_TRUE(Read("lines.landb", db));
    Handle<LanguageRes> handle(String(Fx(2)) + ".lang");
    EXPECT_EQ(handle.ObjectPointer(), db.FindLine(Fx(2)));  // the alias is not followed
    HandleObjectInfo* record = handle.GetHandleObjectInfo();
    EXPECT_TRUE(record->TestFlag(HandleObjectInfo::eNotUnloadable));
    EXPECT_EQ(db.FindLine(Fx(2))->GetHOI(), record);
    EXPECT_TRUE(Handle<LanguageRes>(String(Fx(9)) + ".lang").HasObject());

    mMemory->mLines.mLines.clear();
    Handle<LanguageRes> missing("777.lang");
    EXPECT_EQ(missing.ObjectPointer(), nullptr);
    EXPECT_TRUE(mMemory->mLines.Saw("Warning, attempting to load non-existent language resource with id: 777"));
    mMemory->mLines.mLines.clear();
    EXPECT_FALSE(Handle<LanguageRes>("778.lang").HasObject());
    EXPECT_TRUE(mMemory->mLines.Saw("non-existent language resource with id: 778"));

    // The line goes away: the record is unpinned and empty, and finds the line again once the
    // database holds it.
    db.Clear();
    EXPECT_FALSE(record->TestFlag(HandleObjectInfo::eNotUnloadable));
    EXPECT_EQ(record->mpHandleObject, nullptr);
    db.mLanguageResources.insert(ZqULong(Fx(2)), MakeLine(Fx(2), "back"));
    EXPECT_EQ(handle.ObjectPointer(), db.FindLine(Fx(2)));
    EXPECT_TRUE(record->TestFlag(HandleObjectInfo::eNotUnloadable));

    // The length operation looks the line up again by its id, following its alias.
    db.mLanguageResources.insert(ZqULong(Fx(3)), MakeLine(Fx(3), "0123456789012345678901234567890123456789", Fx(4)));
    db.mLanguageResources.insert(ZqULong(Fx(4)), MakeLine(Fx(4), "short"));
    float length = -1.0f;
    PerformMetaOperation(db.FindLine(Fx(3)), MetaClassDescription_Typed<LanguageRes>::GetMetaClassDescription(),
                         nullptr, eMetaOpGetLength, nullptr, &length);
    EXPECT_FLOAT_EQ(length, 1.0f);
    LanguageRes stray = MakeLine(LineID(9, 9, 9), "nowhere");
    PerformMetaOperation(&stray, MetaClassDescription_Typed<LanguageRes>::GetMetaClassDescription(), nullptr,
                         eMetaOpGetLength, nullptr, &length);
    EXPECT_FLOAT_EQ(length, 0.0f);
    db.Clear();
}

// Locking a line locks every loaded graph whose database holds it (databases excluded from
// searches and graphs that do not load pass); unlocking gives the counts back.
TEST_F(LanguageLines, LockingALineLocksItsGraphs)
{
    const uint32_t id = Fx(1);
    langtest::LangTestGraph intro, outro, hidden;
    for (langtest::LangTestGraph* graph : {&intro, &outro, &hidden})
        graph->mLangDB.mLanguageResources.insert(ZqULong(id), MakeLine(id, "held"));
    hidden.mLangDB.mFlags.Set(LanguageDB::eExcludeFromSearch);
    AddLoadedGraph("intro.dlog", intro);
    AddLoadedGraph("hidden.dlog", hidden);
    mDialogs.mGraphs["outro.dlog"] = &outro;  // live, but its resource does not load
    LanguageDB loose;                         // belongs to no graph
    loose.mLanguageResources.insert(ZqULong(id), MakeLine(id, "loose"));

    auto lockCount = [this](const char* name) { return mMemory->Cache().FindCachedObject(name)->mLockCount; };
    {
        HandleLock<LanguageRes> lock(String(id) + ".lang");
        ASSERT_NE(lock.ObjectPointer(), nullptr);
        EXPECT_EQ(lockCount("intro.dlog"), 1);
        EXPECT_EQ(lockCount("hidden.dlog"), 0);
        HandleLock<LanguageRes> second(String(id) + ".lang");  // the record's count only
        EXPECT_EQ(lockCount("intro.dlog"), 1);
    }
    EXPECT_EQ(lockCount("intro.dlog"), 0);
    loose.Clear();
    for (langtest::LangTestGraph* graph : {&intro, &outro, &hidden})
        graph->mLangDB.Clear();
}

}  // namespace
