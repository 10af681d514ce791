// The component base of the database access layer: a name, a tag and an owner that lists its
// components in creation order (binding to the console's session walks an owner's components).
#pragma once

#include <string>
#include <vector>

namespace hub::db {

class TComponent {
public:
    explicit TComponent(TComponent* owner = nullptr, const std::string& name = "");
    virtual ~TComponent();
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    virtual const std::string& Name() const { return name_; }
    void SetName(const std::string& name) { name_ = name; }
    // Free for the owner's use; the schema binding leaves components with a non-zero tag alone.
    int Tag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }
    virtual std::string ClassName() const { return "TComponent"; }

    TComponent* Owner() const { return owner_; }
    // The components this one owns, in the order they were created. The owner only lists them:
    // they live as members or smart pointers of the owner's class.
    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int index) const { return components_.at(index); }
    TComponent* FindComponent(const std::string& name) const; // ignoring case; null when absent

private:
    std::string name_;
    int tag_ = 0;
    TComponent* owner_ = nullptr;
    std::vector<TComponent*> components_;
};

} // namespace hub::db
