/*
 * Turns the reports in the profiles' outcome cells into notices and a tray state. poll() does all
 * the writing: it drops the entries of deleted profiles, adds entries for new ones and compares
 * report counts. tray_state() and profile_index() only read what it left, so a profile not yet
 * polled has no trouble and no key for them. An entry belongs to a profile by sharing its outcome
 * cell, so renaming or moving a tab keeps its history.
 */
#include "app/run_watch.h"

#include <algorithm>

namespace {

NoticeKind notice_kind(RunResult result) {
    switch (result) {
        case RunResult::skipped_files: return NoticeKind::skipped_files;
        case RunResult::verification_failed: return NoticeKind::verification_failed;
        case RunResult::failed:
        case RunResult::succeeded: break;
    }
    return NoticeKind::failed;
}

}  // namespace

// The reference points into seen_, so it must not be kept across a call that may add an entry.
RunWatch::Seen& RunWatch::seen_for(const ProfileState& profile) {
    for (Seen& s : seen_)
        if (s.outcome.shares_with(profile.outcome)) return s;
    Seen& seen = seen_.emplace_back();
    seen.outcome = profile.outcome;
    seen.key = next_key_++;
    return seen;
}

const RunWatch::Seen* RunWatch::find(const ProfileState& profile) const {
    for (const Seen& s : seen_)
        if (s.outcome.shares_with(profile.outcome)) return &s;
    return nullptr;
}

std::vector<Notice> RunWatch::poll(const std::vector<ProfileState>& profiles, bool notifications) {
    // Deleted tabs are forgotten; their workers may still report, but nobody shows it.
    std::erase_if(seen_, [&](const Seen& s) {
        return std::none_of(profiles.begin(), profiles.end(),
                            [&](const ProfileState& p) { return p.outcome.shares_with(s.outcome); });
    });

    std::vector<Notice> notices;
    for (const ProfileState& profile : profiles) {
        Seen& seen = seen_for(profile);
        const RunOutcome outcome = profile.outcome.get();
        // Several reports between two polls count as one: if the count went from 3 to 5, only the
        // outcome of the fifth is judged.
        if (outcome.count == seen.count) continue;
        seen.count = outcome.count;

        std::optional<NoticeKind> kind;
        if (outcome.result == RunResult::succeeded) {
            // The trouble is over whether or not its end can be told.
            if (seen.told) kind = NoticeKind::recovered;
            seen.in_trouble = false;
            seen.told = false;
        } else {
            seen.in_trouble = true;
            const bool news =
                !seen.told || seen.problem != outcome.result || seen.problem_line != outcome.first_error;
            if (news) kind = notice_kind(outcome.result);
        }
        // The count has already moved on here, so a report met with notifications off is not told
        // later. The told fields stay untouched, so they still describe what the user last heard.
        if (!kind || !notifications) continue;
        if (*kind != NoticeKind::recovered) {
            seen.told = true;
            seen.problem = outcome.result;
            seen.problem_line = outcome.first_error;
        }
        notices.push_back(Notice{.kind = *kind,
                                 .profile_name = profile.config.name,
                                 .first_error = *kind == NoticeKind::recovered ? std::string() : outcome.first_error,
                                 .profile_key = seen.key});
    }
    return notices;
}

TrayState RunWatch::tray_state(const std::vector<ProfileState>& profiles) const {
    bool running = false;
    for (const ProfileState& profile : profiles) {
        const Seen* seen = find(profile);
        // Trouble in one profile outranks running in another, whatever their order.
        if (seen != nullptr && seen->in_trouble) return TrayState::failed;
        running = running || profile.is_running.get();
    }
    return running ? TrayState::running : TrayState::idle;
}

std::optional<std::size_t> RunWatch::profile_index(const std::vector<ProfileState>& profiles,
                                                   std::uint64_t key) const {
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        const Seen* seen = find(profiles[i]);
        if (seen != nullptr && seen->key == key) return i;
    }
    return std::nullopt;
}
