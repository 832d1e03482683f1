// Hands a web address to the user's default browser without waiting for it.
#pragma once

#include <expected>
#include <string>
#include <string_view>

std::expected<void, std::string> open_url(std::string_view url);
