#include "desktop/attention.h"

#include "core/page_title.h"
#include "desktop/background.h"
#include "desktop/lifecycle.h"
#include "desktop/platform_window.h"

namespace orva::desktop {

namespace {

void carry_out(shell::Shell& shell, std::string_view label,
               const core::AttentionReaction& reaction) {
    shell.set_badge(reaction.badge);
    switch (reaction.request) {
        case core::AttentionRequest::None:
            break;
        case core::AttentionRequest::Informational:
            shell.request_attention(label, shell::AttentionKind::Informational);
            break;
        case core::AttentionRequest::Critical:
            shell.request_attention(label, shell::AttentionKind::Critical);
            break;
    }
    if (reaction.notification) {
        shell.notify(label, reaction.notification->title, reaction.notification->body);
    }
}

}  // namespace

void handle_title_change(Desktop& desktop, std::string_view label, std::string_view title) {
    shell::Shell& shell = desktop.shell;
    const core::TitleFacts facts = core::read_page_title(title);
    const core::Attention::Fields before = desktop.attention->exchange({facts.unread, facts.call});
    // A window whose focus cannot be read is taken as being in front: nothing is announced.
    const bool announce = !shell.is_focused(label).value_or(true);
    core::AttentionReaction reaction = core::react_to_title(facts, before, announce);
    // A page changing its title many times a second posts one notification of a kind every few
    // seconds; the badge still shows the latest count, and a new caller is always announced.
    if (reaction.notification && !desktop.notification_pacing.admit(
                                     label, reaction.request == core::AttentionRequest::Critical,
                                     reaction.notification->body, monotonic_now(desktop))) {
        reaction.notification.reset();
    }
    carry_out(shell, label, reaction);
    (void)shell.set_title(label, core::window_title(title));
}

void handle_notification_activated(Desktop& desktop, std::string_view label) {
    shell::Shell& shell = desktop.shell;
    if (!shell.exists(label)) {
        // Its window went: the platform window, or else the launcher, as a new launch shows.
        bring_application_forward(desktop);
        return;
    }
    bring_forward(shell, label);
    end_background(desktop);
}

}  // namespace orva::desktop
