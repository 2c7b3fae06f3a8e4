#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "webshell/replace_file.h"

namespace webshell {
namespace {

std::unexpected<Error> failed(std::string_view what, const std::filesystem::path& path, int error) {
  return fail(std::string(what) + " " + path.string() + ": " + std::strerror(error));
}

int create_exclusively(const std::filesystem::path& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(std::size_t(n));
  }
  return true;
}

// Whatever has the name already, another writer's file or a link, is left to its owner:
// another random name is drawn.
constexpr int NAME_TRIES = 8;

}  // namespace

Result<void> replace_file(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::path temporary;
  int fd = -1;
  for (int attempt = 0; attempt < NAME_TRIES && fd < 0; ++attempt) {
    auto name = temporary_path_for(path);
    if (!name) return std::unexpected(name.error());
    temporary = std::move(*name);
    fd = create_exclusively(temporary);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return failed("cannot create", temporary, errno);

  bool written = write_all(fd, bytes) && ::fsync(fd) == 0;
  int error = errno;
  if (::close(fd) != 0 && written) written = false, error = errno;
  if (written && ::rename(temporary.c_str(), path.c_str()) != 0) written = false, error = errno;
  if (!written) {
    ::unlink(temporary.c_str());
    return failed("cannot write", path, error ? error : EIO);
  }

  // The rename lasts only once the folder has reached the disk too.
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return failed("cannot open", folder, errno);
  const bool synced = ::fsync(dir) == 0 || errno == EINVAL;  // EINVAL: the file system syncs no folders
  error = errno;
  ::close(dir);
  if (!synced) return failed("cannot sync", folder, error);
  return {};
}

}  // namespace webshell
