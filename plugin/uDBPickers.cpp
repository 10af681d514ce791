/*
 * Maps each picker kind to a fixed SQL text over the schema's tables and runs it through an Oracle
 * query whose &shema macro is replaced by the schema name. QueryOf gives the one-key lookup that
 * TDBKeyPicker::Pick runs once per comma-separated key. ListQueryOf gives the whole ordered list
 * that ListPickerObjects reads. In both, the first ValueCount columns become the item's values and
 * the next column its name, so each pair of queries must keep the same columns in the same order.
 */
#include "plugin/uDBPickers.h"

#include "outside/db/OraComponents.h"
#include "outside/rtl/SysUtils.h"

namespace hub {

namespace {

// The name column sits at index ValueCount, so each query must return ValueCount + 1 columns,
// values first.
struct TPickerQuery {
    const char* Sql; // :K is the key; the columns are the values, the last one the name
    int ValueCount;
};

// pkQuestion has no database list here and falls out of the switch into the assertion, as does any
// kind the switch does not name.
TPickerQuery QueryOf(controls::TPickerKind kind) {
    switch (kind) {
    case controls::TPickerKind::pkEmitents:
        return {"SELECT ID_EMITENT, NAME FROM &shema.EMITENTS WHERE ID_EMITENT = :K", 1};
    case controls::TPickerKind::pkClientGroups:
        return {"SELECT ID, WHO, NAME FROM &shema.V_GROUP WHERE ID = :K", 2};
    case controls::TPickerKind::pkMyPOS:
        return {"SELECT ID_EMITENT, NUM, ID_POS, FULL_NAME FROM &shema.POS WHERE ID_POS = :K", 3};
    case controls::TPickerKind::pkPOS:
        return {"SELECT ID_POS, NUM, ID_EMITENT, FULL_NAME FROM &shema.POS WHERE ID_POS = :K", 3};
    // A key matches either ID_CARD or the printed GRAF_NUM. The ORDER BY puts an ID_CARD match
    // first, and Pick reads one row per key, so a key equal to one card's ID and another card's
    // number takes the ID match. COALESCE gives an empty name to a card without an owner.
    case controls::TPickerKind::pkCards:
        return {"SELECT ID_CARD, GRAF_NUM, COALESCE(OWNER, '') AS NAME FROM &shema.CARDS "
                "WHERE ID_CARD = :K OR GRAF_NUM = :K ORDER BY CASE WHEN ID_CARD = :K THEN 0 ELSE 1 END",
                2};
    // FIRM is 1 for WHO = 2 and 0 otherwise; StoreSelection's mode 2 turns it back into 2 or 3.
    case controls::TPickerKind::pkClients:
        return {"SELECT ID_CLIENT, CASE WHEN WHO = 2 THEN 1 ELSE 0 END AS FIRM, NAME FROM &shema.V_ACCESS "
                "WHERE ID_CLIENT = :K",
                2};
    case controls::TPickerKind::pkQuestion: break;
    }
    throw EAssertionFailed("TDBKeyPicker.Pick: no database list for " + controls::PickerKindName(kind));
}

// The whole list of a kind: the same columns as QueryOf.
TPickerQuery ListQueryOf(controls::TPickerKind kind) {
    switch (kind) {
    case controls::TPickerKind::pkEmitents:
        return {"SELECT ID_EMITENT, NAME FROM &shema.EMITENTS ORDER BY NAME", 1};
    case controls::TPickerKind::pkClientGroups:
        return {"SELECT ID, WHO, NAME FROM &shema.V_GROUP ORDER BY NAME", 2};
    case controls::TPickerKind::pkMyPOS:
        return {"SELECT ID_EMITENT, NUM, ID_POS, FULL_NAME FROM &shema.POS ORDER BY FULL_NAME", 3};
    case controls::TPickerKind::pkPOS:
        return {"SELECT ID_POS, NUM, ID_EMITENT, FULL_NAME FROM &shema.POS ORDER BY FULL_NAME", 3};
    case controls::TPickerKind::pkCards:
        return {"SELECT ID_CARD, GRAF_NUM, COALESCE(OWNER, '') AS NAME FROM &shema.CARDS ORDER BY GRAF_NUM", 2};
    case controls::TPickerKind::pkClients:
        return {"SELECT ID_CLIENT, CASE WHEN WHO = 2 THEN 1 ELSE 0 END AS FIRM, NAME FROM &shema.V_ACCESS "
                "ORDER BY NAME",
                2};
    case controls::TPickerKind::pkQuestion: break;
    }
    throw EAssertionFailed("ListPickerObjects: no database list for " + controls::PickerKindName(kind));
}

} // namespace

// Runs the list query once and copies rows until the cursor ends or limit items are collected,
// whichever comes first; a limit of 0 or below gives an empty vector.
std::vector<controls::TPickedItem> ListPickerObjects(db::TOraSession* session, const std::string& schema,
                                                     controls::TPickerKind kind, int limit) {
    TPickerQuery pq = ListQueryOf(kind);
    db::TOraQuery query(nullptr, "PickerListQuery");
    query.SetSession(session);
    query.SetSQL(pq.Sql);
    query.MacroByName("shema").Value = schema;
    query.Open();
    std::vector<controls::TPickedItem> items;
    for (query.First(); !query.Eof() && static_cast<int>(items.size()) < limit; query.Next()) {
        controls::TPickedItem item;
        for (int i = 0; i < pq.ValueCount; ++i) item.Values.push_back(query.Fields(i).AsVariant());
        item.Name = query.Fields(pq.ValueCount).AsString();
        items.push_back(std::move(item));
    }
    return items;
}

TDBKeyPicker::TDBKeyPicker(db::TOraSession* session, std::string schema, std::string keys)
    : session_(session), schema_(std::move(schema)), keys_(std::move(keys)) {}

// Every key in keys_ is looked up with the same query, which is closed, rebound and reopened for
// each key. picked is cleared first, so a throw midway leaves it holding only the keys found so
// far. currentText plays no part. The method returns true whenever it returns; failures throw.
bool TDBKeyPicker::Pick(controls::TPickerKind kind, const std::string& currentText,
                        std::vector<controls::TPickedItem>& picked) {
    TPickerQuery pq = QueryOf(kind);
    db::TOraQuery query(nullptr, "PickerQuery");
    query.SetSession(session_);
    query.SetSQL(pq.Sql);
    query.MacroByName("shema").Value = schema_;
    picked.clear();
    // Example: "1, 5,12" splits into three parts, which are trimmed to 1, 5 and 12 and give three
    // items in that order; a repeated key is looked up again and gives a second item.
    for (const std::string& part : SplitString(keys_, ',')) {
        std::string key = Trim(part);
        long long value = 0;
        // A key that is not a whole number stops the pick before any later key is queried.
        if (!TryStrToInt(key, value))
            throw Exception(controls::PickerKindName(kind) + ": the key \"" + key + "\" is not a whole number");
        // The query is closed before :K is rebound so that the next Open runs with the new value.
        query.Close();
        query.ParamByName("K").SetAsInteger(value);
        query.Open();
        // For clients, V_ACCESS holds only the clients the user may see, so the message says so.
        if (query.IsEmpty())
            throw Exception(controls::PickerKindName(kind) + ": there is no object with the key " + key +
                            (kind == controls::TPickerKind::pkClients ? " among the clients the user may see" : ""));
        controls::TPickedItem item;
        for (int i = 0; i < pq.ValueCount; ++i) item.Values.push_back(query.Fields(i).AsVariant());
        item.Name = query.Fields(pq.ValueCount).AsString();
        picked.push_back(std::move(item));
    }
    return true;
}

} // namespace hub
