// What a report module offers the filler and the cell expression parser: its name and its datasets
// by component name.
#pragma once

#include <string>

#include "outside/db/DataSet.h"

namespace hub::xlsx {

class TComponentOwner {
public:
    virtual ~TComponentOwner() = default;
    // The owner's own name, for error texts.
    virtual std::string OwnerName() const = 0;
    // True when the owner holds a component of that name (any kind), ignoring case.
    virtual bool HasComponent(const std::string &name) const = 0;
    // The dataset component of that name, ignoring case; null when absent or not a dataset.
    virtual hub::db::TDataSet *FindDataSet(const std::string &name) = 0;
};

} // namespace hub::xlsx
