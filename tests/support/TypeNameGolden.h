#pragma once
// The golden rows of tests/data/meta/type_names_<area>.txt: internal type names and the CRC-64
// hashes tools/fixtures/type_name_model.py computes for them on its own.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

namespace zqtest {

// Name -> hash of every row of the file (a name of tests/data/meta/, e.g. "type_names_mesh.txt").
inline std::map<std::string, uint64_t> ReadTypeNameGolden(const std::string& file)
{
    std::map<std::string, uint64_t> golden;
    std::ifstream in(std::string(ZQ_TEST_DATA_DIR) + "/meta/" + file);
    EXPECT_TRUE(in.good()) << file;
    for (std::string line; std::getline(in, line);) {
        char name[512];
        unsigned long long hash = 0;
        if (!line.empty() && line[0] != '#' && sscanf(line.c_str(), "%511s 0x%llx", name, &hash) == 2)
            golden[name] = hash;
    }
    EXPECT_FALSE(golden.empty()) << file;
    return golden;
}

}  // namespace zqtest
