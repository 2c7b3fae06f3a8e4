// Makes a stand-in runtime import standin_dependency.dll: it loads only where that is found.
extern "C" __declspec(dllimport) int standin_dependency_present();

namespace {
[[maybe_unused]] const int present = standin_dependency_present();
}  // namespace
