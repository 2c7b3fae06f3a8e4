/*
 * Derives the three per-application object names from the identifier, and wraps
 * claim_single_instance in a plugin whose initialize claims the instance with the stored callback.
 */
#include "webshell/single_instance.h"

#include "webshell/app.h"

namespace webshell {
namespace {

class SingleInstancePlugin final : public Plugin {
 public:
  explicit SingleInstancePlugin(SecondInstanceCallback callback) : callback_(std::move(callback)) {}
  std::string_view name() const override { return "single-instance"; }
  Result<void> initialize(App& app) override { return claim_single_instance(app, callback_); }

 private:
  SecondInstanceCallback callback_;
};

}  // namespace

SingleInstanceNames single_instance_names(std::string_view identifier) {
  const std::string id(identifier);
  // Example: identifier "app" gives guard "app-sim", endpoint "app-sic" and title "app-siw".
  return {id + "-sim", id + "-sic", id + "-siw"};
}

std::unique_ptr<Plugin> make_single_instance_plugin(SecondInstanceCallback callback) {
  return std::make_unique<SingleInstancePlugin>(std::move(callback));
}

}  // namespace webshell
