/*
 * A Qt desktop window over the report form TRedoRade_Hub: a tickable list of reports on the left,
 * one page of parameter controls per report on the right, and output settings, the e-mail queue
 * panel and the run and close buttons below. Widget signals call into the form through Guard,
 * which shows any std::exception and then redraws. Refresh redraws the whole window from the
 * form's state with drawing_ set, so the signals that this redraw raises are ignored. Each
 * parameter control gets a binding whose Draw lambda copies its state into its widgets, and
 * staticTexts_ holds lambdas that set the translated captions. The constructor installs the
 * picker, the message boxes and the dialog callbacks in the form, and the destructor takes them
 * out again.
 */
#include "plugin/view/uRedoRade_HubView.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

#include "outside/qtdialogs/uQtDialogs.h"
#include "outside/rtl/SysUtils.h"
#include "outside/rtl/Texts.h"
#include "outside/texts/uResourcePack.h"
#include "plugin/view/uPickerDialogs.h"

namespace hub {

using qtdialogs::FromQt;
using qtdialogs::ToQt;

namespace {

// Day zero of TDateTime, where the value 0 lands; for example 1.5 maps to 1899-12-31 12:00.
const QDate kDayZero(1899, 12, 30);
const char *const kDateFormat = "dd.MM.yyyy";
const char *const kDateTimeFormat = "dd.MM.yyyy HH:mm:ss";

// TDateTime (days since 1899-12-30, the fraction the time of day) to a Qt moment and back; no time
// zone takes part, the clock shows what the model holds.
QDateTime ToQDateTime(TDateTime value) {
    // floor, not truncation, so a negative value keeps a positive fraction: -0.25 gives days -1
    // and a fraction of 0.75, which is 1899-12-29 18:00.
    double days = std::floor(value);
    // Rounding to whole milliseconds can reach 86400000 for a fraction just under 1. The clamp
    // keeps that case at 23:59:59.999 of the same day instead of the next one.
    long long ms = std::llround((value - days) * 86400000.0);
    if (ms >= 86400000LL)
        ms = 86400000LL - 1;
    // The date comes from adding the whole days to day zero, and the time from midnight plus the
    // milliseconds. ms is below 86400000 here, so it fits in int.
    return QDateTime(kDayZero.addDays(static_cast<qint64>(days)), QTime(0, 0).addMSecs(static_cast<int>(ms)));
}

// This is the inverse of ToQDateTime: the whole days from day zero plus the milliseconds as a
// fraction of a day. For example, 1900-01-01 06:00 gives 2 + 0.25 = 2.25.
TDateTime FromQDateTime(const QDateTime &value) {
    return static_cast<double>(kDayZero.daysTo(value.date())) +
           value.time().msecsSinceStartOfDay() / 86400000.0;
}

// Every date edit is built here with a calendar popup and 1900-01-01 as its lowest date, so the
// edit holds an earlier model value at that minimum. SetDateEdit sets the display format later.
QDateTimeEdit *NewDateEdit(QWidget *parent, const std::string &name) {
    auto *edit = new QDateTimeEdit(parent);
    edit->setObjectName(ToQt(name));
    edit->setCalendarPopup(true);
    edit->setMinimumDate(QDate(1900, 1, 1));
    edit->setMinimumWidth(170);
    return edit;
}

// The format and the value are set only when they differ. A redraw of an unchanged model therefore
// emits no dateTimeChanged and leaves the edit as the operator sees it.
void SetDateEdit(QDateTimeEdit *edit, TDateTime value, bool dateOnly) {
    QString format = dateOnly ? kDateFormat : kDateTimeFormat;
    if (edit->displayFormat() != format)
        edit->setDisplayFormat(format);
    QDateTime moment = ToQDateTime(value);
    if (edit->dateTime() != moment)
        edit->setDateTime(moment);
}

// setText resets the cursor and the undo history, so the text is compared first and set only when
// it changed.
void SetText(QLineEdit *edit, const QString &text) {
    if (edit->text() != text)
        edit->setText(text);
}

} // namespace

// The picker and the two callbacks point back at this view. The destructor must therefore clear
// them, and the message boxes are swapped in with the previous ones kept so that they can be put
// back.
TRedoRade_HubView::TRedoRade_HubView(TRedoRade_Hub &form) : QWidget(nullptr), form_(form) {
    setObjectName("RedoRade_Hub");
    progress_ = std::make_unique<qtdialogs::TQtRunProgress>(this);
    boxes_ = std::make_unique<qtdialogs::TQtMessageBoxes>();
    previousBoxes_ = SetMessageBoxes(boxes_.get());
    picker_ = std::make_unique<TQtSelectionPicker>(this, form.Session(), form.SchemaName());
    form_.Picker = picker_.get();
    form_.OnShowQuestionDialog = [this](TfrmFormQuestion &dialog) {
        return ShowQuestionDialog(this, dialog);
    };
    form_.OnShowFileList = [this](const std::vector<std::string> &lines, const std::string &title) {
        // The progress window is finished first, so that the file list dialog does not open while
        // the progress window is still shown.
        progress_->Finish();
        qtdialogs::ShowFileListDialog(this, lines, title);
    };

    // The layout is a splitter with the report list on the left and the pages on the right, with
    // the output settings and buttons below it in the root layout.
    auto *root = new QVBoxLayout(this);
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    // The panes cannot be collapsed, so neither can be dragged down to nothing.
    splitter->setChildrenCollapsible(false);
    auto *left = new QWidget(splitter);
    BuildList(left);
    auto *right = new QWidget(splitter);
    BuildPages(right);
    // Any extra width goes to the pages, and the list keeps its size.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    root->addWidget(splitter, 1);
    BuildOutput(this);

    // Every change the form announces redraws the window. The id is kept so that the destructor
    // can remove the listener.
    listenerId_ = form_.Listeners.Add([this] { Refresh(); });
    // The list items get their texts here, before the width below is measured from them.
    Refresh();
    // The list is as wide as its longest caption, so that no report name is cut.
    int listWidth = list_->sizeHintForColumn(0) + 2 * list_->frameWidth() + 24;
    // For example, a longest caption hint of 400 with a 1-pixel frame gives 400 + 2 + 24 = 426.
    // The minimum width is capped at 520, while the splitter and the window start from the full
    // width.
    list_->setMinimumWidth(std::min(listWidth, 520));
    splitter->setSizes({listWidth, 620});
    resize(listWidth + 660, 720);
}

// This undoes what the constructor installed. The picker and the message boxes are reset only
// while they are still this view's own, so a later replacement is not overwritten.
TRedoRade_HubView::~TRedoRade_HubView() {
    form_.Listeners.Remove(listenerId_);
    if (form_.Picker == picker_.get())
        form_.Picker = nullptr;
    form_.OnShowQuestionDialog = nullptr;
    form_.OnShowFileList = nullptr;
    progress_.reset();
    if (&MessageBoxes() == boxes_.get())
        SetMessageBoxes(previousBoxes_);
}

void TRedoRade_HubView::ShowView() {
    Refresh();
    show();
    raise();
    activateWindow();
}

// Every action coming from a widget runs here. A std::exception finishes the progress window and
// is shown as an error. Refresh runs whether the action succeeded or failed, so widgets return to
// the model's state, such as a value the form rejected. Other exception types pass through.
void TRedoRade_HubView::Guard(const std::function<void()> &action) {
    try {
        action();
    } catch (const std::exception &e) {
        progress_->Finish();
        ShowError(e.what());
    }
    Refresh();
}

// ---------------------------------------------------------------- the list

void TRedoRade_HubView::BuildList(QWidget *parent) {
    // This builds the three tick buttons over the list, the list itself and the description box
    // under it.
    auto *layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *tools = new QHBoxLayout;
    selBtn_ = new QPushButton(parent);
    selBtn_->setObjectName("SelBtn");
    disSelBtn_ = new QPushButton(parent);
    disSelBtn_->setObjectName("DisSelBtn");
    invertBtn_ = new QPushButton(parent);
    invertBtn_->setObjectName("InvertBtn");
    for (QPushButton *b : {selBtn_, disSelBtn_, invertBtn_})
        tools->addWidget(b);
    tools->addStretch(1);
    layout->addLayout(tools);
    connect(selBtn_, &QPushButton::clicked, [this] { Guard([this] { form_.SelBtnClick(); }); });
    connect(disSelBtn_, &QPushButton::clicked, [this] { Guard([this] { form_.DisSelBtnClick(); }); });
    connect(invertBtn_, &QPushButton::clicked, [this] { Guard([this] { form_.InvertBtnClick(); }); });

    list_ = new QListWidget(parent);
    list_->setObjectName("RepItemBox");
    list_->setUniformItemSizes(true);
    // One item is created per list entry, and the count is fixed here. DrawList fills in the
    // texts, ticks and flags.
    for (int i = 0; i < form_.ListCount(); ++i) {
        auto *item = new QListWidgetItem(list_);
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    layout->addWidget(list_, 1);
    // itemChanged also fires for text and flag changes. The tick is therefore compared with the
    // model before the form is told.
    connect(list_, &QListWidget::itemChanged, [this](QListWidgetItem *item) {
        if (drawing_)
            return;
        int row = list_->row(item);
        bool checked = item->checkState() == Qt::Checked;
        if (row >= 0 && form_.ListChecked(row) != checked)
            Guard([&] { form_.TickItem(row, checked); });
    });
    // Selecting the row the form already has selected does nothing, so only a real change of
    // report reaches RepItemBoxClick.
    connect(list_, &QListWidget::currentRowChanged, [this](int row) {
        if (drawing_ || row < 0 || row == form_.SelectedPosition())
            return;
        Guard([&] { form_.RepItemBoxClick(row); });
    });
    connect(list_, &QListWidget::itemDoubleClicked, [this](QListWidgetItem *item) {
        if (drawing_)
            return;
        int row = list_->row(item);
        // The item comes from the list, so row is a valid index here.
        Guard([&] { form_.RepItemBoxDblClick(row); });
    });

    descriptionBox_ = new QGroupBox(parent);
    auto *descriptionLayout = new QVBoxLayout(descriptionBox_);
    description_ = new QLabel(descriptionBox_);
    description_->setObjectName("RepDescription");
    description_->setWordWrap(true);
    description_->setMinimumHeight(48);
    description_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    descriptionLayout->addWidget(description_);
    layout->addWidget(descriptionBox_);
}

// This walks the shorter of the widget list and the model list, and sets each property only when
// it differs, which keeps itemChanged quiet.
void TRedoRade_HubView::DrawList() {
    const auto &items = form_.RepItemBox();
    for (int i = 0; i < list_->count() && i < static_cast<int>(items.size()); ++i) {
        QListWidgetItem *item = list_->item(i);
        const TReportListItem &model = items[i];
        QString text = ToQt(model.Text);
        if (item->text() != text)
            item->setText(text);
        Qt::CheckState state = model.Checked ? Qt::Checked : Qt::Unchecked;
        if (item->checkState() != state)
            item->setCheckState(state);
        // Without ItemIsEnabled the item is greyed out and cannot be ticked.
        Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
        if (model.Enabled)
            flags |= Qt::ItemIsEnabled;
        if (item->flags() != flags)
            item->setFlags(flags);
        // The report number is the model object's Index, or the position when there is no object.
        // Only numbers from 0 to kReportCount - 1 are looked up in ReportInfo.
        int number = model.Object ? model.Object->Index : i;
        bool marked = number >= 0 && number < kReportCount && ReportInfo(number).Marked;
        // Reports under the staff's access rights to clients are drawn on light green.
        item->setBackground(marked ? QBrush(QColor(187, 255, 187)) : QBrush());
        // Marked items that are enabled are drawn in black; all other items keep the default
        // brush.
        item->setForeground(marked && model.Enabled ? QBrush(Qt::black) : QBrush());
    }
    // The current row follows the form only when the form has a selection; -1 leaves the list's
    // current row as it is.
    if (form_.SelectedPosition() >= 0 && list_->currentRow() != form_.SelectedPosition())
        list_->setCurrentRow(form_.SelectedPosition());
    description_->setText(ToQt(form_.DescriptionText()));
}

// This returns false when the report has no position in the list. Otherwise it takes the same path
// as a click on that row.
bool TRedoRade_HubView::SelectReport(int report) {
    int position = form_.PositionOfReport(report);
    if (position < 0)
        return false;
    Guard([&] { form_.RepItemBoxClick(position); });
    return true;
}

// ---------------------------------------------------------------- the pages

void TRedoRade_HubView::BuildPages(QWidget *parent) {
    // The period box is shared by all pages. Its two edits write the form's ScrollDateTime, and
    // Refresh decides whether it is shown.
    auto *layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    periodBox_ = new QGroupBox(parent);
    periodBox_->setObjectName("PeriodGroup");
    auto *periodLayout = new QHBoxLayout(periodBox_);
    auto *fromLabel = new QLabel(periodBox_);
    periodFrom_ = NewDateEdit(periodBox_, "ScrollDateTimeBegin");
    auto *toLabel = new QLabel(periodBox_);
    periodTo_ = NewDateEdit(periodBox_, "ScrollDateTimeEnd");
    periodLayout->addWidget(fromLabel);
    periodLayout->addWidget(periodFrom_);
    periodLayout->addSpacing(12);
    periodLayout->addWidget(toLabel);
    periodLayout->addWidget(periodTo_);
    periodLayout->addStretch(1);
    // DrawStatic reruns these lambdas on every Refresh, so a language switch translates the
    // captions again.
    staticTexts_.push_back([fromLabel, toLabel] {
        fromLabel->setText(ToQt(TranslateAplText(rstrWndPeriodFrom)));
        toLabel->setText(ToQt(TranslateAplText(rstrWndPeriodTo)));
    });
    // Both edits send the whole range. Changing From sends the new From together with the To
    // currently shown.
    auto periodChanged = [this] {
        if (drawing_)
            return;
        Guard([this] {
            form_.ScrollDateTime.SetRange(FromQDateTime(periodFrom_->dateTime()),
                                          FromQDateTime(periodTo_->dateTime()));
        });
    };
    connect(periodFrom_, &QDateTimeEdit::dateTimeChanged, periodChanged);
    connect(periodTo_, &QDateTimeEdit::dateTimeChanged, periodChanged);
    layout->addWidget(periodBox_);

    // One tab is made per report, and the tab bar is hidden. Refresh selects a tab by ActivePage,
    // which relies on the tabs being added in page order 0 to kReportCount - 1.
    pages_ = new QTabWidget(parent);
    pages_->setObjectName("PageControl");
    pages_->tabBar()->hide();
    pages_->setDocumentMode(true);
    for (int page = 0; page < kReportCount; ++page)
        pages_->addTab(BuildPage(page), ToQt(TRedoRade_Hub::PageTabCaption(page)));
    layout->addWidget(pages_, 1);
}

// This takes the form's PageControls in order and keeps those of this page. Consecutive controls
// with the same group caption go into one group box, and controls without a caption go straight
// into the page box.
QWidget *TRedoRade_HubView::BuildPage(int page) {
    auto *scroll = new QScrollArea;
    scroll->setObjectName(ToQt("Page" + std::to_string(page)));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *inner = new QWidget;
    auto *innerLayout = new QVBoxLayout(inner);
    auto *box = new QGroupBox(inner);
    box->setObjectName(ToQt("PageGroup" + std::to_string(page)));
    pageBoxes_.push_back(box);
    auto *layout = new QVBoxLayout(box);
    if (TRedoRade_Hub::PageShowsNoParametersLabel(page)) {
        auto *label = new QLabel(box);
        label->setWordWrap(true);
        layout->addWidget(label);
        staticTexts_.push_back([label] { label->setText(ToQt(TranslateAplText(rstrWndNoParameters))); });
    }
    QFormLayout *form = nullptr;
    QGroupBox *group = nullptr;
    std::string groupCaption;
    for (const TRedoRade_Hub::TPageControl &pc : form_.PageControls()) {
        if (pc.Page != page)
            continue;
        std::string caption = form_.ControlGroup(*pc.Control);
        // A control without a group ends the current group. A later control with the previous
        // caption then opens a new box.
        if (caption.empty()) {
            group = nullptr;
            groupCaption.clear();
            AddControl(box, layout, form, *pc.Control);
            continue;
        }
        // A new box is opened when there is none or the caption changes. Its layout is created
        // here and read back through group->layout() below.
        if (group == nullptr || caption != groupCaption) {
            group = new QGroupBox(box);
            groupCaption = caption;
            auto *groupLayout = new QVBoxLayout(group);
            (void)groupLayout;
            layout->addWidget(group);
            staticTexts_.push_back([group, caption] { group->setTitle(ToQt(TranslateAplText(caption))); });
            form = nullptr;
        }
        // findChild returns the first form layout already in this group. It is passed by
        // reference, so the first labelled row of the group creates it.
        QFormLayout *groupForm = nullptr;
        // Neighbours of one group share one form, so their labels line up.
        if (auto *existing = group->findChild<QFormLayout *>())
            groupForm = existing;
        AddControl(group, static_cast<QVBoxLayout *>(group->layout()), groupForm, *pc.Control);
    }
    // The stretch keeps the controls at the top of the page.
    layout->addStretch(1);
    innerLayout->addWidget(box);
    scroll->setWidget(inner);
    return scroll;
}

// The widget is chosen by the dynamic type of the control. Each branch connects the widget's
// signal to the control's setter through Guard, ignored while drawing_, and adds a binding whose
// Draw copies the control's state back. Full-width widgets reset form, so that the next labelled
// row starts a new form below them and the order on screen follows the order of the controls.
void TRedoRade_HubView::AddControl(QWidget *host, QVBoxLayout *layout, QFormLayout *&form,
                                   controls::TControl &control) {
    // The form layout is created on first use and appended to the layout at that point. Each row's
    // label gets its caption from the binding's Draw.
    auto formRow = [&](QWidget *field) -> QLabel * {
        if (form == nullptr) {
            form = new QFormLayout;
            form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
            layout->addLayout(form);
        }
        auto *label = new QLabel(host);
        label->setBuddy(field);
        form->addRow(label, field);
        return label;
    };
    const QString name = ToQt(control.Name());
    if (auto *c = dynamic_cast<controls::TCheckBox *>(&control)) {
        form = nullptr;
        auto *w = new QCheckBox(host);
        w->setObjectName(name);
        layout->addWidget(w);
        connect(w, &QCheckBox::toggled, [this, c](bool on) {
            if (!drawing_)
                Guard([&] { c->SetChecked(on); });
        });
        bindings_.push_back({c, w, [w, c] {
                                 w->setText(ToQt(c->DisplayCaption()));
                                 w->setChecked(c->Checked());
                                 w->setEnabled(c->Enabled);
                             }});
    } else if (auto *c = dynamic_cast<controls::TItemsControl *>(&control)) {
        // The kind "list" becomes a combo box; every other items control becomes a group of radio
        // buttons.
        if (c->KindName() == "list") {
            auto *w = new QComboBox(host);
            w->setObjectName(name);
            // The item count is fixed here with empty texts, and Draw fills the text of each index
            // from DisplayItem.
            for (size_t i = 0; i < c->Items.size(); ++i)
                w->addItem(QString());
            QLabel *label = formRow(w);
            connect(w, &QComboBox::currentIndexChanged, [this, c](int index) {
                // Clearing a combo reports index -1, which is ignored.
                if (!drawing_ && index >= 0)
                    Guard([&] { c->SetItemIndex(index); });
            });
            bindings_.push_back({c, w, [w, c, label] {
                                     label->setText(ToQt(c->DisplayCaption()));
                                     for (int i = 0; i < w->count(); ++i)
                                         w->setItemText(i, ToQt(c->DisplayItem(i)));
                                     w->setCurrentIndex(c->ItemIndex());
                                     w->setEnabled(c->Enabled);
                                 }});
        } else {
            form = nullptr;
            auto *w = new QGroupBox(host);
            w->setObjectName(name);
            auto *radios = new QVBoxLayout(w);
            auto *group = new QButtonGroup(w);
            std::vector<QRadioButton *> buttons;
            for (size_t i = 0; i < c->Items.size(); ++i) {
                auto *b = new QRadioButton(w);
                b->setObjectName(name + "_" + QString::number(i));
                // The button id is the item index, so idClicked passes the index that SetItemIndex
                // expects.
                group->addButton(b, static_cast<int>(i));
                radios->addWidget(b);
                buttons.push_back(b);
            }
            layout->addWidget(w);
            connect(group, &QButtonGroup::idClicked, [this, c](int index) {
                if (!drawing_)
                    Guard([&] { c->SetItemIndex(index); });
            });
            bindings_.push_back({c, w, [w, c, buttons] {
                                     w->setTitle(ToQt(c->DisplayCaption()));
                                     for (size_t i = 0; i < buttons.size(); ++i) {
                                         buttons[i]->setText(ToQt(c->DisplayItem(static_cast<int>(i))));
                                         buttons[i]->setChecked(static_cast<int>(i) == c->ItemIndex());
                                     }
                                     w->setEnabled(c->Enabled);
                                 }});
        }
    } else if (auto *c = dynamic_cast<controls::TNumberEdit *>(&control)) {
        if (c->KindName() == "spin edit") {
            auto *w = new QSpinBox(host);
            w->setObjectName(name);
            // The spin box works in int, so the limits and, in Draw, the value are cast to int.
            w->setRange(static_cast<int>(c->MinValue), static_cast<int>(c->MaxValue));
            QLabel *label = formRow(w);
            connect(w, &QSpinBox::valueChanged, [this, c](int value) {
                if (!drawing_)
                    Guard([&] { c->SetValue(value); });
            });
            bindings_.push_back({c, w, [w, c, label] {
                                     label->setText(ToQt(c->DisplayCaption()));
                                     w->setValue(static_cast<int>(c->Value()));
                                     w->setEnabled(c->Enabled);
                                 }});
        } else {
            auto *w = new QLineEdit(host);
            w->setObjectName(name);
            w->setAlignment(Qt::AlignRight);
            w->setMinimumWidth(140);
            // An edit without decimals takes digits only, as typing into it does.
            if (c->Decimals == 0)
                w->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), w));
            QLabel *label = formRow(w);
            // When editing ends, a text equal to the model's ValueText after trimming is not
            // written. ExitWithText throws on a bad number. That is caught here, not in Guard, to
            // show a warning naming the caption, the range and the typed text. Refresh then
            // redraws from the model.
            connect(w, &QLineEdit::editingFinished, [this, c, w] {
                if (drawing_)
                    return;
                std::string text = FromQt(w->text());
                if (Trim(text) == c->ValueText())
                    return;
                try {
                    c->ExitWithText(text);
                } catch (const std::exception &) {
                    ShowWarning(Format(TranslateAplText(rstr_fmtmsg_WndBadNumber).c_str(),
                                       c->DisplayCaption().c_str(), FloatToStrSep(c->MinValue, '.').c_str(),
                                       FloatToStrSep(c->MaxValue, '.').c_str(), text.c_str()),
                                TranslateAplText(rstrCheckParams));
                }
                Refresh();
            });
            bindings_.push_back({c, w, [w, c, label] {
                                     label->setText(ToQt(c->DisplayCaption()));
                                     // The text is not rewritten while the operator is typing in
                                     // the edit.
                                     if (!w->hasFocus())
                                         SetText(w, ToQt(c->ValueText()));
                                     w->setEnabled(c->Enabled);
                                 }});
        }
    } else if (auto *c = dynamic_cast<controls::TTextEdit *>(&control)) {
        auto *w = new QLineEdit(host);
        w->setObjectName(name);
        w->setMinimumWidth(220);
        QLabel *label = formRow(w);
        // textEdited fires only for the operator's typing, not for SetText in Draw, so a redraw
        // does not write back.
        connect(w, &QLineEdit::textEdited, [this, c](const QString &text) {
            if (!drawing_)
                Guard([&] { c->SetValueText(FromQt(text)); });
        });
        bindings_.push_back({c, w, [w, c, label] {
                                 label->setText(ToQt(c->DisplayCaption()));
                                 SetText(w, ToQt(c->Text()));
                                 w->setEnabled(c->Enabled);
                             }});
    } else if (auto *c = dynamic_cast<controls::TDateSelector *>(&control)) {
        QDateTimeEdit *w = NewDateEdit(host, c->Name());
        QLabel *label = formRow(w);
        connect(w, &QDateTimeEdit::dateTimeChanged, [this, c](const QDateTime &value) {
            if (!drawing_)
                Guard([&] { c->SetValue(FromQDateTime(value)); });
        });
        bindings_.push_back({c, w, [w, c, label] {
                                 label->setText(ToQt(c->DisplayCaption()));
                                 // A MaxDate of 0 means no upper limit.
                                 if (c->MaxDate() != 0)
                                     w->setMaximumDateTime(ToQDateTime(c->MaxDate()));
                                 else
                                     w->clearMaximumDateTime();
                                 SetDateEdit(w, c->Value(), c->DateOnly);
                                 w->setEnabled(c->Enabled);
                             }});
    } else if (auto *c = dynamic_cast<controls::TDateRange *>(&control)) {
        form = nullptr;
        auto *w = new QGroupBox(host);
        w->setObjectName(name);
        auto *row = new QHBoxLayout(w);
        auto *fromLabel = new QLabel(w);
        QDateTimeEdit *from = NewDateEdit(w, c->Name() + "Begin");
        auto *toLabel = new QLabel(w);
        QDateTimeEdit *to = NewDateEdit(w, c->Name() + "End");
        row->addWidget(fromLabel);
        row->addWidget(from);
        row->addSpacing(12);
        row->addWidget(toLabel);
        row->addWidget(to);
        row->addStretch(1);
        layout->addWidget(w);
        // Both edits send the pair, with the other end taken as shown.
        auto changed = [this, c, from, to] {
            if (!drawing_)
                Guard([&] { c->SetRange(FromQDateTime(from->dateTime()), FromQDateTime(to->dateTime())); });
        };
        connect(from, &QDateTimeEdit::dateTimeChanged, changed);
        connect(to, &QDateTimeEdit::dateTimeChanged, changed);
        bindings_.push_back({c, w, [w, c, from, to, fromLabel, toLabel] {
                                 w->setTitle(ToQt(c->DisplayCaption()));
                                 fromLabel->setText(ToQt(TranslateAplText(rstrWndPeriodFrom)));
                                 toLabel->setText(ToQt(TranslateAplText(rstrWndPeriodTo)));
                                 SetDateEdit(from, c->Begin(), c->DateOnly);
                                 SetDateEdit(to, c->End(), c->DateOnly);
                                 w->setEnabled(c->Enabled);
                                 // Each end is enabled on its own, and only while the whole
                                 // control is enabled.
                                 from->setEnabled(c->Enabled && c->BeginEnabled);
                                 to->setEnabled(c->Enabled && c->EndEnabled);
                             }});
    } else if (auto *c = dynamic_cast<controls::TSelectionPanel *>(&control)) {
        form = nullptr;
        auto *w = new QGroupBox(host);
        w->setObjectName(name);
        auto *row = new QHBoxLayout(w);
        auto *text = new QLineEdit(w);
        text->setObjectName(name + "Text");
        text->setReadOnly(true);
        auto *pick = new QPushButton(w);
        pick->setObjectName(name + "Pick");
        auto *clear = new QPushButton(w);
        clear->setObjectName(name + "Delete");
        row->addWidget(text, 1);
        row->addWidget(pick);
        row->addWidget(clear);
        layout->addWidget(w);
        // The picker takes this caption as the title of its next dialog, so it is set before
        // OnClick can open one.
        connect(pick, &QPushButton::clicked, [this, c] {
            picker_->Title = c->DisplayCaption();
            if (c->OnClick)
                Guard([&] { c->OnClick(*c); });
        });
        connect(clear, &QPushButton::clicked, [this, c] {
            if (c->OnDelete)
                Guard([&] { c->OnDelete(*c); });
        });
        bindings_.push_back({c, w, [w, c, text, pick, clear] {
                                 w->setTitle(ToQt(c->DisplayCaption()));
                                 SetText(text, ToQt(c->Text()));
                                 text->setToolTip(ToQt(c->Text()));
                                 pick->setText(ToQt(TranslateAplText(rstrWndPick)));
                                 clear->setText(ToQt(TranslateAplText(rstrWndClear)));
                                 // The clear button shows only when there is a delete handler, the
                                 // control allows the button and the text is not empty.
                                 clear->setVisible(static_cast<bool>(c->OnDelete) &&
                                                   c->DeleteButtonVisible() && !c->Text().empty());
                                 w->setEnabled(c->Enabled);
                             }});
    }
}

