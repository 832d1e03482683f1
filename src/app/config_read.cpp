// The strict reader for config.json, on nlohmann/json's SAX interface so that duplicate keys
// and wrong types are seen before anything is built.
#include "app/config.h"

#include <array>
#include <optional>
#include <span>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/utf8.h"

namespace {

using Json = nlohmann::json;

// Each number doubles as a bit position in Frame::seen: backups is 2 and so has mask 4,
// notifications is 19. New entries must stay below the bit width of unsigned.
enum class Field {
    // No key is waiting for its value, as for an element of the backups list or the root itself.
    none,
    // A key was read that its object does not declare, so its value is accepted and dropped.
    unknown,
    // root
    backups,
    settings,
    // profile
    name,
    source_path,
    destination_path,
    destination_path_alt,
    exceptions,
    interval_value,
    interval_unit,
    use_gitignore,
    backup_mode,
    // settings
    language,
    autostart,
    theme,
    // profile, written only when set
    verify_after_backup,
    keep_backups,
    keep_running,
    notifications,
};

enum class Where { root, backups, profile, settings };

struct Declared {
    std::string_view key;
    Field field;
};

// The stated size of each table must match its entries. A spare slot would be filled with an empty
// key, which a "" in the file would then match.
constexpr std::array<Declared, 2> kRootKeys = {{{"backups", Field::backups}, {"settings", Field::settings}}};
constexpr std::array<Declared, 11> kProfileKeys = {{
    {"name", Field::name},
    {"source_path", Field::source_path},
    {"destination_path", Field::destination_path},
    {"destination_path_alt", Field::destination_path_alt},
    {"exceptions", Field::exceptions},
    {"interval_value", Field::interval_value},
    {"interval_unit", Field::interval_unit},
    {"use_gitignore", Field::use_gitignore},
    {"backup_mode", Field::backup_mode},
    {"verify_after_backup", Field::verify_after_backup},
    {"keep_backups", Field::keep_backups},
}};
constexpr std::array<Declared, 5> kSettingsKeys = {{{"language", Field::language},
                                                   {"autostart", Field::autostart},
                                                   {"theme", Field::theme},
                                                   {"keep_running", Field::keep_running},
                                                   {"notifications", Field::notifications}}};

// Tries the numbers 0 to Count - 1, so the enum must run from 0 without gaps and Count must grow
// with it. The comparison is exact: "german" does not match "German".
template <class Enum, int Count>
std::optional<Enum> enum_from_text(std::string_view text) {
    for (int i = 0; i < Count; ++i)
        if (config_text(static_cast<Enum>(i)) == text) return static_cast<Enum>(i);
    return std::nullopt;
}

// One open object or array of the records, with the declared keys already seen in it.
struct Frame {
    Where where;
    // Kept per object, so two profiles may each have a "name" while one profile may not have two.
    unsigned seen = 0;
};

// Receives the parser's events in document order; a callback that returns false ends the parse.
// key() leaves a field in pending_ and the next value event takes it, while stack_ tells which
// record is open. Containers under undeclared keys are not pushed but only counted in skip_depth_,
// and every event inside them returns early.
class ConfigReader final : public nlohmann::json_sax<Json> {
public:
    // Filled while parsing, so after a failure it holds only part of the file; parse_config hands
    // it out on success alone.
    ConfigFile result;
    std::string error;

