#include <unistd.h>

#include "shell/markers.h"

namespace tavrin {

// A read-only file in a writable folder unlinks like any other; failures do not matter.
void delete_marker_file(const std::filesystem::path& path) { (void)::unlink(path.c_str()); }

}  // namespace tavrin
