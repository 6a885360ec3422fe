/*
 * Scans text for marker pairs with a single open/closed state, cuts out the bytes between the
 * markers, and strips comments and acting commands. RetrieveMarkedText reuses the pairs
 * FindMarkerPairs finds, writing them into the caller's array when one is given, else into a local
 * one.
 */
#include "language/MarkedText.h"

#include "meta/description/MetaClassDescription_Typed.h"

#include <cstring>
#include <strings.h>

void FindMarkerPairs(const char* text, DCArray<Range>& ranges, const char* begin, const char* end)
{
    ranges.Clear();
    const size_t beginLength = begin ? std::strlen(begin) : 0;
    const size_t endLength = end ? std::strlen(end) : 0;
    // A null text or a null or empty marker leaves `ranges` empty.
    if (!text || !beginLength || !endLength)
        return;
    const size_t length = std::strlen(text);
    bool open = false;
    size_t start = 0;
    // strncasecmp stops at the text's terminator, so a marker that does not fit never matches.
    for (size_t i = 0; i < length; ++i) {
        if (!open) {
            if (strncasecmp(text + i, begin, beginLength) == 0) {
                open = true;
                start = i;
            }
        } else if (strncasecmp(text + i, end, endLength) == 0) {
            // Example: in "a{x}" the begin marker is at 1 and the end marker at 3, giving {1, 3}.
            ranges.Push_Back(Range{int(start), int(i + endLength - 1)});
            open = false;
        }
    }
}

void RetrieveMarkedText(const String& text, DCArray<String>& pieces, const char* begin, const char* end,
                        DCArray<Range>* ranges)
{
    DCArray<Range> local;
    DCArray<Range>& found = ranges ? *ranges : local;
    FindMarkerPairs(text.c_str(), found, begin, end);
    pieces.Clear();
    const long beginLength = begin ? long(std::strlen(begin)) : 0;
    const long endLength = end ? long(std::strlen(end)) : 0;
    for (const Range& range : found) {
        // An end marker that starts inside the begin marker ("{" closing "{{") leaves no bytes
        // between them.
        const long count = long(range.max) - range.min - endLength - beginLength + 1;
        // Example: "{hi}" gives range {0, 3}, so count = 3 - 0 - 1 - 1 + 1 = 2 and the piece is
        // substr(1, 2), "hi". With begin "{{" and end "{", "{{" gives {0, 1} and count -1, so the
        // piece is empty.
        pieces.Push_Back(count > 0 ? String(text.substr(size_t(range.min + beginLength), size_t(count))) : String());
    }
}

void RemoveAllComments(String& text)
{
    // Director's comments go first, then acting commands, each kind searched on the text the
    // previous pass left.
    text.RemoveDelimited("[", "]", true);
    text.RemoveDelimited("{", "}", true);
    text.RemoveSurroundingWhitespace();
}

void Range::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[2];
    pDesc->mClassFlags |= kMetaClass_NoBlocking;
    ZQ_META_MEMBER(pDesc, m[0], Range, min, 0);
    ZQ_META_MEMBER(pDesc, m[1], Range, max, 0);
}
