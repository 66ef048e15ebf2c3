// `integrate`: registers the installed bundle this program belongs to with the desktop (menu
// entry, icons, AppStream file, handler of orva-agenda:// links), or undoes that registration.
// Every file, directory and mimeapps.list change it makes is listed in a small manifest, and
// --remove undoes those of them that lie where a registration writes: the list is a plain file
// anyone with the user's rights may have added lines to.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "base/result.h"
#include "cli/commands.h"
#include "core/background.h"
#include "core/desktop_entry.h"
#include "core/identity.h"

namespace orva::cli {
namespace {

namespace fs = std::filesystem;
using base::Result;
using base::unexpected;

constexpr std::string_view USAGE = "integrate [--system] [--remove]";
constexpr std::string_view PROGRAM_NAME = "orva-agenda";
constexpr std::string_view MANIFEST_NAME = "desktop-integration.list";
constexpr std::string_view SYSTEM_DATA_DIR = "/usr/local/share";
// polkit reads its actions from this folder only.
constexpr std::string_view POLKIT_ACTIONS_DIR = "/usr/share/polkit-1/actions";
constexpr std::string_view POLKIT_EXEC_PATH =
    "<annotate key=\"org.freedesktop.policykit.exec.path\">";
// The icons of the bundle, in the sizes of the hicolor theme: the one the desktop entry names,
// and the status icon's while items are unread.
constexpr std::string_view ICON_NAMES[] = {"orva-agenda", "orva-agenda-unread"};
constexpr std::string_view ICON_EXTENSIONS[] = {".png", ".svg"};

std::string desktop_id() {
    return std::string(core::APP_ID) + ".desktop";
}

// Where a registration goes: per user or for the whole system.
struct Places {
    fs::path data;      // applications/, icons/, metainfo/ and the manifest folder live here
    fs::path mimeapps;  // the mimeapps.list that names the default handler
    bool system = false;
    fs::path manifest() const { return data / std::string(core::APP_ID) / MANIFEST_NAME; }
};

// What a registration changed, in the order it changed it.
struct Manifest {
    std::vector<fs::path> dirs;    // created
    std::vector<fs::path> files;   // written
    std::vector<fs::path> caches;  // created by the desktop's cache tools
    std::optional<fs::path> mimeapps;
    bool mimeapps_created = false;
    std::optional<std::string> previous_handler;
};

struct Write {
    fs::path target;
    std::string content;
};

std::optional<fs::path> absolute_from_env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/')
        return std::nullopt;  // the base-directory rules ignore relative values
    return fs::path(value);
}

Result<Places, std::string> places_for(bool system) {
    if (system)
        return Places{.data = fs::path(SYSTEM_DATA_DIR),
                      .mimeapps = fs::path(SYSTEM_DATA_DIR) / "applications" / "mimeapps.list",
                      .system = true};
    const auto home = absolute_from_env("HOME");
    auto data = absolute_from_env("XDG_DATA_HOME");
    auto config = absolute_from_env("XDG_CONFIG_HOME");
    if ((!data || !config) && !home)
        return unexpected(std::string("Dossier personnel introuvable (HOME n’est pas défini)."));
    return Places{.data = data ? *data : *home / ".local" / "share",
                  .mimeapps = (config ? *config : *home / ".config") / "mimeapps.list",
                  .system = false};
}

Result<std::string, std::string> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    if (!in || !(text << in.rdbuf()))
        return unexpected("Lecture impossible : " + path.string());
    return text.str();
}

std::string failure(const std::string& what, const fs::path& path, const std::error_code& error) {
    if (error == std::errc::permission_denied || error == std::errc::read_only_file_system)
        return what + " : " + path.string() + " (droits insuffisants).";
    return what + " : " + path.string() + ".";
}

// ---- the manifest ---------------------------------------------------------------------------

std::string serialize(const Manifest& manifest) {
    std::string text;
    for (const auto& dir : manifest.dirs)
        text += "dir\t" + dir.string() + "\n";
    for (const auto& file : manifest.files)
        text += "file\t" + file.string() + "\n";
    for (const auto& cache : manifest.caches)
        text += "cache\t" + cache.string() + "\n";
    if (manifest.mimeapps) {
        text += "default\t" + manifest.mimeapps->string() + "\t" +
                (manifest.mimeapps_created ? "created" : "edited");
        if (manifest.previous_handler)
            text += "\t" + *manifest.previous_handler;
        text += "\n";
    }
    return text;
}

