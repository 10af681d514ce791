/*
 * Provides Qt dialogs for picking database objects and for choosing a question. TListDialog builds
 * a search field, a list and Apply/Cancel buttons, and filters the rows as the user types. Pick
 * loads the objects of one kind and shows them as checkable rows, with the panel's current entries
 * already ticked. On Apply it returns the ticked objects. ShowQuestionDialog lists a form's
 * question rows and writes the chosen row back into the form.
 */
#include "plugin/view/uPickerDialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <set>

#include "outside/qtdialogs/uQtDialogs.h"
#include "outside/rtl/Dialogs.h"
#include "outside/rtl/SysUtils.h"
#include "outside/rtl/Texts.h"
#include "outside/texts/uResourcePack.h"
#include "plugin/uDBPickers.h"
#include "plugin/uFormQuestion.h"

namespace hub {

using qtdialogs::FromQt;
using qtdialogs::ToQt;

namespace {

// A dialog of a list with a search field above it and "Apply"/"Cancel" below; rows that do not
// contain the search text (letter case ignored) are hidden, and a note says when none is left.
struct TListDialog {
    // The dialog is a member and every widget is its child. Qt deletes the widgets with it, and
    // the pointers below stay valid as long as this object lives.
    QDialog Dialog;
    QLineEdit *Search;
    QTreeWidget *List;
    QLabel *NothingFound;

    // headers: the column titles (one column: the header is hidden).
    TListDialog(QWidget *parent, const std::string &title, const QStringList &headers) : Dialog(parent) {
        Dialog.setObjectName("PickerDialog");
        Dialog.setWindowTitle(ToQt(title));
        auto *layout = new QVBoxLayout(&Dialog);
        Search = new QLineEdit(&Dialog);
        Search->setObjectName("PickerSearch");
        Search->setPlaceholderText(ToQt(TranslateAplText(rstrWndSearch)));
        Search->setClearButtonEnabled(true);
        layout->addWidget(Search);
        List = new QTreeWidget(&Dialog);
        List->setObjectName("PickerList");
        List->setRootIsDecorated(false);
        List->setUniformRowHeights(true);
        List->setAlternatingRowColors(true);
        List->setColumnCount(static_cast<int>(headers.size()));
        List->setHeaderLabels(headers);
        // Pick passes two titles, so its header shows. ShowQuestionDialog passes one and shows the
        // header again itself.
        List->setHeaderHidden(headers.size() < 2);
        layout->addWidget(List);
        NothingFound = new QLabel(ToQt(TranslateAplText(rstrWndNothingFound)), &Dialog);
        NothingFound->setObjectName("PickerNothingFound");
        NothingFound->hide();
        layout->addWidget(NothingFound);
        auto *buttons = new QDialogButtonBox(&Dialog);
        buttons->addButton(ToQt(TranslateAplText(rstrWndOk)), QDialogButtonBox::AcceptRole)->setDefault(true);
        buttons->addButton(ToQt(TranslateAplText(rstrWndCancel)), QDialogButtonBox::RejectRole);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &Dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &Dialog, &QDialog::reject);
        layout->addWidget(buttons);
        // Captures this. The connection ends when Search, a child of Dialog, is destroyed together
        // with this object.
        QObject::connect(Search, &QLineEdit::textChanged, [this](const QString &text) { Filter(text); });
        Dialog.resize(560, 480);
    }

    // Empty text matches every row. Otherwise a row stays visible if any of its columns contains
    // the text, so "ab" matches a row named "Tab".
    void Filter(const QString &text) {
        int shown = 0;
        for (int i = 0; i < List->topLevelItemCount(); ++i) {
            QTreeWidgetItem *item = List->topLevelItem(i);
            bool match = text.isEmpty();
            for (int c = 0; c < List->columnCount() && !match; ++c)
                match = item->text(c).contains(text, Qt::CaseInsensitive);
            item->setHidden(!match);
            shown += match ? 1 : 0;
        }
        NothingFound->setVisible(shown == 0);
    }
};

} // namespace

