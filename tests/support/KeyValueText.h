#pragma once
// The generators' model files: one line per key, the key then its numbers; '#' starts a comment
// line.

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace zqtest {

inline std::map<std::string, std::vector<double>> ReadKeyValues(const std::string& text)
{
    std::map<std::string, std::vector<double>> values;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream in(line);
        std::string key;
        in >> key;
        for (double v; in >> v;)
            values[key].push_back(v);
    }
    return values;
}

}  // namespace zqtest
