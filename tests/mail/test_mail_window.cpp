// The window's e-mail mode: preparing into the recipient's dated folder and queueing, the mail
// records from the system parameters, the queue's upkeep and menu, the close question, the settings
// control's stored values, and sending to a real mail server with the failures an operator meets.
#include <gtest/gtest.h>

#include <fstream>

#include "ComUnits/uParams.h"
#include "FormReposit/uEXLReportRules.h"
#include "outside/texts/uResourcePack.h"
#include "tests/mail/MailServer.h"
#include "tests/window/WindowFixture.h"

using namespace hub;
using namespace hub::testing_window;
using hub::testing_mail::Inspect;
using hub::testing_mail::MakeCertificate;
using hub::testing_mail::ReadText;
using hub::testing_mail::TMailServer;
using hub::testing_mail::Values;

namespace {

// A report module that writes a small file on Save.
class TFakeModule : public IReportModule {
public:
    // Written by Save, so a test can tell which module produced which file.
    std::string Content = "workbook";
    // The last file name passed to Save, returned by GetSavedFileName.
    std::string Saved;
    // Answers every interface name with itself, so the window can use the fake wherever it asks
    // for an interface.
    IReportModule* QueryInterface(const std::string&) override { return this; }
    int AddRef() override { return ++refs_; }
    // The count starts at 0. A Release that brings it back to 0 deletes the module, so no one may
    // touch it after that call.
    int Release() override {
        if (--refs_ == 0) {
            delete this;
            return 0;
        }
        return refs_;
    }
    void SetOwnerLink(void*, void*) override {}
    void SetPeriod(TDateTime, TDateTime) override {}
    int Reserved5() override { return 0; }
    int Reserved6() override { return 0; }
    void SetListDataSet(db::TDataSet*) override {}
    void SetMasterDataSet(db::TDataSet*) override {}
    void Reserved9() override {}
    void ReservedOperation() override {}
    void SetShowProgress(bool) override {}
    void SetSilent(bool) override {}
    void SetNoDeleteBeforeSave(bool) override {}
    std::string GetTitle() override { return "fake"; }
    void SetTitle(const std::string&) override {}
    bool IsEmpty() override { return false; }
    bool IsPrepared() override { return true; }
    std::string GetModuleName() override { return "TFakeModule"; }
    db::TDataSet* GetListDataSet() override { return nullptr; }
    void Prepare() override {}
    void Show() override {}
    void RunOnScreen() override {}
    void SetPrintParams(int, int) override {}
    bool Save(const std::string& fileName) override {
        // Saving always succeeds and writes Content to the exact name the window chose.
        std::ofstream(fileName) << Content;
        Saved = fileName;
        return true;
    }
    bool SaveToFolder(const std::string&, const std::string&) override { return false; }
    std::string GetSavedFileName() override { return Saved; }
    TDBItemList* GetItemList() override { return nullptr; }

private:
    int refs_ = 0;
};

TReportModuleRef MakeFake() {
    // The count is raised to one before the module is handed to TReportModuleRef::Adopt.
    auto* module = new TFakeModule;
    module->AddRef();
    return TReportModuleRef::Adopt(module);
}

// A window in e-mail mode on a fixed day (2026-12-04) whose reports are fakes, with a send root and
// a temporary folder of its own and the queue of the process empty.
struct TMailWindow : TWindowFixture {
    TMailWindow() {
        // FilesForEMail() is one queue for the whole process, so it is emptied when a fixture is
        // made and again when it ends. Otherwise one test would see another test's entries.
        FilesForEMail().Clear();
        // RepTempFldr points at folder/temp, where the tests later look for the copies made for a
        // send.
        std::ofstream(folder / "Settings.ini") << "[COM_SETTINGS]\nRepTempFldr=" << (folder / "temp").string() << "\n";
        Wire();
    }
    ~TMailWindow() { FilesForEMail().Clear(); }
    void Wire() {
        // Reports come from the fake, and the clock returns Now, which fixes the name of the dated
        // folder.
        window->Make = [](TRepCaptionItem&) { return MakeFake(); };
        window->Clock = [this] { return Now; };
        // Output is set to mode 2 with folder/send as the send root.
        window->SetOutput(2, (folder / "send").string().c_str(), true);
        // Each file list the window would show is recorded with its title in Shown.
        window->OnShowFileList = [this](const std::vector<std::string>& lines, const std::string& title) {
            Shown.push_back({title, lines});
        };
    }
    // Opens the window again in the same process (the queue stays).
    void Reopen() {
        // A No is put first among the answers, so a close question about queued jobs keeps both
        // the queue and the files. The close test shows that No keeps both.
        boxes.Recorder.Answers.insert(boxes.Recorder.Answers.begin(), TMsgAnswer::No);
        Close();
        window = std::make_unique<TTestWindow>("", host.get(), kServiceId, kServiceIconName);
        window->Show();
        Wire();
    }
    // Closes the window as the console does; a window that closed has freed itself.
    bool Close() {
        // The window frees itself when it closes, so the fixture must not delete it again.
        TTestWindow* w = window.get();
        size_t asked = boxes.Recorder.Entries.size();
        // The answer the next message box will get; when none is queued the code assumes Yes.
        TMsgAnswer answer = boxes.Recorder.Answers.empty() ? TMsgAnswer::Yes : boxes.Recorder.Answers.front();
        w->Close();
        // The window counts as closed when no question was asked, or when the question was not
        // answered Cancel. For example, with one new box answered Cancel the window stays, and the
        // unique_ptr keeps owning it.
        bool closed = boxes.Recorder.Entries.size() == asked || answer != TMsgAnswer::Cancel;
        if (closed) window.release();
        return closed;
    }
    // Prepares the ticked reports for an address.
    void Prepare(const std::string& address, std::initializer_list<int> reports = {0}) {
        // Each preparation moves the clock on by 2 seconds, a fraction of a day in TDateTime.
        Now += 2.0 / kSecondsPerDay;
        // After DisSelBtnClick, only the given report numbers are ticked before the run.
        window->DisSelBtnClick();
        for (int r : reports) window->SetListChecked(window->PositionOfReport(r), true);
        window->ReportSettings1.SetCurrentEmail(address);
        window->RunReports();
    }
    void UseServer(const TMailServer& server) {
        window->SetSystemParam("E-MAIL&Srv", "127.0.0.1");
        window->SetSystemParam("E-MAIL&Port", std::to_string(server.Port).c_str());
    }
    // The folder a report is saved in: the send root, the cleaned address, then the day that Now
    // gives.
    std::string Dated(const std::string& cleaned) const { return (folder / "send" / cleaned / "2026-12-04").string(); }
    std::vector<std::string> Texts() const {
        // The texts of every message box shown so far, in order.
        std::vector<std::string> texts;
        for (const auto& e : boxes.Recorder.Entries) texts.push_back(e.Text);
        return texts;
    }

