#pragma once
// Settings of a movie capture: frame rate and compressor. Carried by tool property sets; the
// engine only stores and streams them.

#include "meta/description/MetaClassDescription_Typed.h"

#include <cstdint>

class MovieCaptureInfo {
public:
    // Enumeration wrapper of the compressors; a new wrapper is left as it comes, the holder
    // sets its value.
    class EnumCompressorType : public EnumBase {
    public:
        enum { eUncompressed = 1, eCVID = 2, eIV32 = 3, eMSVC = 4, eIV50 = 5 };

        static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
        // From an int copies the number; anything else goes to the generic conversion.
        static MetaOpResult MetaOperation_ConvertFrom(void* pObj, const MetaClassDescription* pClassDescription,
                                                      const MetaMemberDescription* pContextDescription,
                                                      void* pUserData);
        // The value whose name is exactly the text (a String); none fails with a console line.
        static MetaOpResult MetaOperation_FromString(void* pObj, const MetaClassDescription* pClassDescription,
                                                     const MetaMemberDescription* pContextDescription, void* pUserData);
        // The current value's name into the String; a number without a name fails.
        static MetaOpResult MetaOperation_ToString(void* pObj, const MetaClassDescription* pClassDescription,
                                                   const MetaMemberDescription* pContextDescription, void* pUserData);

        int mVal;
    };

    MovieCaptureInfo() : mFPS(30) { mCType.mVal = EnumCompressorType::eUncompressed; }

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    int32_t mFPS;
    EnumCompressorType mCType;
};
ZQ_META_CLASS_NAME(MovieCaptureInfo);
ZQ_META_CLASS_NAME_AS(MovieCaptureInfo::EnumCompressorType, "MovieCaptureInfo::EnumCompressorType");
