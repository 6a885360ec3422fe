// Notes: categories, deep copies, collections by id, and the streams' rules (a note renamed after
// its file, the entry-id generator kept as stored and left alone by writing, a repeated note id).

#include "game_state/Note.h"
#include "game_state/GameStateTestHelpers.h"
#include "meta/ops/MetaOperationDefaults.h"

namespace zqtest {
namespace {

class NoteTest : public SceneTest {
protected:
    void TearDown() override
    {
        // `msCategories` is static, so without this clear one test's categories would leak into
        // the next.
        NoteCategory::msCategories.clear();
        SceneTest::TearDown();
    }

    static Note MakeNote(int id, const char* name, std::initializer_list<const char*> texts)
    {
        Note note;
        note.miUniqueID = id;
        note.mName = name;
        for (const char* text : texts) {
            Note::Entry* entry = new Note::Entry();
            // Passing true advances the note's own generator, so a fresh note numbers its entries
            // 1, 2, 3; the copy and stream tests below rely on those ids.
            entry->miUniqueID = note.GetNextUniqueID(true);
            entry->mAuthor = "ann";
            entry->mCategory = "Clues";
            entry->mText = text;
            note.mEntries.Push_Back(Ptr<Note::Entry>(entry));
        }
        return note;
    }
    template <class T>
    bool Write(const char* file, T& object)
    {
        MetaStream out;
        // Short-circuiting means serializing runs only after a successful open, and Close runs
        // only after a successful serialize; any failing step makes Write return false.
        return out.Open(file, eMetaStream_Write, 0) && PerformMetaSerialize(&out, &object) && out.Close();
    }
    template <class T>
    bool Read(const char* file, T& object)
    {
        MetaStream in;
        // Unlike Write, no Close is called, so the result is only the open and the serialize.
        return in.Open(file, eMetaStream_Read, 0) && PerformMetaSerialize(&in, &object);
    }
};

TEST_F(NoteTest, CategoriesAreUniqueIgnoringCase)
{
    NoteCategory::AddCategory("clues", Color::Red);
    const int first = NoteCategory::msCategories["clues"].miUniqueID;
    // "Clues" matches "clues" ignoring case, so this add only warns; the stored colour stays Red.
    NoteCategory::AddCategory("Clues", Color::Blue);
    NoteCategory::AddCategory("Hints", Color::Green);
    EXPECT_EQ(NoteCategory::msCategories.size(), 2u);
    EXPECT_EQ(NoteCategory::msCategories["clues"].mColor, Color::Red);
    // "Hints" gets first + 1, which shows the refused "Clues" used up no id.
    EXPECT_EQ(NoteCategory::msCategories["Hints"].miUniqueID, first + 1);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Warning, Note Category with name \"Clues\" already exists"}));
}

TEST_F(NoteTest, CopiesAndCollectionsOwnWhatTheyHold)
{
    Note note = MakeNote(4, "letter", {"one", "two"});
    Note copy(note);
    // Different entry pointers in the copy show that a Note copy makes new entries rather than
    // sharing the originals.
    EXPECT_NE(copy.mEntries[0].Get(), note.mEntries[0].Get());
    EXPECT_EQ(copy.mEntries[1]->mText, "two");
    EXPECT_EQ(copy.mEntries[1]->miUniqueID, 2);
    EXPECT_EQ(copy.miUniqueID, 4);
    EXPECT_EQ(copy.miNextUniqueID, note.miNextUniqueID);

    NoteCollection notes;
    // A fresh collection hands out 1 and then 2, so GetNote(1) and GetNote(2) below find these
    // notes and GetNote(3) gives null.
    notes.mNotes[notes.GetNextUniqueID(true)] = new Note(note);
    notes.mNotes[notes.GetNextUniqueID(true)] = new Note(MakeNote(2, "map", {}));
    NoteCollection other(notes);
    EXPECT_NE(other.GetNote(1).Get(), notes.GetNote(1).Get());
    EXPECT_EQ(other.GetNote(2)->mName, "map");
    EXPECT_EQ(other.GetNote(3).Get(), nullptr);
    Set<int> ids;
    ids.insert(9);
    // With `ids` already holding 9, passing false adds 1 and 2 to it (3 ids); passing true empties
    // it first (2 ids).
    other.GetNoteIDs(ids, false);
    EXPECT_EQ(ids.size(), 3u);
    other.GetNoteIDs(ids, true);
    EXPECT_EQ(ids.size(), 2u);
    notes.Clear();
    EXPECT_TRUE(notes.mNotes.empty());
    // Clear also resets the generator, so the next id would be 1 again.
    EXPECT_EQ(notes.GetNextUniqueID(false), 1);
    // The copy still reads "one" after the source was cleared, so the collection copy owns copies
    // of its notes.
    EXPECT_EQ(other.GetNote(1)->mEntries[0]->mText, "one");
}

