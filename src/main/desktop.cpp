/*
 * Connects the tray shell, the run watch and the window loop. A tick handles the shell's events
 * first, then a waiting show request, then sends out new notices and last refreshes the tray.
 * Starting and stopping runs is done at once on the shared state, while showing and quitting are
 * only returned as requests for the caller to carry out.
 */
#include "main/desktop.h"

#include "app/background_actions.h"
#include "app/desktop_texts.h"
#include "main/tray_images.h"

Desktop::Desktop(AppState& state, const AppServices& services, const IconImage* icon, ShowRequests* show_requests)
    : state_(state), services_(services), show_requests_(show_requests), shell_(make_desktop_shell(tray_images(icon))) {}

Desktop::Requests Desktop::tick() {
    Requests requests;
    for (const ShellEvent& event : shell_->poll()) {
        switch (event.kind) {
            case ShellEvent::Kind::open: requests.show = true; break;
            case ShellEvent::Kind::start_all: start_all(state_, services_.worker); break;
            case ShellEvent::Kind::stop_all: stop_all(state_); break;
            case ShellEvent::Kind::quit: requests.quit = true; break;
            case ShellEvent::Kind::notice_clicked:
                // The tag is the profile key set on the notice below. If it leads to no profile,
                // the selected tab stays and the window is still shown.
                if (const auto tab = watch_.profile_index(state_.profiles, event.notice_tag)) state_.selected_tab = *tab;
                requests.show = true;
                break;
        }
    }
    if (show_requests_ != nullptr && show_requests_->take()) requests.show = true;

    const DesktopTexts texts = desktop_texts(state_.settings.language);
    for (const Notice& notice : watch_.poll(state_.profiles, state_.settings.notifications)) {
        const ShellNotice shown{.title = notice_title(texts, notice),
                                .body = notice_body(texts, notice),
                                .tag = notice.profile_key,
                                .error = notice.kind != NoticeKind::recovered};
        // Nobody to show it to is no reason to stop; the log has the line either way.
        (void)shell_->notify(shown);
    }
    const TrayState state = watch_.tray_state(state_.profiles);
    // The state's number picks the picture, so TrayState must keep the order in which tray_images
    // returns its images.
    shell_->show_tray(static_cast<std::size_t>(state), tray_tooltip(texts, state),
                      TrayMenu{texts.menu_open, texts.menu_start_all, texts.menu_stop_all, texts.menu_quit});
    return requests;
}