Manifest parse_manifest(std::string_view text) {
    Manifest manifest;
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, '\t');)
            fields.push_back(field);
        if (fields.size() < 2 || !fs::path(fields[1]).is_absolute())
            continue;
        if (fields[0] == "dir")
            manifest.dirs.emplace_back(fields[1]);
        else if (fields[0] == "file")
            manifest.files.emplace_back(fields[1]);
        else if (fields[0] == "cache")
            manifest.caches.emplace_back(fields[1]);
        else if (fields[0] == "default" && fields.size() >= 3) {
            manifest.mimeapps = fields[1];
            manifest.mimeapps_created = fields[2] == "created";
            if (fields.size() >= 4)
                manifest.previous_handler = fields[3];
        }
    }
    return manifest;
}

// ---- files ----------------------------------------------------------------------------------

// Creates `dir` and the missing folders above it, listing those it created.
Result<void, std::string> make_dirs(const fs::path& dir, Manifest& manifest) {
    std::vector<fs::path> missing;
    for (fs::path at = dir; !at.empty() && !fs::exists(at); at = at.parent_path()) {
        missing.push_back(at);
        if (at == at.parent_path())
            break;
    }
    std::reverse(missing.begin(), missing.end());  // outermost first
    for (const auto& folder : missing) {
        std::error_code error;
        if (!fs::create_directory(folder, error) && error)
            return unexpected(failure("Création du dossier impossible", folder, error));
        manifest.dirs.push_back(folder);
    }
    return {};
}

// Creates the temporary file `path` itself: never through a link or a file someone put there.
// A leftover of an interrupted run (or a planted link) is unlinked, which leaves what it points
// to alone, and the name is created afresh; losing that race again is an error.
int create_exclusively(const fs::path& path) {
    constexpr int FLAGS = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(path.c_str(), FLAGS, 0600);
    if (fd < 0 && errno == EEXIST && ::unlink(path.c_str()) == 0)
        fd = ::open(path.c_str(), FLAGS, 0600);
    return fd;
}

Result<void, std::string> write_all(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return unexpected(std::string());
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

// Writes beside `target` and renames, so readers never see half a file.
Result<void, std::string> write_file(const fs::path& target, std::string_view content) {
    std::string hidden_name = ".";  // appended: g++ 12 at -O3 warns wrongly about "." + string
    hidden_name.append(target.filename().string()).append(".new");
    const fs::path temporary = target.parent_path() / hidden_name;
    const int fd = create_exclusively(temporary);
    if (fd < 0)
        return unexpected(failure("Écriture impossible", target,
                                  std::error_code(errno, std::generic_category())));
    // The mode is set on the file created here, whatever the umask.
    const bool written = ::fchmod(fd, 0644) == 0 && write_all(fd, content).has_value();
    const std::error_code cause(written ? 0 : errno, std::generic_category());
    if (::close(fd) != 0 || !written) {
        ::unlink(temporary.c_str());
        return unexpected(failure("Écriture impossible", target, cause));
    }
    std::error_code error;
    fs::rename(temporary, target, error);
    if (error) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return unexpected(failure("Écriture impossible", target, error));
    }
    return {};
}

