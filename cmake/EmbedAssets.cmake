# Compiles files into the program as byte arrays.
#
#   orva_embed_assets(OUTPUT <generated.cpp> BASE_DIR <dir> FILES <file>... [HIDDEN <name>...])
#
# Generates <generated.cpp> defining orva::gtk::embedded_assets() (declared in gtk/local_assets.h):
# one record per file, keyed by its path under BASE_DIR with a leading "/", with its MIME type.
# Files named in HIDDEN (paths relative to BASE_DIR) are compiled in but not served on the
# local scheme (injected scripts). The file is regenerated when any listed file changes.
#
# Run as a script (cmake -P) with ORVA_EMBED_OUTPUT, ORVA_EMBED_BASE, ORVA_EMBED_FILES and
# ORVA_EMBED_HIDDEN set, it writes the generated source.

set(ORVA_EMBED_ASSETS_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

function(orva_embed_assets)
    cmake_parse_arguments(E "" "OUTPUT;BASE_DIR" "FILES;HIDDEN" ${ARGN})
    string(REPLACE ";" "|" files_arg "${E_FILES}")
    string(REPLACE ";" "|" hidden_arg "${E_HIDDEN}")
    add_custom_command(
        OUTPUT ${E_OUTPUT}
        COMMAND ${CMAKE_COMMAND} -DORVA_EMBED_OUTPUT=${E_OUTPUT} -DORVA_EMBED_BASE=${E_BASE_DIR}
                "-DORVA_EMBED_FILES=${files_arg}" "-DORVA_EMBED_HIDDEN=${hidden_arg}"
                -P ${ORVA_EMBED_ASSETS_SCRIPT}
        DEPENDS ${E_FILES} ${ORVA_EMBED_ASSETS_SCRIPT}
        COMMENT "Embedding ${E_BASE_DIR}"
        VERBATIM)
endfunction()

function(_orva_mime_type file out)
    get_filename_component(ext "${file}" LAST_EXT)
    string(TOLOWER "${ext}" ext)
    # MIME types without parameters; text types are served as UTF-8.
    set(types
        .html text/html .js text/javascript .css text/css .json application/json .png image/png
        .svg image/svg+xml .ico image/x-icon .woff2 font/woff2 .txt text/plain)
    set(type "application/octet-stream")
    list(FIND types "${ext}" index)
    if(index GREATER_EQUAL 0)
        math(EXPR index "${index} + 1")
        list(GET types ${index} type)
    endif()
    set(${out} "${type}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED ORVA_EMBED_OUTPUT)
    cmake_policy(VERSION 3.25)
    string(REPLACE "|" ";" files "${ORVA_EMBED_FILES}")
    string(REPLACE "|" ";" hidden "${ORVA_EMBED_HIDDEN}")
    set(body "")
    set(table "")
    set(n 0)
    foreach(file IN LISTS files)
        file(RELATIVE_PATH name "${ORVA_EMBED_BASE}" "${file}")
        _orva_mime_type("${file}" mime)
        file(READ "${file}" hex HEX)
        string(LENGTH "${hex}" hex_length)
        math(EXPR size "${hex_length} / 2")
        # Hex escapes, 32 bytes per line: each escape is followed by another escape or by the
        # closing quotation mark, so none swallows a following character.
        string(REGEX REPLACE "(................................................................)" "\\1\n" lines "${hex}")
        string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" lines "${lines}")
        string(REGEX REPLACE "\n$" "" lines "${lines}")
        string(REPLACE "\n" "\"\n    \"" lines "${lines}")
        set(literal "    \"${lines}\"\n")
        set(served true)
        if(name IN_LIST hidden)
            set(served false)
        endif()
        string(APPEND body "constexpr char ASSET_${n}[] =\n${literal};\n")
        string(APPEND table
               "    {\"/${name}\", \"${mime}\", std::string_view(ASSET_${n}, ${size}), ${served}},\n")
        math(EXPR n "${n} + 1")
    endforeach()
    set(text "// Generated at build time from the embedded asset files; do not edit.\n")
    string(APPEND text "#include \"gtk/local_assets.h\"\n\nnamespace orva::gtk {\nnamespace {\n\n")
    string(APPEND text "${body}\nconstexpr EmbeddedAsset ASSETS[] = {\n${table}};\n\n}  // namespace\n\n")
    string(APPEND text "std::span<const EmbeddedAsset> embedded_assets() { return ASSETS; }\n\n")
    string(APPEND text "}  // namespace orva::gtk\n")
    file(WRITE "${ORVA_EMBED_OUTPUT}.tmp" "${text}")
    file(COPY_FILE "${ORVA_EMBED_OUTPUT}.tmp" "${ORVA_EMBED_OUTPUT}" ONLY_IF_DIFFERENT)
    file(REMOVE "${ORVA_EMBED_OUTPUT}.tmp")
endif()
