/*
 * Pure arithmetic on FindPosition: find_counted starts at the first match, find_step moves with
 * wrap-around, and find_count_label formats the French count.
 */
#include "core/find_in_page.h"

namespace orva::core {

FindPosition find_counted(unsigned count) {
    return {count, count == 0 ? 0U : 1U};
}

FindPosition find_step(FindPosition position, bool forward) {
    if (position.count == 0)
        return {};
    // A position with no highlighted match, or one beyond the count, restarts at the first match
    // (forward) or the last.
    if (position.current == 0 || position.current > position.count)
        return {position.count, forward ? 1U : position.count};
    if (forward)
        return {position.count, position.current % position.count + 1};
    return {position.count, position.current == 1 ? position.count : position.current - 1};
}

std::string find_count_label(FindPosition position, bool searching) {
    if (!searching)
        return {};
    if (position.count == 0)
        return "Aucun résultat";
    return std::to_string(position.current) + " sur " + std::to_string(position.count);
}

}  // namespace orva::core
