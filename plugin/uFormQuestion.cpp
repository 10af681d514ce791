/*
 * Loads every question from the schema's STAT_PACK.GET_FORM_QUESTION into an in-memory row list
 * and keeps one current row index, which Open, SetCurrent and Locate move and CurrentRow reads.
 * Open must run before the lookups; Close empties the rows and clears the current row.
 */
#include "plugin/uFormQuestion.h"

#include "outside/db/OraComponents.h"
#include "outside/rtl/SysUtils.h"

namespace hub {

std::string TFormQuestionRow::Caption() const {
    // Example: question 7 of form 3 reads "[7, 3] " followed by its text.
    return "[" + FloatToStr(IdQuestion) + ", " + FloatToStr(IdForm) + "] " + Question;
}

TfrmFormQuestion::TfrmFormQuestion(db::TOraSession* session, const std::string& schemaName, bool keepButtons,
                                   int mode)
    : TDlgBaseForm(session, schemaName, keepButtons, mode) {
    SetCaption("Выбор вопроса");
}

void TfrmFormQuestion::Open() {
    db::TOraStoredProc proc(nullptr, "stprocFormQuestion");
    proc.SetSession(Session());
    proc.SetStoredProcName(SchemaName() + ".STAT_PACK.GET_FORM_QUESTION");
    proc.PrepareSQL();
    proc.Open();
    rows_.clear();
    for (proc.First(); !proc.Eof(); proc.Next())
        rows_.push_back({proc.FieldByName("ID_QUESTION").AsFloat(), proc.FieldByName("ID_FORM").AsFloat(),
                         proc.FieldByName("QUESTION").AsString()});
    // An empty cursor leaves no current row, so CurrentRow then returns zero keys and an empty
    // text.
    current_ = rows_.empty() ? -1 : 0;
}

void TfrmFormQuestion::Close() {
    rows_.clear();
    current_ = -1;
}

void TfrmFormQuestion::SetCurrent(int row) {
    // A row out of range is ignored and the current row stays.
    if (row >= 0 && row < static_cast<int>(rows_.size())) current_ = row;
}

int TfrmFormQuestion::Find(double idQuestion, double idForm) const {
    // Keys are compared exactly as doubles. An idForm of 0 matches any form, so Find(7, 0) returns
    // the first row of question 7 in whatever form it appears.
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].IdQuestion == idQuestion && (idForm == 0 || rows_[i].IdForm == idForm)) return static_cast<int>(i);
    return -1;
}

bool TfrmFormQuestion::Locate(double idQuestion) {
    int row = Find(idQuestion, 0);
    if (row < 0) return false;
    current_ = row;
    return true;
}

TFormQuestionRow TfrmFormQuestion::CurrentRow() const {
    // current_ is set only to -1 or to a checked index by the members here, so the index stays
    // within rows_.
    return current_ >= 0 ? rows_[current_] : TFormQuestionRow{};
}

} // namespace hub
