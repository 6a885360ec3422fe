#pragma once
// Marked pieces of dialog text, one body for both dialog systems (dlg/'s DialogUtils forwards
// here): acting commands stand between "{" and "}", director's comments between "[" and "]".
//
// A pair opens at a begin marker and closes at the first end marker after it: pairs do not nest
// (inside a pair only the end marker is looked for, from the byte after the begin marker's first
// byte), an end marker outside a pair is ignored, and a pair still open at the end of the text is
// dropped. Markers are compared without regard to letter case; a marker that does not fit before
// the end of the text does not match; a null or empty marker finds no pair. Texts are bytes:
// indices and lengths count bytes.

#include "core/containers/DCArray.h"
#include "core/text/String.h"
#include "meta/description/MetaClassNames.h"

class MetaClassDescription;

// One marker pair in its text: `min` the index of the begin marker's first byte, `max` that of the
// end marker's last byte; both belong to the range. Streamed as two ints without length blocks.
struct Range {
    int min = 0;
    int max = 0;

    bool operator==(const Range& other) const { return min == other.min && max == other.max; }
    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
};
ZQ_META_CLASS_NAME(Range);

// Empties `ranges`, then appends the pairs of `text` in the order they occur.
void FindMarkerPairs(const char* text, DCArray<Range>& ranges, const char* begin, const char* end);
// Empties `pieces`, then appends the bytes between the markers of every pair, in order (empty for a
// pair with nothing between, or whose end marker overlaps its begin marker, as "{" inside "{{").
// `ranges`, when given, receives the pairs (markers included).
void RetrieveMarkedText(const String& text, DCArray<String>& pieces, const char* begin, const char* end,
                        DCArray<Range>* ranges);
// Takes out every director's comment, then every acting command, markers included
// (String::RemoveDelimited with tidied blanks: one blank stays where the piece was, two after a
// full stop), then trims blanks, tabs and line ends at both ends. Each kind is searched from the
// start of the text: an end marker before the first begin marker stops the removal of that kind,
// and a comment holding a begin marker of its own is cut at its first end marker.
void RemoveAllComments(String& text);
