#pragma once
// The files of tests/fixtures, compiled into the tests, so that a test
// program needs no path to them wherever it runs (under Wine, for one).

#include <string>

namespace umorvek::test {

// The bytes of tests/fixtures/Name; throws std::out_of_range for another name.
const std::string& Fixture(const std::string& Name);

} // namespace umorvek::test
