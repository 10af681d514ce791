// The common form base: every form of the plug-in works on the console's session and in the
// console's working schema, and applies the console's rights string to its controlled functions.
#pragma once

#include <string>
#include <vector>

namespace hub::db {
class TOraSession;
}

namespace hub {

class TBaseForm {
public:
    // Runs the common form construction: keeps the rights string and the session, takes the schema
    // name trimmed (or the session's user when it is empty) as the working schema.
    TBaseForm(const std::string& schemaName, db::TOraSession* session, const std::string& accessMode);
    virtual ~TBaseForm();
    TBaseForm(const TBaseForm&) = delete;
    TBaseForm& operator=(const TBaseForm&) = delete;

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption) { caption_ = caption; }
    const std::string& SchemaName() const { return schemaName_; }
    db::TOraSession* Session() const { return session_; }
    const std::string& AccessMode() const { return accessMode_; }

    // The functions of the form that the console's rights string switches on and off, in order.
    virtual std::vector<std::string> AccessControlledFunctions() const { return {}; }
    // Whether controlled function i is enabled (all are while no rights string was applied).
    bool IsFunctionEnabled(int index) const;
    // Applies a rights string: "1" followed by one "0"/"1" per controlled function. Returns the
    // refusal text when the count does not match (nothing applied), "" otherwise; a first character
    // other than "1" is reported to the operator and applies nothing.
    std::string ApplyAccessMode(const std::string& accessMode);

protected:
    // Builds the form after the common construction (the window's own creation step).
    virtual void FormCreate() {}
    // Applies the rights string and runs FormCreate; the most derived form's constructor calls it,
    // once the form's own functions and controls exist.
    void CompleteConstruction();

private:
    std::string caption_;
    std::string schemaName_;
    db::TOraSession* session_;
    std::string accessMode_;
    std::vector<bool> enabledFunctions_;
    bool accessApplied_ = false;
};

} // namespace hub
