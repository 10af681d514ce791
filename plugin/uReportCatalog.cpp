/*
 * Holds the fixed catalogue of 31 statistical reports and hands it out in three forms: single
 * entries by report number, list objects whose texts may be put through translation, and a console
 * table of Windows-1251 texts ending in a null record. Two lazily built function-local statics
 * hold the derived data. TCatalogueTranslations registers each Russian caption and description
 * with its English pair the first time MakeReportObject runs, so registration always comes before
 * any translation. TConsoleTable converts every text once and keeps the strings alive, so the raw
 * pointers that ReportTable and ReportMarkers return stay valid for as long as the library is
 * loaded.
 */
#include "plugin/uReportCatalog.h"

#include <array>

#include "outside/rtl/SysUtils.h"
#include "outside/rtl/Texts.h"

namespace hub {

namespace {

// One entry per report, indexed by report number. Each entry's own number field equals its
// position in the array (0 to 30), so ReportInfo(n) and the Index that MakeReportObject sets
// always agree. Adding or reordering an entry means keeping that numbering and changing kEnglish
// at the same position.
const TReportInfo kReports[kReportCount] = {
    {"52C111D7-EA8D-47CC-B918-C35103C843B4", "Статистика по картам",
     "Статистика по картам",
     "TEXLStatCard", "StatCard", 0, false, false, false},
    {"2F888C5B-75E3-467A-A17C-C17E248E5073", "Остатки на проблемных счетах",
     "Остатки на проблемных счетах\r\n (с учетом прав доступа персонала к клиентам)",
     "TEXLProblemScores", "ProblemScores", 1, true, false, true},
    {"39702FA9-873B-431E-B0BD-7306BB550745", "Транзит за период",
     "Транзит за период, собственные клиенты на чужих ТО \r\n (с учетом прав доступа персонала к клиентам)",
     "TEXLTranzit", "Tranzit", 2, false, false, true},
    {"4F5441D4-6552-4D90-8EE9-C022E657083E", "Должники",
     "Должники\r\n (с учетом прав доступа персонала к клиентам)",
     "TEXLCardDebtor", "CardDebtor", 3, true, false, true},
    {"240F1956-60E8-44CB-87B2-FC6822A0E6C0", "Карты в черном списке",
     "Карты в черном списке\r\n (с учетом прав доступа персонала к клиентам)",
     "TEXLCardsInBlackList", "Cards in black-list", 4, true, false, true},
    {"03A09B2A-62D9-469E-B7B1-881D5BF0F946", "Карты с несколькими обслуживаниями за день",
     "Карты с несколькими обслуживаниями за день",
     "TEXLCardTrnDay", "CardTrnDay", 5, false, false, false},
    {"E77A3EE8-8C9E-4D68-8DE8-A866F54C359A", "Обязательства по счетам и кошелькам",
     "Обязательства по счетам и кошелькам",
     "TEXLDebtOfClients", "DebtOfClients", 6, true, false, false},
    {"46265DD4-243E-42E5-9623-72ABB575F5D0", "Не обслуживавшиеся карты",
     "Не обслуживавшиеся карты\r\n (с учетом прав доступа персонала к клиентам)",
     "TEXLCardService", "CardService", 7, true, false, true},
    {"7556FA67-318A-46ED-9C94-1FB55F49AAC8", "Текущая статистика ЧС на терминалах",
     "Текущая статистика ЧС на терминалах",
     "TEXLBlackList", "BlackList", 8, true, false, false},
    {"01AA501B-C199-42E1-921E-EDFED6423BDD", "Статистика по счетам",
     "Статистика по счетам",
     "TEXLTrnAccount", "TrnAccount", 9, false, false, false},
    {"380019AC-330B-46B7-A137-8B84BA8AC026", "Статистика по анкетам клиентов",
     "Статистика по анкетам клиентов",
     "TEXLForm", "Form", 10, true, false, false},
    {"5B5574E0-1BDC-4D94-8A1A-2C8AA495F498", "Накопленные бонусы",
     "Накопленные бонусы по системе в целом за период",
     "TdmEXLBonusInSystem", "BonusInSystem", 11, false, false, false},
    {"127E3FD5-8377-43E9-AEAE-487B609C4E03", "Обслуживания за период",
     "Транзакции обслуживаний, определяемые по датам обслуживания и обработки в БД\r\n (с учетом прав доступа персонала к клиентам)",
     "TEXLGETLOSTTrn", "GETLOSTTRN", 12, false, false, true},
    {"B6CE2407-8EF7-462A-9042-FF8B70054C76", "Отчет по видам платежей",
     "Отчет по видам платежей",
     "TdmEXLPaymentTypes", "PaymentTypes", 13, false, false, false},
    {"CFEC81B8-E515-496C-A01E-D3CEA17AB032", "Блокировки карт",
     "Блокировки карт\r\n (с учетом прав доступа персонала к клиентам)",
     "TEXLStatLocksCard", "CardLocks", 14, false, false, true},
    {"BD7A8BDA-0523-48B0-9E98-1482EEF5BE02", "Карты клиентов",
     "Отчет отображает количество карт, находящихся у клиентов на определенную дату",
     "TdmStatClientCardAmountOnDateRep", "StatClCardOnDate", 15, true, false, false},
    {"6DCD8986-9F82-4987-9257-26C02E9F6196", "Карты эмитента",
     "Отчет отображает количество карт с группировкой по состояниям",
     "TEXLStatEmitentCard", "EmitentCard", 16, true, false, false},
    {"42103EB0-971E-47A0-9C54-036302761A34", "Ответы по анкетам клиентов",
     "Ответы по анкетам клиентов\r\n (с учетом прав доступа персонала к клиентам)",
     "TEXLAnswer", "Answer", 17, true, false, true},
    {"8F4A18F2-E648-4E8C-A8E0-6A9CCFBDA500", "Должники-2",
     "Должники-2",
     "TEXLDebtor", "Debtor", 18, true, false, false},
    {"44BE0ECC-946E-46ED-A285-AA628DC96484", "Остатки на счетах",
     "Остатки на счетах",
     "TEXLBalanceAccount", "BalanceAccount", 19, true, false, false},
    {"D644341F-488C-47E7-81CF-523934F6DB8D", "Клиенты без отчетов",
     "Отчет отображает список клиентов без транзакций, а также клиентов, с совпавшим ответом на вопрос анкеты",
     "TEXLClnMailOrNotTRN", "ClnMailOrNotTrn", 20, false, false, false},
    {"D38C07D0-0BAB-426D-ABBC-90D1EE973DA2", "Фирмы в ЧС",
     "Отчет отображает список фирм в ЧСФ",
     "TdmexlFirmsInStopList", "FirmInStopList", 21, true, false, false},
    {"DE11A644-6783-450C-BD9D-59FD15672C70", "Оборот по категориям с учетом смен на терминале",
     "Оборот по категориям с учетом смен на терминале",
     "TEXLTurnoverByCategory", "TurnoverByCategory", 22, false, true, false},
    {"FD7F6B47-4B90-4677-8DDC-34C9420D2F3E", "Остатки на проблемных счетах-2",
     "Остатки на проблемных счетах-2\r\n (с учетом прав доступа персонала к клиентам)",
     "TEXLProblemScores_2", "ProblemScores2", 23, true, false, true},
    {"85B574AA-B508-4513-885B-09D935AAB0A2", "Договора клиентов с истекающим сроком действия",
     "Отчет по договорам клиентов дата окончания которых попадает в заданный период",
     "TEXLReportByContract", "ReportByContract", 24, false, true, false},
    {"59D7CC82-9171-4ABC-A7E4-C877E2AC16A7", "Транзакции для корректировки",
     "Отчет по транзакциям, которые необходимо корректировать. (Hub не ниже версии 5.11)",
     "TEXLTrnCorrect", "TrnCorrect", 25, false, false, false},
    {"75178864-49B5-4D0E-B93A-69752F281348", "Карты с отрицательными остатками по кошелькам ЭК/ЭКФЦ",
     "Карты с отрицательными остатками по кошелькам ЭК/ЭКФЦ",
     "TfrmEXLStatTtrnBlncMinus", "TrnBlncMinus", 26, false, false, false},
    {"0B9285E5-896B-4D43-8846-0367B3B077C3", "Условная прибыль компании от не обслужившихся карт",
     "Условная прибыль компании от остатков на кошельках ЭК/ЭКФЦ у не обслужившихся карт",
     "TEXLCardWithoutTrn", "CardWithoutTrn", 27, true, false, true},
    {"979FFFAB-3ECD-4FEF-AD66-7CAEF109C1FA", "История изменения online-карт",
     "История изменения online-карт",
     "TEXLOnlineCardHistory", "OnlCardHist", 28, true, false, true},
    {"C2B507A0-03BE-4B64-8B97-1659223026FA", "Оборот по типу online-карт",
     "Оборот по обслуживанию в разрезе типов online-карт",
     "TdmEXLOnlineTypesTurnover", "OnlTypesTrnovr", 29, false, false, true},
    {"D3644F2D-7E8F-43F3-B8B3-A562E0E2D485", "Анализ непродуктивной частоты использования карт",
     "Анализ непродуктивной частоты использования карт (повторные покупки)",
     "TEXLSuspiciousTrns", "SuspTrns", 30, false, false, false},
};

// English wordings of the captions and descriptions, for the window's translation step.
const struct {
    // Read in parallel with kReports: entry i is the English pair for the caption and description
    // of report i, so the two arrays must keep the same order and length.
    const char* Caption;
    const char* Description;
} kEnglish[kReportCount] = {
    {"Card statistics",
     "Card statistics"},
    {"Balances on problem accounts",
     "Balances on problem accounts\r\n (subject to staff access rights to clients)"},
    {"Transit for the period",
     "Transit for the period, own clients at other emitents' points of service \r\n (subject to staff access rights to clients)"},
    {"Debtors",
     "Debtors\r\n (subject to staff access rights to clients)"},
    {"Cards in the black list",
     "Cards in the black list\r\n (subject to staff access rights to clients)"},
    {"Cards served several times a day",
     "Cards served several times a day"},
    {"Liabilities on accounts and purses",
     "Liabilities on accounts and purses"},
    {"Cards never served",
     "Cards never served\r\n (subject to staff access rights to clients)"},
    {"Current black list statistics on terminals",
     "Current black list statistics on terminals"},
    {"Account statistics",
     "Account statistics"},
    {"Client questionnaire statistics",
     "Client questionnaire statistics"},
    {"Accumulated bonuses",
     "Bonuses accumulated in the whole system for the period"},
    {"Services for the period",
     "Service transactions selected by service date and by processing date in the database\r\n (subject to staff access rights to clients)"},
    {"Report by payment type",
     "Report by payment type"},
    {"Card locks",
     "Card locks\r\n (subject to staff access rights to clients)"},
    {"Client cards",
     "The report shows the number of cards held by clients on a given date"},
    {"Emitent cards",
     "The report shows the number of cards grouped by state"},
    {"Answers to client questionnaires",
     "Answers to client questionnaires\r\n (subject to staff access rights to clients)"},
    {"Debtors-2",
     "Debtors-2"},
    {"Account balances",
     "Account balances"},
    {"Clients without reports",
     "The report lists clients without transactions and clients whose answer to a questionnaire question matches"},
    {"Firms in the stop list",
     "The report lists the firms in the firms' stop list"},
    {"Turnover by category with terminal shifts",
     "Turnover by category with terminal shifts"},
    {"Balances on problem accounts-2",
     "Balances on problem accounts-2\r\n (subject to staff access rights to clients)"},
    {"Client contracts about to expire",
     "Report on client contracts whose end date falls within the given period"},
    {"Transactions to correct",
     "Report on transactions that must be corrected. (Hub version 5.11 or later)"},
    {"Cards with negative balances on EC/ECFC purses",
     "Cards with negative balances on EC/ECFC purses"},
    {"Conditional company profit from cards never served",
     "Conditional company profit from the EC/ECFC purse balances of cards never served"},
    {"Online card change history",
     "Online card change history"},
    {"Turnover by online card type",
     "Service turnover by online card type"},
    {"Analysis of unproductive card use frequency",
     "Analysis of unproductive card use frequency (repeat purchases)"},
};

// Makes the catalogue's texts known to the translation service.
struct TCatalogueTranslations {
    // Slot 2*i holds report i's caption pair and slot 2*i+1 its description pair. The pairs sit in
    // this member so they live as long as the static object that registers them.
    std::array<TResString, kReportCount * 2> Texts;
    // Runs once, through the static in MakeReportObject, and registers all 62 pairs before the
    // first TranslateAplText call.
    TCatalogueTranslations() {
        for (int i = 0; i < kReportCount; ++i) {
            Texts[i * 2] = {kReports[i].Caption, kEnglish[i].Caption};
            Texts[i * 2 + 1] = {kReports[i].Description, kEnglish[i].Description};
            RegisterResString(Texts[i * 2]);
            RegisterResString(Texts[i * 2 + 1]);
        }
    }
};

// The console's copy of the table: Windows-1251 texts converted once at load and kept for the
// library's lifetime, so the pointers handed out stay valid while the library is loaded.
struct TConsoleTable {
    // Three slots per report: 3*i is the id, 3*i+1 the converted caption and 3*i+2 the converted
    // description. Records point into these strings, and a std::array never reallocates, so the
    // pointers stay put after construction.
    std::array<std::string, kReportCount * 3> Texts;
    // One record more than there are reports; the last is all nulls and ends the table for a
    // reader that walks it without a count.
    std::array<console::TReportRecord, kReportCount + 1> Records{};
    // 1 where the report's Marked flag is set and 0 elsewhere, at the same index as its record.
    std::array<int32_t, kReportCount> Markers{};

