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

// The middle sample (the upper of the two middle ones of an even count); 0 when there are none.
inline double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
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
