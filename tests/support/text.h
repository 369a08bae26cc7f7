// Looking into the texts the tests get back: outputs, consoles, logs.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace tavrek::test {

// How often `needle` stands in `hay`, counting occurrences that do not
// overlap.
inline std::size_t count(const std::string& hay, const std::string& needle) {
    std::size_t n = 0;
    for (std::size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + needle.size())) ++n;
    return n;
}

// Whether `s` ends in `tail`; a failure shows both.
inline ::testing::AssertionResult endswith(const std::string& s, const std::string& tail) {
    if (s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "[" << s << "] does not end in [" << tail << "]";
}

}  // namespace tavrek::test
