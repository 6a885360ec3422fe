// MovieCaptureInfo and its compressor enumeration: defaults, text forms, conversions and the
// member-wise stream form.

#include "support/StreamTestHelpers.h"

#include "meta/props/MovieCaptureInfo.h"

using namespace zqtest;

namespace {

typedef MovieCaptureInfo::EnumCompressorType Compressor;

// Looks up the enumeration wrapper's class description on every call, so each test reaches the
// same description the meta operations use.
MetaClassDescription* CompressorClass() { return MetaClassDescription_Typed<Compressor>::GetMetaClassDescription(); }

class MovieCaptureInfoTest : public StreamTest {};

TEST_F(MovieCaptureInfoTest, NewInfoIsThirtyFramesUncompressed)
{
    // The object comes from the description's own New rather than a constructor, so the defaults
    // checked are those the type system gives; the same description must Delete it.
    MetaClassDescription* desc = MetaClassDescription_Typed<MovieCaptureInfo>::GetMetaClassDescription();
    MovieCaptureInfo* info = static_cast<MovieCaptureInfo*>(desc->New());
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(30, info->mFPS);
    // Value 1 is the one the table below names "Uncompressed".
    EXPECT_EQ(1, info->mCType.mVal);
    EXPECT_EQ(eMetaOp_Succeed, PerformMetaOperation(info, desc, nullptr, eMetaOpAddToPanel, nullptr, nullptr));
    desc->Delete(info);
    // Masking and comparing with the flag itself checks only that the enum-wrapper bit is set,
    // whatever other flags the class has.
    EXPECT_EQ(kMetaClass_EnumWrapper, CompressorClass()->mClassFlags & kMetaClass_EnumWrapper);
}

TEST_F(MovieCaptureInfoTest, CompressorNamesConvertBothWays)
{
    const struct {
        const char* name;
        int value;
    } names[] = {{"Uncompressed", 1}, {"CVID", 2}, {"IV32", 3}, {"MSVC", 4}, {"IV50", 5}};
    // Each name must give its value and that value must give back exactly the same text.
    for (const auto& n : names) {
        SCOPED_TRACE(n.name);
        Compressor c;
        // Starting from 0, which no name maps to, shows the value was set by the conversion and
        // not left over.
        c.mVal = 0;
        String text(n.name);
        EXPECT_EQ(eMetaOp_Succeed, PerformMetaOperation(&c, CompressorClass(), nullptr, eMetaOpFromString,
                                                        Meta::MetaOperation_FromString, &text));
        EXPECT_EQ(n.value, c.mVal);
        String back;
        EXPECT_EQ(eMetaOp_Succeed, PerformMetaOperation(&c, CompressorClass(), nullptr, eMetaOpToString,
                                                        Meta::MetaOperation_ToString, &back));
        EXPECT_EQ(n.name, back);
    }
    EXPECT_TRUE(mLines.mLines.empty());
}

TEST_F(MovieCaptureInfoTest, UnknownNamesAndValuesFailWithALine)
{
    Compressor c;
    c.mVal = 4;
    // Differs from "CVID" only in case, so the lookup fails and the earlier value 4 must stay.
    String text("cvid");  // names match exactly
    EXPECT_EQ(eMetaOp_Fail, PerformMetaOperation(&c, CompressorClass(), nullptr, eMetaOpFromString,
                                                 Meta::MetaOperation_FromString, &text));
    EXPECT_EQ(4, c.mVal);
    EXPECT_TRUE(mLines.Saw("MetaOperation_FromString: EnumCompressorType - Enum value \"cvid\" not found!"));

    // 9 lies outside the named values 1 to 5, so no text is found and the output string must keep
    // its old contents.
    c.mVal = 9;
    String out("unchanged");
    EXPECT_EQ(eMetaOp_Fail, PerformMetaOperation(&c, CompressorClass(), nullptr, eMetaOpToString,
                                                 Meta::MetaOperation_ToString, &out));
    EXPECT_EQ("unchanged", out);
    EXPECT_TRUE(mLines.Saw("MetaOperation_Totring: EnumCompressorType - Value \"9\" not found!"));
}

TEST_F(MovieCaptureInfoTest, ConvertsFromIntAndOtherwiseAsTheGenericConversion)
{
    Compressor c;
    c.mVal = 1;
    int number = 5;
    // An int source is copied straight into the wrapper's value: 5 gives mVal 5.
    Meta::ConvertFromInfo fromInt = {&number, MetaClassDescription_Typed<int>::GetMetaClassDescription()};
    EXPECT_EQ(eMetaOp_Succeed, PerformMetaOperation(&c, CompressorClass(), nullptr, eMetaOpConvertFrom,
                                                    Meta::MetaOperation_ConvertFrom, &fromInt));
    EXPECT_EQ(5, c.mVal);

    float other = 2.0f;
    Meta::ConvertFromInfo fromFloat = {&other, MetaClassDescription_Typed<float>::GetMetaClassDescription()};
    // For a float source the result and the value must match what the generic
    // MetaOperation_ConvertFrom gives on a copy, whatever that is.
    Compressor generic = c;
    const MetaOpResult expected = Meta::MetaOperation_ConvertFrom(&generic, CompressorClass(), nullptr, &fromFloat);
    EXPECT_EQ(expected, PerformMetaOperation(&c, CompressorClass(), nullptr, eMetaOpConvertFrom,
                                             Meta::MetaOperation_ConvertFrom, &fromFloat));
    EXPECT_EQ(generic.mVal, c.mVal);
}

TEST_F(MovieCaptureInfoTest, StreamsMemberByMember)
{
    MovieCaptureInfo written;
    written.mFPS = 24;
    written.mCType.mVal = Compressor::eIV50;
    {
        MetaStream stream;
        ASSERT_TRUE(stream.Open("data/capture.bin", eMetaStream_Write, 0));
        ASSERT_TRUE(PerformMetaSerialize(&stream, &written));
        ASSERT_TRUE(stream.Close());
    }
    MovieCaptureInfo read;
    MetaStream stream;
    // A bare name is found because the fixture makes "data/" the search root.
    ASSERT_TRUE(stream.Open("capture.bin", eMetaStream_Read, 0));
    EXPECT_TRUE(PerformMetaSerialize(&stream, &read));
    EXPECT_FALSE(stream.IsBad());
    EXPECT_EQ(24, read.mFPS);
    EXPECT_EQ(Compressor::eIV50, read.mCType.mVal);
}

}  // namespace
