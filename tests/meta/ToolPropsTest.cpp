// ToolProps: written as '0' always; read past the property set a tool may have put after a '1'.

#include "support/PropertySetTestHelpers.h"

#include "meta/props/ToolProps.h"

#include <string>

// Wraps a ToolProps followed by an int, so a read shows whether ToolProps took exactly its own
// bytes: a wrong count would shift mAfter.
class ToolPropsHolder {
public:
    ToolProps mToolProps;
    int mAfter = 0;

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc)
    {
        // Static so the records outlive this call; the order of the two ZQ_META_MEMBER lines is
        // the order the members are streamed.
        static MetaMemberDescription m[2];
        ZQ_META_MEMBER(pDesc, m[0], ToolPropsHolder, mToolProps, 0);
        ZQ_META_MEMBER(pDesc, m[1], ToolPropsHolder, mAfter, 0);
    }
};
ZQ_META_CLASS_NAME(ToolPropsHolder);

using namespace zqtest;

namespace {

class ToolPropsTest : public PropertySetTest {
protected:
    // Writes a '1' byte, then `set` (when given), then the int 77, as a tool's file would.
    void WriteWithSet(const char* name, PropertySet* set, bool truncate = false)
    {
        MetaStream stream;
        ASSERT_TRUE(stream.Open(String("data/") + name, eMetaStream_Write, 0));
        // The marker is the character '1', not the number 1, as a tool's file holds it before a
        // property set.
        int8_t present = '1';
        stream.serialize_int8(present);
        if (set) {
            ASSERT_TRUE(PerformMetaSerialize(&stream, set));
        }
        int after = 77;
        // With truncate the file ends where the set ends, or right after the marker when there is
        // no set, so a reader expecting more runs out of bytes.
        if (!truncate)
            stream.serialize_int32(after);
        ASSERT_TRUE(stream.Close());
    }

