// The public root certificates compiled into the program, generated at build time from the
// Mozilla root list (Debian's ca-certificates). The probe trusts these and nothing else.
#pragma once

#include <cstddef>
#include <string_view>

namespace orva::net {

// Every built-in root as one PEM text (concatenated certificates).
std::string_view builtin_roots_pem();
// How many certificates builtin_roots_pem() holds.
std::size_t builtin_root_count();

}  // namespace orva::net
