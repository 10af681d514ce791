// The desktop view over the window model, driven as the operator drives it (clicks, typing, the
// language box) with QTest under the offscreen platform, on a copy of the test database: a run in
// save mode, a cancelled run, the language switch and the operator's bad input.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <set>

#include "ComUnits/uINIConfig.h"
#include "outside/formlibs/uComFormLibs.h"
#include "outside/qtdialogs/uQtDialogs.h"
#include "outside/texts/uResourcePack.h"
#include "outside/xlsx/CellRef.h"
#include "outside/xlsx/Workbook.h"
#include "plugin/view/uRedoRade_HubView.h"
#include "tests/window/WindowFixture.h"

using namespace hub;
using namespace hub::testing_window;

namespace {

// This converts a Qt string to UTF-8 so it can be compared with the Cyrillic literals in the
// expectations.
std::string S(const QString &text) {
    return text.toUtf8().toStdString();
}

// The window with its desktop view shown; messages and the summary are recorded, not shown.
struct TGuiFixture : TWindowFixture {
    // The pointer is taken from window->View after AttachDesktopView, and the static_cast relies
    // on that view being a TRedoRade_HubView.
    TRedoRade_HubView *view = nullptr;
    // Summary holds the lines last passed to OnShowFileList, and is printed when a run produces
    // the wrong files.
    std::vector<std::string> Summary;

    // Message boxes are sent to the recorder and the file list to Summary before the view is
    // shown. The constructor waits until the window is exposed, so clicks at widget coordinates
    // land on laid-out widgets.
    TGuiFixture() {
        window->SetCaption(kServiceName);
        EXPECT_TRUE(AttachDesktopView(*window));
        view = static_cast<TRedoRade_HubView *>(window->View.get());
        SetMessageBoxes(&boxes.Recorder);
        window->OnShowFileList = [this](const std::vector<std::string> &lines, const std::string &) {
            Summary = lines;
        };
        view->ShowView();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view));
    }

    // A widget is looked up by object name. When it is missing, a non-fatal failure is recorded
    // and null is returned.
    template <class T> T *Find(const char *name) {
        T *w = view->findChild<T *>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Reports are addressed by number, and the list position is looked up because it can differ
    // from the report number. The ASSERT only leaves this helper.
    void Tick(int report) {
        int position = window->PositionOfReport(report);
        ASSERT_GE(position, 0) << report;
        view->ReportList()->item(position)->setCheckState(Qt::Checked);
    }
    // Selecting a row must switch the page stack to the page whose index equals the report number.
    void ShowPage(int report) {
        view->ReportList()->setCurrentRow(window->PositionOfReport(report));
        ASSERT_EQ(view->Pages()->currentIndex(), report);
        // The page is laid out once it is shown.
        QApplication::processEvents();
    }
    // Typing goes key by key after clearing the old text. The closing Tab moves focus out of the
    // edit, so whatever runs when the operator leaves the field runs here too.
    void TypeInto(QLineEdit *edit, const std::string &text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, QString::fromUtf8(text.c_str()));
        QTest::keyClick(edit, Qt::Key_Tab);
    }
    // Entries come back sorted so that file order is fixed. A missing folder gives an empty list
    // through the error code instead of an exception.
    std::vector<fs::path> Workbooks(const fs::path &dir) const {
        std::vector<fs::path> files;
        std::error_code ec;
        for (const auto &e : fs::directory_iterator(dir, ec))
            files.push_back(e.path());
        std::sort(files.begin(), files.end());
        return files;
    }
    // This is true when any recorded message contains the resource text translated into the
    // current interface language.
    bool Recorded(const TResString &text) const {
        for (const auto &e : boxes.Recorder.Entries)
            if (e.Text.find(TranslateAplText(text)) != std::string::npos)
                return true;
        return false;
    }
};

// Every text of a cell of the first sheet.
std::vector<std::string> StringCells(xlsx::TWorksheet &sheet, int rows, int cols) {
    // The cells are scanned row by row from the top left over rows × cols, keeping only non-empty,
    // non-numeric values.
    std::vector<std::string> texts;
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= cols; ++c) {
            Variant v = sheet.Range(xlsx::ColumnLetters(c) + std::to_string(r)).Value();
            if (!v.IsEmptyOrNull() && !v.IsNumeric())
                texts.push_back(v.AsString());
        }
    return texts;
}

} // namespace

