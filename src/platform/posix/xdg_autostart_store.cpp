// Start with the session through an XDG autostart entry: the file's presence with an Exec
// line stands for the entry, Hidden=true or X-GNOME-Autostart-enabled=false for an entry
// the user switched off.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>

#include "platform/atomic_write.h"
#include "platform/autostart_store.h"

namespace {

namespace fs = std::filesystem;

// An absolute XDG_CONFIG_HOME wins; an empty or relative one is ignored in favour of HOME, since a
// relative path would depend on the working folder. HOME=/home/u gives
// /home/u/.config/autostart/Ostrivo.desktop.
std::expected<fs::path, std::string> autostart_file() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    fs::path base;
    if (config != nullptr && config[0] == '/') {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/') return std::unexpected(std::string("HOME is not set"));
        base = fs::path(home) / ".config";
    }
    return base / "autostart" / "Ostrivo.desktop";
}

// Also drops a trailing carriage return, which getline leaves on lines ending in CR LF. The result
// points into the caller's text and lives only as long as that does.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Exec takes the program in double quotes, where " ` $ and \ need a backslash; the value as
// a whole is a desktop-file string (backslash, line breaks escaped) and % stands doubled.
std::string exec_value(const std::string& program) {
    std::string quoted = "\"";
    for (char c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        // A single % would start a field code such as %f.
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += "\" ";
    std::string value;
    // This pass has to come second, because it must also double the backslashes the quoting added.
    // A $ becomes \$ above and \\$ here; a backslash becomes two above and four here.
    for (char c : quoted) {
        switch (c) {
            case '\\': value += "\\\\"; break;
            case '\n': value += "\\n"; break;
            case '\t': value += "\\t"; break;
            case '\r': value += "\\r"; break;
            default: value += c;
        }
    }
    return value;
}

// Keeps no state: each call works out the path and looks at the disk again, so changes made by the
// user or the desktop are seen.
class XdgAutostartStore final : public AutostartStore {
public:
    std::expected<bool, std::string> query() override {
        auto file = autostart_file();
        if (!file) return std::unexpected(file.error());
        std::error_code ec;
        // A missing file leaves ec clear and simply means off; ec is set when the question could
        // not be answered.
        if (!fs::exists(*file, ec)) {
            if (ec) return std::unexpected(file->string() + ": " + ec.message());
            return false;
        }
        std::ifstream in(*file, std::ios::binary);
        if (!in) return std::unexpected(file->string() + ": cannot be read");
        bool in_entry = false, has_exec = false, switched_off = false;
        std::string line;
        while (std::getline(in, line)) {
            const std::string_view text = trim(line);
            if (text.empty() || text.front() == '#') continue;
            if (text.front() == '[') {
                // Keys count only inside this group, so an Exec line under a later group, such as
                // a desktop action, is ignored.
                in_entry = text == "[Desktop Entry]";
                continue;
            }
            if (!in_entry) continue;
            const auto eq = text.find('=');
            if (eq == std::string_view::npos) continue;
            // Splitting at the first = keeps any further = in the value.
            const std::string_view key = trim(text.substr(0, eq));
            const std::string_view value = trim(text.substr(eq + 1));
            // The flags are only ever set, so a switch-off holds wherever it stands in the group
            // and a later line cannot undo it.
            if (key == "Exec" && !value.empty()) has_exec = true;
            if (key == "Hidden" && value == "true") switched_off = true;
            if (key == "X-GNOME-Autostart-enabled" && value == "false") switched_off = true;
        }
        // The loop ends at the end of the file as well as on a failure; bad() tells a read error
        // from the normal end.
        if (in.bad()) return std::unexpected(file->string() + ": cannot be read");
        return has_exec && !switched_off;
    }

    // Replaces the whole file, so a Hidden=true left by the user goes too and query then reports
    // the entry as on.
    std::expected<void, std::string> enable(const fs::path& executable) override {
        auto file = autostart_file();
        if (!file) return std::unexpected(file.error());
        std::error_code ec;
        // The folder may not exist yet in a new account; one that is already there is no error.
        fs::create_directories(file->parent_path(), ec);
        if (ec) return std::unexpected(file->parent_path().string() + ": " + ec.message());
        const std::string text = "[Desktop Entry]\n"
                                 "Type=Application\n"
                                 "Name=Ostrivo\n"
                                 "Exec=" + exec_value(executable.string()) + "\n"
                                 "X-GNOME-Autostart-enabled=true\n";
        if (auto written = write_file_atomically(*file, text); !written) {
            return std::unexpected(file->string() + ": " + written.error().message());
        }
        return {};
    }

    std::expected<void, std::string> disable() override {
        auto file = autostart_file();
        if (!file) return std::unexpected(file.error());
        std::error_code ec;
        // remove returns false both for a missing file and for a failure, and ec tells them apart.
        // Here a missing entry is an error, unlike in query.
        if (!fs::remove(*file, ec)) {
            return std::unexpected(file->string() + ": " + (ec ? ec.message() : "not present"));
        }
        return {};
    }
};

}  // namespace

std::unique_ptr<AutostartStore> system_autostart_store() { return std::make_unique<XdgAutostartStore>(); }
