#pragma once
// Paths the build knows and a test program needs at run time (fixture libraries and programs it
// made, the staged install tree), by name. The build writes them beside the program, one
// "NAME=path" a line, in "<program>.fixtures"; no compile line names a build folder, so the test
// sources compile the same in every clone and another clone's build takes them from the cache.

#include <string>
#include <string_view>

namespace m470test {

// The path named `name`; throws std::runtime_error when the program's list has none of that name.
std::string FixturePath(std::string_view name);

}  // namespace m470test
