// A DLL that a stand-in runtime needs beside it, as the real runtime needs its own DLLs.
extern "C" __declspec(dllexport) int standin_dependency_present() { return 1; }