bool TQtSelectionPicker::Pick(controls::TPickerKind kind, const std::string &currentText,
                              std::vector<controls::TPickedItem> &picked) {
    std::vector<controls::TPickedItem> objects;
    try {
        objects = ListPickerObjects(session_, schema_, kind);
    } catch (const std::exception &e) {
        // If loading fails, the error is shown, false is returned, and picked is left as it was.
        ShowError(Format(TranslateAplText(rstr_fmtmsg_WndPickerFailed).c_str(), Title.c_str(), e.what()));
        return false;
    }
    // The key column (cards: the printed number) and the name; the key column is as wide as it needs.
    bool cards = kind == controls::TPickerKind::pkCards;
    TListDialog d(parent_, Format(TranslateAplText(rstrWndPickerTitle).c_str(), Title.c_str()),
                  {"#", ToQt(Title)});
    // What the panel shows now comes back ticked.
    std::set<std::string> current;
    // The panel text is split on commas and each part is trimmed, so "A, B" ticks the rows shown
    // as "A" and "B".
    for (const std::string &part : SplitString(currentText, ','))
        current.insert(Trim(part));
    for (const controls::TPickedItem &object : objects) {
        std::string key = object.Values.empty()
                              ? std::string()
                              : object.Values[cards && object.Values.size() > 1 ? 1 : 0].AsString();
        std::string shown = cards ? key : object.Name;
        auto *item = new QTreeWidgetItem(d.List, QStringList{ToQt(key), ToQt(object.Name)});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // The match is exact and case-sensitive, unlike the search filter.
        item->setCheckState(0, current.count(shown) ? Qt::Checked : Qt::Unchecked);
    }
    d.List->resizeColumnToContents(0);
    // Adds a 12-pixel margin to the fitted key column.
    d.List->setColumnWidth(0, d.List->columnWidth(0) + 12);
    // Shows every row, or shows only the note when there are no objects.
    d.Filter(QString());
    // A double-click toggles the tick in the key column.
    QObject::connect(d.List, &QTreeWidget::itemDoubleClicked, [](QTreeWidgetItem *item, int) {
        item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });
    if (d.Dialog.exec() != QDialog::Accepted)
        return false;
    // picked is cleared only after Apply. Cancel leaves it unchanged.
    picked.clear();
    // Row i is objects[i] because rows are added in order and never removed. Rows hidden by the
    // search still count, so ticked rows outside the filter are returned too.
    for (int i = 0; i < d.List->topLevelItemCount(); ++i)
        if (d.List->topLevelItem(i)->checkState(0) == Qt::Checked)
            picked.push_back(objects[i]);
    return true;
}

TModalResult ShowQuestionDialog(QWidget *parent, TfrmFormQuestion &form) {
    TListDialog d(parent, form.Caption().empty() ? TranslateAplText(rstr_SelectQuestion) : form.Caption(),
                  {ToQt(TranslateAplText(rstrWndQuestionColumn))});
    // The single column would hide the header, so it is shown again here.
    d.List->setHeaderHidden(false);
    for (const TFormQuestionRow &row : form.Rows())
        new QTreeWidgetItem(d.List, QStringList{ToQt(row.Caption())});
    d.Filter(QString());
    // A negative Current means no row is preselected.
    if (form.Current() >= 0)
        d.List->setCurrentItem(d.List->topLevelItem(form.Current()));
    // A double-click accepts the dialog with the clicked row as the current one.
    QObject::connect(d.List, &QTreeWidget::itemDoubleClicked, &d.Dialog, &QDialog::accept);
    if (d.Dialog.exec() != QDialog::Accepted)
        return TModalResult::mrCancel;
    QTreeWidgetItem *current = d.List->currentItem();
    // With no current row, or a current row hidden by the search, the form's choice stays as it
    // was, yet mrOk is still returned.
    if (current != nullptr && !current->isHidden())
        form.SetCurrent(d.List->indexOfTopLevelItem(current));
    return TModalResult::mrOk;
}

} // namespace hub
