/*
 * Builds and opens the history export's SQL on a ReadOnlyQuery. The two list queries have fixed
 * text and no parameters. The export query grows its SQL and its bound values side by side, so
 * each `?` matches its value in position. Every opener sets the SQL, then the parameters, then
 * opens.
 */
#include "export/HistoryQueries.h"

#include "platform/firebird/ReadOnlyQuery.h"

#include <utility>
#include <vector>

namespace vrtq
{

namespace
{

constexpr const char* DossierQuery
    = "select distinct h.hi_dossier,d.nom_dossier from ref_histoire h "
      "inner join dossier d on d.cle_dossier=h.hi_dossier order by h.hi_dossier";
constexpr const char* DicoQuery = "select distinct hi_dicorigine from ref_histoire order by hi_dicorigine";

void OpenWithoutParams(ReadOnlyQuery& query, const char* sql)
{
    query.SetSql(sql);
    // The list queries have no placeholder, so their parameter list is set empty.
    query.SetParams({});
    query.Open();
}

} // namespace

std::string CleDossier(std::string_view dossierText)
{
    // When there is no comma, find returns npos and substr(0, npos) keeps the whole text: " 12
    // ,Name" gives " 12 ", then "12" after the trims.
    std::string_view key = dossierText.substr(0, dossierText.find(','));
    while (!key.empty() && static_cast<unsigned char>(key.front()) <= 0x20)
        key.remove_prefix(1);
    while (!key.empty() && static_cast<unsigned char>(key.back()) <= 0x20)
        key.remove_suffix(1);
    return std::string(key);
}

void OpenDossierQuery(ReadOnlyQuery& query)
{
    OpenWithoutParams(query, DossierQuery);
}

void OpenDicoQuery(ReadOnlyQuery& query)
{
    OpenWithoutParams(query, DicoQuery);
}

void OpenExportQuery(ReadOnlyQuery& query, std::string cleDossier, std::optional<std::string> dicOrigine)
{
    std::string sql = "select hi_dicorigine, hi_date_texte, hi_cat, hi_titre, hi_texte, hi_image "
                      "from ref_histoire where hi_dossier = ?";
    std::vector<std::string> params { std::move(cleDossier) };
    if (dicOrigine) {
        // Values are pushed in the order of their placeholders: the dossier first, then the
        // dictionary.
        sql += " and hi_dicorigine = ?";
        params.push_back(std::move(*dicOrigine));
    }
    // The order clause comes after the optional condition so that the SQL stays valid in both
    // cases.
    sql += " order by hi_date_debut";
    query.SetSql(std::move(sql));
    query.SetParams(std::move(params));
    query.Open();
}

} // namespace vrtq