    // Set to 10:00 on the fixed day; Prepare moves it forward.
    TDateTime Now = EncodeDateTime(2026, 12, 4, 10, 0, 0);
    // Title and lines of each file list the window asked to show.
    std::vector<std::pair<std::string, std::vector<std::string>>> Shown;
};

std::string QueueText() {
    // Turns the queue into "address=files;" pairs, for messages when a queue check fails.
    std::string text;
    for (int i = 0; i < FilesForEMail().Count(); ++i) text += FilesForEMail().Address(i) + "=" + FilesForEMail().Files(i) + ";";
    return text;
}

TEST(EMailWindow, PreparingSavesIntoTheRecipientsDatedFolderAndQueuesTheRealAddress) {
    struct TCase {
        std::string Address;
        std::string Folder; // cleaned address; "" when refused
    } cases[] = {
        {"client@example.org", "client@example.org"},
        {"  Client@Example.org ", "Client@Example.org"},
        {"x:y@example.org", "x_y@example.org"},
        {"a/b\\c*d?e|f<g>h[i]j\"k@example.org", "a_b_c_d_e_f_g_h_i_j_k@example.org"},
        {"Иван Петров@пример.рф", "Иван Петров@пример.рф"},
        {"../../etc@x", "_._.._etc@x"},
        {"", ""},
    };
    // Forbidden characters in the address become underscores for the folder name, and surrounding
    // spaces are trimmed while the case is kept. For ../../etc@x the leading dot and both slashes
    // become underscores, giving _._.._etc@x. That name stays one folder inside the send root.
    for (const TCase& c : cases) {
        TMailWindow f;
        TTestWindow& w = *f.window;
        f.Prepare(c.Address);
        if (c.Folder.empty()) {
            // E-mail mode mails to the fixed address, so a run without one does not start.
            EXPECT_EQ(f.Texts().back(), TranslateAplText(rstr_msg_ActionOnFixedAddress));
            EXPECT_EQ(w.FormReportCalls, 0);
            EXPECT_EQ(FilesForEMail().Count(), 0);
            continue;
        }
        // The saved file is the cleaned caption of report 0 plus .xlsx, inside the recipient's
        // dated folder.
        std::string file = f.Dated(c.Folder) + "/" + CleanFileNamePart(w.RepItemBox()[w.PositionOfReport(0)].Text) + ".xlsx";
        EXPECT_TRUE(fs::exists(file)) << file;
        ASSERT_EQ(FilesForEMail().Count(), 1) << c.Address;
        // The queue mails the address as it was given; the cleaned form names only the folder.
        EXPECT_EQ(FilesForEMail().Address(0), Trim(c.Address));
        EXPECT_EQ(FilesForEMail().FileList(0), std::vector<std::string>{file});
        EXPECT_TRUE(w.SendReportsEnabled());
        EXPECT_TRUE(w.EMailPanelVisible());
    }
}

TEST(EMailWindow, TheSameReportTwiceForOneAddressQueuesTwoFilesUnderOneEntry) {
    TMailWindow f;
    f.Prepare("client@example.org");
    // The second address differs only in case, so it joins the first entry. The clock has moved,
    // so the file gets a new name instead of replacing the first.
    f.Prepare("CLIENT@example.org");
    ASSERT_EQ(FilesForEMail().Count(), 1);
    ASSERT_EQ(FilesForEMail().FileList(0).size(), 2u);
    EXPECT_NE(FilesForEMail().FileList(0)[0], FilesForEMail().FileList(0)[1]);
    // Deleting the files by hand empties the queue at the next action update.
    for (const std::string& file : FilesForEMail().FileList(0)) fs::remove(file);
    // UpdateEMailActions drops the entries whose files are all gone and turns the send action off.
    f.window->UpdateEMailActions();
    EXPECT_EQ(FilesForEMail().Count(), 0);
    EXPECT_FALSE(f.window->SendReportsEnabled());
}

TEST(EMailWindow, AFolderThatCannotBeMadeListsTheReportAsNotSavedWithTheReason) {
    TMailWindow f;
    fs::create_directories(f.folder / "send" / "client@example.org");
    // A plain file takes the dated folder's path, so that folder cannot be made and the report
    // cannot be saved.
    std::ofstream(f.folder / "send" / "client@example.org" / "2026-12-04") << "a file where the folder should be";
    f.Prepare("client@example.org");
    ASSERT_EQ(f.window->ResultCount(rlNotSaved), 1);
    // The not-saved line must carry the folder-creation error, wrapped by the reason format,
    // inside angle brackets.
    std::string reason = Format(TranslateAplText(rstr_fmt_Reason).c_str(), TranslateAplText(rstrErrorOfFldrCreation).c_str());
    EXPECT_NE(f.window->LastResults(rlNotSaved)[0].find("<" + reason + ">"), std::string::npos)
        << f.window->LastResults(rlNotSaved)[0];
    EXPECT_EQ(FilesForEMail().Count(), 0);
}

TEST(EMailWindow, MailRecordsComeFromTheSystemParametersOncePerSend) {
    TMailWindow f;
    TTestWindow& w = *f.window;
    struct TParam {
        const char* Name;
        const char* Value;
    } params[] = {{"E-MAIL&Srv", " mail.example.org "}, {"E-MAIL&Port", "587"}, {"E-MAIL&ISPswrd", "0"},
                  {"E-MAIL&Usr", "reports"}, {"E-MAIL&Wrd", "s3cret"}, {"E-MAIL&From", "reports@example.org"},
                  {"E-MAIL&Copy", "boss@example.org"}, {"E-MAIL&Sbct", "Отчеты"}, {"E-MAIL&Txt", "Текст"},
                  {"USER_OF_EML", "1"}, {"EML_USER_NAME", "Служба"}, {"USER_NAME", "Оператор"},
                  {"FIRM_OF_EML", "0"}, {"EML_FIRM_NAME", "Почтовая фирма"}, {"FIRM_NAME", "Фирма"}};
    // USER_OF_EML 1 selects EML_USER_NAME as the sender name. FIRM_OF_EML 0 selects FIRM_NAME as
    // the organization. The second round below flips both choices.
    for (const TParam& p : params) w.SetSystemParam(p.Name, p.Value);
    w.PrepareByEmail();
    // The host is stored trimmed of the spaces in the parameter.
    EXPECT_EQ(w.SMTPConnectInfo().Host, "mail.example.org");
    EXPECT_EQ(w.SMTPConnectInfo().Port, 587);
    EXPECT_FALSE(w.SMTPConnectInfo().UseAuth);
    // Without a login neither the user nor the password is taken.
    EXPECT_EQ(w.SMTPConnectInfo().UserName, "");
    EXPECT_EQ(w.SMTPConnectInfo().Password, "");
    EXPECT_EQ(w.SMTPConnectInfo().Mailer, "R-Iduzeda");
    EXPECT_EQ(w.EMailMessageComInfo().From, "reports@example.org");
    EXPECT_EQ(w.EMailMessageComInfo().SenderName, "Служба");
    EXPECT_EQ(w.EMailMessageComInfo().Organization, "Фирма");
    EXPECT_FALSE(w.EMailMessageComInfo().Flag);
    EXPECT_EQ(w.EMailMessageToInfo().To, "");
    EXPECT_EQ(w.EMailMessageToInfo().Copy, "boss@example.org");
    EXPECT_EQ(w.EMailMessageToInfo().BlindCopy, "");
    EXPECT_EQ(w.EMailMessageToInfo().Subject, "Отчеты");
    EXPECT_EQ(w.EMailMessageToInfo().Text, "Текст");
    // PrepareByEmail and UnPrepareByEmail must alternate; calling either twice in a row raises
    // EAssertionFailed with the text checked here.
    try {
        w.PrepareByEmail();
        ADD_FAILURE();
    } catch (const EAssertionFailed& e) {
        EXPECT_STREQ(e.what(), "TDecoratedMainBaseForm_1.PrepareByEmail: Reexecution PrepareByEmail!");
    }
    w.UnPrepareByEmail();
    try {
        w.UnPrepareByEmail();
        ADD_FAILURE();
    } catch (const EAssertionFailed& e) {
        EXPECT_STREQ(e.what(), "TDecoratedMainBaseForm_1.UnPrepareByEmail: Reexecution UnPrepareByEmail!");
    }
    // Login on, sender name from USER_NAME, organization from EML_FIRM_NAME. With the login on,
    // user and password are taken as well.
    w.SetSystemParam("E-MAIL&ISPswrd", "1");
    w.SetSystemParam("USER_OF_EML", "0");
    w.SetSystemParam("FIRM_OF_EML", "1");
    w.PrepareByEmail();
    EXPECT_TRUE(w.SMTPConnectInfo().UseAuth);
    EXPECT_EQ(w.SMTPConnectInfo().UserName, "reports");
    EXPECT_EQ(w.SMTPConnectInfo().Password, "s3cret");
    EXPECT_EQ(w.EMailMessageComInfo().SenderName, "Оператор");
    EXPECT_EQ(w.EMailMessageComInfo().Organization, "Почтовая фирма");
    w.UnPrepareByEmail();
}

TEST(EMailWindow, TheQueueMenuListsDeletesAndCancels) {
    TMailWindow f;
    TTestWindow& w = *f.window;
    f.Prepare("b@example.org");
    // Address a gets reports 0 and 6, and b gets report 0.
    f.Prepare("a@example.org", {0, 6});
    std::vector<std::string> files;
    // Entries are sorted by address, so files[0] and files[1] belong to a and files[2] to b.
    for (int i = 0; i < 2; ++i)
        for (const std::string& file : FilesForEMail().FileList(i)) files.push_back(file);
    ASSERT_EQ(files.size(), 3u);
    // The list opens each address with an empty line and a "to" line, followed by its files.
    w.ViewSendingJobs();
    ASSERT_EQ(f.Shown.back().first, TranslateAplText(rstr_stt_PreparedForSending));
    EXPECT_EQ(f.Shown.back().second,
              (std::vector<std::string>{"", Format(TranslateAplText(rstr_fmt_ToAddress).c_str(), "a@example.org"),
                                        files[0], files[1], "",
                                        Format(TranslateAplText(rstr_fmt_ToAddress).c_str(), "b@example.org"),
                                        files[2]}));
    // Answered "no", nothing changes; cancelling keeps the files, deleting removes them.
    f.boxes.Recorder.Answers = {TMsgAnswer::No, TMsgAnswer::No};
    // The first No refuses the delete and the second refuses the cancel. The third call below
    // finds no answer left, and it clears the queue.
    EXPECT_FALSE(w.DeletePreparedReports());
    EXPECT_FALSE(w.CancelSendingJobs());
    EXPECT_EQ(FilesForEMail().Count(), 2);
    EXPECT_TRUE(w.CancelSendingJobs());
    EXPECT_EQ(FilesForEMail().Count(), 0);
    // Cancelling empties the queue but leaves every prepared file in place.
    for (const std::string& file : files) EXPECT_TRUE(fs::exists(file));
    f.Prepare("c@example.org");
    std::string prepared = FilesForEMail().FileList(0)[0];
    // Deleting removes both the queue entry and its file.
    EXPECT_TRUE(w.DeletePreparedReports());
    EXPECT_FALSE(fs::exists(prepared));
    EXPECT_EQ(FilesForEMail().Count(), 0);
    // Sending with an empty queue only says that there is nothing to send.
    EXPECT_EQ(w.SendReports(false), -1);
    EXPECT_EQ(f.Texts().back(), TranslateAplText(rstrNothingToSend));
}

TEST(EMailWindow, ClosingWithQueuedJobsAsksWhatToDoWithThePreparedFiles) {
    struct TCase {
        TMsgAnswer Answer;
        bool QueueKept, FilesKept;
    } cases[] = {{TMsgAnswer::Cancel, true, true}, {TMsgAnswer::No, true, true}, {TMsgAnswer::Yes, false, false}};
    // Cancel keeps the window and everything queued. No closes but keeps the queue and the files.
    // Yes closes and deletes both.
    for (const TCase& c : cases) {
        TMailWindow f;
        f.Prepare("client@example.org");
        std::string file = FilesForEMail().FileList(0)[0];
        f.boxes.Recorder.Answers = {c.Answer};
        EXPECT_EQ(f.Close(), c.Answer != TMsgAnswer::Cancel);
        ASSERT_FALSE(f.boxes.Recorder.Entries.empty());
        // The question names the number of queued jobs, then asks about deleting them, on two
        // lines joined by CRLF.
        EXPECT_EQ(f.boxes.Recorder.Entries.back().Caption, TranslateAplText(rstrJobsStackOfSending));
        EXPECT_EQ(f.boxes.Recorder.Entries.back().Text,
                  Format(TranslateAplText(rstr_fmtmsg_JobsCountOfSending1).c_str(), "1") + "\r\n" +
                      TranslateAplText(rstr_cnf_DelJobsNotDelReports1));
        EXPECT_EQ(FilesForEMail().Count() == 1, c.QueueKept);
        EXPECT_EQ(fs::exists(file), c.FilesKept);
    }
}

TEST(EMailWindow, EMailModeKeepsTheCurrentAddressAndTheControlRemembersItsValues) {
    TMailWindow f;
    controls::TReportSettings& rs = f.window->ReportSettings1;
    // Switching from mode 1 to mode 2 turns UseCurrentAddress back on, even after it was cleared
    // by hand.
    rs.SetRepMode(1);
    rs.UseCurrentAddress = false;
    rs.SetRepMode(2);
    EXPECT_TRUE(rs.ByEmailMode);
    EXPECT_TRUE(rs.UseCurrentAddress);
    EXPECT_EQ(f.window->RunButtonCaption(), TranslateAplText(rstr_to_Prepare));
    // Only the modes tried here are accepted; 3 throws.
    EXPECT_THROW(rs.SetRepMode(3), Exception);
    rs.SetCurrentEmail("a@example.org");
    rs.SetCurrentEmail(" b@example.org ");
    // Addresses already in the list, compared after trimming and without regard to case, are not
    // added again. The last call selects the first entry, index 0.
    rs.SetCurrentEmail("A@EXAMPLE.ORG");
    EXPECT_EQ(rs.EmailList, (std::vector<std::string>{"a@example.org", "b@example.org"}));
    EXPECT_EQ(rs.CurrentEmailIndex(), 0);
    rs.FldrEmailAddr = (f.folder / "fixed").string();
    rs.ShortStyle = true;
    // Reopen builds a new window in the same process, so these values must come back from storage.
    f.Reopen();
    const controls::TReportSettings& again = f.window->ReportSettings1;
    EXPECT_EQ(again.EmailList, (std::vector<std::string>{"a@example.org", "b@example.org"}));
    // The current address comes back in the spelling stored in the list, not the upper-case one
    // given last.
    EXPECT_EQ(again.CurrentEmail, "a@example.org");
    EXPECT_TRUE(again.UseCurrentAddress);
    EXPECT_TRUE(again.ShortStyle);
    EXPECT_EQ(again.FldrEmailAddr, (f.folder / "fixed").string());
}

// The folder menus: an item is offered when its folder exists; mailing the fixed-address folder
// sends its files to the current address.
TEST(EMailWindow, TheFolderDialogMailsTheFilesOfAFolder) {
    TMailWindow f;
    // A plain server; the window is pointed at its port.
    TMailServer server(f.folder / "server", {});
    f.UseServer(server);
    TTestWindow& w = *f.window;
    w.ReportSettings1.SetCurrentEmail("client@example.org");
    w.ReportSettings1.FldrEmailAddr = (f.folder / "fixed").string();
    // Item 1 is offered only while the fixed-address folder exists.
    EXPECT_FALSE(w.FolderItemEnabled(1));
    // Sending a missing folder fails without contacting the server and says that the folder
    // neither exists nor was created.
    TMailOutcome missing = w.SendFolderByEMail(1);
    EXPECT_FALSE(missing.Delivered);
    EXPECT_EQ(f.Texts().back(), Format(TranslateAplText(rstr_fmtmsg_FldrNotExstsNotCrtd).c_str(),
                                      (f.folder / "fixed").c_str()));
    fs::create_directories(f.folder / "fixed");
    std::ofstream(f.folder / "fixed" / "one.xlsx") << "1";
    std::ofstream(f.folder / "fixed" / "two.xlsx") << "2";
    EXPECT_TRUE(w.FolderItemEnabled(1));
    TMailOutcome sent = w.SendFolderByEMail(1);
    EXPECT_TRUE(sent.Delivered) << sent.Error;
    auto messages = server.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Recipients, std::vector<std::string>{"client@example.org"});
    // Both files of the folder arrive in one zip, in one message to the current address.
    EXPECT_EQ(Values(Inspect(messages[0].File), "zip"), (std::vector<std::string>{"one.xlsx", "two.xlsx"}));
}

