#include "language/MarkedText.h"

#include "meta/description/MetaClassDescription_Typed.h"

#include <cstring>

void RetrieveMarkedText(const String& text, DCArray<String>& out, const char* begin, const char* end,
                        DCArray<Range>* ranges)
{
    out.Clear();
    if (ranges)
        ranges->Clear();
    const size_t beginLength = begin ? std::strlen(begin) : 0;
    const size_t endLength = end ? std::strlen(end) : 0;
    if (!beginLength || !endLength)
        return;
    size_t position = 0;
    while (position < text.size()) {
        const size_t open = text.find(begin, position);
        if (open == String::npos)
            break;
        const size_t first = open + beginLength;
        const size_t close = text.find(end, first);
        if (close == String::npos)
            break;
        out.Push_Back(String(text.substr(first, close - first)));
        if (ranges)
            ranges->Push_Back(Range{int(first), int(close)});
        position = close + endLength;
    }
}

namespace {

void RemoveSpans(String& text, char open, char close)
{
    size_t position = 0;
    while ((position = text.find(open, position)) != String::npos) {
        const size_t end = text.find(close, position + 1);
        if (end == String::npos)
            return;
        text.erase(position, end + 1 - position);
    }
}

}  // namespace

String RemoveAllComments(const String& text)
{
    String result = text;
    RemoveSpans(result, '[', ']');
    RemoveSpans(result, '{', '}');
    result.RemoveSurroundingWhitespace();
    return result;
}

void Range::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[2];
    pDesc->mClassFlags |= kMetaClass_NoBlocking;
    ZQ_META_MEMBER(pDesc, m[0], Range, min, 0);
    ZQ_META_MEMBER(pDesc, m[1], Range, max, 0);
}