TEST_F(NoteTest, NotesStreamTheirEntriesAndTakeTheirFilesName)
{
    Note note = MakeNote(4, "Letter", {"one", "two", "three"});
    // 40 is well past the three entry ids, so a read that gives back 40 shows the generator is
    // stored as is and not rebuilt from the entries.
    note.miNextUniqueID = 40;
    ASSERT_TRUE(Write("letter.note", note));
    EXPECT_EQ(note.miNextUniqueID, 40);  // writing leaves the generator alone

    Note read;
    ASSERT_TRUE(Read("letter.note", read));
    // The file "letter" and the name "Letter" differ only in case, which counts as a match: no
    // rename and no line.
    EXPECT_EQ(read.mName, "Letter");  // equal ignoring case: kept
    EXPECT_EQ(read.miNextUniqueID, 40);
    ASSERT_EQ(read.mEntries.mSize, 3);
    EXPECT_EQ(read.mEntries[2]->miUniqueID, 3);
    EXPECT_EQ(read.mEntries[2]->mText, "three");
    // The entry's DateStamp survives the round trip; mYday is the field compared.
    EXPECT_EQ(read.mEntries[0]->mStamp.mYday, note.mEntries[0]->mStamp.mYday);
    EXPECT_TRUE(Lines().empty());

    ASSERT_TRUE(Write("scrap.note", note));
    Note renamed;
    ASSERT_TRUE(Read("scrap.note", renamed));
    // In a ".note" file the name is taken from the file name, and the two lines checked next
    // report it.
    EXPECT_EQ(renamed.mName, "scrap");
    ASSERT_EQ(mEntries.With("incorrect internal name").size(), 1u);
    EXPECT_EQ(mEntries.With("Warning, serialized note \"").size(), 1u);

    // A note inside another kind of file keeps its name.
    ASSERT_TRUE(Write("scrap.stuff", note));
    Note kept;
    ASSERT_TRUE(Read("scrap.stuff", kept));
    EXPECT_EQ(kept.mName, "Letter");
}

TEST_F(NoteTest, ACollectionNamingANoteTwiceKeepsTheLaterOne)
{
    NoteCollection notes;
    notes.mNotes[1] = new Note(MakeNote(1, "first", {"a"}));
    // Both notes carry id 1. On reading, the later one replaces the earlier, which leaves one note
    // and a warning line.
    notes.mNotes[2] = new Note(MakeNote(1, "second", {"b"}));  // stored under 2, but its id says 1
    notes.miNextUniqueID = 3;
    ASSERT_TRUE(Write("notes.stuff", notes));
    NoteCollection read;
    ASSERT_TRUE(Read("notes.stuff", read));
    ASSERT_EQ(read.mNotes.size(), 1u);
    EXPECT_EQ(read.GetNote(1)->mName, "second");
    // The collection's generator is also kept as stored.
    EXPECT_EQ(read.miNextUniqueID, 3);
    EXPECT_EQ(mEntries.With("note id 1 twice").size(), 1u);
}

TEST_F(NoteTest, DamagedNoteFilesFailWithALine)
{
    // tools/fixtures/make_dlog_fixtures.py: a collection naming note 4 twice, a note claiming more
    // entries than its bytes hold.
    AddFile("twice.ncol", MemoryFileSysScope::ReadFixture("dialog/twice.ncol"));
    AddFile("huge.note", MemoryFileSysScope::ReadFixture("dialog/huge_entries.note"));
    NoteCollection notes;
    ASSERT_TRUE(Read("twice.ncol", notes));
    ASSERT_EQ(notes.mNotes.size(), 1u);
    EXPECT_EQ(notes.GetNote(4)->mName, "second");
    EXPECT_EQ(mEntries.With("note id 4 twice").size(), 1u);
    Note note;
    // The count runs past the data, so the read fails; the next lines show a line is logged and no
    // entries are left behind.
    EXPECT_FALSE(Read("huge.note", note));
    EXPECT_EQ(mEntries.With("an element count runs past the end of its data").size(), 1u);
    EXPECT_EQ(note.mEntries.mSize, 0);
}

}  // namespace
}  // namespace zqtest
