#pragma once

// What a planted plugin does when it is loaded: it adds a line to the file named by KADRELIO_PLANTED_MARKER.
#include <cstdio>
#include <cstdlib>

namespace planted {

struct Marker {
    explicit Marker(const char* kind)
    {
        const char* path = std::getenv("KADRELIO_PLANTED_MARKER");
        if (!path)
            return;
        if (std::FILE* file = std::fopen(path, "a")) {
            std::fprintf(file, "loaded: %s\n", kind);
            std::fclose(file);
        }
    }
};

} // namespace planted