// This returns the main widget of the first binding with this control name, which is the group box
// for radio groups, date ranges and panels, or nullptr when there is none.
QWidget *TRedoRade_HubView::ControlWidget(const std::string &name) const {
    for (const TBinding &b : bindings_)
        if (b.Control->Name() == name)
            return b.Main;
    return nullptr;
}

// ---------------------------------------------------------------- output, language, run

void TRedoRade_HubView::BuildOutput(QWidget *parent) {
    // The root layout is the QVBoxLayout the constructor set on this widget, which the static_cast
    // relies on.
    auto *root = static_cast<QVBoxLayout *>(layout());
    outputBox_ = new QGroupBox(parent);
    outputBox_->setObjectName("ReportSettings1");
    auto *grid = new QGridLayout(outputBox_);
    modeShow_ = new QRadioButton(outputBox_);
    modeShow_->setObjectName("RepModeShow");
    modeSave_ = new QRadioButton(outputBox_);
    modeSave_->setObjectName("RepModeSave");
    modeMail_ = new QRadioButton(outputBox_);
    modeMail_->setObjectName("RepModeMail");
    auto *modes = new QHBoxLayout;
    modes->addWidget(modeShow_);
    modes->addWidget(modeSave_);
    modes->addWidget(modeMail_);
    modes->addStretch(1);
    grid->addLayout(modes, 0, 0, 1, 3);
    folderLabel_ = new QLabel(outputBox_);
    folder_ = new QLineEdit(outputBox_);
    folder_->setObjectName("FldrSavingRep");
    folderLabel_->setBuddy(folder_);
    auto *browse = new QPushButton(outputBox_);
    browse->setObjectName("FolderBrowse");
    grid->addWidget(folderLabel_, 1, 0);
    grid->addWidget(folder_, 1, 1);
    grid->addWidget(browse, 1, 2);
    emailLabel_ = new QLabel(outputBox_);
    email_ = new QComboBox(outputBox_);
    email_->setObjectName("CurrentEmail");
    email_->setEditable(true);
    email_->setInsertPolicy(QComboBox::NoInsert);
    emailLabel_->setBuddy(email_);
    grid->addWidget(emailLabel_, 2, 0);
    grid->addWidget(email_, 2, 1, 1, 2);
    newName_ = new QCheckBox(outputBox_);
    newName_->setObjectName("IsNewFileName");
    grid->addWidget(newName_, 3, 1, 1, 2);
    grid->setColumnStretch(1, 1);
    root->addWidget(outputBox_);
    staticTexts_.push_back([this, browse] {
        outputBox_->setTitle(ToQt(TranslateAplText(rstrWndOutput)));
        modeShow_->setText(ToQt(TranslateAplText(rstrWndModeShow)));
        modeSave_->setText(ToQt(TranslateAplText(rstrWndModeSave)));
        modeMail_->setText(ToQt(TranslateAplText(rstrWndModeMail)));
        emailLabel_->setText(ToQt(TranslateAplText(rstrWndEMailAddress)));
        browse->setText(ToQt(TranslateAplText(rstrWndBrowse)));
        newName_->setText(ToQt(TranslateAplText(rstrWndNewFileName)));
    });
    // The modes are 0 to show, 1 to save and 2 to e-mail. Only the button turning on writes, since
    // the one turning off also emits toggled.
    auto mode = [this](QRadioButton *button, int value) {
        connect(button, &QRadioButton::toggled, [this, value](bool on) {
            if (!drawing_ && on)
                Guard([&] { form_.ReportSettings1.SetRepMode(value); });
        });
    };
    mode(modeShow_, 0);
    mode(modeSave_, 1);
    mode(modeMail_, 2);
    // The folder edit holds the save folder, or the send root in e-mail mode.
    auto folderOfMode = [this]() -> std::string & {
        return form_.ReportSettings1.RepMode == 2 ? form_.ReportSettings1.FldrSendRep
                                                  : form_.ReportSettings1.FldrSavingRep;
    };
    // Typing writes the field directly, without Guard or a redraw.
    connect(folder_, &QLineEdit::textEdited,
            [folderOfMode](const QString &text) { folderOfMode() = FromQt(text); });
    // A cancelled dialog returns an empty string, which leaves the folder as it was.
    connect(browse, &QPushButton::clicked, [this, folderOfMode] {
        QString folder =
            QFileDialog::getExistingDirectory(this, ToQt(TranslateAplText(rstrWndFolder)), folder_->text());
        if (folder.isEmpty())
            return;
        folderOfMode() = FromQt(folder);
        Refresh();
    });
    // A typed address is committed when editing ends, and only if it differs from the current one.
    connect(email_->lineEdit(), &QLineEdit::editingFinished, [this] {
        if (drawing_)
            return;
        std::string address = FromQt(email_->currentText());
        if (address != form_.ReportSettings1.CurrentEmail)
            Guard([&] { form_.ReportSettings1.SetCurrentEmail(address); });
    });
    // activated fires whenever an entry is chosen from the list, even the one already shown.
    connect(email_, &QComboBox::activated, [this](int index) {
        if (drawing_ || index < 0)
            return;
        Guard([&] { form_.ReportSettings1.SetCurrentEmail(FromQt(email_->itemText(index))); });
    });
    // The flag is written directly, without Guard.
    connect(newName_, &QCheckBox::toggled, [this](bool on) {
        if (!drawing_)
            form_.ReportSettings1.IsNewFileName = on;
    });

    // The e-mail panel: shown while reports wait in the sending queue.
    emailPanel_ = new QWidget(parent);
    emailPanel_->setObjectName("pnlEmailOperation");
    auto *mailRow = new QHBoxLayout(emailPanel_);
    mailRow->setContentsMargins(0, 0, 0, 0);
    sendButton_ = new QPushButton(emailPanel_);
    sendButton_->setObjectName("actSendReports");
    queueButton_ = new QPushButton(emailPanel_);
    queueButton_->setObjectName("SendingQueue");
    // The three queue actions get their texts from the staticTexts_ lambda below.
    auto *queueMenu = new QMenu(queueButton_);
    QAction *viewJobs = queueMenu->addAction(QString());
    QAction *deleteJobs = queueMenu->addAction(QString());
    QAction *cancelJobs = queueMenu->addAction(QString());
    queueButton_->setMenu(queueMenu);
    mailRow->addWidget(sendButton_);
    mailRow->addWidget(queueButton_);
    mailRow->addStretch(1);
    root->addWidget(emailPanel_);
    staticTexts_.push_back([this, viewJobs, deleteJobs, cancelJobs] {
        sendButton_->setText(ToQt(TranslateAplText(rstrSendingEMail)));
        queueButton_->setText(ToQt(TranslateAplText(rstrJobsStackOfSending)));
        viewJobs->setText(ToQt(TranslateAplText(rstrWndQueueView)));
        deleteJobs->setText(ToQt(TranslateAplText(rstrWndQueueDelete)));
        cancelJobs->setText(ToQt(TranslateAplText(rstrWndQueueCancel)));
    });
    connect(sendButton_, &QPushButton::clicked, [this] { Guard([this] { form_.SendReports(true); }); });
    connect(viewJobs, &QAction::triggered, [this] { Guard([this] { form_.ViewSendingJobs(); }); });
    connect(deleteJobs, &QAction::triggered,
            [this] { Guard([this] { form_.DeletePreparedReports(true); }); });
    connect(cancelJobs, &QAction::triggered, [this] { Guard([this] { form_.CancelSendingJobs(true); }); });

    auto *bottom = new QHBoxLayout;
    auto *languageLabel = new QLabel(parent);
    language_ = new QComboBox(parent);
    language_->setObjectName("Language");
    // Index 0 is Russian and 1 is English, a mapping used both when drawing and when switching.
    language_->addItem(QString());
    language_->addItem(QString());
    languageLabel->setBuddy(language_);
    bottom->addWidget(languageLabel);
    bottom->addWidget(language_);
    bottom->addStretch(1);
    runButton_ = new QPushButton(parent);
    runButton_->setObjectName("RepBtn");
    runButton_->setDefault(true);
    runButton_->setMinimumWidth(120);
    closeButton_ = new QPushButton(parent);
    closeButton_->setObjectName("CloseBtn");
    closeButton_->setMinimumWidth(100);
    bottom->addWidget(runButton_);
    bottom->addWidget(closeButton_);
    root->addLayout(bottom);
    staticTexts_.push_back([this, languageLabel] {
        languageLabel->setText(ToQt(TranslateAplText(rstrWndLanguage)));
        language_->setItemText(0, ToQt(TranslateAplText(rstrWndLangRussian)));
        language_->setItemText(1, ToQt(TranslateAplText(rstrWndLangEnglish)));
        // This runs inside Refresh with drawing_ set, so setting the index does not call
        // SwitchLanguage.
        language_->setCurrentIndex(InterfaceLanguage() == TInterfaceLanguage::English ? 1 : 0);
        closeButton_->setText(ToQt(TranslateAplText(rstrWndClose)));
    });
    connect(language_, &QComboBox::currentIndexChanged, [this](int index) {
        if (drawing_ || index < 0)
            return;
        Guard([&] {
            form_.SwitchLanguage(index == 1 ? TInterfaceLanguage::English : TInterfaceLanguage::Russian);
        });
    });
    connect(runButton_, &QPushButton::clicked, [this] { Run(); });
    connect(closeButton_, &QPushButton::clicked, [this] { close(); });
}