TEST(EMailWindow, SendingMailsEachRecipientOnceAndEmptiesTheQueue) {
    TMailWindow f;
    TMailServer server(f.folder / "server", {});
    f.UseServer(server);
    // The third preparation joins a's entry. Sending therefore makes two messages, and a's holds
    // three workbooks.
    f.Prepare("a@example.org", {0, 6});
    f.Prepare("b@example.org", {0});
    f.Prepare("a@example.org", {0});
    // a's files are kept here to check later that the send leaves them on disk.
    std::vector<std::string> prepared = FilesForEMail().FileList(0);
    // 0 failed recipients; the send lines are printed if that check fails.
    EXPECT_EQ(f.window->SendReports(false), 0) << testing::PrintToString(f.window->LastSendLines());
    EXPECT_EQ(FilesForEMail().Count(), 0);
    EXPECT_FALSE(f.window->SendReportsEnabled());
    // After a complete send, the window holds no send root of the run any more.
    EXPECT_EQ(f.window->SendRoot(), "");
    auto messages = server.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].Recipients, std::vector<std::string>{"a@example.org"});
    EXPECT_EQ(messages[0].MailFrom, "reports@pc-hub.example");
    EXPECT_EQ(messages[1].Recipients, std::vector<std::string>{"b@example.org"});
    std::string card = CleanFileNamePart(f.window->RepItemBox()[f.window->PositionOfReport(0)].Text);
    std::string obligations = CleanFileNamePart(f.window->RepItemBox()[f.window->PositionOfReport(6)].Text);
    auto a = Inspect(messages[0].File);
    EXPECT_EQ(Values(a, "attachment"), std::vector<std::string>{"Reports.zip\tapplication/zip"});
    // Report 0 twice for a: the second copy gets 0 appended, next to report 6.
    std::vector<std::string> expected{card + ".xlsx", card + "0.xlsx", obligations + ".xlsx"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Values(a, "zip"), expected);
    EXPECT_EQ(Values(Inspect(messages[1].File), "zip"), std::vector<std::string>{card + ".xlsx"});
    // The prepared files stay; the copies made for the send are cleared ("RecyClear" is on), and no
    // archive is left in the send root.
    for (const std::string& file : prepared) EXPECT_TRUE(fs::exists(file));
    // Copies made for the send in the temporary folder are gone, and no archive is left in the
    // send root.
    EXPECT_FALSE(fs::exists(f.folder / "temp" / "a@example.org" / "2026-12-04" / (card + ".xlsx")));
    EXPECT_FALSE(fs::exists(f.folder / "send" / "Reports.zip"));
}

