// A module library whose load entry returns no window, for the host's failure path.

#include "module/ZVaZeduvApi.h"

extern "C" {

ZVaZeduvHandle ZOpLoadDllW(ZVaZeduvHandle, const char16_t *, const char16_t *, const char16_t *, const char16_t *,
                           const char16_t *, const char16_t *, const char16_t *, const char16_t *) {
    return 0;
}

void ZOpUnLoadDll() {}

void CambiarTamano(std::int32_t, std::int32_t) {}

} // extern "C"
