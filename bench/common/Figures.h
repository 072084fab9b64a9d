// What the benchmark programs read from their command line and work out of their samples.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace bench {

// The value of the sample that p (0 to 1) of the others come at or below; 0 when there are none.
inline double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(p * static_cast<double>(values.size() - 1))];
}

// The number after the option named on the command line, never below least; fallback without it.
inline int IntOption(int argc, char** argv, const char* name, int fallback, int least)
{
    int value = fallback;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            value = std::max(least, std::atoi(argv[i + 1]));
    return value;
}

}  // namespace bench
