#pragma once
// Replacing a small file whole, so that the next reader, also after a crash or a power
// loss, finds either the old content or the new one, never an empty or partial file.
#include <chrono>
#include <filesystem>
#include <string_view>

#include "webshell/result.h"

namespace webshell {

// Writes `bytes` to a new file beside `path`, created for this write alone under a name of
// its own (see below), and renames it over `path`. Several writers may share the folder (two
// instances with one home): none ever opens, removes or renames another's file, and a name
// that is taken already, by another writer's file or a link planted there, is never written
// through. The new file is readable by the user only; it reaches the disk before it is
// renamed over `path`, and so does the folder after. On any failure the temporary file is
// gone and `path` keeps what it had; a writer that is killed leaves its temporary file.
Result<void> replace_file(const std::filesystem::path& path, std::string_view bytes);

// A temporary name for one write to `path`: its name followed by ".tmp-" and 16 random
// hexadecimal digits.
Result<std::filesystem::path> temporary_path_for(const std::filesystem::path& path);

// Removes what writers that were killed left beside `path`: regular files named as
// temporary_path_for names them, last written `age` ago or earlier. A live writer's file is
// seconds old and stays, and so does everything else in the folder. Best effort: a file that
// cannot be removed is left.
void remove_stale_temporaries(const std::filesystem::path& path, std::chrono::seconds age);

}  // namespace webshell
