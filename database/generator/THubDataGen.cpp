/*
 * Fills an SQLite database, whose tables must already exist, with a deterministic synthetic data
 * set for the processing centre, sized by one of three presets. GenerateData draws every value
 * from one seeded TRandom in a fixed order, so the same seed and preset give the same rows;
 * adding, removing or reordering a draw changes every row after it. It builds the world stage by
 * stage: emitents and filials, employees, clients with contracts, points with terminals and daily
 * shifts, cards with purses and lock history, accounts and their movements, transactions, terminal
 * black lists, questionnaires and price corrections. Later stages look up the vectors and ids kept
 * from earlier ones. All dates are day numbers ending at kEndDay, written as local-time strings by
 * Stamp.
 */
#include "database/generator/THubDataGen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "database/generator/TRoutineCatalogue.h"

namespace hub::dbgen {

namespace {

// ---------- deterministic random numbers (splitmix64; no library distributions, whose output
// differs between standard libraries) ----------
class TRandom {
public:
    // The seed is multiplied and offset, so seed 0 does not start from a zero state; each Next
    // adds a fixed step to the state and scrambles the sum.
    explicit TRandom(uint64_t seed) : FState(seed * 0x9E3779B97F4A7C15ull + 0x1234567ull) {}
    uint64_t Next()
    {
        uint64_t z = (FState += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // The top 53 bits scaled down give a double in [0, 1); Int truncates Real()*n, Range builds on
    // Int, and Pick needs a non-empty vector.
    double Real() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); } // [0, 1)
    int Int(int n) { return static_cast<int>(Real() * n); }                                      // [0, n)
    int Range(int lo, int hi) { return lo + Int(hi - lo + 1); }                                  // [lo, hi]
    bool Chance(double p) { return Real() < p; }
    template <class T> const T& Pick(const std::vector<T>& v) { return v[Int(static_cast<int>(v.size()))]; }

private:
    uint64_t FState;
};

// ---------- dates: day numbers counted from 1970-01-01 ----------
int64_t DaysFromCivil(int y, unsigned m, unsigned d)
{
    // Months are shifted so the year starts in March and the leap day falls last. Example for
    // 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306, doe 135080, and 4*146097 + 135080 -
    // 719468 gives 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d)
{
    // Inverse of DaysFromCivil, flooring negative days through the era step. Day -1 gives era 4,
    // doe 135079, yoe 369, doy 305, mp 9, which yields 1969-12-31.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe) + static_cast<int>(era * 400) + (m <= 2);
}

// A moment as seconds from 1970-01-01 00:00:00 (no time zones: the data is local time).
std::string Stamp(int64_t secs)
{
    // Floor division keeps negative moments in the earlier day: -1 gives day -1 and rest 86399,
    // printed as 1969-12-31 23:59:59.
    int64_t day = secs >= 0 ? secs / 86400 : (secs - 86399) / 86400;
    int64_t rest = secs - day * 86400;
    int y, m, d;
    CivilFromDays(day, y, m, d);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, m, d, static_cast<int>(rest / 3600),
                  static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
    return buf;
}

// Every generated date is counted back from this day, and firstDay is kEndDay - Days + 1, so the
// period includes both ends.
const int64_t kEndDay = DaysFromCivil(2026, 11, 30); // the last day of the data
int64_t DaySecs(int64_t day) { return day * 86400; }

// ---------- SQLite helpers ----------
class TInsert {
public:
    // A prepare failure throws with the SQL text and SQLite's message, so a statement that does
    // not match the schema stops generation before any row of that table.
    TInsert(sqlite3* db, const char* sql) : FDb(db)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &FStmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("preparing \"") + sql + "\": " + sqlite3_errmsg(db));
    }
    ~TInsert() { sqlite3_finalize(FStmt); }
    TInsert(const TInsert&) = delete;
    TInsert& operator=(const TInsert&) = delete;

    // Each call binds the next parameter, numbered from 1 by the pre-increment, so a chain must
    // list the VALUES columns exactly in order.
    TInsert& I(int64_t v) { sqlite3_bind_int64(FStmt, ++FCol, v); return *this; }
    TInsert& F(double v) { sqlite3_bind_double(FStmt, ++FCol, v); return *this; }
    // SQLITE_TRANSIENT makes SQLite copy the text, so temporaries such as Stamp results can be
    // bound.
    TInsert& S(const std::string& v) { sqlite3_bind_text(FStmt, ++FCol, v.c_str(), static_cast<int>(v.size()), SQLITE_TRANSIENT); return *this; }
    TInsert& N() { sqlite3_bind_null(FStmt, ++FCol); return *this; }
    // An empty string is written as NULL, so optional text is passed as "" when absent.
    TInsert& SOrNull(const std::string& v) { return v.empty() ? N() : S(v); }
    void Run()
    {
        // Any step result other than SQLITE_DONE throws. Reset keeps the earlier bindings, so each
        // row binds every column again from the first once FCol is rewound.
        if (sqlite3_step(FStmt) != SQLITE_DONE)
            throw std::runtime_error(std::string("inserting: ") + sqlite3_errmsg(FDb));
        sqlite3_reset(FStmt);
        FCol = 0;
    }

private:
    sqlite3* FDb;
    sqlite3_stmt* FStmt = nullptr;
    int FCol = 0;
};

// std::round rounds halves away from zero; two decimals are used for money and prices, three for
// quantities.
double Round2(double v) { return std::round(v * 100.0) / 100.0; }
double Round3(double v) { return std::round(v * 1000.0) / 1000.0; }

// ---------- Russian names ----------
const std::vector<std::string> kSurnamesM = {
    "Иванов", "Смирнов", "Кузнецов", "Попов", "Васильев", "Петров", "Соколов", "Михайлов", "Новиков",
    "Федоров", "Морозов", "Волков", "Алексеев", "Лебедев", "Семенов", "Егоров", "Павлов", "Козлов",
    "Степанов", "Николаев", "Орлов", "Андреев", "Макаров", "Никитин", "Захаров", "Зайцев", "Соловьев",
    "Борисов", "Яковлев", "Григорьев", "Романов", "Воробьев", "Сергеев", "Кузьмин", "Фролов", "Александров"};
const std::string kInitials = "АБВГДЕИКЛМНОПРСТФЮЯ";
const std::vector<std::string> kFirmWords = {
    "Вектор", "Альфа", "Гранит", "Меридиан", "Север", "Восток", "Транзит", "Магистраль", "Автолайн",
    "Стройресурс", "Агроинвест", "Регион", "Техносервис", "Логистик", "Омега", "Спектр", "Континент",
    "Волга", "Урал", "Сибирь", "Арсенал", "Импульс", "Партнер", "Прогресс", "Союз", "Орион", "Базис",
    "Фортуна", "Кристалл", "Энергия", "Горизонт", "Каскад", "Авангард", "Монолит", "Дельта", "Тандем"};
const std::vector<std::string> kFirmForms = {"ООО", "ООО", "ООО", "АО", "ПАО", "ЗАО", "ООО ТК", "ООО ПКФ"};
const std::vector<std::string> kCities = {
    "Москва", "Санкт-Петербург", "Казань", "Нижний Новгород", "Самара", "Екатеринбург", "Тверь",
    "Ярославль", "Рязань", "Владимир", "Тула", "Калуга", "Смоленск", "Псков", "Новгород"};
const std::vector<std::string> kStreets = {
    "ул. Ленина", "ул. Советская", "ул. Мира", "пр. Победы", "ул. Гагарина", "ул. Садовая",
    "ш. Энтузиастов", "ул. Промышленная", "ул. Заводская", "пр. Строителей", "ул. Набережная",
    "ул. Молодежная", "Кольцевая ул.", "ул. Новая", "ул. Лесная", "Московское ш."};
const std::vector<std::string> kLetters = {"А", "В", "Е", "К", "М", "Н", "О", "Р", "С", "Т", "У", "Х"};

// The index counts letters, not bytes, and relies on every letter of the string taking exactly two
// bytes, as the Cyrillic letters of kInitials do.
std::string Utf8At(const std::string& s, int index)
{
    // The index-th character of a UTF-8 string of two-byte Cyrillic letters.
    return s.substr(static_cast<size_t>(index) * 2, 2);
}

// A female name appends "а" to a surname from the male list. n is half the byte length of
// kInitials, i.e. its letter count, and two initials are drawn independently.
std::string PersonName(TRandom& r, bool female)
{
    std::string s = r.Pick(kSurnamesM);
    if (female)
        s += "а";
    int n = static_cast<int>(kInitials.size() / 2);
    return s + " " + Utf8At(kInitials, r.Int(n)) + ". " + Utf8At(kInitials, r.Int(n)) + ".";
}

// The first digit is drawn from 1–9, so the result never starts with zero; n of 0 gives an empty
// string.
std::string Digits(TRandom& r, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += static_cast<char>('0' + (i == 0 ? r.Range(1, 9) : r.Int(10)));
    return s;
}

std::string Address(TRandom& r, const std::string& city)
{
    return "г. " + city + ", " + r.Pick(kStreets) + ", д. " + std::to_string(r.Range(1, 180));
}

std::string Phone(TRandom& r)
{
    char buf[40];
    // Each part is zero-padded to a fixed width, so every number has the same shape.
    std::snprintf(buf, sizeof buf, "+7 (9%02d) %03d-%02d-%02d", r.Int(100), r.Int(1000), r.Int(100), r.Int(100));
    return buf;
}

std::string CarPlate(TRandom& r)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%03d", r.Range(1, 999));
    // The region code is drawn from a fixed list that is built again on each call.
    return r.Pick(kLetters) + buf + r.Pick(kLetters) + r.Pick(kLetters) + " " + std::to_string(r.Pick(std::vector<int>{77, 97, 99, 177, 199, 50, 150, 69, 76, 16, 52}));
}

