#pragma once
// Marked spans of dialog text, shared by both dialog systems: acting commands stand between "{" and
// "}", director's comments between "[" and "]".

#include "core/containers/DCArray.h"
#include "core/text/String.h"
#include "meta/description/MetaClassNames.h"

class MetaClassDescription;

// Character positions of a marked text inside its line: `min` its first character, `max` one past
// its last (where the end marker stands). Streamed as two ints without length blocks.
struct Range {
    int min = 0;
    int max = 0;

    bool operator==(const Range& other) const { return min == other.min && max == other.max; }
    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
};
ZQ_META_CLASS_NAME(Range);

// Empties `out`, then appends, in text order, every text between a begin marker and the next end
// marker after it, markers excluded; `ranges` (optional) is emptied and gets their positions. A
// begin marker without an end marker after it ends the search.
void RetrieveMarkedText(const String& text, DCArray<String>& out, const char* begin, const char* end,
                        DCArray<Range>* ranges);
// The text without its "[...]" spans, then without its "{...}" spans (markers included), white space
// stripped at both ends. A begin marker without its end marker stays, with the rest of the text.
String RemoveAllComments(const String& text);
