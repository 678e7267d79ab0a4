#pragma once

// The suite libraries export C functions only; everything else they hold stays hidden.
#ifdef __cplusplus
#define ZOP_EXPORT extern "C" __attribute__((visibility("default")))
#else
#define ZOP_EXPORT __attribute__((visibility("default")))
#endif
