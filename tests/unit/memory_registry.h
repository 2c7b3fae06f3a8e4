#pragma once
// A registry in memory for tests: keys and typed values per hive, and switches that make
// it refuse writes, fail to open a key, or lack a key, as a real machine may.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "webshell/win32/registry.h"

namespace tavrin::testing {

class MemoryRegistry final : public webshell::Registry {
 public:
  using Hive = webshell::RegistryHive;
  using Values = std::map<std::string, webshell::RegistryValue>;

  // Test side.
  void add_key(Hive hive, std::string_view path) { keys_[{hive, std::string(path)}]; }
  void put(Hive hive, std::string_view path, std::string_view name, webshell::RegistryValue value) {
    keys_[{hive, std::string(path)}][std::string(name)] = std::move(value);
  }
  bool has_key(Hive hive, std::string_view path) const { return keys_.contains({hive, std::string(path)}); }
  std::optional<webshell::RegistryValue> get(Hive hive, std::string_view path, std::string_view name) const {
    auto key = keys_.find({hive, std::string(path)});
    if (key == keys_.end()) return std::nullopt;
    auto value = key->second.find(std::string(name));
    if (value == key->second.end()) return std::nullopt;
    return value->second;
  }
  // Opening or creating any key of the hive for writing fails with E_ACCESSDENIED, as for
  // HKEY_LOCAL_MACHINE without administrator rights.
  void refuse_writes(Hive hive) { refused_.insert_or_assign(hive, true); }
  // Every open or create of this key fails with the code.
  void fail_open(Hive hive, std::string_view path, std::uint32_t hresult) {
    failing_[{hive, std::string(path)}] = hresult;
  }
  int writes() const { return writes_; }

  // The registry.
  webshell::RegistryResult<std::unique_ptr<webshell::RegistryKey>> create_key(
      Hive hive, std::string_view path, webshell::RegistryAccess access) override {
    if (auto refusal = check(hive, path, access)) return webshell::registry_fail(*refusal);
    keys_[{hive, std::string(path)}];
    return std::make_unique<Key>(*this, std::make_pair(hive, std::string(path)), access);
  }
  webshell::RegistryResult<std::unique_ptr<webshell::RegistryKey>> open_key(
      Hive hive, std::string_view path, webshell::RegistryAccess access) override {
    if (auto refusal = check(hive, path, access)) return webshell::registry_fail(*refusal);
    if (!has_key(hive, path)) return webshell::registry_fail(webshell::HR_FILE_NOT_FOUND);
    return std::make_unique<Key>(*this, std::make_pair(hive, std::string(path)), access);
  }

 private:
  using KeyId = std::pair<Hive, std::string>;

  std::optional<std::uint32_t> check(Hive hive, std::string_view path, webshell::RegistryAccess access) const {
    if (auto f = failing_.find({hive, std::string(path)}); f != failing_.end()) return f->second;
    if (webshell::access_writes(access) && refused_.contains(hive)) return webshell::HR_ACCESS_DENIED;
    return std::nullopt;
  }

  // An open key checks its access as the registry does: reading needs read access and
  // writing write access.
  class Key final : public webshell::RegistryKey {
   public:
    Key(MemoryRegistry& registry, KeyId id, webshell::RegistryAccess access)
        : registry_(registry), id_(std::move(id)), access_(access) {}
    webshell::RegistryResult<webshell::RegistryValue> get_value(std::string_view name) override {
      if (access_ == webshell::RegistryAccess::Write) return webshell::registry_fail(webshell::HR_ACCESS_DENIED);
      auto& values = registry_.keys_[id_];
      auto value = values.find(std::string(name));
      if (value == values.end()) return webshell::registry_fail(webshell::HR_FILE_NOT_FOUND);
      return value->second;
    }
    webshell::RegistryResult<void> set_value(std::string_view name, const webshell::RegistryValue& value) override {
      if (!webshell::access_writes(access_)) return webshell::registry_fail(webshell::HR_ACCESS_DENIED);
      ++registry_.writes_;
      registry_.keys_[id_][std::string(name)] = value;
      return {};
    }
    webshell::RegistryResult<void> delete_value(std::string_view name) override {
      if (!webshell::access_writes(access_)) return webshell::registry_fail(webshell::HR_ACCESS_DENIED);
      ++registry_.writes_;
      if (registry_.keys_[id_].erase(std::string(name)) == 0)
        return webshell::registry_fail(webshell::HR_FILE_NOT_FOUND);
      return {};
    }

   private:
    MemoryRegistry& registry_;
    KeyId id_;
    webshell::RegistryAccess access_;
  };

  std::map<KeyId, Values> keys_;
  std::map<Hive, bool> refused_;
  std::map<KeyId, std::uint32_t> failing_;
  int writes_ = 0;
};

}  // namespace tavrin::testing