// Runs a desktop cache tool when it is installed; its output and status do not matter.
void run_tool(std::vector<std::string> command) {
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        std::vector<char*> argv;
        argv.reserve(command.size() + 1);
        for (std::string& part : command)
            argv.push_back(part.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (child > 0) {
        int status = 0;
        waitpid(child, &status, 0);
    }
}

fs::path mime_cache(const Places& places) {
    return places.data / "applications" / "mimeinfo.cache";
}
fs::path icon_cache(const Places& places) {
    return places.data / "icons" / "hicolor" / "icon-theme.cache";
}

// Brings the desktop's caches up to date with the applications and icon folders.
void refresh_caches(const Places& places) {
    if (fs::is_directory(places.data / "applications"))
        run_tool({"update-desktop-database", "-q", (places.data / "applications").string()});
    const fs::path hicolor = places.data / "icons" / "hicolor";
    // A theme folder without index.theme or cache is read directly by the toolkits.
    if (fs::exists(hicolor / "index.theme") || fs::exists(icon_cache(places)))
        run_tool({"gtk-update-icon-cache", "-q", "-t", "-f", hicolor.string()});
}

// ---- undoing --------------------------------------------------------------------------------

// A path as the manifest should hold it: absolute, with no ".", ".." or empty component.
bool plain_absolute(const fs::path& path) {
    if (!path.is_absolute() || !path.has_filename())
        return false;
    for (const auto& part : path.relative_path())
        if (part == "." || part == ".." || part.empty())
            return false;
    return true;
}

// The places a registration at `places` writes files to, by their known names.
bool known_file(const Places& places, const fs::path& path) {
    const fs::path hicolor = places.data / "icons" / "hicolor";
    if (path.parent_path().filename() == "apps" &&
        path.parent_path().parent_path().parent_path() == hicolor &&
        std::find(std::begin(ICON_NAMES), std::end(ICON_NAMES), path.stem().string()) !=
            std::end(ICON_NAMES) &&
        std::find(std::begin(ICON_EXTENSIONS), std::end(ICON_EXTENSIONS),
                  path.extension().string()) != std::end(ICON_EXTENSIONS))
        return true;
    const std::string id(core::APP_ID);
    std::vector<fs::path> known{places.data / "applications" / desktop_id(),
                                places.data / "metainfo" / (id + ".metainfo.xml"),
                                places.data / "autostart" / desktop_id()};
    if (places.system)
        known.push_back(fs::path(POLKIT_ACTIONS_DIR) / (id + ".policy"));
    return std::find(known.begin(), known.end(), path) != known.end();
}

// Folders a registration may have created: those holding its files, the mimeapps.list and the
// manifest, and the folders above them.
bool known_folder(const Places& places, const fs::path& dir) {
    const fs::path holders[] = {places.data / "icons" / "hicolor", places.data / "applications",
                                places.data / "metainfo",          places.data / "autostart",
                                places.mimeapps.parent_path(),     places.manifest().parent_path(),
                                fs::path(POLKIT_ACTIONS_DIR)};
    const fs::path icons = places.data / "icons" / "hicolor";
    if (dir.parent_path().parent_path() == icons && dir.filename() == "apps")
        return true;
    if (dir.parent_path() == icons)
        return true;  // a size folder
    return std::any_of(std::begin(holders), std::end(holders), [&dir](const fs::path& holder) {
        for (fs::path at = holder; !at.empty(); at = at.parent_path()) {
            if (at == dir)
                return true;
            if (at == at.parent_path())
                break;
        }
        return false;
    });
}

enum class Removal { Removed, Gone, Skipped };

// Removes a regular file or a link (never what it points to), nothing else.
Removal remove_file_entry(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return Removal::Gone;
    if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
        std::cerr << "Ignoré (ce n’est pas un fichier) : " << path.string() << "\n";
        return Removal::Skipped;
    }
    return ::unlink(path.c_str()) == 0 ? Removal::Removed : Removal::Gone;
}

struct UndoCount {
    std::size_t removed = 0;
    std::size_t skipped = 0;
};

// Undoes what `manifest` lists, at the places a registration at `places` writes only; what is
// already gone is skipped silently, anything else is skipped with a line on standard error.
UndoCount undo(const Places& places, const Manifest& manifest) {
    UndoCount count;
    const auto outside = [&count](const fs::path& path) {
        std::cerr << "Ignoré (hors des emplacements de l’intégration) : " << path.string() << "\n";
        ++count.skipped;
    };
    std::error_code ignored;
    if (manifest.mimeapps && *manifest.mimeapps != places.mimeapps) {
        outside(*manifest.mimeapps);
    } else if (manifest.mimeapps) {
        if (const auto text = read_file(*manifest.mimeapps)) {
            const std::string restored = core::restore_default_handler(
                *text, core::URL_SCHEME_MIME_TYPE, desktop_id(), manifest.previous_handler);
            if (manifest.mimeapps_created &&
                restored.find_first_not_of(" \t\r\n") == std::string::npos)
                fs::remove(*manifest.mimeapps, ignored);
            else if (restored != *text)
                static_cast<void>(write_file(*manifest.mimeapps, restored));
        }
    }
    for (const auto& file : manifest.files) {
        if (!plain_absolute(file) || !known_file(places, file)) {
            outside(file);
            continue;
        }
        const Removal removal = remove_file_entry(file);
        count.removed += removal == Removal::Removed ? 1 : 0;
        count.skipped += removal == Removal::Skipped ? 1 : 0;
    }
    // Caches that were there before are refreshed; those the registration brought are removed.
    refresh_caches(places);
    for (const auto& cache : manifest.caches) {
        if (cache != mime_cache(places) && cache != icon_cache(places))
            outside(cache);
        else
            count.skipped += remove_file_entry(cache) == Removal::Skipped ? 1 : 0;
    }
    fs::remove(places.manifest(), ignored);
    // Deepest first; each only when empty (rmdir removes nothing else, and no link): anything
    // added since stays.
    std::for_each(manifest.dirs.rbegin(), manifest.dirs.rend(), [&](const fs::path& dir) {
        if (!plain_absolute(dir) || !known_folder(places, dir))
            outside(dir);
        else
            ::rmdir(dir.c_str());
    });
    return count;
}

