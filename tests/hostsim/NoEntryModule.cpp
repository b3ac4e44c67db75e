// A loadable library that exports no EntryPoint, for the loader's error path.
extern "C" __attribute__((visibility("default"))) int HostsimNotAPlugin() { return 0; }
