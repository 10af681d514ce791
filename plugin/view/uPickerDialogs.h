// The desktop pickers of the report window: the selection dialog over a database list with search,
// and the question selection dialog over STAT_PACK.GET_FORM_QUESTION.
#pragma once

#include <string>
#include <vector>

#include "outside/controls/uControls.h"
#include "plugin/uDlgBaseForm.h"

class QWidget;

namespace hub {

namespace db {
class TOraSession;
}
class TfrmFormQuestion;

// Opens a modal dialog over the objects of the kind: a search field that filters the list as the
// operator types (without asking the database again), tick boxes, "Apply" and "Cancel".
class TQtSelectionPicker : public controls::ISelectionPicker {
public:
    TQtSelectionPicker(QWidget *parent, db::TOraSession *session, std::string schema)
        : parent_(parent), session_(session), schema_(std::move(schema)) {}
    bool Pick(controls::TPickerKind kind, const std::string &currentText,
              std::vector<controls::TPickedItem> &picked) override;
    // The title of the next dialog (the panel's caption).
    std::string Title;

private:
    QWidget *parent_;
    db::TOraSession *session_;
    std::string schema_;
};

// The question dialog: one column "[question, questionnaire] text", a search field; a double click
// confirms as "Apply" does.
TModalResult ShowQuestionDialog(QWidget *parent, TfrmFormQuestion &dialog);

} // namespace hub
