// The question selection dialog: every question of every questionnaire from
// STAT_PACK.GET_FORM_QUESTION, one of which the operator picks for a questionnaire report.
#pragma once

#include <string>
#include <vector>

#include "plugin/uDlgBaseForm.h"

namespace hub {

// One row of the dialog's grid.
struct TFormQuestionRow {
    double IdQuestion = 0;
    double IdForm = 0;
    std::string Question;
    // The visible column: "[" question key ", " questionnaire key "] " text.
    std::string Caption() const;
};

class TfrmFormQuestion : public TDlgBaseForm {
public:
    // keepButtons and mode as the modal dialog frame takes them (the window passes false and 0).
    TfrmFormQuestion(db::TOraSession* session, const std::string& schemaName, bool keepButtons = false, int mode = 0);

    // The title of the only visible column.
    static constexpr const char* kCaptionColumnTitle = "[Номер вопроса, Номер анкеты] Текст вопроса";

    // Opens the function's cursor: the rows, the first one current.
    void Open();
    void Close();
    const std::vector<TFormQuestionRow>& Rows() const { return rows_; }
    // The current row (-1: none, an empty grid).
    int Current() const { return current_; }
    void SetCurrent(int row);
    // Moves to the first row whose question key equals the key; the current row stays otherwise.
    bool Locate(double idQuestion);
    // The first row of the question key (and of the questionnaire key when it is not 0); -1 when none.
    int Find(double idQuestion, double idForm) const;
    // The current row's values: zero keys and an empty text without a row.
    TFormQuestionRow CurrentRow() const;
    // A double click on the grid confirms as the OK button does.
    void DBGrid1DblClick() { ModalResult = TModalResult::mrOk; }

private:
    std::vector<TFormQuestionRow> rows_;
    int current_ = -1;
};

} // namespace hub
