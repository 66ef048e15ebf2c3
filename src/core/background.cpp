/*
 * Writes, removes and detects the XDG autostart entry that starts the program at login with the
 * background argument, and decides what closing the platform window does. autostart_file names the
 * entry, autostart_entry builds its text through the shared desktop-entry code, and
 * set_login_start either writes that text through base::replace_file or unlinks the entry.
 * take_first_mark lets a one-time notice be posted only once, by creating a mark file.
 */
#include "core/background.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "base/file_write.h"
#include "core/desktop_entry.h"
#include "core/identity.h"

namespace orva::core {
namespace {

// What the entry says besides its program; the program and TryExec= are added to it.
constexpr std::string_view AUTOSTART_TEMPLATE =
    "[Desktop Entry]\n"
    "Type=Application\n"
    "Version=1.0\n"
    "Name=ORVA Agenda\n"
    "Comment=Agenda, notes et audiences de la plateforme ORVA\n"
    "Icon=orva-agenda\n"
    "Terminal=false\n"
    "X-GNOME-Autostart-enabled=true\n";

constexpr std::string_view AUTOSTART_TMP_PREFIX = ".org.orva.agenda.desktop.desktop.tmp-";

// The reason of a failed write, in French for the usual ones.
std::string reason_of(int code) {
    // Maps errno values to the French sentences shown after the failure prefixes; an unknown
    // non-zero code falls back to the system's strerror text, and zero to a generic sentence.
    switch (code) {
        case EACCES:
        case EPERM:
            return "accès refusé.";
        case EROFS:
            return "le disque est en lecture seule.";
        case ENOSPC:
        case EDQUOT:
            return "le disque est plein.";
        case ENOTDIR:
        case EEXIST:
            return "un fichier occupe la place du dossier « autostart ».";
        default:
            return code != 0 ? std::string(std::strerror(code))
                             : std::string("écriture impossible.");
    }
}

}  // namespace

std::optional<std::filesystem::path> autostart_file(const EnvReader& env) {
    const auto config = resolve_config_dir(env);
    if (!config)
        return std::nullopt;
    // The autostart folder sits beside the configuration folder, under the same parent.
    return config->parent_path() / "autostart" / (std::string(APP_ID) + ".desktop");
}

base::Result<std::string, std::string> autostart_entry(std::string_view program) {
    return desktop_entry_for_program(AUTOSTART_TEMPLATE, program, BACKGROUND_ARGUMENT);
}

bool login_start_on(const std::filesystem::path& entry) {
    std::error_code error;
    return std::filesystem::is_regular_file(entry, error);
}

base::Result<void, std::string> set_login_start(const std::filesystem::path& entry,
                                                std::optional<std::string_view> text) {
    if (!text) {
        struct stat info {};
        // Any lstat failure, an absent entry included, is taken as the start at login being off
        // already.
        if (::lstat(entry.c_str(), &info) != 0)
            return {};
        // A directory at the entry's place is refused with its own sentence rather than left to
        // unlink.
        if (S_ISDIR(info.st_mode))
            return base::unexpected(std::string("un dossier porte le nom de l'entrée."));
        if (::unlink(entry.c_str()) != 0 && errno != ENOENT)
            return base::unexpected(reason_of(errno));
        return {};
    }
    std::error_code error;
    std::filesystem::create_directories(entry.parent_path(), error);
    if (error)
        return base::unexpected(reason_of(error.value()));
    // Cleared so that a replace_file failure which sets no errno gives "écriture impossible."
    // rather than a reason left over from an earlier call.
    errno = 0;
    if (!base::replace_file(entry.parent_path(), entry.filename().string(), AUTOSTART_TMP_PREFIX,
                            *text))
        return base::unexpected(reason_of(errno));
    return {};
}

bool take_first_mark(const std::filesystem::path& mark) {
    // O_EXCL makes the existence check and the creation one step, so of two callers racing for the
    // same mark only one gets true; a link at the mark's place makes the open fail.
    const int fd = ::open(mark.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

PlatformCloseAction platform_close_action(bool login_start, bool status_icon, bool quitting) {
    return login_start && status_icon && !quitting ? PlatformCloseAction::Hide
                                                   : PlatformCloseAction::Close;
}

std::optional<std::string> unread_label(uint64_t unread) {
    if (unread == 0)
        return std::nullopt;
    return std::to_string(unread) + " non lu(s)";
}

}  // namespace orva::core
