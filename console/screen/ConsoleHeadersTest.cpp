// Every header of the console, included together in one source (the list is made when the build
// is configured, so a new header joins by itself). Two headers that define the same name break
// this build, rather than whichever file first happens to include both.
#include "AllConsoleHeaders.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace {

TEST(ConsoleHeaders, CellLayoutsUseTheRecordsRectangle)
{
    static_assert(std::is_same_v<CellRectArray::value_type, CellRect>);
    static_assert(std::is_same_v<decltype(LayerCell::frameRect), CellRect>);
    EXPECT_EQ(sizeof(CellRect), 16u);
}

}  // namespace
