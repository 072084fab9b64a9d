#pragma once
// The table areas of a test process, mapped once for all its tests: untouched capacity costs no
// memory. Test-only.
#include <cstdlib>

#include "console/records/ShowObject.h"

namespace records_test {

inline ShowTableAreas& TestTableAreas()
{
    static ShowTableAreas areas = [] {
        ShowTableAreas made{};
        if (!AllocateShowTableAreas(made))
            std::abort();
        return made;
    }();
    return areas;
}

}  // namespace records_test
