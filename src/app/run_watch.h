// What the program says about its runs while it may be in the background: which run
// outcomes become desktop notifications, and the tray icon's state. Decided here, without
// a desktop; the window program hands the notices to the platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/profile_state.h"

enum class NoticeKind { failed, skipped_files, verification_failed, recovered };

struct Notice {
    NoticeKind kind;
    std::string profile_name;
    std::string first_error;      // empty for a recovery
    std::uint64_t profile_key;    // finds the profile's tab again, see profile_index()
};

enum class TrayState { idle, running, failed };

// Remembers per profile which outcome it saw last, whether the profile is in trouble (its
// last run failed, skipped files or failed to verify) and whether the user was told.
//
// A problem is notified when the profile gets into trouble, and again only when the
// problem changes (another kind or another first line): a profile failing the same way
// every hour speaks once, the tray icon keeps showing it. The first good run after a told
// problem is notified once as a recovery. With notifications off nothing is told, and
// nothing is told later about runs that ended meanwhile; the next run that fails after
// they are turned on again is told, as is its recovery.
class RunWatch {
public:
    std::vector<Notice> poll(const std::vector<ProfileState>& profiles, bool notifications);

    // Failed while any profile is in trouble, else running while any runs, else idle.
    // Uses what the last poll() saw of the outcomes.
    TrayState tray_state(const std::vector<ProfileState>& profiles) const;

    // The tab of the profile a notice was about; none when it has been deleted since.
    std::optional<std::size_t> profile_index(const std::vector<ProfileState>& profiles, std::uint64_t key) const;

private:
    struct Seen {
        OutcomeCell outcome;
        std::uint64_t key = 0;
        std::uint64_t count = 0;
        bool in_trouble = false;
        bool told = false;                         // the user heard of the trouble
        RunResult problem = RunResult::succeeded;  // the last one told
        std::string problem_line;
    };
    Seen& seen_for(const ProfileState& profile);
    const Seen* find(const ProfileState& profile) const;

    std::vector<Seen> seen_;
    std::uint64_t next_key_ = 1;
};
