#include "suite/ZOpParams.h"

#include <mutex>
#include <string>

namespace {

std::mutex markerMutex;
std::u16string marker;

} // namespace

ZOP_EXPORT void GetParams(const char16_t **params) {
    if (!params)
        return;
    std::lock_guard lock(markerMutex);
    *params = marker.c_str();
}

ZOP_EXPORT void SetParams(const char16_t *params) {
    try {
        std::lock_guard lock(markerMutex);
        marker = params ? std::u16string(params) : std::u16string();
    } catch (...) {
        // Out of memory: the marker keeps its previous text rather than letting an exception
        // cross the C boundary.
    }
}