// "a*b@example.org" and "a_b@example.org" share a folder name; even when saving overwrites, each
// recipient gets its own report.
TEST(EMailWindow, AddressesThatCleanAlikeNeverGetEachOthersReports) {
    TMailWindow f;
    TMailServer server(f.folder / "server", {});
    f.UseServer(server);
    // With IsNewFileName off, a second save of the same report in the same folder would overwrite
    // the first.
    f.window->ReportSettings1.IsNewFileName = false;
    int serial = 0;
    // Each fake made writes a different text, counted by serial, so each file shows which
    // preparation wrote it.
    f.window->Make = [&](TRepCaptionItem&) {
        TReportModuleRef module = MakeFake();
        static_cast<TFakeModule*>(module.Get())->Content = "report " + std::to_string(++serial);
        return module;
    };
    f.Prepare("a*b@example.org");
    f.Prepare("a_b@example.org");
    // The two addresses clean to the same folder name, yet they stay two entries with different
    // files: report 1 for the first and report 2 for the second.
    ASSERT_EQ(FilesForEMail().Count(), 2);
    EXPECT_NE(FilesForEMail().FileList(0), FilesForEMail().FileList(1));
    EXPECT_EQ(ReadText(FilesForEMail().FileList(0)[0]), "report 1");
    EXPECT_EQ(ReadText(FilesForEMail().FileList(1)[0]), "report 2");
    std::string first = fs::path(FilesForEMail().FileList(0)[0]).filename().string();
    std::string second = fs::path(FilesForEMail().FileList(1)[0]).filename().string();
    EXPECT_EQ(f.window->SendReports(false), 0);
    auto messages = server.Messages();
    ASSERT_EQ(messages.size(), 2u);
    // The first message goes to the address as typed, star included, not to its cleaned form.
    EXPECT_EQ(messages[0].Recipients, std::vector<std::string>{"a*b@example.org"});
    EXPECT_EQ(Values(Inspect(messages[0].File), "zip"), std::vector<std::string>{first});
    EXPECT_EQ(Values(Inspect(messages[1].File), "zip"), std::vector<std::string>{second});
}

