// A library with one known function, loaded by name in the library loader tests.

extern "C" __attribute__((visibility("default"))) int ZqProbeAnswer() {
    return 42;
}