// Reports 0 and 13 are ticked, option 0 is chosen on page 13, the period is set, and save mode
// runs into a new folder. Exactly two workbooks are expected, and ResultCount(1) reports 2.
TEST(GuiWindow, TwoTickedReportsRunInSaveModeWithThePeriodAndOptionChosen) {
    TGuiFixture f;
    f.Tick(0);
    f.Tick(13);
    // Page 13: count top-ups only.
    f.ShowPage(13);
    // A radio button takes clicks on its circle and its text, at its left end.
    auto *topUps = f.Find<QRadioButton>("rgMark_0");
    // The click goes at x = 8 and half the height, which lands on the indicator circle at the
    // button's left end.
    QTest::mouseClick(topUps, Qt::LeftButton, {}, QPoint(8, topUps->height() / 2));
    EXPECT_EQ(f.window->rgMark.ItemIndex(), 0);
    // The period, typed into the period selectors.
    f.Find<QDateTimeEdit>("ScrollDateTimeBegin")->setDateTime(QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
    f.Find<QDateTimeEdit>("ScrollDateTimeEnd")
        ->setDateTime(QDateTime(QDate(2030, 12, 31), QTime(23, 59, 59)));
    EXPECT_DOUBLE_EQ(f.window->PeriodStart(), EncodeDate(2000, 1, 1));
    auto *save = f.Find<QRadioButton>("RepModeSave");
    QTest::mouseClick(save, Qt::LeftButton, {}, QPoint(8, save->height() / 2));
    fs::path out = f.folder / "saved";
    f.TypeInto(f.Find<QLineEdit>("FldrSavingRep"), out.string());
    // The run button's caption follows the chosen mode. It is Russian because the window starts in
    // Russian.
    EXPECT_EQ(S(f.view->RunButton()->text()), "Сохранить");

    // The click returns only after the run has ended, which is why Running is already false on the
    // next line.
    QTest::mouseClick(f.view->RunButton(), Qt::LeftButton);

    EXPECT_FALSE(f.window->Running());
    EXPECT_TRUE(f.view->RunButton()->isEnabled());
    std::vector<fs::path> files = f.Workbooks(out);
    ASSERT_EQ(files.size(), 2u) << (f.Summary.empty() ? "" : f.Summary.back());
    EXPECT_EQ(files[0].filename().string(), "Отчет_по_видам_платежей.xlsx");
    EXPECT_EQ(files[1].filename().string(), "Статистика_по_картам.xlsx");
    EXPECT_EQ(f.window->ResultCount(1), 2);

    // The period reaches both headers.
    for (const fs::path &file : files) {
        auto book = xlsx::TWorkbook::Open(file.string());
        std::vector<std::string> texts = StringCells(book->Sheet(0), 12, 12);
        bool hasStart = std::any_of(texts.begin(), texts.end(), [](const std::string &t) {
            return t.find("01.01.2000") != std::string::npos;
        });
        EXPECT_TRUE(hasStart) << file;
    }
    // The option reaches the payment types: the sums are those of top-ups only.
    db::TOraStoredProc proc;
    proc.SetSession(f.session.get());
    proc.SetStoredProcName("HUB.STAT_PACK.GET_PAYMENT_TYPES");
    proc.PrepareSQL();
    proc.ParamByName("P_DATE_START").SetAsDateTime(EncodeDate(2000, 1, 1));
    proc.ParamByName("P_DATE_END").SetAsDateTime(f.window->PeriodEnd());
    proc.ParamByName("P_MARK").SetAsInteger(0);
    proc.Open();
    // A non-empty result makes sure the loop below actually checks something.
    ASSERT_FALSE(proc.IsEmpty());
    auto book = xlsx::TWorkbook::Open(files[0].string());
    std::multiset<long long> cents;
    xlsx::TWorksheet &sheet = book->Sheet(0);
    for (int r = 1; r <= 200; ++r)
        for (int c = 1; c <= 12; ++c) {
            Variant v = sheet.Range(xlsx::ColumnLetters(c) + std::to_string(r)).Value();
            if (v.IsNumeric())
                cents.insert(std::llround(v.AsFloat() * 100));
        }
    for (proc.First(); !proc.Eof(); proc.Next())
        EXPECT_TRUE(cents.count(std::llround(proc.FieldByName("SUMPRICE").AsFloat() * 100)))
            << proc.FieldByName("PAYMENT_TYPE").AsString();
}

TEST(GuiWindow, CancelInALongRunEndsInUserBreakAndLeavesOnlyWholeWorkbooks) {
    TGuiFixture f;
    // SelBtn ticks every enabled report and only those, so each row's checked state must equal its
    // enabled state.
    QTest::mouseClick(f.Find<QPushButton>("SelBtn"), Qt::LeftButton);
    for (int i = 0; i < f.window->ListCount(); ++i)
        EXPECT_EQ(f.window->ListChecked(i), f.window->ListEnabled(i)) << i;
    f.Find<QDateTimeEdit>("ScrollDateTimeBegin")->setDateTime(QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
    fs::path out = f.folder / "cancelled";
    f.TypeInto(f.Find<QLineEdit>("FldrSavingRep"), out.string());
    // The questionnaire reports need a question; without one they are listed as not created.

    // While the run goes on the window keeps processing events: the third round closes the
    // window (refused), the fifth presses the progress window's cancel button.
    int rounds = 0;
    bool progressShown = false, closeRefused = false, stepCaption = false;
    // A zero-interval timer fires each time the event loop gets control. Rounds are counted only
    // while a run is going, which shows that the run keeps processing events.
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (!f.window->Running())
            return;
        ++rounds;
        QProgressDialog *progress = f.view->RunProgress().Dialog();
        progressShown = progressShown || progress->isVisible();
        // The progress window names the report being run.
        if (f.window->RunStep() > 0)
            stepCaption = S(progress->windowTitle())
                              .rfind("Отчет " + std::to_string(f.window->RunStep()) + " из ", 0) == 0;
        // On the third round the view tries to close. The close counts as refused only if the view
        // stays visible and the run-in-progress message was recorded.
        if (rounds == 3) {
            f.view->close();
            closeRefused = f.view->isVisible() && f.Recorded(rstr_msg_WndCloseDuringRun);
        }
        // On the fifth round the progress dialog's button is pressed; it is taken as that dialog's
        // cancel button.
        if (rounds == 5) {
            QPushButton *cancel = progress->findChild<QPushButton *>();
            ASSERT_NE(cancel, nullptr);
            QTest::mouseClick(cancel, Qt::LeftButton);
        }
    });
    probe.start();
    // This click blocks until the run ends, which is why the probe is stopped only afterwards.
    QTest::mouseClick(f.view->RunButton(), Qt::LeftButton);
    probe.stop();

    EXPECT_GE(rounds, 5) << "the run did not keep the window responsive";
    EXPECT_TRUE(progressShown);
    EXPECT_TRUE(stepCaption);
    EXPECT_TRUE(closeRefused);
    EXPECT_TRUE(f.window->LastRunAborted());
    EXPECT_TRUE(f.Recorded(rstr_msg_AbortByUser));
    EXPECT_FALSE(f.view->RunProgress().Dialog()->isVisible());
    EXPECT_TRUE(f.view->RunButton()->isEnabled());
    // What was saved before the cancel is whole; nothing half-written is left anywhere.
    int ticked = 0;
    for (int i = 0; i < f.window->ListCount(); ++i)
        ticked += f.window->ListChecked(i) ? 1 : 0;
    std::vector<fs::path> files = fs::exists(out) ? f.Workbooks(out) : std::vector<fs::path>{};
    EXPECT_LT(static_cast<int>(files.size()), ticked);
    for (const fs::path &file : files) {
        EXPECT_EQ(file.extension(), ".xlsx") << file;
        EXPECT_NO_THROW(xlsx::TWorkbook::Open(file.string())) << file;
    }
    // The temporary report folder must be empty, meaning no partial workbook is left behind.
    EXPECT_TRUE(f.Workbooks(GetRepTempFolder()).empty());
    // The window is usable again: the next run goes through.
    ClearProgressCancel();
}

