# Warnings applied to every target of the project (toolkit headers come in as system headers
# through pkg-config imported targets, so they stay quiet).
# Warnings are errors in the presets and the project's scripts (ORVA_WERROR=ON); a plain configure,
# such as a packager's on a compiler we have not tried, keeps them as warnings.
option(ORVA_WERROR "Treat compiler warnings as errors" OFF)
set(ORVA_WARNINGS
    -Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion -Wold-style-cast
    -Wnon-virtual-dtor -Wimplicit-fallthrough)
if(ORVA_WERROR)
    list(APPEND ORVA_WARNINGS -Werror)
endif()

function(orva_target_defaults target)
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${ORVA_WARNINGS}>)
endfunction()