    bool null() override { return scalar("null"); }
    bool boolean(bool value) override {
        if (skip_depth_ > 0) return true;
        const Field f = take_pending();
        switch (f) {
            case Field::unknown: return true;
            case Field::use_gitignore: profile().use_gitignore = value; return true;
            case Field::autostart: result.settings.autostart = value; return true;
            case Field::verify_after_backup: profile().verify_after_backup = value; return true;
            case Field::keep_running: result.settings.keep_running = value; return true;
            case Field::notifications: result.settings.notifications = value; return true;
            default: return wrong_type(f, "a boolean");
        }
    }
    // The parser reports negative integers here and the others through number_unsigned, so a
    // keep_backups of -1 is rejected. So is 3.0, which arrives as a float.
    bool number_integer(number_integer_t) override { return scalar("a number"); }
    bool number_unsigned(number_unsigned_t value) override {
        if (skip_depth_ > 0) return true;
        const Field f = take_pending();
        switch (f) {
            case Field::unknown: return true;
            case Field::keep_backups: profile().keep_backups = value; return true;
            default: return wrong_type(f, "a number");
        }
    }
    bool number_float(number_float_t, const string_t&) override { return scalar("a number"); }
    bool binary(binary_t&) override { return scalar("binary data"); }

    // The parser passes its own buffer by reference, which lets the text be moved out instead of
    // copied.
    bool string(string_t& value) override {
        if (skip_depth_ > 0) return true;
        const Field f = take_pending();
        switch (f) {
            case Field::unknown: return true;
            case Field::name: profile().name = std::move(value); return true;
            case Field::source_path: profile().source_path = std::move(value); return true;
            case Field::destination_path: profile().destination_path = std::move(value); return true;
            case Field::destination_path_alt: profile().destination_path_alt = std::move(value); return true;
            case Field::exceptions: profile().exceptions = std::move(value); return true;
            case Field::interval_value: profile().interval_value = std::move(value); return true;
            case Field::interval_unit: return set_enum<IntervalUnit, 2>(profile().interval_unit, value);
            case Field::backup_mode: return set_enum<BackupMode, 2>(profile().backup_mode, value);
            case Field::language: return set_enum<Language, kLanguageCount>(result.settings.language, value);
            case Field::theme: return set_enum<Theme, 3>(result.settings.theme, value);
            default: return wrong_type(f, "a string");
        }
    }

    bool start_object(std::size_t) override {
        if (skip_depth_ > 0) return ++skip_depth_, true;
        // The stack is empty before the root opens and again after it closes; started_ tells the
        // two apart.
        if (stack_.empty()) {
            if (started_) return fail("more than one root value");
            started_ = true;
            stack_.push_back({Where::root});
            return true;
        }
        if (stack_.back().where == Where::backups) {
            // A profile read from the file without a name is called "Backup", not "Neues Backup".
            result.backups.emplace_back().name = "Backup";
            stack_.push_back({Where::profile});
            return true;
        }
        const Field f = take_pending();
        // Skipping starts at depth 1 for this object. For {"x": {"a": [1]}} the array raises it to
        // 2, the two closing brackets bring it back to 0, and the next key counts again.
        if (f == Field::unknown) return skip_depth_ = 1, true;
        if (f == Field::settings) {
            stack_.push_back({Where::settings});
            return true;
        }
        return wrong_type(f, "an object");
    }

    bool end_object() override {
        if (skip_depth_ > 0) return --skip_depth_, true;
        const Frame frame = stack_.back();
        stack_.pop_back();
        // Required keys can only be checked at the closing brace, since keys may come in any
        // order. A missing "settings" is fine and leaves the defaults.
        if (frame.where == Where::root && !has(frame, Field::backups)) return fail("\"backups\" is missing");
        if (frame.where == Where::profile) {
            // This asks only whether the key occurred. An empty path passes here and is refused by
            // start_backup instead.
            if (!has(frame, Field::source_path)) return fail("a profile has no \"source_path\"");
            if (!has(frame, Field::destination_path)) return fail("a profile has no \"destination_path\"");
        }
        return true;
    }

    bool start_array(std::size_t) override {
        if (skip_depth_ > 0) return ++skip_depth_, true;
        if (stack_.empty()) return fail("the root is not an object");
        if (stack_.back().where == Where::backups) return fail("a profile is not an object");
        const Field f = take_pending();
        if (f == Field::unknown) return skip_depth_ = 1, true;
        if (f == Field::backups) {
            stack_.push_back({Where::backups});
            return true;
        }
        return wrong_type(f, "an array");
    }