// ---------- the generated world ----------
struct TEmitent {
    int Id;
    std::string Name;
    std::vector<int> Filials;
};
// Who is 2 for a firm and 3 for a person. Group is 1–5 for firms and 6–8 for persons, and Schema
// (1–4) indexes discountOfSchema.
struct TClient {
    int Id, Who, Emitent, Group, Schema;
    bool InWork;
    std::string Name;
};
// Kind 2 marks a fixed-price purse, whose FixedPrice replaces the point's price in transactions;
// FixedPrice stays 0 for kind 1.
struct TPurse {
    int Service, Kind, Currency;
    double FixedPrice;
};
// Graf is the emitent id times 10000000 plus a per-emitent sequence. Client 0 marks a spare card,
// which always has State 5; client cards take 1, 2, 3, 4 or 6. Online is 0 or 1–3.
struct TCard {
    int Id, Client, Emitent, Type, State;
    int64_t Graf;
    int64_t IssueDay; // first day it may be served
    int64_t LastDay;  // last day it may be served
    bool Served;      // false: never served
    bool Heavy;       // served many times a day now and then
    int Online;
    std::string Owner;
    std::vector<TPurse> Purses;
};
// Id and Emitent are ids starting at 1, and Filial is a filial number within the emitent.
// TerminalIndex holds each terminal id minus one, which the shift id formula needs.
struct TPoint {
    int Id, Emitent, Filial;
    std::vector<int> Terminals; // terminal ids
    std::vector<int> TerminalIndex; // index of each terminal among all, for shift numbers
};

// Both tables are indexed by service number 1–12, and index 0 is unused. kDensity gives the factor
// for the second quantity column of a transaction and is 0 for services 1 and 8–11.
const double kServicePrices[] = {0, 1.0, 52.40, 57.90, 68.20, 64.30, 69.10, 29.80, 2890.00, 450.00, 600.00, 180.00, 31.50};
const double kDensity[] = {0, 0, 0.745, 0.750, 0.755, 0.840, 0.830, 0.540, 0, 0, 0, 0, 1.0};
const int kServices = 12;

// The price of a service on a day: fuel prices are raised on the first of each month, about
// 0.4 % a month over the year, and differ a little between points.
double PriceOn(int service, int64_t day, int pointId)
{
    // Service 1 always costs 1.0. Fuels 2–7 and service 12 drift with the month distance from
    // kEndDay's month, while services 8–11 keep their base. Example: service 2 in August 2026 at
    // point 1 gives months -3, drift 0.988 and local 0.998, so 52.40*0.988*0.998 rounds to 51.67.
    double base = kServicePrices[service];
    if (service == 1)
        return 1.0;
    int y, m, d, ey, em, ed;
    CivilFromDays(day, y, m, d);
    CivilFromDays(kEndDay, ey, em, ed);
    double months = static_cast<double>((y - ey) * 12 + (m - em)); // <= 0
    double drift = service <= 7 || service == 12 ? 1.0 + 0.004 * months : 1.0;
    // (pointId*37)%7 lies in 0–6, so local ranges from 0.994 to 1.006.
    double local = 1.0 + ((pointId * 37) % 7 - 3) * 0.002; // points differ a little
    return Round2(base * drift * local);
}

} // namespace

std::vector<std::string> PresetNames() { return {"test", "demo", "large"}; }

// Names are compared exactly; any other name throws an error that lists the valid ones.
TPreset PresetByName(const std::string& name)
{
    if (name == "test")
        return {"test", 4, 300, 3, 30, 365, 20000};
    if (name == "demo")
        return {"demo", 6, 3000, 3, 150, 365, 400000};
    if (name == "large")
        return {"large", 10, 50000, 3, 2000, 365, 10000000};
    throw std::runtime_error("unknown preset \"" + name + "\"; use test, demo or large");
}

