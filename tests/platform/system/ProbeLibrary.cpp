// A library with one known function, loaded by name in the library loader tests; each build of it
// answers its own number.

extern "C" __attribute__((visibility("default"))) int ZqProbeAnswer() {
    return ZQ_PROBE_ANSWER;
}
