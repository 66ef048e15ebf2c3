/*
 * Maps each context-menu item kind to keep or remove. Only downloads depend on their target: the
 * platform navigation policy is asked whether the page itself could go there. The inspector
 * depends on the build kind. Every other kind has a fixed verdict.
 */
#include "desktop/context_menu.h"

#include "core/navigation.h"

namespace orva::desktop {

ContextVerdict decide_context_item(ContextItem item, std::string_view target,
                                   const url::Origin& platform_origin, bool release_build) {
    switch (item) {
        case ContextItem::OpenLink:
        case ContextItem::Copy:
        case ContextItem::Navigation:
        case ContextItem::Editing:
        case ContextItem::Spelling:
        case ContextItem::Media:
        case ContextItem::Separator:
            return ContextVerdict::Keep;
        case ContextItem::Download: {
            // An opaque origin is the launcher's, so a download from that window is removed
            // without asking the navigation policy.
            if (platform_origin.opaque)
                return ContextVerdict::Remove;
            const auto decision = core::decide_platform_navigation(target, platform_origin, true);
            return decision.verdict == core::NavigationVerdict::Allow ? ContextVerdict::Keep
                                                                      : ContextVerdict::Remove;
        }
        case ContextItem::Inspect:
            return release_build ? ContextVerdict::Remove : ContextVerdict::Keep;
        case ContextItem::OpenInNewWindow:
        case ContextItem::Unknown:
            return ContextVerdict::Remove;
    }
    // Reached only when `item` holds a value outside the enumerators, for example an integer cast
    // to ContextItem; removing is the default.
    return ContextVerdict::Remove;
}

}  // namespace orva::desktop