TGenStats GenerateData(sqlite3* db, const TPreset& p, uint64_t seed)
{
    TRandom r(seed);
    TGenStats stats;
    const int64_t firstDay = kEndDay - p.Days + 1;

    // ---- emitents and filials ----
    std::vector<TEmitent> emitents;
    {
        // Emitent 1 is the own emitent: its legal name takes the "АО «" form and both flag columns
        // are 1. Names and cities repeat cyclically once Emitents exceeds their lists.
        TInsert em(db, "INSERT INTO EMITENTS VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        TInsert fi(db, "INSERT INTO FILIALS VALUES (?, ?, ?, ?)");
        const std::vector<std::string> names = {"ТопливоЦентр", "Нефтесервис", "Автодор", "Северная звезда",
                                                "Трасса", "Газойл", "ЭкоТопливо", "Феникс", "Магистраль", "Регионнефть"};
        for (int i = 0; i < p.Emitents; ++i) {
            int id = i + 1;
            std::string n = names[i % names.size()];
            std::string city = kCities[i % kCities.size()];
            em.I(id).S(n).S(std::string(i == 0 ? "АО «" : "ООО «") + n + "»").I(i == 0 ? 1 : 0).I(i == 0 ? 1 : 0)
                .S(Digits(r, 10)).S(Address(r, city)).S(Phone(r)).Run();
            TEmitent e{id, n, {}};
            // Each emitent gets 1–3 filials numbered from 1, and their city is offset from the
            // emitent's own city.
            int nf = 1 + r.Int(3);
            for (int f = 1; f <= nf; ++f) {
                fi.I(id).I(f).S("Филиал «" + n + "» г. " + kCities[(i + f) % kCities.size()])
                    .S(Address(r, kCities[(i + f) % kCities.size()])).Run();
                e.Filials.push_back(f);
            }
            emitents.push_back(e);
        }
        TInsert sp(db, "INSERT INTO SYS_PARAMS VALUES (?, '', 'STRING', ?)");
        // The firm name always comes from the first emitent name, whatever the preset.
        sp.S("FIRM_NAME").S("АО «" + names[0] + "»").Run();
        sp.S("USER_NAME").S("Пользователь").Run();
    }

    // ---- employees (1 administrator, 2 operator, the rest managers) ----
    const int employees = 20;
    {
        TInsert e(db, "INSERT INTO EMPLOYEES VALUES (?, ?, ?, ?)");
        // Employee 1 is the administrator and 2 the operator; clients draw their manager from
        // 3–20.
        for (int i = 1; i <= employees; ++i) {
            const char* post = i == 1 ? "Администратор" : i == 2 ? "Оператор" : "Менеджер по работе с клиентами";
            e.I(i).S(PersonName(r, r.Chance(0.4))).S(post).S(Phone(r)).Run();
        }
    }

    // ---- clients and contracts ----
    std::vector<TClient> clients;
    {
        TInsert c(db, "INSERT INTO CLIENTS VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        TInsert k(db, "INSERT INTO CONTRACTS VALUES (?, ?, ?, ?, ?, ?, ?)");
        TInsert stop(db, "INSERT INTO FIRM_STOP_LIST VALUES (?, ?, ?)");
        int contractId = 0;
        for (int i = 1; i <= p.Clients; ++i) {
            TClient cl;
            cl.Id = i;
            cl.Who = r.Chance(0.6) ? 2 : 3;
            // Most clients belong to the own emitent; the others are alien clients.
            cl.Emitent = r.Chance(0.85) || p.Emitents == 1 ? 1 : r.Range(2, p.Emitents);
            cl.Group = cl.Who == 2 ? r.Range(1, 5) : r.Range(6, 8);
            cl.Schema = r.Range(1, 4);
            cl.InWork = !r.Chance(0.08);
            std::string city = r.Pick(kCities);
            std::string fullName, inn, kpp, passport, contact;
            if (cl.Who == 2) {
                std::string word = r.Pick(kFirmWords);
                std::string form = r.Pick(kFirmForms);
                // The client id is embedded in firm names, so no two firms share a name.
                cl.Name = form + " «" + word + "-" + std::to_string(i) + "»";
                fullName = (form == "АО" ? "Акционерное общество «" : form == "ПАО" ? "Публичное акционерное общество «"
                            : form == "ЗАО" ? "Закрытое акционерное общество «" : "Общество с ограниченной ответственностью «")
                           + word + "-" + std::to_string(i) + "»";
                inn = r.Chance(0.95) ? Digits(r, 10) : "";
                kpp = Digits(r, 9);
                contact = PersonName(r, r.Chance(0.5));
            } else {
                cl.Name = PersonName(r, r.Chance(0.45));
                fullName = cl.Name;
                inn = r.Chance(0.3) ? Digits(r, 12) : "";
                passport = r.Chance(0.8) ? Digits(r, 2) + " " + Digits(r, 2) + " " + Digits(r, 6) + ", выдан ОВД г. " + city : "";
            }
            // About 5% of clients get a block stamp within the last 300 days, between 09:00 and
            // 18:00.
            std::string blocked = r.Chance(0.05) ? Stamp(DaySecs(kEndDay - r.Int(300)) + 3600 * r.Range(9, 18)) : "";
            int64_t created = firstDay - r.Range(30, 1500);
            // The filial column draws from the client emitent's filial count. Address and e-mail
            // go through S rather than SOrNull, so a missing one is stored as an empty string, not
            // NULL.
            c.I(cl.Id).I(cl.Who).I(cl.Emitent).I(1 + r.Int(static_cast<int>(emitents[cl.Emitent - 1].Filials.size())))
                .I(cl.Group).S(cl.Name).S(fullName).SOrNull(inn).SOrNull(kpp).SOrNull(passport)
                .S(r.Chance(0.92) ? Address(r, city) : "").S(Phone(r)).SOrNull(contact)
                .S(r.Chance(0.7) ? "client" + std::to_string(i) + "@mail.example" : "")
                .I(r.Range(3, employees)).I(cl.InWork ? 1 : 0).SOrNull(blocked)
                .SOrNull(r.Chance(0.1) ? "Оплата по гарантийному письму" : "").I(cl.Schema)
                .S(Stamp(DaySecs(created) + 3600 * 10)).Run();
            clients.push_back(cl);
            // Each client has one contract, or two with 30% chance, and contract ids run on across
            // all clients.
            int nk = 1 + (r.Chance(0.3) ? 1 : 0);
            for (int j = 0; j < nk; ++j) {
                // Range(-300, 1500) lets a contract start up to 300 days after firstDay or up to
                // 1500 before it. 15% have no end; the rest run 1–3 whole years minus a day, e.g.
                // 2 years gives start + 729.
                int64_t start = firstDay - r.Range(-300, 1500);
                std::string end;
                if (!r.Chance(0.15)) {
                    int64_t e = start + 365 * r.Range(1, 3) - 1;
                    end = Stamp(DaySecs(e));
                }
                // Persons always get contract type 4, firms one of types 1–3.
                int type = cl.Who == 3 ? 4 : r.Range(1, 3);
                k.I(++contractId).I(cl.Id).S(std::to_string(cl.Id) + "/" + std::to_string(2019 + j + r.Int(7)) + "-" + Digits(r, 3))
                    .I(type).S(Stamp(DaySecs(start))).SOrNull(end)
                    .SOrNull(r.Chance(0.2) ? "Пролонгация по соглашению сторон" : "").Run();
            }
            // About 3% of firms land on the stop list, dated within the last 400 days at noon.
            if (cl.Who == 2 && r.Chance(0.03))
                stop.I(cl.Id).S(Stamp(DaySecs(kEndDay - r.Int(400)) + 3600 * 12))
                    .S(r.Chance(0.5) ? "Задолженность по договору" : "Нарушение условий договора").Run();
        }
        stats.Clients = p.Clients;
        // The operator also sees two firms outside the groups given to him.
        TInsert acc(db, "INSERT INTO USER_CLIENT_ACCESS VALUES ('OPERATOR', NULL, ?)");
        // Clients are scanned in id order, so the two lowest ids in group 2 get access; fewer are
        // added if group 2 has fewer firms.
        int added = 0;
        for (const auto& cl : clients)
            if (added < 2 && cl.Group == 2) {
                acc.I(cl.Id).Run();
                ++added;
            }
    }

    // ---- points of service, terminals, shifts ----
    std::vector<TPoint> points;
    // Indexed by emitent id with slot 0 unused; it holds indexes into points, not point ids.
    std::vector<std::vector<int>> pointsOfEmitent(p.Emitents + 1);
    int terminalCount = 0;
    {
        TInsert po(db, "INSERT INTO POS VALUES (?, ?, ?, ?, ?, ?, ?)");
        TInsert te(db, "INSERT INTO TERMINALS VALUES (?, ?, ?, ?, ?, ?)");
        std::vector<int> numInEmitent(p.Emitents + 1, 0);
        for (int i = 1; i <= p.Pos; ++i) {
            TPoint pt;
            pt.Id = i;
            // Half the points go to emitent 1. Point numbers count from 1 within each emitent, and
            // the code prefix is the emitent id padded to four digits, e.g. "[0003] ".
            pt.Emitent = r.Chance(0.5) || p.Emitents == 1 ? 1 : r.Range(2, p.Emitents);
            pt.Filial = 1 + r.Int(static_cast<int>(emitents[pt.Emitent - 1].Filials.size()));
            int num = ++numInEmitent[pt.Emitent];
            std::string name = (r.Chance(0.85) ? "АЗС №" : "АГЗС №") + std::to_string(num);
            char code[16];
            std::snprintf(code, sizeof code, "[%04d] ", pt.Emitent);
            po.I(pt.Id).I(pt.Emitent).I(pt.Filial).I(num).S(name).S(code + name + " " + emitents[pt.Emitent - 1].Name)
                .S(Address(r, r.Pick(kCities))).Run();
            // Each point gets 1–3 terminals. Terminal ids run globally from 1, so TerminalIndex is
            // always the id minus one.
            int nt = 1 + r.Int(3);
            for (int t = 1; t <= nt; ++t) {
                ++terminalCount;
                te.I(terminalCount).I(pt.Id).I(t).S("Терминал " + std::to_string(t) + " " + name)
                    .S("T" + Digits(r, 8)).S(Stamp(DaySecs(firstDay - r.Range(100, 2000)) + 3600 * 11)).Run();
                pt.Terminals.push_back(terminalCount);
                pt.TerminalIndex.push_back(terminalCount - 1);
            }
            points.push_back(pt);
            pointsOfEmitent[pt.Emitent].push_back(static_cast<int>(points.size()) - 1);
        }
        // One shift a day on every terminal, from 08:00 to 07:59:59 of the next day. Shift ids are
        // terminal-major, so a transaction's shift follows from its terminal and day.
        TInsert sh(db, "INSERT INTO SHIFTS VALUES (?, ?, ?, ?, ?)");
        // Shifts cover Days + 1 days starting the day before firstDay, because service before
        // 08:00 belongs to the previous day's shift. The id is t*(Days+1)+d+1; with 365 days,
        // terminal index 2 and d 0 give 733. Only the shift opened on kEndDay closes after
        // 07:59:59 of kEndDay, so only it is left without a close stamp.
        for (int t = 0; t < terminalCount; ++t)
            for (int d = 0; d < p.Days + 1; ++d) {
                int64_t day = firstDay - 1 + d;
                int64_t open = DaySecs(day) + 8 * 3600;
                sh.I(static_cast<int64_t>(t) * (p.Days + 1) + d + 1).I(t + 1).I(d + 1).S(Stamp(open))
                    .S(open + 86399 <= DaySecs(kEndDay) + 86399 - 16 * 3600 ? Stamp(open + 86399) : "").Run();
            }
    }
    // An emitent without points copies the own emitent's list, so later picks by emitent have
    // points to choose from as long as emitent 1 has any.
    for (int e = 1; e <= p.Emitents; ++e)
        if (pointsOfEmitent[e].empty())
            pointsOfEmitent[e] = pointsOfEmitent[1]; // an emitent without points: its cards go to the own ones

    // ---- cards and purses ----
    std::vector<TCard> cards;
    {
        TInsert ca(db, "INSERT INTO CARDS VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        TInsert pu(db, "INSERT INTO PURSES VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        TInsert bl(db, "INSERT INTO CARD_BLACK_LIST VALUES (?, ?, ?)");
        TInsert lk(db, "INSERT INTO CARD_LOCKS VALUES (?, ?, ?, ?, ?, ?)");
        TInsert oh(db, "INSERT INTO ONLINE_CARD_HISTORY VALUES (?, ?, ?, ?, ?, ?, ?)");
        std::vector<int> seqOfEmitent(p.Emitents + 1, 0);
        int lockId = 0, histId = 0;
        auto addCard = [&](int client, int emitent) {
            TCard c;
            c.Id = static_cast<int>(cards.size()) + 1;
            c.Client = client;
            c.Emitent = emitent;
            // The third card of emitent 2 gets Graf 20000003.
            c.Graf = static_cast<int64_t>(emitent) * 10000000 + (++seqOfEmitent[emitent]);
            double t = r.Real();
            // Types are split about 70/20/5/5 %. States for client cards are 1 at 86%, then 2, 3,
            // 4 and 6 at 6, 2, 3 and 3%.
            c.Type = t < 0.7 ? 1 : t < 0.9 ? 2 : t < 0.95 ? 3 : 4;
            double s = r.Real();
            c.State = client == 0 ? 5 : s < 0.86 ? 1 : s < 0.92 ? 2 : s < 0.94 ? 3 : s < 0.97 ? 4 : 6;
            int64_t back = r.Range(10, 900);
            int64_t produced = firstDay - back;
            // About a fifth of the cards are made and given out during the year the data covers, so
            // that every month has new cards.
            if (back < 190)
                produced = firstDay + (back - 10) * (p.Days - 3) / 180;
            // Issue comes 1–60 days after production; an issue past kEndDay - 1 is pulled back
            // into the last 20 days, but never before the day after production.
            int64_t issue = produced + r.Range(1, 60);
            if (issue > kEndDay - 1)
                issue = std::max(produced + 1, kEndDay - 1 - r.Int(20));
            // IssueDay is kept at firstDay - 1 or later, and the transaction loop serves a card
            // only on days after IssueDay and up to LastDay.
            c.IssueDay = std::max(issue, firstDay - 1);
            c.LastDay = kEndDay;
            // A card changes its state after it was given out.
            int64_t stateDay = std::max(kEndDay - r.Int(200), std::min(kEndDay, c.IssueDay + 1));
            if (c.State != 1 && c.State != 5)
                c.LastDay = std::max(c.IssueDay, stateDay - 1);
            // All spare cards and about 6% of client cards are never served; only served cards can
            // be heavy.
            c.Served = client != 0 && !r.Chance(0.06); // some cards are never served
            c.Heavy = c.Served && r.Chance(0.02);
            // Online types are given only to own-emitent client cards, about one in five.
            c.Online = emitent == 1 && client != 0 && r.Chance(0.2) ? r.Range(1, 3) : 0;
            c.Owner = client == 0 ? "" : r.Chance(0.6) ? PersonName(r, r.Chance(0.3)) : CarPlate(r);
            std::string comment = c.State == 2 ? (r.Chance(0.5) ? "Блокировка по заявлению клиента" : "Блокировка за задолженность")
                                 : c.State == 3 ? "Утеряна, заявление клиента"
                                 : c.State == 4 ? "Изъята при расторжении договора"
                                 : c.State == 6 ? "Истек срок действия" : "";
            // Spare cards bind a NULL client and a NULL issue stamp. The withdrawal stamp is set
            // only for state 4. The state stamp uses IssueDay for states 1 and 5 and stateDay
            // otherwise.
            ca.I(c.Id).I(c.Graf).I(emitent).I(c.Type).I(c.State);
            if (client == 0)
                ca.N();
            else
                ca.I(client);
            ca.SOrNull(c.Owner).S(Stamp(DaySecs(produced) + 3600 * 9)).SOrNull(client == 0 ? "" : Stamp(DaySecs(c.IssueDay) + 3600 * 14))
                .SOrNull(c.State == 4 ? Stamp(DaySecs(stateDay) + 3600 * 15) : "")
                .S(Stamp(DaySecs(c.State == 1 || c.State == 5 ? c.IssueDay : stateDay) + 3600 * 15)).SOrNull(comment);
            if (c.Online)
                ca.I(c.Online);
            else
                ca.N();
            ca.Run();
            // Purses: one or two fuels, now and then the money service; ЭКФЦ purses keep a fixed price.
            if (client != 0) {
                // A second draw that repeats a service is skipped, so a card holds one or two
                // purses with different services. The money service never gets kind 2.
                int np = 1 + (r.Chance(0.3) ? 1 : 0);
                std::vector<int> used;
                for (int k = 0; k < np; ++k) {
                    int service = r.Chance(0.15) ? 1 : r.Range(2, 7);
                    if (std::find(used.begin(), used.end(), service) != used.end())
                        continue;
                    used.push_back(service);
                    // Emitent 1 always uses 643; other emitents use it half the time, else 398 for
                    // odd ids and 933 for even ones.
                    TPurse pr{service, service != 1 && r.Chance(0.35) ? 2 : 1, emitent == 1 || r.Chance(0.5) ? 643 : (emitent % 2 ? 398 : 933), 0};
                    if (pr.Kind == 2)
                        pr.FixedPrice = Round2(kServicePrices[service] * 0.97);
                    // Money balances go up to 20000 with two decimals, fuel up to 400 with three.
                    // 7% turn negative, and never-served cards mostly flip back to positive plus
                    // 50.
                    double bal = service == 1 ? Round2(r.Real() * 20000) : Round3(r.Real() * 400);
                    if (r.Chance(0.07))
                        bal = service == 1 ? -Round2(1 + r.Real() * 5000) : -Round3(1 + r.Real() * 120); // overspent purses
                    if (!c.Served && r.Chance(0.8))
                        bal = std::abs(bal) + 50; // never-served cards keep money on their purses
                    pu.I(c.Id).I(service).I(pr.Kind).I(pr.Currency).F(bal);
                    if (pr.Kind == 2)
                        pu.F(pr.FixedPrice);
                    else
                        pu.N();
                    // The three limit columns are 5000/20000/60000 for money and 100/500/1500 for
                    // fuel.
                    pu.F(service == 1 ? 5000 : 100).F(service == 1 ? 20000 : 500).F(service == 1 ? 60000 : 1500).Run();
                    c.Purses.push_back(pr);
                }
            }
            // Lock history: blocked and lost cards were locked; some cards were locked and unlocked.
            if (client != 0 && (c.State == 2 || c.State == 3 || r.Chance(0.03))) {
                // d is a random day from the later of firstDay and IssueDay + 1 up to before
                // kEndDay. Blocked and lost cards instead use stateDay, clipped into the period.
                int64_t d = std::max(firstDay, c.IssueDay + 1) + r.Int(static_cast<int>(std::max<int64_t>(1, kEndDay - std::max(firstDay, c.IssueDay + 1))));
                if (c.State == 2 || c.State == 3)
                    d = std::max(firstDay, std::min(stateDay, kEndDay));
                // Other cards get a temporary lock and an unlock 1–20 days later, capped at
                // kEndDay. Blocked and lost cards get one lock with the card's comment plus a
                // black-list row at 20:00 of that day.
                if (c.State != 2 && c.State != 3) {
                    int64_t d2 = std::min(kEndDay, d + r.Range(1, 20));
                    lk.I(++lockId).I(c.Id).S(Stamp(DaySecs(d) + 3600 * r.Range(8, 19) + r.Int(3600))).I(1).I(r.Range(1, 2)).S("Временная блокировка").Run();
                    lk.I(++lockId).I(c.Id).S(Stamp(DaySecs(d2) + 3600 * r.Range(8, 19) + r.Int(3600))).I(0).I(r.Range(1, 2)).S("Разблокировка по заявлению").Run();
                } else {
                    lk.I(++lockId).I(c.Id).S(Stamp(DaySecs(d) + 3600 * r.Range(8, 19) + r.Int(3600))).I(1).I(r.Range(1, 2)).S(comment).Run();
                    bl.I(c.Id).S(Stamp(DaySecs(d) + 3600 * 20)).S(comment).Run();
                }
            }
            if (c.Online) {
                // History starts at issue or 30 days before the data, whichever is later. Up to
                // three changes step forward 5–90 days each, clamped at kEndDay.
                int64_t d = std::max(c.IssueDay, firstDay - 30);
                oh.I(++histId).I(c.Id).S(Stamp(DaySecs(d) + 3600 * 12)).I(1).I(c.Online).S("Тип: онлайн").I(r.Range(1, employees)).Run();
                int changes = r.Int(4);
                for (int k = 0; k < changes; ++k) {
                    d = std::min(kEndDay, d + r.Range(5, 90));
                    int op = r.Range(2, 4);
                    std::string detail = op == 2 ? "Новый тип: " + std::to_string(c.Online)
                                       : op == 3 ? "Суточный лимит " + std::to_string(r.Range(1, 20) * 50) + " л"
                                                 : "ПИН-код изменен";
                    oh.I(++histId).I(c.Id).S(Stamp(DaySecs(d) + 3600 * r.Range(9, 18))).I(op).I(c.Online).S(detail).I(r.Range(1, employees)).Run();
                }
            }
            cards.push_back(std::move(c));
        };
        for (const auto& cl : clients) {
            // Firms get 1 to 2*CardsPerClient - 1 cards; with 3 per client that is 1–5. Persons
            // get 1 or 2. Cards take their client's emitent.
            int n = 1 + r.Int(2 * p.CardsPerClient - 1);
            if (cl.Who == 3)
                n = 1 + r.Int(2);
            for (int k = 0; k < n; ++k)
                addCard(cl.Id, cl.Emitent);
        }
        // Spare cards belong to emitent 1 and have no client: at least 5 of them, otherwise one
        // per 30 clients.
        int spare = std::max(5, p.Clients / 30); // produced and formatted, not given out yet
        for (int k = 0; k < spare; ++k)
            addCard(0, 1);
        stats.Cards = static_cast<int64_t>(cards.size());
    }

    // ---- accounts ----
    struct TAccount {
        int Id, Client, Service;
        bool Fixed;
    };
    std::vector<TAccount> accounts;
    {
        TInsert ac(db, "INSERT INTO ACCOUNTS VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        for (const auto& cl : clients) {
            // Every client gets a money account (service 1, not fixed) plus up to two fuel
            // accounts. A draw matching an existing service and fixed flag is dropped, so a fuel
            // can appear once fixed and once not. 5% also get one of services 8–12.
            std::vector<std::pair<int, bool>> list = {{1, false}};
            int fuels = r.Int(3);
            for (int k = 0; k < fuels; ++k) {
                int s = r.Range(2, 7);
                bool fixed = r.Chance(0.25);
                bool dup = false;
                for (auto& x : list)
                    dup |= x.first == s && x.second == fixed;
                if (!dup)
                    list.push_back({s, fixed});
            }
            if (r.Chance(0.05))
                list.push_back({r.Range(8, 12), false});
            for (auto [service, fixed] : list) {
                TAccount a{static_cast<int>(accounts.size()) + 1, cl.Id, service, fixed};
                bool money = service == 1;
                double scale = money ? 100000 : 3000;
                double bal;
                double u = r.Real();
                // 22% are debtors. Squaring the draw skews debts small, and adding 0.01 or 0.001
                // keeps them strictly below zero. Another 5% are exactly zero, and the rest are
                // positive.
                if (u < 0.22)
                    bal = -(money ? Round2(std::pow(r.Real(), 2) * scale) + 0.01 : Round3(std::pow(r.Real(), 2) * scale) + 0.001); // debtors
                else if (u < 0.27)
                    bal = 0;
                else
                    bal = money ? Round2(r.Real() * scale) : Round3(r.Real() * scale);
                int limitType = r.Chance(0.3) ? 1 : 0;
                double overdraft = limitType ? (money ? 10000.0 * r.Range(1, 5) : 100.0 * r.Range(1, 5)) : 0;
                bool barriers = r.Chance(0.4);
                double info = money ? 15000 : 300, alarm = money ? 5000 : 100;
                int64_t lastDay = kEndDay - r.Int(200);
                double lastSum = money ? 1000.0 * r.Range(1, 100) : 50.0 * r.Range(1, 40);
                // The two barrier thresholds are written as a pair, both set or both NULL, and so
                // are the last top-up sum and its stamp.
                ac.I(a.Id).I(cl.Id).I(service).I(fixed ? 1 : 0).F(bal).I(limitType).F(overdraft);
                if (barriers)
                    ac.F(info).F(alarm);
                else
                    ac.N().N();
                ac.F(money ? 50000 : 500).F(money ? 200000 : 2000).F(money ? 600000 : 6000).S(r.Chance(0.5) ? "A" : "S");
                if (r.Chance(0.9))
                    ac.F(lastSum).S(Stamp(DaySecs(lastDay) + 3600 * r.Range(9, 17)));
                else
                    ac.N().N();
                ac.Run();
                accounts.push_back(a);
            }
        }
    }

    // ---- account movements: top-ups, write-offs and corrections over the year ----
    {
        TInsert mv(db, "INSERT INTO ACCOUNT_MOVES VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        int64_t id = 0;
        for (const auto& a : accounts) {
            int n = r.Range(2, 30);
            for (int k = 0; k < n; ++k) {
                // Movement days fall inside the period. Kinds split 80/15/5 %, and half of kind 3
                // become negative at a tenth of the amount. The money column prices fuel at point
                // 1's price of that day: 100 units at 51.67 give 5167.00.
                int64_t day = firstDay + r.Int(p.Days);
                double u = r.Real();
                int kind = u < 0.8 ? 1 : u < 0.95 ? 2 : 3;
                double price = a.Service == 1 ? 1.0 : PriceOn(a.Service, day, 1);
                double amount = a.Service == 1 ? 1000.0 * r.Range(1, 200) : 10.0 * r.Range(1, 300);
                if (kind == 3 && r.Chance(0.5))
                    amount = -amount / 10;
                // Kind 2 always gets payment type 5; the others mostly get 1.
                int pay = kind == 2 ? 5 : r.Chance(0.85) ? 1 : r.Range(2, 3);
                mv.I(++id).I(a.Id).I(a.Client).I(a.Service).N().S(Stamp(DaySecs(day) + 3600 * r.Range(9, 18) + r.Int(3600)))
                    .I(kind).F(Round3(amount)).F(Round2(amount * price)).I(pay)
                    .SOrNull(kind == 1 ? "Поступление по платежному поручению №" + std::to_string(r.Range(100, 9999))
                             : kind == 2 ? "Списание по акту сверки" : "Корректировка остатка").Run();
            }
        }
        stats.AccountMoves = id;
    }

    // ---- transactions ----
    {
        // servedCards holds card indexes, i.e. Id - 1, which index cards directly.
        std::vector<int> servedCards;
        for (const auto& c : cards)
            if (c.Served)
                servedCards.push_back(c.Id - 1);
        // Heavy users: a few cards take a large share of the service.
        std::vector<int> weighted;
        for (int idx : servedCards) {
            // Type 1 cards appear three times and heavy cards twelve, so a heavy card is drawn 4
            // to 12 times as often as any other served card.
            int w = cards[idx].Type == 1 ? 3 : 1;
            if (cards[idx].Heavy)
                w = 12;
            for (int k = 0; k < w; ++k)
                weighted.push_back(idx);
        }
        // Indexed by client Schema 1–4; emit applies the discount only at points of the card's own
        // emitent.
        std::vector<double> discountOfSchema = {0, 0, 0.03, 0.05, 0.04};
        TInsert tr(db, "INSERT INTO TRANSACTIONS VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        TInsert bo(db, "INSERT INTO BONUSES VALUES (?, ?, ?, ?, ?)");
        int64_t id = 0, bonusId = 0;
        std::vector<int> ownPoints = pointsOfEmitent[1];
        std::vector<int> alienPoints;
        for (size_t i = 0; i < points.size(); ++i)
            if (points[i].Emitent != 1)
                alienPoints.push_back(static_cast<int>(i));
        if (alienPoints.empty())
            alienPoints = ownPoints;
        // Weekdays see more service than weekends.
        std::vector<double> dayWeight(p.Days);
        double total = 0;
        for (int d = 0; d < p.Days; ++d) {
            int64_t day = firstDay + d;
            // Day 0 was a Thursday, and (0 + 3) % 7 gives 3, so Monday comes out as 0 and Saturday
            // and Sunday as 5 and 6.
            int dow = static_cast<int>((day + 3) % 7); // 0 Monday
            dayWeight[d] = dow >= 5 ? 0.75 : 1.0;
            total += dayWeight[d];
        }
        // Picks one of the point's terminals. A moment before 08:00 falls into the shift opened
        // the previous day, so 07:30 on firstDay maps to shift day index 0 of that terminal. day
        // follows the moment itself, so a burst running past midnight is priced on the next day.
        auto emit = [&](int64_t secs, const TCard& c, int pointIdx, int service, int op, double amount, int64_t recDelay) {
            const TPoint& pt = points[pointIdx];
            int ti = r.Int(static_cast<int>(pt.Terminals.size()));
            int64_t day = secs / 86400;
            int64_t shiftDay = (secs - 8 * 3600) / 86400; // the shift opened at 08:00 of that day
            int64_t shift = static_cast<int64_t>(pt.TerminalIndex[ti]) * (p.Days + 1) + (shiftDay - (firstDay - 1)) + 1;
            double price = PriceOn(service, day, pt.Id);
            int purseKind = 0;
            // A purse for the service sets purseKind, and a fixed-price purse replaces the point
            // price; without such a purse, purseKind stays 0.
            for (const auto& pr : c.Purses)
                if (pr.Service == service) {
                    purseKind = pr.Kind;
                    if (pr.Kind == 2)
                        price = pr.FixedPrice;
                }
            // Served cards always have a client, so Client - 1 is a valid index.
            const TClient& cl = clients[c.Client - 1];
            double disc = pt.Emitent == c.Emitent ? discountOfSchema[cl.Schema] : 0;
            // Returns (op 2) store negative quantities and sums. Example: 40 units at 51.67 with
            // schema 2 (3%) give before 2066.80, afterPrice 50.12, after 2004.80 and discount
            // 62.00.
            double sign = op == 2 ? -1 : 1;
            amount = Round3(amount) * sign;
            double before = Round2(amount * price);
            double afterPrice = Round2(price * (1 - disc));
            double after = Round2(amount * afterPrice);
            // Payment type 4 comes only from type 3 cards and adds a bonus debit of 10% of the
            // sum. Sales by type 3 cards, and 3% of other sales, earn a 1% bonus credit. Both rows
            // refer to the transaction id just assigned.
            int pay = c.Type == 3 && r.Chance(0.2) ? 4 : r.Chance(0.9) ? 1 : r.Range(2, 3);
            tr.I(++id).S(Stamp(secs)).S(Stamp(secs + recDelay)).I(c.Id).I(c.Client).I(c.Emitent).I(pt.Emitent).I(pt.Id)
                .I(pt.Terminals[ti]).I(shift).I(service).I(op).I(purseKind).I(pay).F(amount)
                .F(Round3(amount * kDensity[service])).F(price).F(before).F(afterPrice).F(after).F(Round2(before - after)).Run();
            if (op == 1 && (c.Type == 3 || r.Chance(0.03)))
                bo.I(++bonusId).I(c.Id).I(id).S(Stamp(secs)).F(Round2(after * 0.01)).Run();
            if (pay == 4)
                bo.I(++bonusId).I(c.Id).I(id).S(Stamp(secs)).F(-Round2(after * 0.1)).Run();
        };
        int64_t done = 0;
        double acc = 0;
        // Where and when each card was served last, so that a card's repeat visits within an hour
        // or two mostly stay at the same point.
        std::vector<int> lastPointOfCard(cards.size(), -1);
        std::vector<int64_t> lastSecsOfCard(cards.size(), 0);
        for (int d = 0; d < p.Days && !weighted.empty(); ++d) {
            int64_t day = firstDay + d;
            // acc keeps the fractional remainder, so each day gets a whole count. Up to floating
            // rounding, the counts add up to Transactions over the period, with weekend days
            // getting three quarters of a weekday's share.
            acc += dayWeight[d] / total * static_cast<double>(p.Transactions);
            int64_t target = static_cast<int64_t>(acc);
            int64_t todays = target - done;
            std::vector<std::pair<int64_t, int>> moments; // seconds of the day, card index
            std::vector<std::pair<int64_t, int>> planned;
            for (int64_t k = 0; k < todays;) {
                int idx = r.Pick(weighted);
                const TCard& c = cards[idx];
                if (day <= c.IssueDay || day > c.LastDay)
                    continue; // not in the client's hands that day (given out in the afternoon); draw again
                // Times fall between 06:00 and 23:00. Burst members follow at 5–30 minute steps,
                // and the burst never pushes k past todays.
                int64_t secs = DaySecs(day) + 6 * 3600 + r.Int(17 * 3600);
                if (c.Heavy && r.Chance(0.3)) {
                    // A card served many times a day: a burst at one point within an hour or two.
                    int burst = r.Range(3, 7);
                    for (int b = 0; b < burst && k < todays; ++b, ++k)
                        planned.push_back({secs + b * r.Range(300, 1800), idx});
                    continue;
                }
                planned.push_back({secs, idx});
                ++k;
            }
            // Sorting by time, then card index, makes lastPointOfCard and lastSecsOfCard describe
            // the previous visit in time order; they carry over from one day to the next.
            std::sort(planned.begin(), planned.end());
            for (const auto& [secs, idx] : planned) {
                const TCard& c = cards[idx];
                // Points: own cards mostly at own points, now and then at alien ones (transit);
                // alien cards mostly at their emitent's points, now and then at own ones.
                int pointIdx;
                // A visit within two hours of the same card's previous one stays at that point 80%
                // of the time.
                bool sameBurst = lastPointOfCard[idx] >= 0 && secs - lastSecsOfCard[idx] < 2 * 3600;
                if (sameBurst && r.Chance(0.8))
                    pointIdx = lastPointOfCard[idx];
                else if (c.Emitent == 1)
                    pointIdx = r.Chance(0.92) ? r.Pick(ownPoints) : r.Pick(alienPoints);
                else
                    pointIdx = r.Chance(0.7) ? r.Pick(pointsOfEmitent[c.Emitent]) : r.Pick(ownPoints);
                int service;
                if (!c.Purses.empty() && r.Chance(0.8))
                    service = c.Purses[r.Int(static_cast<int>(c.Purses.size()))].Service;
                else {
                    double u = r.Real();
                    service = u < 0.85 ? r.Range(2, 7) : u < 0.9 ? 12 : r.Range(8, 11);
                }
                // A money draw stays service 1 only when Range(2, 7) returns 2, one time in six;
                // otherwise a second draw turns it into a fuel.
                if (service == 1)
                    service = r.Range(2, 7) == 2 ? 1 : r.Range(2, 7); // money purses pay for fuel mostly
                // Money sums run from 500 to 4000 in steps of 100; fuels and service 12 take 10–60
                // units; services 8–11 take 1 or 2.
                double amount = service == 1 ? 100.0 * r.Range(5, 40)
                              : service <= 7 || service == 12 ? 10 + r.Real() * 50 : r.Range(1, 2);
                double u = r.Real();
                // Operations split 97.5% op 1, 1.5% op 2 and 1% op 3. Reception follows 2–300 s
                // later, or, for 1%, 1–21 days later.
                int op = u < 0.975 ? 1 : u < 0.99 ? 2 : 3;
                int64_t delay = r.Range(2, 300);
                if (r.Chance(0.01))
                    delay = 86400 * r.Range(1, 20) + r.Int(86400); // delivered late by the terminal
                emit(secs, c, pointIdx, service, op, amount, delay);
                lastPointOfCard[idx] = pointIdx;
                lastSecsOfCard[idx] = secs;
            }
            done = target;
        }
        stats.Transactions = id;
    }

    // ---- black lists held by terminals: mostly current, some terminals lag behind ----
    {
        // Counts of black-listed cards and stopped firms are read back per emitent from the rows
        // written above; the emitent id indexes the vectors directly.
        std::vector<int> blockedOfEmitent(p.Emitents + 1, 0), stopped(p.Emitents + 1, 0);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT c.ID_EMITENT, COUNT(*) FROM CARD_BLACK_LIST b JOIN CARDS c ON c.ID_CARD = b.ID_CARD GROUP BY c.ID_EMITENT", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            blockedOfEmitent[sqlite3_column_int(st, 0)] = sqlite3_column_int(st, 1);
        sqlite3_finalize(st);
        sqlite3_prepare_v2(db, "SELECT c.ID_EMITENT, COUNT(*) FROM FIRM_STOP_LIST s JOIN CLIENTS c ON c.ID_CLIENT = s.ID_CLIENT GROUP BY c.ID_EMITENT", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            stopped[sqlite3_column_int(st, 0)] = sqlite3_column_int(st, 1);
        sqlite3_finalize(st);
        TInsert tb(db, "INSERT INTO TERMINAL_BLACK_LISTS VALUES (?, ?, ?, ?, ?)");
        for (int t = 1; t <= terminalCount; ++t) {
            // 10% of terminals lag: their lists are loaded 5–40 days before kEndDay and may hold
            // up to 2 card entries or 1 firm entry fewer. The rest load at 03:00 of kEndDay. List
            // type 1 counts cards, 2 firms and 3 the excluded last emitent.
            bool lagging = r.Chance(0.1);
            std::string loaded = Stamp(DaySecs(kEndDay - (lagging ? r.Range(5, 40) : 0)) + 3600 * 3);
            for (int e = 1; e <= p.Emitents; ++e) {
                if (blockedOfEmitent[e] > 0)
                    tb.I(t).I(1).I(e).I(std::max(0, blockedOfEmitent[e] - (lagging ? r.Int(3) : 0))).S(loaded).Run();
                if (stopped[e] > 0)
                    tb.I(t).I(2).I(e).I(std::max(0, stopped[e] - (lagging ? r.Int(2) : 0))).S(loaded).Run();
            }
            if (p.Emitents > 2)
                tb.I(t).I(3).I(p.Emitents).I(1).S(loaded).Run(); // the last emitent is not accepted
        }
    }

    // ---- questionnaires ----
    {
        ExecSql(db,
                "INSERT INTO FORMS VALUES (1, 'Анкета удовлетворенности клиента'), (2, 'Анкета по видам топлива');"
                "INSERT INTO QUESTIONS VALUES"
                " (1, 1, 'Как вы оцениваете качество обслуживания на АЗС?'),"
                " (2, 1, 'Как вы узнали о нашей компании?'),"
                " (3, 1, 'Порекомендуете ли вы нас партнерам?'),"
                " (1, 2, 'Какое топливо вы используете чаще всего?'),"
                " (2, 2, 'Как часто вы заправляетесь?');",
                "questionnaires");
        struct TQ {
            int Form, Question;
            std::vector<std::string> Answers;
        };
        std::vector<TQ> qs = {
            {1, 1, {"Отлично", "Хорошо", "Удовлетворительно", "Плохо"}},
            {1, 2, {"Реклама", "Рекомендация партнеров", "Интернет", "Другое"}},
            {1, 3, {"Да", "Нет", "Затрудняюсь ответить"}},
            {2, 1, {"АИ-92", "АИ-95", "Дизельное топливо", "Газ"}},
            {2, 2, {"Ежедневно", "Несколько раз в неделю", "Раз в неделю", "Реже"}}};
        TInsert an(db, "INSERT INTO ANSWERS VALUES (?, ?, ?, ?, ?)");
        for (const auto& cl : clients) {
            if (!r.Chance(0.4))
                continue;
            // About 40% of clients answer, all their answers on one noon within the period.
            int64_t day = kEndDay - r.Int(p.Days);
            for (const auto& q : qs) {
                // The condition skips form 2 for clients whose id is not a multiple of three; form
                // 1 is never skipped here, and 10% of questions are dropped at random.
                if ((q.Form == 2) != (cl.Id % 3 == 0) && q.Form == 2)
                    continue; // the fuel questionnaire went to every third client only
                if (r.Chance(0.1))
                    continue; // question left unanswered
                // Answers skew towards the first variants.
                double u = r.Real();
                // Squaring u pulls indexes toward the start, and u < 1 keeps them below the answer
                // count: u 0.5 with four answers gives index 1.
                int idx = static_cast<int>(u * u * static_cast<double>(q.Answers.size()));
                an.I(cl.Id).I(q.Form).I(q.Question).S(q.Answers[idx]).S(Stamp(DaySecs(day) + 3600 * 12)).Run();
            }
        }
    }

    // ---- price corrections in the last months ----
    {
        TInsert pc(db, "INSERT INTO PRICE_CORRECTIONS VALUES (?, ?, ?, ?, ?, ?, ?)");
        int n = 6;
        for (int k = 1; k <= n; ++k) {
            // The last one lies in the last month at every point, so the demo period has some.
            int64_t from = kEndDay - (k == n ? r.Range(5, 25) : r.Range(5, 100));
            int64_t to = std::min(kEndDay, from + r.Range(2, 10));
            int service = r.Range(2, 7);
            int point = k % 2 ? points[r.Int(static_cast<int>(points.size()))].Id : 0;
            pc.I(k).I(r.Range(2, 4));
            if (point)
                pc.I(point);
            else
                pc.N();
            pc.I(service).S(Stamp(DaySecs(from))).S(Stamp(DaySecs(to) + 86399)).F(Round2(PriceOn(service, from, 1) - 1.5)).Run();
        }
    }
    return stats;
}

} // namespace hub::dbgen