    // Files are written under a "data/" path but opened here by bare name, the key the helpers'
    // store uses (mpData->mFiles["cut.bin"]). The stream belongs to the caller so it can keep
    // reading after the ToolProps.
    MetaOpResult Read(const char* name, ToolProps& props, MetaStream& stream)
    {
        EXPECT_TRUE(stream.Open(name, eMetaStream_Read, 0));
        // Runs the serialize operation directly rather than PerformMetaSerialize, so the caller
        // gets the MetaOpResult and can tell eMetaOp_Fail from eMetaOp_Succeed.
        return PerformMetaOperation(&props, MetaClassDescription_Typed<ToolProps>::GetMetaClassDescription(), nullptr,
                                    eMetaOpSerialize, Meta::MetaOperation_Serialize, &stream);
    }
};

TEST_F(ToolPropsTest, WritesNoPropertiesAndReadsBackFalse)
{
    ToolPropsHolder written;
    // Set before writing so the check after the write shows the writer itself clears it.
    written.mToolProps.mbHasProps = true;
    written.mAfter = 5;
    {
        MetaStream stream;
        ASSERT_TRUE(stream.Open("data/holder.bin", eMetaStream_Write, 0));
        ASSERT_TRUE(PerformMetaSerialize(&stream, &written));
        ASSERT_TRUE(stream.Close());
    }
    EXPECT_FALSE(written.mToolProps.mbHasProps);  // cleared by writing

    ToolPropsHolder read;
    // Preset to true so a false after reading can only come from the '0' in the file.
    read.mToolProps.mbHasProps = true;
    MetaStream stream;
    ASSERT_TRUE(stream.Open("holder.bin", eMetaStream_Read, 0));
    EXPECT_TRUE(PerformMetaSerialize(&stream, &read));
    EXPECT_FALSE(read.mToolProps.mbHasProps);
    // The int after the ToolProps still reads as 5, so the ToolProps took exactly its one byte.
    EXPECT_EQ(5, read.mAfter);

    const MetaClassDescription* desc = MetaClassDescription_Typed<ToolProps>::GetMetaClassDescription();
    // Both bits must be set; any other class flags are masked off.
    EXPECT_EQ(uint32_t(kMetaClass_NoBlocking | kMetaClass_SymbolOrToolProps),
              desc->mClassFlags & (kMetaClass_NoBlocking | kMetaClass_SymbolOrToolProps));
}

TEST_F(ToolPropsTest, ReadsPastAPropertySetAndRemembersItWasThere)
{
    Handle<PropertySet> parent = NewSet("tool_parent.prop");
    PropertySet set;
    set.SetKeyValue(K("Exposure"), 3);
    set.SetKeyValue(K("Label"), String("key light"));
    set.AddParent(parent, false);
    WriteWithSet("with_set.bin", &set);
    // Cleared before reading so the written set no longer sits in the parent's child list; only a
    // set built during the read could then be found there.
    set.Clear();

    ToolProps props;
    MetaStream stream;
    EXPECT_EQ(eMetaOp_Succeed, Read("with_set.bin", props, stream));
    EXPECT_TRUE(props.mbHasProps);
    int after = 0;
    stream.serialize_int32(after);
    // 77 follows the set, so reading ToolProps consumed the whole set and nothing beyond it.
    EXPECT_EQ(77, after);
    EXPECT_FALSE(stream.IsBad());
    stream.Close();
    // The set read was dropped: the parent has no child left behind.
    EXPECT_TRUE(parent.ObjectPointer()->mChildList.empty());
}

TEST_F(ToolPropsTest, ASetCutShortFails)
{
    PropertySet set;
    set.SetKeyValue(K("Exposure"), 3);
    // Without a set the file is a lone '1' with nothing after it; with one, the set's tail is cut
    // below. Both must fail.
    for (bool withSet : {false, true}) {
        SCOPED_TRACE(withSet);
        WriteWithSet("cut.bin", withSet ? &set : nullptr, true);
        if (withSet) {
            // Drop the last bytes of the set.
            std::string& bytes = mpData->mFiles["cut.bin"];
            // Three bytes off the end leave the set's last field incomplete, so the stream runs
            // out inside the set.
            bytes.resize(bytes.size() - 3);
        }
        ToolProps props;
        MetaStream stream;
        EXPECT_EQ(eMetaOp_Fail, Read("cut.bin", props, stream));
        EXPECT_TRUE(stream.IsBad());
    }
    set.Clear();
}

// A tool's file may nest: a set holding tool properties holding a set again. Written here by
// swapping ToolProps' writer for one that always puts a set after '1', `smLevels` deep.
class NestingWriter {
public:
    static MetaOpResult Serialize(void*, const MetaClassDescription*, const MetaMemberDescription*, void* pUserData)
    {
        MetaStream* stream = static_cast<MetaStream*>(pUserData);
        int8_t present = smLevels > 0 ? '1' : '0';
        stream->serialize_int8(present);
        // Checked before the decrement: from 3 the writer puts '1' at levels 3, 2 and 1, and the
        // fourth, innermost ToolProps gets a '0', leaving smLevels at -1.
        if (smLevels-- > 0) {
            PropertySet set;
            // The value is itself a ToolProps, so serializing the set comes back into this writer
            // while it is swapped in.
            set.SetKeyValue(K("Inner"), ToolProps());
            PerformMetaSerialize(stream, &set);
        }
        return eMetaOp_Succeed;
    }
    static int smLevels;
};
int NestingWriter::smLevels = 0;

TEST_F(ToolPropsTest, NestingIsBounded)
{
    MetaOperationDescription* op = MetaClassDescription_Typed<ToolProps>::GetMetaClassDescription()->mpOperations;
    // Walks ToolProps' operation list to the serialize entry so its function can be swapped and
    // later put back.
    while (op && op->mId != eMetaOpSerialize)
        op = op->mpNext;
    ASSERT_NE(nullptr, op);
    const MetaOperation reader = op->mpOpFn;

    const struct {
        int levels;
        bool ok;
    } cases[] = {{3, true}, {40, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.levels);
        // Clears captured log lines so the count below covers only this case.
        mLines.mLines.clear();
        op->mpOpFn = &NestingWriter::Serialize;
        NestingWriter::smLevels = c.levels;
        {
            ToolProps top;
            MetaStream stream;
            ASSERT_TRUE(stream.Open("data/nested.bin", eMetaStream_Write, 0));
            PerformMetaSerialize(&stream, &top);
            ASSERT_TRUE(stream.Close());
        }
        // The reader is put back before reading, so the file is parsed by ToolProps' own code.
        op->mpOpFn = reader;

        ToolProps props;
        MetaStream stream;
        EXPECT_EQ(c.ok ? eMetaOp_Succeed : eMetaOp_Fail, Read("nested.bin", props, stream));
        // True even on failure: the outermost '1' has been read before the depth is exceeded.
        EXPECT_TRUE(props.mbHasProps);
        EXPECT_EQ(c.ok ? 0 : 1, mLines.CountOf("tool properties nested too deep"));
    }
}

}  // namespace
