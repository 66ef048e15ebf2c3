# Writes the built-in root list as a C++ source: every PEM certificate of ROOTS_DIR/*.crt (the
# Mozilla root list as Debian's ca-certificates package installs it), in file-name order.
# Run by the build: cmake -DROOTS_DIR=... -DOUTPUT=... -P generate_builtin_roots.cmake
if(NOT ROOTS_DIR OR NOT OUTPUT)
    message(FATAL_ERROR "generate_builtin_roots.cmake needs ROOTS_DIR and OUTPUT")
endif()
file(GLOB roots LIST_DIRECTORIES false "${ROOTS_DIR}/*.crt")
list(SORT roots)
set(count 0)
set(body "")
foreach(root ${roots})
    file(STRINGS "${root}" lines)
    set(in_certificate FALSE)
    foreach(line ${lines})
        string(STRIP "${line}" line)
        if(line STREQUAL "-----BEGIN CERTIFICATE-----")
            set(in_certificate TRUE)
            math(EXPR count "${count} + 1")
            get_filename_component(name "${root}" NAME)
            string(APPEND body "    // ${name}\n")
        endif()
        if(in_certificate)
            # PEM certificates hold only base64 and their two armour lines: anything else means
            # the input is not what we expect, and nothing may be pasted into C++ unchecked.
            if(NOT line MATCHES "^[-A-Za-z0-9+/= ]*$")
                message(FATAL_ERROR "Unexpected text in ${root}: ${line}")
            endif()
            string(APPEND body "    \"${line}\\n\"\n")
        endif()
        if(line STREQUAL "-----END CERTIFICATE-----")
            set(in_certificate FALSE)
        endif()
    endforeach()
endforeach()
if(count EQUAL 0)
    message(FATAL_ERROR "No root certificate found in ${ROOTS_DIR} (install ca-certificates)")
endif()
set(text "// Generated at build time from ${ROOTS_DIR}; do not edit.
#include \"net/builtin_roots.h\"

namespace orva::net {
namespace {

constexpr char ROOTS_PEM[] =
${body}    \"\";

}  // namespace

std::string_view builtin_roots_pem() { return {ROOTS_PEM, sizeof ROOTS_PEM - 1}; }
std::size_t builtin_root_count() { return ${count}; }

}  // namespace orva::net
")
# Rewrite only on change so that dependants are not rebuilt for nothing.
if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" previous)
    if(previous STREQUAL text)
        return()
    endif()
endif()
file(WRITE "${OUTPUT}" "${text}")
