#include "plugin/view/uPickerDialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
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
    QDialog Dialog;
    QLineEdit* Search;
    QListWidget* List;
    QLabel* NothingFound;

    TListDialog(QWidget* parent, const std::string& title) : Dialog(parent) {
        Dialog.setObjectName("PickerDialog");
        Dialog.setWindowTitle(ToQt(title));
        auto* layout = new QVBoxLayout(&Dialog);
        Search = new QLineEdit(&Dialog);
        Search->setObjectName("PickerSearch");
        Search->setPlaceholderText(ToQt(TranslateAplText(rstrWndSearch)));
        Search->setClearButtonEnabled(true);
        layout->addWidget(Search);
        List = new QListWidget(&Dialog);
        List->setObjectName("PickerList");
        layout->addWidget(List);
        NothingFound = new QLabel(ToQt(TranslateAplText(rstrWndNothingFound)), &Dialog);
        NothingFound->setObjectName("PickerNothingFound");
        NothingFound->hide();
        layout->addWidget(NothingFound);
        auto* buttons = new QDialogButtonBox(&Dialog);
        buttons->addButton(ToQt(TranslateAplText(rstrWndOk)), QDialogButtonBox::AcceptRole)->setDefault(true);
        buttons->addButton(ToQt(TranslateAplText(rstrWndCancel)), QDialogButtonBox::RejectRole);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &Dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &Dialog, &QDialog::reject);
        layout->addWidget(buttons);
        QObject::connect(Search, &QLineEdit::textChanged, [this](const QString& text) { Filter(text); });
        Dialog.resize(560, 480);
    }

    void Filter(const QString& text) {
        int shown = 0;
        for (int i = 0; i < List->count(); ++i) {
            bool match = text.isEmpty() || List->item(i)->text().contains(text, Qt::CaseInsensitive);
            List->item(i)->setHidden(!match);
            shown += match ? 1 : 0;
        }
        NothingFound->setVisible(shown == 0);
    }
};

} // namespace

bool TQtSelectionPicker::Pick(controls::TPickerKind kind, const std::string& currentText,
                              std::vector<controls::TPickedItem>& picked) {
    std::vector<controls::TPickedItem> objects;
    try {
        objects = ListPickerObjects(session_, schema_, kind);
    } catch (const std::exception& e) {
        ShowError(Format(TranslateAplText(rstr_fmtmsg_WndPickerFailed).c_str(), Title.c_str(), e.what()));
        return false;
    }
    TListDialog d(parent_, Format(TranslateAplText(rstrWndPickerTitle).c_str(), Title.c_str()));
    // What the panel shows now comes back ticked.
    std::set<std::string> current;
    for (const std::string& part : SplitString(currentText, ',')) current.insert(Trim(part));
    bool cards = kind == controls::TPickerKind::pkCards;
    for (const controls::TPickedItem& object : objects) {
        std::string shown = cards && object.Values.size() > 1 ? object.Values[1].AsString() : object.Name;
        std::string text = object.Values.empty() ? object.Name : object.Values[0].AsString() + "  " + object.Name;
        if (cards && object.Values.size() > 1) text = object.Values[1].AsString() + "  " + object.Name;
        auto* item = new QListWidgetItem(ToQt(text), d.List);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(current.count(shown) ? Qt::Checked : Qt::Unchecked);
    }
    d.Filter(QString());
    QObject::connect(d.List, &QListWidget::itemDoubleClicked, [](QListWidgetItem* item) {
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });
    if (d.Dialog.exec() != QDialog::Accepted) return false;
    picked.clear();
    for (int i = 0; i < d.List->count(); ++i)
        if (d.List->item(i)->checkState() == Qt::Checked) picked.push_back(objects[i]);
    return true;
}

TModalResult ShowQuestionDialog(QWidget* parent, TfrmFormQuestion& form) {
    TListDialog d(parent, form.Caption().empty() ? TranslateAplText(rstr_SelectQuestion) : form.Caption());
    auto* header = new QLabel(ToQt(TranslateAplText(rstrWndQuestionColumn)), &d.Dialog);
    static_cast<QVBoxLayout*>(d.Dialog.layout())->insertWidget(1, header);
    for (const TFormQuestionRow& row : form.Rows()) new QListWidgetItem(ToQt(row.Caption()), d.List);
    d.Filter(QString());
    if (form.Current() >= 0) d.List->setCurrentRow(form.Current());
    QObject::connect(d.List, &QListWidget::itemDoubleClicked, &d.Dialog, &QDialog::accept);
    if (d.Dialog.exec() != QDialog::Accepted) return TModalResult::mrCancel;
    if (d.List->currentRow() >= 0 && !d.List->currentItem()->isHidden()) form.SetCurrent(d.List->currentRow());
    return TModalResult::mrOk;
}

} // namespace hub
