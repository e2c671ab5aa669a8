#include "engine/platform/internal/keep_libraries.hpp"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MAZEWING_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define MAZEWING_LEAK_CHECKED 1
#endif

#ifdef MAZEWING_LEAK_CHECKED
#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>
#endif

namespace engine {

void keepLoadedLibrariesForLeakReports() {
#ifdef MAZEWING_LEAK_CHECKED
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            if (info->dlpi_name && info->dlpi_name[0] != '\0') {
                static_cast<std::vector<std::string>*>(data)->emplace_back(info->dlpi_name);
            }
            return 0;
        },
        &names);
    // Opened once more with RTLD_NODELETE (and never closed): a later dlclose by
    // whoever loaded the library leaves it mapped. RTLD_NOLOAD loads nothing new.
    for (const std::string& name : names) {
        dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    }
#endif
}

} // namespace engine
