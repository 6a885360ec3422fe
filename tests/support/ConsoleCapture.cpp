/*
 * Keeps the text of each console line handed to Call, then answers whether, or in how many kept
 * lines, a given substring appears.
 */
#include "support/ConsoleCapture.h"

namespace zqtest {

void LineRecorder::Call(void* pArg, const MetaClassDescription*) const
{
    mLines.push_back(static_cast<const TextBuffer::Line*>(pArg)->Text());
}

bool LineRecorder::Saw(const std::string& text) const { return CountOf(text) > 0; }

int LineRecorder::CountOf(const std::string& text) const
{
    int n = 0;
    // Counts matching lines, not matches: a line holding the text twice adds one.
    for (const std::string& line : mLines)
        if (line.find(text) != std::string::npos)
            ++n;
    return n;
}

}  // namespace zqtest
