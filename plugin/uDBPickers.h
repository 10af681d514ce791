// The pickers over the database lists for a host without dialogs: the objects are chosen by their
// keys, given as text ("1,5,12"), and looked up in the processing centre's database.
#pragma once

#include <string>
#include <vector>

#include "outside/controls/uControls.h"

namespace hub {

namespace db {
class TOraSession;
}

// Rows each picker returns (value columns as the window's stored selections read them):
//   emitents      [ID_EMITENT]                  name
//   client groups [ID, WHO]                     name
//   own points    [ID_EMITENT, NUM, ID_POS]     full name (column 2 is the point's key)
//   points        [ID_POS, NUM, ID_EMITENT]     full name
//   cards         [ID_CARD, GRAF_NUM]           owner (a key matches the card key or its printed number)
//   clients       [ID_CLIENT, 1 firm / 0 private person]   name (only the clients the user may see)
class TDBKeyPicker : public controls::ISelectionPicker {
public:
    TDBKeyPicker(db::TOraSession* session, std::string schema, std::string keys);
    // Looks every key up; an unknown or malformed key throws Exception naming it and the kind.
    bool Pick(controls::TPickerKind kind, const std::string& currentText,
              std::vector<controls::TPickedItem>& picked) override;

private:
    db::TOraSession* session_;
    std::string schema_;
    std::string keys_;
};

// Every object of a kind that the operator may pick (rows as above), in name order, at most limit
// rows; the desktop picker dialog searches in them.
std::vector<controls::TPickedItem> ListPickerObjects(db::TOraSession* session, const std::string& schema,
                                                     controls::TPickerKind kind, int limit = 100000);

} // namespace hub
