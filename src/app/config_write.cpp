// The writer for config.json. Hand-written because the layout is fixed to the byte.
#include "app/config.h"

#include <string>

#include "common/json_text.h"
#include "common/utf8.h"

namespace {

// Only valid UTF-8 reaches the file; anything else would make it unreadable next start.
void append_string(std::string& out, std::string_view raw) {
    // Checked first so that valid text, the usual case, is written without building a sanitized
    // copy.
    if (is_valid_utf8(raw))
        append_json_string(out, raw);
    else
        append_json_string(out, sanitize_utf8(raw));
}

// Writes `"key": ` at the given indentation; members after the first end the previous line.
class ObjectWriter {
public:
    // The caller has already written the opening brace. indent_ is the indentation of the closing
    // brace, and key() adds two more spaces for the members: depth 2 gives a brace at four spaces
    // and keys at six.
    ObjectWriter(std::string& out, int depth) : out_(out), indent_(static_cast<std::size_t>(depth) * 2, ' ') {}

    void key(std::string_view name) {
        // The separator goes in front of a member, so the last one has no trailing comma and
        // optional members can be left out freely.
        out_ += first_ ? "\n" : ",\n";
        first_ = false;
        out_ += indent_;
        out_ += "  ";
        append_string(out_, name);
        out_ += ": ";
    }
    void member(std::string_view name, std::string_view text) {
        key(name);
        append_string(out_, text);
    }
    void flag(std::string_view name, bool value) {
        key(name);
        out_ += value ? "true" : "false";
    }
    void number(std::string_view name, std::uint64_t value) {
        key(name);
        out_ += std::to_string(value);
    }
    // Has to be called after the last member; nothing closes the object on destruction.
    void close() {
        out_ += '\n';
        out_ += indent_;
        out_ += '}';
    }

private:
    std::string& out_;
    std::string indent_;
    bool first_ = true;
};

void append_profile(std::string& out, const BackupConfig& p, int depth) {
    out += '{';
    ObjectWriter w(out, depth);
    w.member("name", p.name);
    w.member("source_path", p.source_path);
    w.member("destination_path", p.destination_path);
    w.member("destination_path_alt", p.destination_path_alt);
    w.member("exceptions", p.exceptions);
    // The interval is written as the text the profile holds, in quotes, unlike keep_backups below,
    // which is a bare number.
    w.member("interval_value", p.interval_value);
    w.member("interval_unit", config_text(p.interval_unit));
    w.flag("use_gitignore", p.use_gitignore);
    w.member("backup_mode", config_text(p.backup_mode));
    // Absent at their defaults, so a file without them stays as it always was.
    if (p.verify_after_backup) w.flag("verify_after_backup", true);
    if (p.keep_backups != 0) w.number("keep_backups", p.keep_backups);
    w.close();
}

}  // namespace

std::string serialize_config(const ConfigFile& config) {
    std::string out = "{";
    ObjectWriter root(out, 0);
    root.key("backups");
    if (config.backups.empty()) {
        out += "[]";
    } else {
        out += '[';
        bool first = true;
        for (const BackupConfig& p : config.backups) {
            // Four spaces put each profile's opening brace in line with the closing one that depth
            // 2 produces.
            out += first ? "\n    " : ",\n    ";
            first = false;
            append_profile(out, p, 2);
        }
        out += "\n  ]";
    }
    root.key("settings");
    out += '{';
    ObjectWriter s(out, 1);
    s.member("language", config_text(config.settings.language));
    s.flag("autostart", config.settings.autostart);
    s.member("theme", config_text(config.settings.theme));
    // keep_running appears only when true and notifications only when false, so for a reader
    // absence has to mean false for the first and true for the second.
    if (config.settings.keep_running) s.flag("keep_running", true);
    if (!config.settings.notifications) s.flag("notifications", false);
    s.close();
    // Both writers append to the same string, so the inner object must be closed before the root.
    // The text ends at the brace, without a final newline.
    root.close();
    return out;
}
