/*
 * Keeps each owner's component list in step with component lifetimes: a component joins its
 * owner's list when built and leaves it when destroyed.
 */
#include "outside/db/Component.h"

#include <algorithm>

#include "outside/rtl/SysUtils.h"

namespace hub::db {

TComponent::TComponent(TComponent* owner, const std::string& name) : name_(name), owner_(owner)
{
    if (owner_)
        owner_->components_.push_back(this);
}

TComponent::~TComponent()
{
    // Owned components are detached, not deleted.
    for (TComponent* c : components_)
        c->owner_ = nullptr;
    if (owner_) {
        auto& list = owner_->components_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
}

TComponent* TComponent::FindComponent(const std::string& name) const
{
    for (TComponent* c : components_)
        if (SameText(c->Name(), name))
            return c;
    return nullptr;
}

} // namespace hub::db