// This sets the window caption and the list buttons' texts and tooltips, then runs every lambda in
// staticTexts_.
void TRedoRade_HubView::DrawStatic() {
    setWindowTitle(ToQt(form_.WindowCaption()));
    selBtn_->setText(ToQt(form_.SelBtnHint()));
    selBtn_->setToolTip(selBtn_->text());
    disSelBtn_->setText(ToQt(form_.DisSelBtnHint()));
    disSelBtn_->setToolTip(disSelBtn_->text());
    invertBtn_->setText(ToQt(form_.InvertBtnHint()));
    invertBtn_->setToolTip(invertBtn_->text());
    descriptionBox_->setTitle(QString());
    periodBox_->setTitle(ToQt(TranslateAplText(rrstrPeriod)));
    for (const auto &draw : staticTexts_)
        draw();
}

// The flag stops a nested Refresh, for example one raised by a listener during a redraw, and it
// mutes every widget handler. The redraw order is captions, list, period, page, bindings and then
// output settings.
void TRedoRade_HubView::Refresh() {
    if (drawing_)
        return;
    drawing_ = true;
    DrawStatic();
    DrawList();
    periodBox_->setVisible(form_.PeriodVisible());
    SetDateEdit(periodFrom_, form_.ScrollDateTime.Begin(), form_.PeriodDateOnly());
    SetDateEdit(periodTo_, form_.ScrollDateTime.End(), form_.PeriodDateOnly());
    int page = form_.ActivePage();
    if (pages_->currentIndex() != page)
        pages_->setCurrentIndex(page);
    // Only the active page's box carries a title.
    for (int i = 0; i < static_cast<int>(pageBoxes_.size()); ++i)
        pageBoxes_[i]->setTitle(i == page ? ToQt(form_.PageGroupCaption()) : QString());
    for (const TBinding &b : bindings_)
        b.Draw();
    const controls::TReportSettings &rs = form_.ReportSettings1;
    modeShow_->setChecked(rs.RepMode == 0);
    modeSave_->setChecked(rs.RepMode == 1);
    modeMail_->setChecked(rs.RepMode == 2);
    folder_->setEnabled(rs.RepMode != 0);
    folderLabel_->setText(ToQt(TranslateAplText(rs.RepMode == 2 ? rstrWndSendFolder : rstrWndFolder)));
    if (!folder_->hasFocus())
        SetText(folder_, ToQt(rs.RepMode == 2 ? rs.FldrSendRep : rs.FldrSavingRep));
    emailLabel_->setVisible(rs.RepMode == 2);
    email_->setVisible(rs.RepMode == 2);
    // The combo is rebuilt only while it has no focus. After the list is refilled, setEditText
    // shows the model's current address even when it is not in the list.
    if (!email_->hasFocus()) {
        email_->clear();
        for (const std::string &address : rs.EmailList)
            email_->addItem(ToQt(address));
        email_->setCurrentIndex(rs.CurrentEmailIndex());
        email_->setEditText(ToQt(rs.CurrentEmail));
    }
    newName_->setChecked(rs.IsNewFileName);
    // Queue upkeep: the e-mail panel shows while jobs wait.
    form_.UpdateEMailActions();
    emailPanel_->setVisible(form_.EMailPanelVisible());
    sendButton_->setEnabled(form_.SendReportsEnabled() && !form_.Running());
    runButton_->setText(ToQt(form_.RunButtonCaption()));
    runButton_->setEnabled(form_.RunActionEnabled());
    // The progress window names the report being run.
    if (progress_->Active() && form_.RunStep() > 0 && form_.SelectedPosition() >= 0)
        progress_->SetCaption(Format(TranslateAplText(rstr_fmt_WndRunStep).c_str(), form_.RunStep(),
                                     form_.RunStepCount(), form_.ListCaption(form_.SelectedPosition())));
    drawing_ = false;
}

