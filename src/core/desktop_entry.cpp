/*
 * Edits desktop-entry and mimeapps.list texts as lists of lines: split_lines cuts the text,
 * find_group and key_of locate a group and its keys, and join_lines writes it back.
 * desktop_entry_for_program replaces the Exec= and TryExec= lines of a template, while
 * set_default_handler and restore_default_handler set and undo one default-handler key, keeping
 * every other line as it stands. Values written into entries pass through string_value, and
 * program paths first through quote_exec_argument.
 */
#include "core/desktop_entry.h"

#include <vector>

#include "base/utf8.h"

namespace orva::core {
namespace {

constexpr std::string_view DESKTOP_ENTRY_GROUP = "[Desktop Entry]";
// Characters that make an Exec= argument need quotes (desktop-entry format, "The Exec key").
constexpr std::string_view RESERVED = " \t\n\"'\\><~|&;$*?#`()";
// Characters escaped by a backslash inside a quoted argument.
constexpr std::string_view ESCAPED_IN_QUOTES = "\"`$\\";

// A final newline ends the last line rather than starting an empty one: "a\nb\n" gives ["a", "b"],
// and empty text gives no lines.
std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Every line gets a newline after it, so ["a", "b"] becomes "a\nb\n" and no lines become empty
// text.
std::string join_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

// Only spaces, tabs and carriage returns are trimmed; a line made of nothing else becomes empty.
std::string_view trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool is_group_header(std::string_view line) {
    return trim(line).starts_with('[');
}

// The key of a "key=value" line, or nothing for comments, blank lines and headers.
std::optional<std::string_view> key_of(std::string_view line) {
    const std::string_view trimmed = trim(line);
    if (trimmed.empty() || trimmed.starts_with('#') || trimmed.starts_with('['))
        return std::nullopt;
    const std::size_t equals = trimmed.find('=');
    if (equals == std::string_view::npos)
        return std::nullopt;
    // The key is trimmed as well, so "Exec = x" has the key "Exec".
    return trim(trimmed.substr(0, equals));
}

std::string_view value_of(std::string_view line) {
    // Only called on lines key_of accepted, which always hold an '='.
    return trim(line.substr(line.find('=') + 1));
}

// The [first, end) line range of `group`'s body, or nothing when the group is absent.
struct Range {
    std::size_t header = 0;
    std::size_t end = 0;
};
// A header must match exactly once trimmed; the body ends at the next line starting with '[' or at
// the end. Example: ["[A]", "x=1", "[B]"] searched for "[A]" gives header 0 and end 2.
std::optional<Range> find_group(const std::vector<std::string>& lines, std::string_view group) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (trim(lines[i]) != group)
            continue;
        std::size_t end = i + 1;
        while (end < lines.size() && !is_group_header(lines[end]))
            ++end;
        return Range{.header = i, .end = end};
    }
    return std::nullopt;
}

// Escapes a string value of a desktop entry (the format's own escapes, before any quoting).
std::optional<std::string> string_value(std::string_view text) {
    if (!base::is_valid_utf8(text))
        return std::nullopt;
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Control bytes and DEL are refused since an entry value cannot carry them; each backslash
        // is then written twice, the format's own escape.
        if (byte < 0x20 || byte == 0x7F)
            return std::nullopt;
        if (c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

std::optional<std::string> quote_exec_argument(std::string_view argument) {
    if (argument.empty() || !base::is_valid_utf8(argument))
        return std::nullopt;
    std::string quoted;
    // Example: "/opt/My App/orva" holds a space, so it is written inside double quotes.
    const bool needs_quotes = argument.find_first_of(RESERVED) != std::string_view::npos;
    if (needs_quotes)
        quoted += '"';
    for (const char c : argument) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            return std::nullopt;
        // Example: /a$b becomes "/a\$b" here, and "/a\\$b" once string_value doubles the
        // backslash.
        if (needs_quotes && ESCAPED_IN_QUOTES.find(c) != std::string_view::npos)
            quoted += '\\';
        // A percent sign is doubled whether quoted or not, so it is not read as a field code.
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    if (needs_quotes)
        quoted += '"';
    // The string-level escape applies on top of the quoting: every backslash is doubled.
    return string_value(quoted);
}

base::Result<std::string, std::string> desktop_entry_for_program(std::string_view entry,
                                                                 std::string_view program,
                                                                 std::string_view arguments) {
    const auto exec = quote_exec_argument(program);
    // TryExec= takes the bare path with only the string-level escaping, since it is not a command
    // line.
    const auto try_exec = string_value(program);
    if (!exec || !try_exec)
        return base::unexpected(
            std::string("Le chemin de l’application ne peut pas figurer dans une entrée de "
                        "bureau : ") +
            base::to_valid_utf8(program));
    std::vector<std::string> lines = split_lines(entry);
    const auto group = find_group(lines, DESKTOP_ENTRY_GROUP);
    if (!group)
        return base::unexpected(std::string("Entrée de bureau de l’application invalide."));
    std::vector<std::string> body;
    // Every Exec= and TryExec= line of the group is dropped, so the group ends with exactly one of
    // each.
    for (std::size_t i = group->header + 1; i < group->end; ++i) {
        const auto key = key_of(lines[i]);
        if (key && (*key == "Exec" || *key == "TryExec"))
            continue;
        body.push_back(lines[i]);
    }
    // After the last key of the group, before the blank lines that separate it from the next.
    std::size_t at = body.size();
    // Example: a body ["Type=Application", "", ""] gives position 1, so the new lines follow Type=
    // and the blank separator stays before the next group.
    while (at > 0 && trim(body[at - 1]).empty())
        --at;
    body.insert(body.begin() + static_cast<std::ptrdiff_t>(at),
                {"TryExec=" + *try_exec, "Exec=" + *exec + " " + std::string(arguments)});
    // The group's body is replaced whole; the header and every line outside the group stay as they
    // were.
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(group->header + 1),
                lines.begin() + static_cast<std::ptrdiff_t>(group->end));
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(group->header + 1), body.begin(),
                 body.end());
    return join_lines(lines);
}

