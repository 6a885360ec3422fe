#pragma once
// DialogUtils: the classic dialogs' names for the markup helpers of dialog text (director's
// comments "[...]", acting commands "{...}"), whose one body lives in language/MarkedText.h, shared
// with the dialog graphs. The rules are there.

#include "language/MarkedText.h"

class DialogUtils {
public:
    static void FindMarkerPairs(const char* text, DCArray<Range>& ranges, const char* begin, const char* end)
    {
        ::FindMarkerPairs(text, ranges, begin, end);
    }
    static void RetrieveMarkedText(const String& text, DCArray<String>& pieces, const char* begin, const char* end,
                                   DCArray<Range>* ranges)
    {
        ::RetrieveMarkedText(text, pieces, begin, end, ranges);
    }
    static void RemoveAllComments(String& text) { ::RemoveAllComments(text); }
};