TEST(EMailWindow, WithoutPackingEachFileIsAttachedUnderItsName) {
    TMailWindow f;
    // Packing and clearing are turned off through an [E-MAIL] section appended to the fixture's
    // Settings.ini.
    std::ofstream(f.folder / "Settings.ini", std::ios::app) << "[E-MAIL]\nToPack=0\nRecyClear=0\n";
    TMailServer server(f.folder / "server", {});
    f.UseServer(server);
    f.Prepare("a@example.org", {0, 6});
    EXPECT_EQ(f.window->SendReports(false), 0);
    auto messages = server.Messages();
    ASSERT_EQ(messages.size(), 1u);
    std::string card = CleanFileNamePart(f.window->RepItemBox()[f.window->PositionOfReport(0)].Text);
    auto seen = Inspect(messages[0].File);
    // Without packing there are no zip entries, just the two workbooks attached on their own.
    EXPECT_EQ(Values(seen, "zip"), std::vector<std::string>{});
    EXPECT_EQ(Values(seen, "attachment").size(), 2u);
    // With "RecyClear" off the copies stay in the temporary folder.
    EXPECT_TRUE(fs::exists(f.folder / "temp" / "a@example.org" / "2026-12-04" / (card + ".xlsx")));
}

// What an operator can get wrong: each failure says what happened, the recipients not delivered
// stay queued, and no prepared file is lost.
TEST(EMailWindow, FailuresKeepTheUndeliveredRecipientsQueuedAndTheFiles) {
    SetInterfaceLanguage(TInterfaceLanguage::English);
    // One certificate for all cases, in a folder named with the process id.
    fs::path certs = fs::temp_directory_path() / ("hubmail-certs-" + std::to_string(getpid()));
    MakeCertificate(certs);
    struct TCase {
        const char* Name;
        TMailServer::TOptions Server;
        std::function<void(TMailWindow&, TMailServer&)> Setup;
        std::vector<std::string> Recipients; // prepared, in order
        std::vector<std::string> Delivered;
        std::string Expected; // part of the failure line
    } cases[] = {
        {"no server", {false, {}, "", "", {}}, [](TMailWindow& f, TMailServer&) { f.window->SetSystemParam("E-MAIL&Srv", ""); },
         {"a@example.org"}, {}, "No mail server is configured: set the system parameter E-MAIL&Srv."},
        {"server refuses the connection", {false, {}, "", "", {}},
         [](TMailWindow& f, TMailServer&) { f.window->SetSystemParam("E-MAIL&Port", "1"); },
         {"a@example.org"}, {}, "The mail server 127.0.0.1:1 cannot be reached"},
        {"550 for one recipient", {false, {"b@example.org"}, "", "", {}}, {}, {"a@example.org", "b@example.org"},
         {"a@example.org"}, "did not accept the message to b@example.org (answer 550)"},
        {"wrong password", {true, {}, "reports", "right-one", certs},
         [&](TMailWindow& f, TMailServer&) {
             f.window->SetSystemParam("E-MAIL&ISPswrd", "1");
             f.window->SetSystemParam("E-MAIL&Usr", "reports");
             f.window->SetSystemParam("E-MAIL&Wrd", "wrong-one");
             f.window->SetSystemParam("E-MAIL&CAFile", (certs / "cert.pem").c_str());
         },
         {"a@example.org"}, {}, "refused the login of the user \"reports\""},
        {"untrusted certificate", {true, {}, "reports", "right-one", certs},
         [&](TMailWindow& f, TMailServer&) {
             f.window->SetSystemParam("E-MAIL&ISPswrd", "1");
             f.window->SetSystemParam("E-MAIL&Usr", "reports");
             f.window->SetSystemParam("E-MAIL&Wrd", "right-one");
         },
         {"a@example.org"}, {}, "E-MAIL&CAFile"},
        {"address with a colon", {false, {}, "", "", {}}, {}, {"a:b@example.org", "c@example.org"}, {"c@example.org"},
         "\"a:b@example.org\" (To) is not valid"},
        {"address with quotes", {false, {}, "", "", {}}, {}, {"\"a\"@example.org"}, {}, "\"\"a\"@example.org\" (To) is not valid"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TMailWindow f;
        // Set again once the fixture exists, so that every text the send produces is in English.
        SetInterfaceLanguage(TInterfaceLanguage::English);
        TMailServer server(f.folder / "server", c.Server);
        f.UseServer(server);
        if (c.Setup) c.Setup(f, server);
        for (const std::string& r : c.Recipients) f.Prepare(r);
        std::vector<std::string> files;
        for (int i = 0; i < FilesForEMail().Count(); ++i)
            for (const std::string& file : FilesForEMail().FileList(i)) files.push_back(file);
        // SendReports returns how many recipients were not delivered. For the colon case that is 1
        // of 2.
        int failed = f.window->SendReports(false);
        EXPECT_EQ(failed, static_cast<int>(c.Recipients.size() - c.Delivered.size()));
        EXPECT_EQ(server.Messages().size(), c.Delivered.size());
        std::string lines;
        for (const std::string& l : f.window->LastSendLines()) lines += l + "\n";
        EXPECT_NE(lines.find(c.Expected), std::string::npos) << lines;
        // The last message box shows the same send lines joined by CRLF, without the trailing
        // newline the loop added.
        EXPECT_EQ(f.Texts().back(), StringReplaceAll(lines.substr(0, lines.size() - 1), "\n", "\r\n"));
        // The undelivered recipients stay queued under their own addresses.
        std::vector<std::string> queued;
        for (int i = 0; i < FilesForEMail().Count(); ++i) queued.push_back(FilesForEMail().Address(i));
        std::vector<std::string> expectedQueue;
        // Every recipient not delivered must still be queued. Sorting matches the queue's address
        // order because these addresses are all lower case.
        for (const std::string& r : c.Recipients)
            if (std::find(c.Delivered.begin(), c.Delivered.end(), r) == c.Delivered.end()) expectedQueue.push_back(r);
        std::sort(expectedQueue.begin(), expectedQueue.end());
        EXPECT_EQ(queued, expectedQueue) << QueueText();
        // Every file prepared before the send must still exist, whatever failed.
        for (const std::string& file : files) EXPECT_TRUE(fs::exists(file)) << file;
    }
    fs::remove_all(certs);
    SetInterfaceLanguage(TInterfaceLanguage::Russian);
}

// A file deleted between preparing and sending: the rest of the recipient's files go, the line
// names the missing one; when nothing is left the operator is told there is nothing to send.
TEST(EMailWindow, AFileDeletedAfterPreparingIsNamedAndTheRestIsSent) {
    TMailWindow f;
    TMailServer server(f.folder / "server", {});
    f.UseServer(server);
    // Reports 0 and 6 for one address, then the first file is removed by hand.
    f.Prepare("a@example.org", {0, 6});
    std::string gone = FilesForEMail().FileList(0)[0];
    fs::remove(gone);
    // The remaining file still goes, the recipient counts as delivered, and the first send line
    // names the missing file.
    EXPECT_EQ(f.window->SendReports(false), 0);
    ASSERT_EQ(server.Messages().size(), 1u);
    EXPECT_EQ(Values(Inspect(server.Messages()[0].File), "zip").size(), 1u);
    EXPECT_EQ(f.window->LastSendLines().front(),
              Format(TranslateAplText(rstr_fmtmsg_MailFileMissing).c_str(), gone.c_str()));
    f.Prepare("b@example.org");
    std::string only = FilesForEMail().FileList(0)[0];
    fs::remove(only);
    // When the only file of the entry is gone there is nothing to send: -1, and the server
    // receives nothing new.
    EXPECT_EQ(f.window->SendReports(false), -1);
    EXPECT_EQ(f.Texts().back(), TranslateAplText(rstrNothingToSend));
    EXPECT_EQ(server.Messages().size(), 1u);
}

// A window opened again after a send has no send root of a run: the archive still goes into the
// configured send folder, never to "/Reports.zip".
TEST(EMailWindow, TheArchiveStaysInsideTheSendRootAfterTheWindowIsReopened) {
    TMailWindow f;
    TMailServer server(f.folder / "server", {});
    f.Prepare("a@example.org");
    // The queue outlives the window, so the new window still has a's entry but no send root of its
    // own.
    f.Reopen();
    f.UseServer(server);
    EXPECT_EQ(f.window->SendRoot(), "");
    // A folder in the archive's place makes the packing fail and shows where the archive goes.
    fs::create_directories(f.folder / "send" / "Reports.zip");
    // One failed recipient, and the error must give the full archive path inside the configured
    // send folder.
    EXPECT_EQ(f.window->SendReports(false), 1);
    EXPECT_NE(f.window->LastSendOutcomes()[0].Error.find((f.folder / "send" / "Reports.zip").string()),
              std::string::npos)
        << f.window->LastSendOutcomes()[0].Error;
    fs::remove(f.folder / "send" / "Reports.zip");
    // With the blocking folder gone the same queue is sent and one message arrives.
    EXPECT_EQ(f.window->SendReports(false), 0);
    EXPECT_EQ(server.Messages().size(), 1u);
}

// The password is never shown: not in the outcome lines, the messages, the exception texts, the
// settings files or the mail itself; and a server without encryption is never given it.
TEST(EMailWindow, ThePasswordAppearsNowhereAndTravelsOnlyEncrypted) {
    // The check at the end looks only for a prefix of this value, so partial copies are caught
    // too.
    const std::string password = "Pw-9f3b2c71-secret";
    fs::path certs = fs::temp_directory_path() / ("hubmail-certs2-" + std::to_string(getpid()));
    MakeCertificate(certs);
    std::string seen;
    std::vector<fs::path> serverFolders;
    struct TCase {
        bool Tls;
        std::string Given;
        bool Delivered;
    } cases[] = {{true, password, true}, {true, password + "x", false}, {false, password, false}};
    // A TLS server with the right password delivers. A TLS server with a wrong one refuses the
    // login. A plain server must never be given the password at all.
    for (const TCase& c : cases) {
        TMailWindow f;
        TMailServer server(f.folder / "server", {c.Tls, {}, "reports", password, certs});
        f.UseServer(server);
        f.window->SetSystemParam("E-MAIL&ISPswrd", "1");
        f.window->SetSystemParam("E-MAIL&Usr", "reports");
        f.window->SetSystemParam("E-MAIL&Wrd", c.Given.c_str());
        f.window->SetSystemParam("E-MAIL&CAFile", (certs / "cert.pem").c_str());
        f.Prepare("a@example.org");
        EXPECT_EQ(f.window->SendReports(false), c.Delivered ? 0 : 1);
        if (!c.Tls) {
            // No STARTTLS offered: the send stops before a login is tried.
            EXPECT_EQ(server.Logins(), std::vector<std::string>{});
            // With no STARTTLS offered, the send stops before any login attempt, and the first
            // line names STARTTLS.
            EXPECT_NE(f.window->LastSendLines()[0].find("STARTTLS"), std::string::npos);
        } else {
            // Each recorded attempt ends in the field that tells how it arrived, and it must be
            // "tls".
            for (const std::string& login : server.Logins()) EXPECT_EQ(login.substr(login.rfind('\t') + 1), "tls");
        }
        for (const std::string& l : f.window->LastSendLines()) seen += l + "\n";
        for (const auto& e : f.boxes.Recorder.Entries) seen += e.Text + "\n" + e.Caption + "\n";
        for (const std::string& l : f.window->LastSummary()) seen += l + "\n";
        for (const auto& o : f.window->LastSendOutcomes()) seen += o.Error + "\n";
        // An invalid port makes PrepareByEmail throw, and that exception's text is searched as
        // well.
        try {
            f.window->SetSystemParam("E-MAIL&Port", "not a port");
            f.window->PrepareByEmail();
        } catch (const std::exception& e) {
            seen += std::string(e.what()) + "\n";
        }
        // No keeps the prepared files when the window closes, so they are among the files searched
        // below.
        f.boxes.Recorder.Answers = {TMsgAnswer::No};
        f.Close();
        // Every file under the fixture folder is searched: settings, prepared reports, temporary
        // copies and the server's stored mail.
        for (const auto& entry : fs::recursive_directory_iterator(f.folder))
            if (entry.is_regular_file()) seen += ReadText(entry.path());
    }
    EXPECT_EQ(seen.find("Pw-9f3b2c71"), std::string::npos);
    fs::remove_all(certs);
}

} // namespace