    bool end_array() override {
        if (skip_depth_ > 0) return --skip_depth_, true;
        stack_.pop_back();
        return true;
    }

    bool key(string_t& name) override {
        if (skip_depth_ > 0) return true;
        Frame& frame = stack_.back();
        pending_ = Field::unknown;
        for (const Declared& d : declared(frame.where)) {
            if (d.key != name) continue;
            // A second "name" in one profile finds bit 4 already set and fails. Undeclared keys
            // have no bit, so their repeats go unnoticed.
            const unsigned bit = 1u << static_cast<unsigned>(d.field);
            if (frame.seen & bit) return fail("\"" + name + "\" occurs twice");
            frame.seen |= bit;
            pending_ = d.field;
            break;
        }
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        // A message already set by fail() is more specific and is kept.
        if (error.empty()) error = e.what();
        return false;
    }

private:
    static std::span<const Declared> declared(Where where) {
        switch (where) {
            case Where::root: return kRootKeys;
            case Where::profile: return kProfileKeys;
            case Where::settings: return kSettingsKeys;
            case Where::backups: break;
        }
        return {};
    }

    static bool has(const Frame& frame, Field f) { return frame.seen & (1u << static_cast<unsigned>(f)); }

    // The field the next value belongs to; none for a value in the backups list or at the top.
    Field take_pending() {
        const Field f = pending_;
        pending_ = Field::none;
        return f;
    }

    // Valid only once a profile has been opened. That holds because profile fields come only from
    // kProfileKeys, which key() searches only inside a profile frame, and start_object adds the
    // entry before it pushes that frame.
    BackupConfig& profile() { return result.backups.back(); }

    // Handles the kinds of value that no declared field accepts; they pass only under an
    // undeclared key or inside a skipped container. A null is therefore an error even for an
    // optional setting.
    bool scalar(const char* what) {
        if (skip_depth_ > 0) return true;
        const Field f = take_pending();
        return f == Field::unknown || wrong_type(f, what);
    }

    template <class Enum, int Count>
    bool set_enum(Enum& target, std::string_view text) {
        const auto value = enum_from_text<Enum, Count>(text);
        if (!value) return fail("unknown value \"" + std::string(text) + "\"");
        target = *value;
        return true;
    }

    // Without a pending field the stack tells the place: a bare 5 gives "the root is not an
    // object", and {"backups": [5]} gives "a profile is a number, not an object".
    bool wrong_type(Field f, const char* what) {
        if (f == Field::none) {
            if (stack_.empty()) return fail("the root is not an object");
            return fail(std::string("a profile is ") + what + ", not an object");
        }
        return fail(std::string("a value has the wrong type: ") + what);
    }

    // Returns false so that a callback can report and stop the parse in one statement.
    bool fail(std::string message) {
        if (error.empty()) error = std::move(message);
        return false;
    }

    // At most three deep: root, backups, profile.
    std::vector<Frame> stack_;
    Field pending_ = Field::none;
    int skip_depth_ = 0;
    bool started_ = false;
};

}  // namespace

std::expected<ConfigFile, std::string> parse_config(std::string_view text) {
    // The JSON library would skip a byte order mark; the file must not have one.
    if (text.starts_with("\xEF\xBB\xBF")) return std::unexpected("the file starts with a byte order mark");
    if (!is_valid_utf8(text)) return std::unexpected("the file is not valid UTF-8");
    ConfigReader reader;
    bool ok = false;
    try {
        ok = Json::sax_parse(text, &reader, nlohmann::detail::input_format_t::json, /*strict=*/true,
                             /*ignore_comments=*/false);
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
    // The reader's own message says more than a bare false; the fixed text covers a stop that left
    // none.
    if (!ok) return std::unexpected(reader.error.empty() ? std::string("invalid JSON") : reader.error);
    // The move is needed because a member of a local object would otherwise be copied on return.
    return std::move(reader.result);
}