// ---- the bundle -----------------------------------------------------------------------------

struct Bundle {
    fs::path root;
    fs::path program;
    fs::path tool;
};

Result<Bundle, std::string> find_bundle() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error)
        return unexpected(std::string("Emplacement de orva-agenda-cli introuvable."));
    const fs::path bin = self.parent_path();
    Bundle bundle{.root = bin.parent_path(), .program = bin / PROGRAM_NAME, .tool = self};
    if (bin.filename() != "bin" || access(bundle.program.c_str(), X_OK) != 0)
        return unexpected("Aucune application installée à côté de cet outil (" +
                          bundle.program.string() +
                          " absent) : lancez l’outil du dossier installé.");
    return bundle;
}

std::string xml_escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

// The files a registration writes at `places`, read from the bundle.
Result<std::vector<Write>, std::string> planned_writes(const Bundle& bundle, const Places& places) {
    const fs::path share = bundle.root / "share";
    std::vector<Write> writes;

    const auto entry = read_file(share / "applications" / desktop_id());
    if (!entry)
        return unexpected(entry.error());
    auto made = core::desktop_entry_for_program(*entry, bundle.program.string());
    if (!made)
        return unexpected(made.error());
    writes.push_back({places.data / "applications" / desktop_id(), std::move(*made)});

    const fs::path icons = share / "icons" / "hicolor";
    std::error_code error;
    if (fs::is_directory(icons)) {
        for (const auto& item : fs::recursive_directory_iterator(icons, error)) {
            if (!item.is_regular_file())
                continue;
            auto content = read_file(item.path());
            if (!content)
                return unexpected(content.error());
            writes.push_back({places.data / "icons" / "hicolor" / fs::relative(item.path(), icons),
                              std::move(*content)});
        }
    }

    const std::string metainfo_name = std::string(core::APP_ID) + ".metainfo.xml";
    if (fs::exists(share / "metainfo" / metainfo_name)) {
        auto content = read_file(share / "metainfo" / metainfo_name);
        if (!content)
            return unexpected(content.error());
        writes.push_back({places.data / "metainfo" / metainfo_name, std::move(*content)});
    }

    const std::string policy_name = std::string(core::APP_ID) + ".policy";
    const fs::path policy = share / "polkit-1" / "actions" / policy_name;
    if (places.system && fs::exists(policy)) {
        auto content = read_file(policy);
        if (!content)
            return unexpected(content.error());
        // The action lets pkexec run the helper it names; it belongs to this bundle only then.
        if (content->find(std::string(POLKIT_EXEC_PATH) + xml_escaped(bundle.tool.string()) +
                          "</annotate>") != std::string::npos)
            writes.push_back({fs::path(POLKIT_ACTIONS_DIR) / policy_name, std::move(*content)});
        else
            std::cerr << "La règle polkit du dossier installé désigne un autre emplacement que "
                      << bundle.tool.string() << " : elle n’est pas installée.\n";
    }
    return writes;
}

// ---- integrating ----------------------------------------------------------------------------

