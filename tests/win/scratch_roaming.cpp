// Windows keeps its own roaming folder (the Wine prefix's); the tests give each app an
// identifier of its own instead.
#include "../unit/scratch_roaming.h"

namespace tavrin::testing {

std::filesystem::path use_scratch_roaming_folder(std::string_view) { return {}; }

}  // namespace tavrin::testing