// The edits' texts are copied into the model first. Then the progress window opens, the reports
// run through Guard, the progress finishes and the window redraws. If RunReports throws, Guard has
// already finished the progress.
void TRedoRade_HubView::Run() {
    if (!form_.RunActionEnabled())
        return;
    // The folder and the address typed last count even when their edit still has the focus.
    controls::TReportSettings &rs = form_.ReportSettings1;
    (rs.RepMode == 2 ? rs.FldrSendRep : rs.FldrSavingRep) = FromQt(folder_->text());
    if (rs.RepMode == 2 && FromQt(email_->currentText()) != rs.CurrentEmail)
        Guard([&] { rs.SetCurrentEmail(FromQt(email_->currentText())); });
    progress_->Start(TranslateAplText(rstrWndRunning));
    Guard([this] { form_.RunReports(); });
    progress_->Finish();
    Refresh();
}

// The event is always ignored, so Qt never closes the window itself. While reports run, only a
// warning is shown. Otherwise the form's Close is queued on the event loop. The lambda captures
// the form, not this, because the view is destroyed through that call. Errors from Close are
// shown.
void TRedoRade_HubView::closeEvent(QCloseEvent *event) {
    event->ignore();
    if (form_.Running()) {
        ShowWarning(TranslateAplText(rstr_msg_WndCloseDuringRun), TranslateAplText(rstrReports));
        return;
    }
    // The console closes its window: the window frees itself and this view with it, so it happens
    // after this event has been handled.
    TRedoRade_Hub *form = &form_;
    QTimer::singleShot(0, qApp, [form] {
        try {
            form->Close();
        } catch (const std::exception &e) {
            ShowError(e.what());
        }
    });
}

// Without a QApplication, for example under a plain QCoreApplication, no view is made and false is
// returned. Otherwise the form's View owns the new view.
bool AttachDesktopView(TRedoRade_Hub &form) {
    if (qobject_cast<QApplication *>(QCoreApplication::instance()) == nullptr)
        return false;
    form.View = std::make_unique<TRedoRade_HubView>(form);
    return true;
}

} // namespace hub
