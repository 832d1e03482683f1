/*
 * Cuts the 11-character stamp off each log line after checking its brackets and the blank behind
 * them.
 */
#include "worker_test_support.h"

#include <gtest/gtest.h>

std::vector<std::string> log_texts(const LogCell& logs) {
    std::vector<std::string> out;
    for (const auto& line : logs.get()) {
        EXPECT_TRUE(line.size() >= 11 && line[0] == '[' && line[9] == ']' && line[10] == ' ') << line;
        out.push_back(line.substr(11));
    }
    return out;
}
