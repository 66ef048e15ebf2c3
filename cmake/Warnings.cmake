# Warnings applied to every target of the project (toolkit headers come in as system headers
# through pkg-config imported targets, so they stay quiet).
set(ORVA_WARNINGS
    -Wall -Wextra -Werror -Wshadow -Wconversion -Wno-sign-conversion -Wold-style-cast
    -Wnon-virtual-dtor -Wimplicit-fallthrough)

function(orva_target_defaults target)
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${ORVA_WARNINGS}>)
endfunction()