DefaultHandlerEdit set_default_handler(std::string_view mimeapps, std::string_view mime_type,
                                       std::string_view desktop_id) {
    std::vector<std::string> lines = split_lines(mimeapps);
    const std::string line = std::string(mime_type) + "=" + std::string(desktop_id) + ";";
    DefaultHandlerEdit edit;
    const auto group = find_group(lines, DEFAULT_APPLICATIONS_GROUP);
    if (!group) {
        // A blank line sets the new group apart from earlier text, unless the text is empty or
        // already ends with a blank line.
        if (!lines.empty() && !trim(lines.back()).empty())
            lines.emplace_back();
        lines.emplace_back(DEFAULT_APPLICATIONS_GROUP);
        lines.push_back(line);
        edit.text = join_lines(lines);
        return edit;
    }
    for (std::size_t i = group->header + 1; i < group->end; ++i) {
        // Comments, blanks and headers give no key and never match; the first matching key is
        // replaced and its old value returned as previous.
        if (key_of(lines[i]) == mime_type) {
            edit.previous = std::string(value_of(lines[i]));
            lines[i] = line;
            edit.text = join_lines(lines);
            return edit;
        }
    }
    // The key goes after the group's last non-blank line, before the blank lines that separate it
    // from the next group.
    std::size_t at = group->end;
    while (at > group->header + 1 && trim(lines[at - 1]).empty())
        --at;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), line);
    edit.text = join_lines(lines);
    return edit;
}

std::string restore_default_handler(std::string_view mimeapps, std::string_view mime_type,
                                    std::string_view desktop_id,
                                    const std::optional<std::string>& previous) {
    std::vector<std::string> lines = split_lines(mimeapps);
    const auto group = find_group(lines, DEFAULT_APPLICATIONS_GROUP);
    if (!group)
        return std::string(mimeapps);
    const std::string ours = std::string(desktop_id) + ";";
    for (std::size_t i = group->header + 1; i < group->end; ++i) {
        if (key_of(lines[i]) != mime_type)
            continue;
        const std::string_view value = value_of(lines[i]);
        // Both "id;" as set_default_handler writes it and a bare "id" count as this application's;
        // any other value is left alone and the text returned unchanged.
        if (value != ours && value != desktop_id)
            return std::string(mimeapps);
        if (previous) {
            lines[i] = std::string(mime_type) + "=" + *previous;
            return join_lines(lines);
        }
        // After this erase the group's body ends one line earlier, hence the end less one in the
        // emptiness test and in the erase below.
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
        bool empty = true;
        for (std::size_t j = group->header + 1; j < group->end - 1; ++j)
            empty = empty && trim(lines[j]).empty();
        if (empty) {
            // The group and the blank lines that set it apart go with it.
            std::size_t first = group->header;
            // Example: "x\n\n[Default Applications]\nk=id;\n" becomes "x\n" once its only key
            // goes, the blank line before the header removed too.
            while (first > 0 && trim(lines[first - 1]).empty())
                --first;
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(first),
                        lines.begin() + static_cast<std::ptrdiff_t>(group->end - 1));
        }
        return join_lines(lines);
    }
    // No key for this MIME type: there is nothing to undo.
    return std::string(mimeapps);
}

}  // namespace orva::core