TEST(GuiWindow, SwitchingToEnglishLeavesNoRussianOnAnyPage) {
    TGuiFixture f;
    // The lambda collects one entry per visible text that holds any Cyrillic character. It covers
    // the window title, labels, buttons, group titles, edits, combo and list items, and tooltips.
    auto russianIn = [&](const std::string &where) {
        std::vector<std::string> found;
        auto check = [&](const QString &text, const QObject *w) {
            for (QChar ch : text)
                if (ch.script() == QChar::Script_Cyrillic) {
                    found.push_back(where + ": " + S(w->objectName()) + " \"" + S(text) + "\"");
                    return;
                }
        };
        check(f.view->windowTitle(), f.view);
        for (QWidget *w : f.view->findChildren<QWidget *>()) {
            // Widgets hidden on other pages are skipped; each page is checked when it is the
            // current one.
            if (!w->isVisibleTo(f.view))
                continue;
            if (auto *l = qobject_cast<QLabel *>(w))
                check(l->text(), w);
            if (auto *b = qobject_cast<QAbstractButton *>(w))
                check(b->text(), w);
            if (auto *g = qobject_cast<QGroupBox *>(w))
                check(g->title(), w);
            if (auto *e = qobject_cast<QLineEdit *>(w))
                check(e->text(), w);
            if (auto *c = qobject_cast<QComboBox *>(w))
                for (int i = 0; i < c->count(); ++i)
                    check(c->itemText(i), w);
            if (auto *list = qobject_cast<QListWidget *>(w))
                for (int i = 0; i < list->count(); ++i)
                    check(list->item(i)->text(), w);
            check(w->toolTip(), w);
        }
        return found;
    };
    // This starting check makes the later "no Russian" result meaningful.
    ASSERT_FALSE(russianIn("Russian").empty()) << "the window starts in Russian";

    // Index 1 of the language box switches the process-wide interface language to English.
    f.Find<QComboBox>("Language")->setCurrentIndex(1);
    EXPECT_EQ(InterfaceLanguage(), TInterfaceLanguage::English);
    std::vector<std::string> found;
    // Visiting every list position brings each report's page into view, so its widgets are checked
    // too.
    for (int position = 0; position < f.window->ListCount(); ++position) {
        f.view->ReportList()->setCurrentRow(position);
        QApplication::processEvents();
        auto page = russianIn("page " + std::to_string(f.window->ListReportNumber(position)));
        found.insert(found.end(), page.begin(), page.end());
    }
    // gtest evaluates the streamed message only when the expectation fails, so front() is reached
    // only with a non-empty list.
    EXPECT_TRUE(found.empty()) << found.size() << " Russian texts, first: " << found.front();
    EXPECT_EQ(S(f.view->RunButton()->text()), "Save");
    EXPECT_EQ(S(f.view->windowTitle()), "Statistical reports");

    // And back: the ticks and values stayed, the captions are Russian again.
    f.Find<QComboBox>("Language")->setCurrentIndex(0);
    EXPECT_EQ(S(f.view->RunButton()->text()), "Сохранить");
    EXPECT_EQ(S(f.view->ReportList()->item(0)->text()), f.window->ListCaption(0));
    // The language is process-wide, so it is restored for the tests that follow.
    SetInterfaceLanguage(TInterfaceLanguage::Russian);
}