Result<void, std::string> apply(const std::vector<Write>& writes, const Places& places,
                                Manifest& manifest) {
    const bool had_mime_cache = fs::exists(mime_cache(places));
    const bool had_icon_cache = fs::exists(icon_cache(places));
    for (const Write& write : writes) {
        auto made = make_dirs(write.target.parent_path(), manifest);
        if (!made)
            return made;
        auto written = write_file(write.target, write.content);
        if (!written)
            return written;
        manifest.files.push_back(write.target);
    }

    auto made = make_dirs(places.mimeapps.parent_path(), manifest);
    if (!made)
        return made;
    const bool created = !fs::exists(places.mimeapps);
    std::string text;
    if (!created) {
        auto existing = read_file(places.mimeapps);
        if (!existing)
            return unexpected(existing.error());
        text = std::move(*existing);
    }
    const core::DefaultHandlerEdit edit =
        core::set_default_handler(text, core::URL_SCHEME_MIME_TYPE, desktop_id());
    auto written = write_file(places.mimeapps, edit.text);
    if (!written)
        return written;
    manifest.mimeapps = places.mimeapps;
    manifest.mimeapps_created = created;
    manifest.previous_handler = edit.previous;

    refresh_caches(places);
    if (!had_mime_cache && fs::exists(mime_cache(places)))
        manifest.caches.push_back(mime_cache(places));
    if (!had_icon_cache && fs::exists(icon_cache(places)))
        manifest.caches.push_back(icon_cache(places));

    made = make_dirs(places.manifest().parent_path(), manifest);
    if (!made)
        return made;
    return write_file(places.manifest(), serialize(manifest));
}

Result<std::string, std::string> integrate(const Places& places) {
    const auto bundle = find_bundle();
    if (!bundle)
        return unexpected(bundle.error());
    const auto writes = planned_writes(*bundle, places);
    if (!writes)
        return unexpected(writes.error());
    // The entry escapes it as the format says ("%%"), but GLib looks for the program before
    // undoing that escape, so GNOME leaves such an entry out of its menus and handlers.
    if (bundle->program.string().find('%') != std::string::npos)
        std::cerr << "Attention : GNOME ignore une application dont le chemin contient « % » ; "
                     "déplacez le dossier puis relancez la commande.\n";

    // A previous registration is replaced; a file it did not write is never overwritten.
    std::optional<Manifest> previous;
    if (const auto text = read_file(places.manifest()); fs::exists(places.manifest()) && text)
        previous = parse_manifest(*text);
    for (const Write& write : *writes) {
        const bool ours = previous && std::find(previous->files.begin(), previous->files.end(),
                                                write.target) != previous->files.end();
        if (fs::exists(write.target) && !ours)
            return unexpected(
                "Un fichier qui n’a pas été écrit par cette commande est déjà en "
                "place : " +
                write.target.string());
    }
    if (previous)
        undo(places, *previous);

    Manifest manifest;
    auto applied = apply(*writes, places, manifest);
    if (!applied) {
        undo(places, manifest);
        return unexpected(applied.error());
    }
    return "ORVA Agenda est intégré au bureau : " + std::to_string(writes->size()) +
           " fichiers sous " + places.data.string() + ", gestionnaire des liens orva-agenda:// (" +
           places.mimeapps.string() + ").";
}

Result<std::string, std::string> remove_integration(const Places& places) {
    if (!fs::exists(places.manifest()))
        return std::string("ORVA Agenda n’est pas intégré au bureau sous ") + places.data.string() +
               " : rien à retirer.";
    const auto text = read_file(places.manifest());
    if (!text)
        return unexpected(text.error());
    const UndoCount count = undo(places, parse_manifest(*text));
    std::string done =
        "Intégration au bureau retirée : " + std::to_string(count.removed) + " fichiers supprimés";
    if (count.skipped > 0)
        done += ", " + std::to_string(count.skipped) + " entrées de la liste ignorées";
    return done + ".";
}

}  // namespace

int cmd_integrate(const Args& args) {
    bool system = false;
    bool remove = false;
    for (const std::string& arg : args) {
        if (arg == "--system" && !system) {
            system = true;
        } else if (arg == "--remove" && !remove) {
            remove = true;
        } else {
            std::cerr << "Usage: orva-agenda-cli " << USAGE << "\n";
            return 2;
        }
    }
    const auto places = places_for(system);
    if (!places) {
        std::cerr << places.error() << "\n";
        return 1;
    }
    const auto done = remove ? remove_integration(*places) : integrate(*places);
    if (!done) {
        std::cerr << done.error() << "\n";
        return 1;
    }
    std::cout << *done << "\n";
    // The application writes the user's autostart entry itself (start at login); removing the
    // application from the desktop takes it away too.
    if (remove && !system) {
        if (const auto entry = core::autostart_file(); entry && core::login_start_on(*entry)) {
            if (const auto removed = core::set_login_start(*entry, std::nullopt); !removed) {
                std::cerr << "Lancement à l'ouverture de session non retiré : " << removed.error()
                          << "\n";
                return 1;
            }
            std::cout << "Lancement à l'ouverture de session retiré : " << entry->string() << "\n";
        }
    }
    return 0;
}

}  // namespace orva::cli
