#pragma once
// A console listener that keeps every line it is handed, for tests that check what was reported.

#include <string>
#include <vector>

#include "core/debug/ConsoleBase.h"
#include "meta/props/FunctionBase.h"

namespace zqtest {

class LineRecorder : public FunctionBase {
public:
    void Call(void* pArg, const MetaClassDescription*) const override;
    bool Saw(const std::string& text) const;     // a line holding `text`
    int CountOf(const std::string& text) const;  // lines holding `text`
    mutable std::vector<std::string> mLines;
};

}  // namespace zqtest