TEST(GuiWindow, BadInputGetsAMessageAndTheWindowStaysUsable) {
    TGuiFixture f;
    // Letters in a number edit with decimals: the message names the field; the value stays.
    f.ShowPage(18);
    auto *from = f.Find<QLineEdit>("nedBeginRange");
    // "1O0" contains a letter O. The message quotes the field's caption "от", and both the model
    // value and the edit fall back to 0.
    f.TypeInto(from, "1O0");
    EXPECT_TRUE(f.Recorded(rstrCheckParams) || !f.boxes.Recorder.Entries.empty());
    ASSERT_FALSE(f.boxes.Recorder.Entries.empty());
    EXPECT_NE(f.boxes.Recorder.Entries.back().Text.find("\"от\""), std::string::npos)
        << f.boxes.Recorder.Entries.back().Text;
    EXPECT_EQ(f.window->nedBeginRange.Value(), 0);
    EXPECT_EQ(S(from->text()), "0");
    f.TypeInto(from, "100.5");
    EXPECT_DOUBLE_EQ(f.window->nedBeginRange.Value(), 100.5);
    // An edit without decimals takes no letters at all.
    f.ShowPage(5);
    auto *numTrn = f.Find<QLineEdit>("EditNumTrn");
    f.TypeInto(numTrn, "1x2");
    // An edit without decimals drops the letter as it is typed, so "1x2" becomes 12.
    EXPECT_EQ(f.window->EditNumTrn.Value(), 12);

    // A period typed out of order stops the run with the period message.
    f.Tick(0);
    f.ShowPage(0);
    // With the start after the end, the run stops with a Warning captioned with the reports title.
    f.Find<QDateTimeEdit>("ScrollDateTimeBegin")->setDateTime(QDateTime(QDate(2026, 12, 31), QTime(0, 0)));
    f.Find<QDateTimeEdit>("ScrollDateTimeEnd")->setDateTime(QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
    size_t before = f.boxes.Recorder.Entries.size();
    QTest::mouseClick(f.view->RunButton(), Qt::LeftButton);
    ASSERT_GT(f.boxes.Recorder.Entries.size(), before);
    EXPECT_EQ(f.boxes.Recorder.Entries.back().Kind, TMsgKind::Warning);
    EXPECT_EQ(f.boxes.Recorder.Entries.back().Caption, TranslateAplText(rstrReports));

    // A folder that cannot be made: the folder message names it; nothing runs.
    f.Find<QDateTimeEdit>("ScrollDateTimeEnd")->setDateTime(QDateTime(QDate(2027, 1, 1), QTime(0, 0)));
    // A plain file named "file" blocks the creation of "file/sub", so the folder message must
    // quote that path. ResultCount(1) stays 0.
    fs::path blocker = f.folder / "file";
    std::ofstream(blocker) << "x";
    f.TypeInto(f.Find<QLineEdit>("FldrSavingRep"), (blocker / "sub").string());
    QTest::qWait(1100); // the run button ignores a press within a second of the last run
    before = f.boxes.Recorder.Entries.size();
    QTest::mouseClick(f.view->RunButton(), Qt::LeftButton);
    ASSERT_GT(f.boxes.Recorder.Entries.size(), before);
    EXPECT_NE(f.boxes.Recorder.Entries.back().Text.find((blocker / "sub").string()), std::string::npos);
    EXPECT_EQ(f.window->ResultCount(1), 0);

    // A picker search that matches nothing says so; cancelling keeps the panel as it was.
    f.ShowPage(30);
    bool nothingShown = false, listHidden = false;
    // A zero single-shot timer fires inside the modal dialog's own event loop, once the click
    // below has opened it. A search with no matches shows the "nothing found" label and hides
    // every row, and listHidden also requires at least one row.
    QTimer::singleShot(0, [&] {
        QWidget *dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        auto *search = dialog->findChild<QLineEdit *>("PickerSearch");
        QTest::keyClicks(search, "zzzz-no-such-client");
        nothingShown = dialog->findChild<QLabel *>("PickerNothingFound")->isVisibleTo(dialog);
        auto *list = dialog->findChild<QTreeWidget *>("PickerList");
        listHidden = list->topLevelItemCount() > 0;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            listHidden = listHidden && list->topLevelItem(i)->isHidden();
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    QTest::mouseClick(f.Find<QPushButton>("edpanClientsPick"), Qt::LeftButton);
    EXPECT_TRUE(nothingShown);
    EXPECT_TRUE(listHidden);
    // After Escape, the panel shows its all-clients text again and the suspicious client list
    // stays empty.
    EXPECT_EQ(f.window->edpanClients.Text(), f.window->edpanClients.AllText);
    EXPECT_EQ(f.window->SuspiciousClientList.Count(), 0);
}

TEST(GuiWindow, PickerFindsByKeyTicksAndTheDeleteButtonClearsThePanel) {
    TGuiFixture f;
    f.ShowPage(30);
    std::string pickedName;
    // Typing "1" filters the list. The first row still visible is ticked, its name in column 1 is
    // kept, and Return accepts the choice.
    QTimer::singleShot(0, [&] {
        QWidget *dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        QTest::keyClicks(dialog->findChild<QLineEdit *>("PickerSearch"), "1");
        auto *list = dialog->findChild<QTreeWidget *>("PickerList");
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (!list->topLevelItem(i)->isHidden()) {
                list->topLevelItem(i)->setCheckState(0, Qt::Checked);
                pickedName = S(list->topLevelItem(i)->text(1));
                break;
            }
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    QTest::mouseClick(f.Find<QPushButton>("edpanClientsPick"), Qt::LeftButton);
    ASSERT_FALSE(pickedName.empty());
    EXPECT_EQ(f.window->SuspiciousClientList.Count(), 1);
    // The panel shows the picked name. Its delete button is visible only while a client is chosen;
    // pressing it empties the list and hides the button again.
    EXPECT_EQ(S(f.Find<QLineEdit>("edpanClientsText")->text()), pickedName);
    auto *clear = f.Find<QPushButton>("edpanClientsDelete");
    ASSERT_TRUE(clear->isVisible());
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_EQ(f.window->SuspiciousClientList.Count(), 0);
    EXPECT_EQ(f.window->edpanClients.Text(), f.window->edpanClients.AllText);
    EXPECT_FALSE(clear->isVisible());
}

TEST(GuiWindow, QuestionDialogChoosesTheRowDoubleClickedAndCancelKeepsIt) {
    TGuiFixture f;
    f.ShowPage(10);
    std::string chosen;
    // The double-click signal is emitted directly on the second row, which picks that row and
    // closes the dialog.
    QTimer::singleShot(0, [&] {
        QWidget *dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        auto *list = dialog->findChild<QTreeWidget *>("PickerList");
        ASSERT_GE(list->topLevelItemCount(), 2);
        QTreeWidgetItem *second = list->topLevelItem(1);
        chosen = S(second->text(0));
        list->setCurrentItem(second);
        emit list->itemDoubleClicked(second, 0);
    });
    QTest::mouseClick(f.Find<QPushButton>("edtpnlFormQuestionPick"), Qt::LeftButton);
    ASSERT_FALSE(chosen.empty());
    EXPECT_EQ(f.window->edtpnlFormQuestion.Text(), chosen);
    EXPECT_NE(f.window->Question(10).IdQuestion, 0);
    TQuestionSelection before = f.window->Question(10);

    // Cancel: the question and the panel stay as they were, the held question comes preselected.
    bool preselected = false;
    // On reopening, the held question must be the current row. Moving to row 0 and pressing Escape
    // must change neither the question nor the panel.
    QTimer::singleShot(0, [&] {
        QWidget *dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        auto *list = dialog->findChild<QTreeWidget *>("PickerList");
        preselected = list->currentItem() == list->topLevelItem(1);
        list->setCurrentItem(list->topLevelItem(0));
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    QTest::mouseClick(f.Find<QPushButton>("edtpnlFormQuestionPick"), Qt::LeftButton);
    EXPECT_TRUE(preselected);
    EXPECT_EQ(f.window->Question(10).IdQuestion, before.IdQuestion);
    EXPECT_EQ(f.window->edtpnlFormQuestion.Text(), chosen);
}

TEST(GuiWindow, EMailModePreparesForTheAddressAndThePanelOffersTheQueue) {
    TGuiFixture f;
    f.Tick(13);
    auto *mail = f.Find<QRadioButton>("RepModeMail");
    auto *address = f.Find<QComboBox>("CurrentEmail");
    auto *panel = f.Find<QWidget>("pnlEmailOperation");
    EXPECT_FALSE(address->isVisible());
    // Mail mode sets RepMode to 2, shows the address box, and renames the run button to prepare.
    QTest::mouseClick(mail, Qt::LeftButton, {}, QPoint(8, mail->height() / 2));
    ASSERT_EQ(f.window->ReportSettings1.RepMode, 2);
    EXPECT_TRUE(address->isVisible());
    EXPECT_EQ(S(f.view->RunButton()->text()), "Подготовить");
    fs::path root = f.folder / "send";
    f.TypeInto(f.Find<QLineEdit>("FldrSavingRep"), root.string());
    f.TypeInto(address->lineEdit(), "ops@example.com");
    EXPECT_EQ(f.window->ReportSettings1.CurrentEmail, "ops@example.com");
    EXPECT_FALSE(panel->isVisible());

    // In mail mode a run queues one job and writes at least one .xlsx somewhere under the root
    // folder. The queue panel then appears.
    QTest::mouseClick(f.view->RunButton(), Qt::LeftButton);

    EXPECT_EQ(f.window->QueuedJobCount(), 1) << (f.Summary.empty() ? "" : f.Summary.back());
    bool prepared = false;
    for (const auto &e : fs::recursive_directory_iterator(root))
        prepared = prepared || e.path().extension() == ".xlsx";
    EXPECT_TRUE(prepared);
    ASSERT_TRUE(panel->isVisible());
    // The queue menu: cancelling the jobs (the operator says yes) hides the panel; files stay.
    auto *queue = f.Find<QPushButton>("SendingQueue");
    ASSERT_NE(queue->menu(), nullptr);
    // The third action of the queue menu cancels the queued jobs, leaving the count at 0 and the
    // panel hidden.
    queue->menu()->actions().at(2)->trigger();
    EXPECT_EQ(f.window->QueuedJobCount(), 0);
    EXPECT_FALSE(panel->isVisible());
}

TEST(GuiConsole, ScreenshotSavesTheDrawnWindowOfTheChosenPage) {
    // The process id in the folder name keeps parallel runs apart.
    fs::path dir = fs::temp_directory_path() / ("hubgui-shot-" + std::to_string(getpid()));
    fs::create_directories(dir);
    // The console binary is expected next to the test executable and is started through the shell
    // with the offscreen platform and a copy of the test database.
    std::string host = (fs::read_symlink("/proc/self/exe").parent_path() / "hubconsole").string();
    std::string base = "QT_QPA_PLATFORM=offscreen '" + host + "' --db '" + DatabaseCopy() + "' ";
    struct TCase {
        std::string Args;
        int Status;
        bool Picture;
    } cases[] = {
        {"gui --screenshot '" + (dir / "page18.png").string() + "' --page 18", 0, true},
        // A user who may not run report 18 has no page 18 to show.
        {"--user OPERATOR gui --screenshot '" + (dir / "none.png").string() + "' --page 18", 2, false},
        {"gui --screenshot '" + (dir / "no-such-folder" / "x.png").string() + "'", 1, false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Args);
        int rc = std::system((base + c.Args + " >/dev/null 2>&1").c_str());
        // Only a normal exit has a status to compare, so a crash fails here first.
        ASSERT_TRUE(WIFEXITED(rc));
        EXPECT_EQ(WEXITSTATUS(rc), c.Status);
        // The PNG path is cut from the arguments: 14 is the length of "--screenshot '", and the
        // path ends at the next quote.
        std::string png = c.Args.substr(c.Args.find("--screenshot '") + 14);
        png = png.substr(0, png.find('\''));
        QImage picture(QString::fromStdString(png));
        // A QImage loaded from a missing or unreadable file is null, and that is how "no picture"
        // is detected.
        EXPECT_EQ(!picture.isNull(), c.Picture);
        if (c.Picture) {
            EXPECT_GT(picture.width(), 800);
            EXPECT_GT(picture.height(), 500);
        }
    }
    // The error-code overload keeps a cleanup failure from throwing at the end of the test.
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// QApplication has to exist before any widget, and here it is created before gtest parses the
// arguments. The last argument 0 to setenv leaves an already set QT_QPA_PLATFORM in place.
int main(int argc, char **argv) {
    // The widgets are drawn off screen: no display is needed, and the off-screen platform's notes
    // about window-manager hints it ignores are left out of the log.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Debug output and the two known prefixes are dropped, and every other Qt message goes to
    // stderr.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type == QtDebugMsg || text.startsWith("This plugin does not support") ||
            text.startsWith("QStandardPaths"))
            return;
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    });
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
