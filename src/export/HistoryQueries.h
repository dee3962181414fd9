// The host database's queries: the dossier list, the dictionary list and the export of
// one dossier, with the rule that takes the dossier number back from the list's text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vrtq
{

class ReadOnlyQuery;

// The dossier number in a dossier list's text: the text before its first comma (the whole
// text when it has none), with the bytes 0x00 to 0x20 trimmed from both ends. A number of
// any length comes out whole; what is not a number is refused when the query opens.
std::string CleDossier(std::string_view dossierText);

// Rows of "HI_DOSSIER", "NOM_DOSSIER": each dossier number that has history rows and a
// row in `dossier`, once per name, in number order.
void OpenDossierQuery(ReadOnlyQuery& query);
// Rows of "hi_dicorigine": every source dictionary once, in order, NULL included.
void OpenDicoQuery(ReadOnlyQuery& query);

// Opens the export of dossier `cleDossier`: hi_dicorigine, hi_date_texte, hi_cat, hi_titre,
// hi_texte and hi_image of its history rows in hi_date_debut order, only those of source
// dictionary `dicOrigine` when one is given. Both values are bound, never part of the SQL.
void OpenExportQuery(ReadOnlyQuery& query, std::string cleDossier, std::optional<std::string> dicOrigine);

} // namespace vrtq
