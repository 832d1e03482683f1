// The current user's registry (HKEY_CURRENT_USER) behind RegistryApi. Windows only.
#pragma once

#include <memory>
#include <string_view>

#include "platform/registry_autostart.h"

// Key names given to the result are taken relative to `root`, a key below
// HKEY_CURRENT_USER; empty means HKEY_CURRENT_USER itself. A non-empty root lets a caller
// work in a subtree of its own without touching the user's real entries.
std::unique_ptr<RegistryApi> user_registry(std::u16string_view root = {});
