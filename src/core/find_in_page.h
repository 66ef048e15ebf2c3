// The find bar's position among the matches of the searched text, and the count it shows.
#pragma once

#include <string>

namespace orva::core {

struct FindPosition {
    unsigned count = 0;    // matches of the searched text in the page
    unsigned current = 0;  // 1-based index of the highlighted match; 0 when there is none
    bool operator==(const FindPosition&) const = default;
};

// A new text was searched: the engine highlights the first match after the top of the page.
FindPosition find_counted(unsigned count);

// The next (`forward`) or previous match, wrapping around at both ends.
FindPosition find_step(FindPosition position, bool forward);

// "2 sur 5", "Aucun résultat" when nothing matches, "" while the search field is empty.
std::string find_count_label(FindPosition position, bool searching);

inline constexpr const char* FIND_PLACEHOLDER = "Rechercher dans la page";

}  // namespace orva::core
