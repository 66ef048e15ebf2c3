// Downloads of platform pages (the platform window and every pop-up): where each file is saved,
// the pending-downloads registry, and the notices shown in the page of the window where the
// download started.
#pragma once

#include <string>
#include <string_view>

#include "desktop/desktop.h"
#include "shell/shell.h"

namespace orva::desktop {

inline constexpr std::string_view MSG_DOWNLOAD_STARTED =
    "Téléchargement de « {} » dans votre dossier Téléchargements…";
inline constexpr std::string_view MSG_DOWNLOAD_SUCCEEDED =
    "« {} » est enregistré dans Téléchargements.";
inline constexpr std::string_view MSG_DOWNLOAD_FAILED = "Le téléchargement de « {} » a échoué.";

// True for a navigation of a platform web view to a client-side export (core::is_page_export_url):
// it goes on, as the engine turns one with the download attribute into a download and the
// response policy never shows the others.
bool is_export_navigation(const shell::NavigationRequest& request);

// `template_text` with its "{}" replaced by `name`.
std::string download_notice(std::string_view template_text, std::string_view name);

// A platform web view asks where to save a download. Refused without notice: a download of the
// local window, and one that no user action started less than a few seconds after another such
// one. Refused with the failure notice: a download that a user action started when
// core::USER_DOWNLOADS_PER_SPAN such ones began within the last core::USER_DOWNLOAD_SPAN_SECONDS.
// Otherwise the file is created exclusively (counter rule on a clash) under the plain form of
// the suggested name in the Downloads folder (the name taken from the URL when nothing is
// suggested), or, when that folder is unknown, under the name taken from the URL in the temporary
// folder; the engine is to write into a private folder beside it, under the same name
// (core::make_private_download_folder). Its displayed name is recorded under the URL (replacing
// an entry of the same URL) and the start notice is shown. When no file can be created, the
// failure notice is shown and the download refused.
shell::DownloadAnswer handle_download_requested(Desktop& desktop,
                                                const shell::DownloadRequest& request);

// A download ended: a written file takes its place (core::place_download) when the engine
// reports success, and is discarded otherwise (core::discard_download). Then the success notice,
// with the name the file took, or the failure notice (a file that could not take its place
// included), with the name recorded under its URL (taken out of the registry), or "le fichier"
// when there is none.
void handle_download_finished(Desktop& desktop, const shell::DownloadEnd& end);

}  // namespace orva::desktop
