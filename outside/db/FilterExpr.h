// The filter language of the in-memory dataset: conjunctions and disjunctions of comparisons of a
// field with a number, a quoted text, another field or null ("TYPE_CLIENT = 2 and ID_GROUP = 7",
// "NAME <> 'x' or not (SUM > 1.5)", "DATE_OF >= '2024-01-31'", "MANAGER is null").
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "outside/db/DataSet.h"

namespace hub::db {

enum class TFilterOp { Eq, Ne, Lt, Le, Gt, Ge };

struct TFilterNode {
    enum class TKind { And, Or, Not, Compare, IsNull } Kind = TKind::Compare;
    std::vector<std::unique_ptr<TFilterNode>> Children; // And, Or: two or more; Not: one
    // Compare and IsNull.
    int Field = -1;
    TFilterOp Op = TFilterOp::Eq;
    bool Negated = false;   // IsNull: "is not null"
    int OtherField = -1;    // comparison with another field
    bool NumberValue = false;
    double Number = 0;      // numbers and date-times
    std::string Text;       // texts as written
    bool Prefix = false;    // "= 'AB*'": the text starts with AB
};

// Field lookup for the parser: index and type of a field name (ignoring case); index -1 when absent.
using TFilterFieldLookup = std::function<int(const std::string& name, TFieldType& type)>;

// Parses a filter text; throws Exception naming the dataset, the text and the 1-based position
// where it cannot be read, or the field that does not exist. An empty text gives null (no filter).
std::unique_ptr<TFilterNode> ParseFilter(const std::string& text, const TFilterFieldLookup& lookup,
                                         const std::string& datasetName);

} // namespace hub::db