    // Each record takes c_str() only after its three strings are assigned. Later assignments to
    // other slots leave earlier strings untouched, so every stored pointer stays valid.
    TConsoleTable() {
        for (int i = 0; i < kReportCount; ++i) {
            Texts[i * 3] = kReports[i].Id;
            Texts[i * 3 + 1] = Utf8ToCp1251(kReports[i].Caption);
            Texts[i * 3 + 2] = Utf8ToCp1251(kReports[i].Description);
            Records[i] = {Texts[i * 3].c_str(), Texts[i * 3 + 1].c_str(), Texts[i * 3 + 2].c_str()};
            Markers[i] = kReports[i].Marked ? 1 : 0;
        }
        // The terminating record. The {} initialiser already zeroes it, but setting it here keeps
        // the end marker explicit.
        Records[kReportCount] = {nullptr, nullptr, nullptr};
    }
};

// A function-local static, so the conversion runs on the first call from either ReportTable or
// ReportMarkers. C++ guarantees this first initialisation happens only once even if several
// threads call at the same time.
const TConsoleTable& ConsoleTable() {
    static const TConsoleTable table;
    return table;
}

} // namespace

// Out-of-range numbers go to Assert instead of being clamped. Callers that must accept any number
// use IsPeriodHidden or IsDateOnly, which check the range themselves.
const TReportInfo& ReportInfo(int number) {
    Assert(number >= 0 && number < kReportCount, Format("ReportInfo: report number %d out of range", number));
    return kReports[number];
}

// Returns a pointer to the first of kReportCount + 1 records. The records and their texts belong
// to the static table and must not be freed by the caller.
const console::TReportRecord* ReportTable() { return ConsoleTable().Records.data(); }

// A pointer to kReportCount markers, with no terminator: the caller must know the count.
const int32_t* ReportMarkers() { return ConsoleTable().Markers.data(); }

// Checks the range before reading, so a number such as -1 or 31 yields false rather than an
// assertion.
bool IsPeriodHidden(int number) { return number >= 0 && number < kReportCount && kReports[number].PeriodHidden; }

// Uses the same range check as IsPeriodHidden: out-of-range numbers give false.
bool IsDateOnly(int number) { return number >= 0 && number < kReportCount && kReports[number].DateOnly; }

// Builds a list object from a catalogue entry; translate chooses between the translation service
// and the original texts.
TReportObject MakeReportObject(int number, bool translate) {
    // Declared before the first translation, so the pairs are registered before TranslateAplText
    // can be asked for them.
    static const TCatalogueTranslations translations;
    const TReportInfo& info = ReportInfo(number);
    TReportObject object;
    object.Id = info.Id;
    object.Name = info.Caption;
    object.Index = number;
    // Translation is tried only when the caller asks for it and the caption holds Cyrillic. The
    // description follows the caption's decision even if its own text differs.
    if (translate && HasCyrillic(info.Caption)) {
        object.Caption = TranslateAplText(info.Caption);
        object.Description = TranslateAplText(info.Description);
    } else {
        object.Caption = info.Caption;
        object.Description = info.Description;
    }
    // Text is the string the check list shows. It starts as the possibly translated caption, while
    // Name keeps the untranslated one.
    object.Text = object.Caption;
    return object;
}

// The item's position in brackets followed by its list text; for example Position 3 with Text
// "Должники" gives "[3] Должники".
std::string TRepCaptionItem::DisplayName() const { return Format("[%d] %s", Position, Text.c_str()); }

} // namespace hub
