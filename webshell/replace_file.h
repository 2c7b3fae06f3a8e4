#pragma once
// Replacing a small file whole, so that the next reader, also after a crash or a power
// loss, finds either the old content or the new one, never an empty or partial file.
#include <filesystem>
#include <string_view>

#include "webshell/result.h"

namespace webshell {

// Writes `bytes` to a new file beside `path` (its name followed by ".tmp"), created for this
// write alone: whatever already has that name, a file left by an interrupted write or a link
// planted there, is removed, never written through. The new file is readable by the user
// only; it reaches the disk before it is renamed over `path`, and so does the folder after.
// On any failure the temporary file is gone and `path` keeps what it had.
Result<void> replace_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace webshell
