/*
 * Keeps a record per window label of each window's inner size, outer position and maximized,
 * visible, decorated and fullscreen state, loads it from a JSON file when the plugin starts and
 * writes it back when the app exits. initialize fills cache_ from the file, on_window_created
 * applies a record to each new window, and on_window_event tracks moves and resizes and captures
 * the remaining fields when a close is requested. save_window_states captures the open windows
 * once more and replaces the file with the text of the cache. cache_lock_ guards cache_ across all
 * of these, and restore_lock_ is held for a whole restore so that move and resize events arriving
 * meanwhile are dropped.
 */
#include "webshell/window_state.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <limits>
#include <sstream>

#include "webshell/app.h"
#include "webshell/read_small_file.h"
#include "webshell/replace_file.h"

namespace webshell {
namespace {

using Json = nlohmann::json;
namespace F = WindowStateFlags;

// A file of a few windows takes a few hundred bytes.
constexpr std::size_t MAX_FILE_SIZE = 64 * 1024;
// Temporary files of saves older than this were left by a writer that was killed: a save
// takes seconds at most.
constexpr std::chrono::minutes STALE_TEMPORARY_AGE{10};

// Names of the record's members in file order; the index into this array is the case number in
// read_member, and an array-form record must list its values in exactly this order.
constexpr std::array<std::string_view, 10> MEMBERS{"width", "height", "x",       "y",         "prev_x",
                                                   "prev_y", "maximized", "visible", "decorated", "fullscreen"};

// Takes only JSON integers that fit T; floats, strings and out-of-range values fail, and out is
// left unchanged on failure.
template <class T>
bool read_integer(const Json& value, T& out) {
  // Unsigned is tested first so a value above the int64 range is not read through
  // get<std::int64_t>; for T = int32, 3000000000 fails the check below.
  if (value.is_number_unsigned()) {
    auto v = value.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return false;
    out = static_cast<T>(v);
    return true;
  }
  // Reached only for negative numbers, since non-negative ones were taken above; -5 into a uint32
  // width fails because it is below min() = 0.
  if (value.is_number_integer()) {
    auto v = value.get<std::int64_t>();
    if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
        v > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
      return false;
    out = static_cast<T>(v);
    return true;
  }
  return false;
}

bool read_bool(const Json& value, bool& out) {
  if (!value.is_boolean()) return false;
  out = value.get<bool>();
  return true;
}

// Member i of the record, in file order.
bool read_member(std::size_t i, const Json& v, WindowStateRecord& r) {
  // read_record passes only i from 0 to 9, so the default case is fullscreen alone.
  switch (i) {
    case 0: return read_integer(v, r.width);
    case 1: return read_integer(v, r.height);
    case 2: return read_integer(v, r.x);
    case 3: return read_integer(v, r.y);
    case 4: return read_integer(v, r.prev_x);
    case 5: return read_integer(v, r.prev_y);
    case 6: return read_bool(v, r.maximized);
    case 7: return read_bool(v, r.visible);
    case 8: return read_bool(v, r.decorated);
    default: return read_bool(v, r.fullscreen);
  }
}

// Takes a record either as an array of exactly ten values in MEMBERS order or as an object holding
// all ten names; extra object keys are ignored, and a missing or mistyped member rejects the
// record.
std::optional<WindowStateRecord> read_record(const Json& value) {
  WindowStateRecord record;
  if (value.is_array()) {
    if (value.size() != MEMBERS.size()) return std::nullopt;
    for (std::size_t i = 0; i < MEMBERS.size(); ++i)
      if (!read_member(i, value[i], record)) return std::nullopt;
    return record;
  }
  if (!value.is_object()) return std::nullopt;
  for (std::size_t i = 0; i < MEMBERS.size(); ++i) {
    auto it = value.find(std::string(MEMBERS[i]));
    if (it == value.end() || !read_member(i, *it, record)) return std::nullopt;
  }
  return record;
}

// Half-open rectangle: a monitor at x 0 with width 1920 holds x 1919 but not x 1920; widening to
// int64 keeps position plus size from overflowing.
bool contains(const Monitor& m, std::int64_t x, std::int64_t y) {
  return m.position.x <= x && x < m.position.x + std::int64_t(m.size.width) && m.position.y <= y &&
         y < m.position.y + std::int64_t(m.size.height);
}

// The monitor under the middle of the window as it stands, else the primary one.
std::optional<Monitor> monitor_of(const App& app, const std::vector<Monitor>& monitors, const WindowState& state) {
  // Midpoint of the outer frame: at x 100 with outer width 800, x is 500.
  const std::int64_t x = state.outer_position.x + std::int64_t(state.outer_size.width / 2);
  const std::int64_t y = state.outer_position.y + std::int64_t(state.outer_size.height / 2);
  for (const Monitor& m : monitors)
    if (contains(m, x, y)) return m;
  return app.primary_monitor();
}

// A saved inner size cut down so that the window, frame included, fits the work area: a size
// saved on a larger monitor, or a damaged one, would put its edges out of reach.
PhysicalSize fit_to_work_area(PhysicalSize size, const WindowState& state, const Monitor& monitor) {
  const PhysicalSize area = monitor.work_area_size;
  if (area.width == 0 || area.height == 0) return size;  // the platform said nothing
  // Frame is the outer minus inner size, zero if the platform reports outer smaller; room is never
  // below 1, so the fitted size is never zero.
  auto frame = [](std::uint32_t outer, std::uint32_t inner) { return outer > inner ? outer - inner : 0u; };
  auto room = [](std::uint32_t area, std::uint32_t frame) { return area > frame ? area - frame : 1u; };
  // Example: work area 1920x1040, outer 1616x939, inner 1600x900 give a frame of 16x39 and room of
  // 1904x1001, so a saved 2560x1440 becomes 1904x1001.
  return {std::min(size.width, room(area.width, frame(state.outer_size.width, state.inner_size.width))),
          std::min(size.height, room(area.height, frame(state.outer_size.height, state.inner_size.height)))};
}

// A label as a JSON string literal.
std::string quoted(const std::string& text) { return Json(text).dump(); }

}  // namespace

// Writes each record in object form with all ten names, in the map's sorted label order; counting
// entries in n leaves the last one without a comma.
std::string write_window_states(const WindowStateCache& cache) {
  if (cache.empty()) return "{}";
  std::ostringstream out;
  out << "{\n";
  std::size_t n = 0;
  auto b = [](bool v) { return v ? "true" : "false"; };
  for (auto& [label, r] : cache) {
    out << "  " << quoted(label) << ": {\n"
        << "    \"width\": " << r.width << ",\n"
        << "    \"height\": " << r.height << ",\n"
        << "    \"x\": " << r.x << ",\n"
        << "    \"y\": " << r.y << ",\n"
        << "    \"prev_x\": " << r.prev_x << ",\n"
        << "    \"prev_y\": " << r.prev_y << ",\n"
        << "    \"maximized\": " << b(r.maximized) << ",\n"
        << "    \"visible\": " << b(r.visible) << ",\n"
        << "    \"decorated\": " << b(r.decorated) << ",\n"
        << "    \"fullscreen\": " << b(r.fullscreen) << "\n"
        << "  }" << (++n < cache.size() ? ",\n" : "\n");
  }
  out << "}";
  return out.str();
}

std::optional<WindowStateCache> read_window_states(std::string_view text) {
  // Parsing without exceptions turns malformed text into a discarded value instead of throwing.
  Json root = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (root.is_discarded() || !root.is_object()) return std::nullopt;
  WindowStateCache cache;
  for (auto& [label, value] : root.items()) {
    auto record = read_record(value);
    // One bad record rejects the whole file rather than keeping the others.
    if (!record) return std::nullopt;
    cache[label] = *record;
  }
  return cache;
}

// Copies only the fields selected by flags; size and position are taken only while the window is
// neither maximized nor minimized, so the record keeps its normal geometry, and a zero inner size
// is never stored. prev_x and prev_y are left alone.
Result<void> capture_window_state(const Window& window, WindowStateRecord& record, std::uint32_t flags) {
  WindowState state = window.state();
  if (flags & F::MAXIMIZED) record.maximized = state.maximized;
  if (flags & F::FULLSCREEN) record.fullscreen = state.fullscreen;
  if (flags & F::DECORATIONS) record.decorated = state.decorated;
  if (flags & F::VISIBLE) record.visible = state.visible;
  const bool normal = !state.maximized && !state.minimized;
  if ((flags & F::SIZE) && normal && state.inner_size.width > 0 && state.inner_size.height > 0) {
    record.width = state.inner_size.width;
    record.height = state.inner_size.height;
  }
  if ((flags & F::POSITION) && normal) {
    record.x = state.outer_position.x;
    record.y = state.outer_position.y;
  }
  return {};
}

Result<void> WindowStatePlugin::initialize(App& app) {
  core_ = &app.core();
  WindowStateCache loaded;
  if (auto folder = app.roaming_app_folder()) {
    const std::filesystem::path path = *folder / settings_.file_name;
    // Temporaries left by killed saves are cleared before reading, so they do not pile up in the
    // folder.
    remove_stale_temporaries(path, STALE_TEMPORARY_AGE);
    // Whatever else lies at the path, a pipe or a device or a huge file, is no saved state;
    // the save at exit puts a file in its place.
    SmallFile file = read_small_file(path, MAX_FILE_SIZE);
    std::string passed_over;
    if (file.outcome == SmallFile::Outcome::Read) {
      // A file that fails to parse leaves the cache empty and prints nothing; a missing file also
      // falls through with no message.
      if (auto cache = read_window_states(file.bytes)) loaded = std::move(*cache);
    } else if (file.outcome == SmallFile::Outcome::NotRegular) {
      passed_over = "is not a regular file";
    } else if (file.outcome == SmallFile::Outcome::TooLarge) {
      passed_over = "is larger than " + std::to_string(MAX_FILE_SIZE) + " bytes";
    }
    if (!passed_over.empty()) {
      const std::string line =
          "window state: " + settings_.file_name + " " + passed_over + "; windows start without saved state\n";
      std::fputs(line.c_str(), stderr);
    }
  }
  std::lock_guard lock(cache_lock_);
  cache_ = std::move(loaded);
  return {};
}

// Nothing is done before initialize has set core_ or for denied labels; the restore's error is
// discarded.
void WindowStatePlugin::on_window_created(Window& window) {
  if (settings_.deny_list.contains(window.label()) || !core_) return;
  App app = core_->handle();
  (void)restore_window_state(app, window, F::ALL);
  std::lock_guard lock(cache_lock_);
  // Gives the label an entry so later move, resize and close events and the save find it.
  cache_.try_emplace(window.label());
}

Result<void> WindowStatePlugin::restore_window_state(App& app, Window& window, std::uint32_t flags) {
  // Held through every placement call, so Moved and Resized events raised by this restore find the
  // lock taken and are dropped; both methods take restore_lock_ before cache_lock_.
  std::lock_guard restoring(restore_lock_);
  std::lock_guard lock(cache_lock_);
  auto it = cache_.find(window.label());
  // No record, or one equal to the default, counts as a first showing: the window's current
  // geometry is stored and the window is shown and focused whatever the flags say.
  if (it == cache_.end() || it->second == WindowStateRecord{}) {
    WindowStateRecord record;
    WindowState state = window.state();
    record.width = state.inner_size.width;
    record.height = state.inner_size.height;
    record.x = state.outer_position.x;
    record.y = state.outer_position.y;
    record.maximized = state.maximized;
    record.visible = state.visible;
    record.decorated = state.decorated;
    record.fullscreen = state.fullscreen;
    cache_[window.label()] = record;
    if (auto ok = window.show(); !ok) return ok;
    return window.set_focus();
  }
  const WindowStateRecord r = it->second;
  if (flags & F::DECORATIONS)
    if (auto ok = window.set_decorations(r.decorated); !ok) return ok;
  const std::vector<Monitor> monitors = app.monitors();
  std::optional<Monitor> landing;  // the monitor the window is placed on
  if (flags & F::POSITION) {
    // Maximizing moves the window, and the Moved handler then shifts the normal position into
    // prev_x and prev_y, so a maximized record is placed from those.
    const std::int64_t x = r.maximized ? r.prev_x : r.x;
    const std::int64_t y = r.maximized ? r.prev_y : r.y;
    // The window is moved only if some corner of the saved rectangle lies on a connected monitor;
    // a record at x -3000 with a single monitor spanning 0 to 1920 leaves the window where it was
    // created.
    const std::array<std::pair<std::int64_t, std::int64_t>, 4> corners{
        {{x, y}, {x + r.width, y}, {x, y + r.height}, {x + r.width, y + r.height}}};
    for (const Monitor& m : monitors) {
      auto on = [&](auto c) { return contains(m, c.first, c.second); };
      if (on(corners[0]) || on(corners[1]) || on(corners[2]) || on(corners[3])) {
        if (auto ok = window.set_position({std::int32_t(x), std::int32_t(y)}); !ok) return ok;
        landing = m;
        break;
      }
    }
  }
  if (flags & F::SIZE) {
    // Read again after any move, and the frame size it gives feeds fit_to_work_area.
    const WindowState state = window.state();
    PhysicalSize size{r.width, r.height};
    // Left where it was created, the window stays on the monitor it was created on.
    if (!landing) landing = monitor_of(app, monitors, state);
    if (landing) size = fit_to_work_area(size, state, *landing);
    if (auto ok = window.set_size(size); !ok) return ok;
  }
  // Maximize and fullscreen come after position and size, so those are set while the window is
  // still in its normal state.
  if ((flags & F::MAXIMIZED) && r.maximized)
    if (auto ok = window.maximize(); !ok) return ok;
  if (flags & F::FULLSCREEN)
    if (auto ok = window.set_fullscreen(r.fullscreen); !ok) return ok;
  // A record with visible false does not hide the window; it only skips showing it.
  if ((flags & F::VISIBLE) && r.visible) {
    if (auto ok = window.show(); !ok) return ok;
    if (auto ok = window.set_focus(); !ok) return ok;
  }
  return {};
}

void WindowStatePlugin::on_window_event(Window& window, const WindowEvent& event) {
  if (settings_.deny_list.contains(window.label())) return;
  const std::uint32_t flags = settings_.flags;
  switch (event.kind()) {
    case WindowEventKind::Moved:
    case WindowEventKind::Resized: {
      // Moves made by a restore are not the user's.
      std::unique_lock restoring(restore_lock_, std::try_to_lock);
      if (!restoring.owns_lock()) return;
      WindowState state = window.state();
      std::lock_guard lock(cache_lock_);
      auto it = cache_.find(window.label());
      if (it == cache_.end()) return;
      auto& r = it->second;
      if (event.kind() == WindowEventKind::Moved && (flags & F::POSITION) && !state.minimized) {
        // A repeated report of the same position returns early so prev_x and prev_y are not
        // overwritten with the current spot.
        if (state.outer_position.x == r.x && state.outer_position.y == r.y) return;
        r.prev_x = r.x;
        r.prev_y = r.y;
        r.x = state.outer_position.x;
        r.y = state.outer_position.y;
      } else if (event.kind() == WindowEventKind::Resized && (flags & F::SIZE) && !state.maximized &&
                 !state.minimized) {
        r.width = state.inner_size.width;
        r.height = state.inner_size.height;
      }
      return;
    }
    case WindowEventKind::CloseRequested: {
      std::lock_guard lock(cache_lock_);
      // Captures the flagged fields before the window goes away, so closed windows keep their last
      // state for the save at exit.
      if (auto it = cache_.find(window.label()); it != cache_.end()) (void)capture_window_state(window, it->second, flags);
      return;
    }
    default:
      return;
  }
}

void WindowStatePlugin::on_run_event(App& app, const RunEvent& event) {
  // Saving at exit is the only automatic write; a failure is discarded.
  if (event.kind == RunEventKind::Exit) (void)save_window_states(app, settings_.flags);
}

Result<void> WindowStatePlugin::save_window_states(App& app, std::uint32_t flags) {
  auto folder = app.roaming_app_folder();
  // Without a roaming folder nothing is written and the folder's error is returned.
  if (!folder) return std::unexpected(folder.error());
  std::string text;
  {
    std::lock_guard lock(cache_lock_);
    for (auto& [label, record] : cache_) {
      // A denied window's old record goes back as it came.
      if (settings_.deny_list.contains(label)) continue;
      // Labels with no open window keep the record they already have.
      if (auto window = app.get_window(label))
        if (auto ok = capture_window_state(*window, record, flags); !ok) return ok;
    }
    // The text is built under the lock and the file is written after releasing it, so slow disk
    // work does not block window events.
    text = write_window_states(cache_);
  }
  std::error_code ec;
  // Creates the folder on the first save; replace_file needs it to exist.
  std::filesystem::create_directories(*folder, ec);
  if (ec) return fail("cannot create the folder of the window state: " + ec.message());
  return replace_file(*folder / settings_.file_name, text);
}

// Returns a copy made under the lock, so callers never touch cache_ unguarded.
WindowStateCache WindowStatePlugin::cache() const {
  std::lock_guard lock(cache_lock_);
  return cache_;
}

}  // namespace webshell
