#pragma once
// The process's resident memory, for the memory benchmarks: what the
// allocator keeps free is handed back first, so that only what is held counts.

#include <cstdlib>
#include <fstream>
#include <malloc.h>
#include <string>

inline double ResidentMb()
{
    malloc_trim(0);
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024;
    return 0;
}
