-- Tables of the stand-in processing centre. Dates and times are ISO text 'YYYY-MM-DD HH:MM:SS'.
-- Client kinds (CLIENTS.WHO): 2 a legal person (firm), 3 a private person. Service 1 is money.

-- ===== Emitents =====
CREATE TABLE EMITENTS (
  ID_EMITENT INTEGER PRIMARY KEY,          -- emitent number
  NAME       TEXT NOT NULL,                -- short name
  FIRM_NAME  TEXT NOT NULL,                -- the emitent's firm
  MARK       INTEGER NOT NULL DEFAULT 0,   -- 1: debts are kept as negative balances (report notes)
  IS_OWN     INTEGER NOT NULL DEFAULT 0,   -- 1: the processing centre's own emitent (exactly one)
  INN        TEXT,
  ADDRESS    TEXT,
  PHONE      TEXT);

CREATE TABLE FILIALS (
  ID_EMITENT INTEGER NOT NULL REFERENCES EMITENTS,
  ID_FILIAL  INTEGER NOT NULL,
  NAME       TEXT NOT NULL,
  ADDRESS    TEXT,
  PRIMARY KEY (ID_EMITENT, ID_FILIAL));

-- ===== Staff, users, rights =====
CREATE TABLE EMPLOYEES (
  ID_EMPLOYEE INTEGER PRIMARY KEY,
  NAME        TEXT NOT NULL,               -- surname and initials
  POST        TEXT,
  PHONE       TEXT);

-- Console users. The session's login (SESSION_USER()) is looked up here.
CREATE TABLE USERS (
  LOGIN       TEXT PRIMARY KEY,            -- upper case
  ID_EMPLOYEE INTEGER REFERENCES EMPLOYEES,
  FULL_NAME   TEXT NOT NULL,
  ALL_REPORTS INTEGER NOT NULL DEFAULT 0,  -- 1: every report is allowed
  ALL_CLIENTS INTEGER NOT NULL DEFAULT 0); -- 1: every client is visible

-- The report plug-in's catalogue, so that rights can be given per report.
CREATE TABLE REPORTS (
  REPORT_ID TEXT PRIMARY KEY,              -- the report's GUID, upper case, no braces
  NUM       INTEGER NOT NULL,
  CAPTION   TEXT NOT NULL);

-- Report rights of users without ALL_REPORTS; ACTIVE 0 keeps the row but takes the right away.
CREATE TABLE USER_REPORT_RIGHTS (
  LOGIN     TEXT NOT NULL REFERENCES USERS,
  REPORT_ID TEXT NOT NULL REFERENCES REPORTS,
  ACTIVE    INTEGER NOT NULL DEFAULT 1,
  PRIMARY KEY (LOGIN, REPORT_ID));

-- Access of users without ALL_CLIENTS: to whole client groups or to single clients.
CREATE TABLE USER_CLIENT_ACCESS (
  LOGIN     TEXT NOT NULL REFERENCES USERS,
  ID_GROUP  INTEGER,
  ID_CLIENT INTEGER,
  CHECK (ID_GROUP IS NOT NULL OR ID_CLIENT IS NOT NULL));

-- The console's system parameters ("E-MAIL&Srv", "COM_SETTINGS&RepTmpltFldr", "USER_NAME", ...).
-- LOGIN '' holds the value for everybody; a row with a user's login overrides it for that user.
CREATE TABLE SYS_PARAMS (
  NAME      TEXT NOT NULL,
  LOGIN     TEXT NOT NULL DEFAULT '',
  DATA_TYPE TEXT NOT NULL CHECK (DATA_TYPE IN ('INTEGER', 'FLOAT', 'STRING', 'BOOLEAN', 'DATETIME')),
  VALUE     TEXT,
  PRIMARY KEY (NAME, LOGIN));

-- ===== Clients =====
CREATE TABLE CLIENT_GROUPS (
  ID_GROUP INTEGER PRIMARY KEY,
  WHO      INTEGER NOT NULL,               -- the kind of clients the group holds (2 or 3)
  NAME     TEXT NOT NULL);

CREATE TABLE PRICE_SCHEMAS (
  ID_SCHEMA INTEGER PRIMARY KEY,           -- price (tariff) schema number
  NAME      TEXT NOT NULL);

CREATE TABLE CLIENTS (
  ID_CLIENT    INTEGER PRIMARY KEY,
  WHO          INTEGER NOT NULL CHECK (WHO IN (2, 3)),
  ID_EMITENT   INTEGER NOT NULL REFERENCES EMITENTS,  -- the emitent that serves the client
  ID_FILIAL    INTEGER,
  ID_GROUP     INTEGER NOT NULL REFERENCES CLIENT_GROUPS,
  NAME         TEXT NOT NULL,              -- short name ("ООО «Вектор»", "Иванов И. И.")
  FULL_NAME    TEXT NOT NULL,
  INN          TEXT,                       -- tax number
  KPP          TEXT,
  PASSPORT     TEXT,                       -- private persons
  ADDRESS      TEXT,
  PHONE        TEXT,
  CONTACT_FACE TEXT,
  EMAIL        TEXT,
  ID_MANAGER   INTEGER REFERENCES EMPLOYEES,
  IN_WORK      INTEGER NOT NULL DEFAULT 1, -- 0: the client is no longer served
  BLOCKED_DATE TEXT,                       -- when the client was blocked, NULL when not
  COMMENT      TEXT,
  ID_SCHEMA    INTEGER REFERENCES PRICE_SCHEMAS,
  DATE_CREATED TEXT NOT NULL);

CREATE TABLE CONTRACT_TYPES (
  ID_CONTRACT_TYPE INTEGER PRIMARY KEY,
  NAME             TEXT NOT NULL);

CREATE TABLE CONTRACTS (
  ID_CONTRACT      INTEGER PRIMARY KEY,
  ID_CLIENT        INTEGER NOT NULL REFERENCES CLIENTS,
  NUM              TEXT NOT NULL,
  ID_CONTRACT_TYPE INTEGER NOT NULL REFERENCES CONTRACT_TYPES,
  DATE_START       TEXT NOT NULL,
  DATE_END         TEXT,                   -- NULL: open-ended
  COMMENT          TEXT);

-- Firms that must not be served anywhere (the firms' stop list).
CREATE TABLE FIRM_STOP_LIST (
  ID_CLIENT INTEGER PRIMARY KEY REFERENCES CLIENTS,
  DATE_IN   TEXT NOT NULL,
  REASON    TEXT);

-- ===== Services =====
CREATE TABLE UNITS (
  ID_UNIT    INTEGER PRIMARY KEY,
  NAME       TEXT NOT NULL,
  SHORT_NAME TEXT NOT NULL);

CREATE TABLE GOODS_CATEGORIES (
  CTG_ID TEXT PRIMARY KEY,                 -- category code, a text
  NAME   TEXT NOT NULL);

CREATE TABLE SERVICES (
  ID_SERVICE INTEGER PRIMARY KEY,          -- 1 is the money service
  NAME       TEXT NOT NULL,
  SHORT_NAME TEXT NOT NULL,
  ID_UNIT    INTEGER NOT NULL REFERENCES UNITS,
  CTG_ID     TEXT NOT NULL REFERENCES GOODS_CATEGORIES,
  PRICE      REAL NOT NULL,                -- current retail price of one unit
  DENSITY    REAL NOT NULL DEFAULT 0);     -- kilograms per unit (fuels), 0 for others

CREATE TABLE CURRENCIES (
  ID_CURRENCY INTEGER PRIMARY KEY,         -- ISO number (643)
  NAME        TEXT NOT NULL,
  SHORT_NAME  TEXT NOT NULL);

-- ===== Points of service =====
CREATE TABLE POS (
  ID_POS     INTEGER PRIMARY KEY,
  ID_EMITENT INTEGER NOT NULL REFERENCES EMITENTS,
  ID_FILIAL  INTEGER NOT NULL,
  NUM        INTEGER NOT NULL,             -- number within the emitent
  NAME       TEXT NOT NULL,                -- "АЗС №12"
  FULL_NAME  TEXT NOT NULL,                -- "[0003] АЗС №12 Нефтесервис"
  ADDRESS    TEXT NOT NULL);

CREATE TABLE TERMINALS (
  ID_TERMINAL    INTEGER PRIMARY KEY,
  ID_POS         INTEGER NOT NULL REFERENCES POS,
  NUM            INTEGER NOT NULL,
  NAME           TEXT NOT NULL,
  SERIAL         TEXT NOT NULL,
  DATE_INSTALLED TEXT NOT NULL);

CREATE TABLE SHIFTS (
  ID_SHIFT    INTEGER PRIMARY KEY,
  ID_TERMINAL INTEGER NOT NULL REFERENCES TERMINALS,
  NUM         INTEGER NOT NULL,
  DATE_OPEN   TEXT NOT NULL,
  DATE_CLOSE  TEXT);

-- ===== Cards =====
CREATE TABLE CARD_TYPES (
  ID_CARD_TYPE INTEGER PRIMARY KEY,
  NAME         TEXT NOT NULL,
  SORT_ORDER   INTEGER NOT NULL);

CREATE TABLE CARD_STATES (
  ID_STATE      INTEGER PRIMARY KEY,
  NAME          TEXT NOT NULL,
  IS_ACTIVE     INTEGER NOT NULL,          -- 1: the card may be served
  IS_FORMATTED  INTEGER NOT NULL DEFAULT 0,-- 1: produced and formatted, not yet given out
  SORT_ORDER    INTEGER NOT NULL);

CREATE TABLE ONLINE_TYPES (
  ID_ONLINE_TYPE INTEGER PRIMARY KEY,
  NAME           TEXT NOT NULL);

CREATE TABLE CARDS (
  ID_CARD        INTEGER PRIMARY KEY,
  GRAF_NUM       INTEGER NOT NULL UNIQUE,  -- the number printed on the card
  ID_EMITENT     INTEGER NOT NULL REFERENCES EMITENTS,
  ID_CARD_TYPE   INTEGER NOT NULL REFERENCES CARD_TYPES,
  ID_STATE       INTEGER NOT NULL REFERENCES CARD_STATES,
  ID_CLIENT      INTEGER REFERENCES CLIENTS,  -- NULL while not given out
  OWNER          TEXT,                     -- holder: driver's name or the car's number
  DATE_PRODUCED  TEXT NOT NULL,
  DATE_ISSUE     TEXT,                     -- given to the client
  DATE_WITHDRAW  TEXT,                     -- taken back from the client
  DATE_STATE     TEXT,                     -- when the state was last changed
  COMMENT_STATE  TEXT,
  ID_ONLINE_TYPE INTEGER REFERENCES ONLINE_TYPES);  -- NULL: an offline card

CREATE TABLE ONLINE_OPERATIONS (
  ID_OPERATION INTEGER PRIMARY KEY,
  NAME         TEXT NOT NULL);

-- Changes of online cards (type switched, limits changed, ...) with the employee who made them.
CREATE TABLE ONLINE_CARD_HISTORY (
  ID             INTEGER PRIMARY KEY,
  ID_CARD        INTEGER NOT NULL REFERENCES CARDS,
  DATA_CHANGES   TEXT NOT NULL,
  ID_OPERATION   INTEGER NOT NULL REFERENCES ONLINE_OPERATIONS,
  ID_ONLINE_TYPE INTEGER REFERENCES ONLINE_TYPES,  -- the card's online type after the change
  DETAIL         TEXT,
  ID_EMPLOYEE    INTEGER REFERENCES EMPLOYEES);

-- Lock and unlock events of cards.
CREATE TABLE CARD_LOCKS (
  ID          INTEGER PRIMARY KEY,
  ID_CARD     INTEGER NOT NULL REFERENCES CARDS,
  DATEOF      TEXT NOT NULL,
  IS_LOCK     INTEGER NOT NULL,            -- 1 locked, 0 unlocked
  ID_EMPLOYEE INTEGER REFERENCES EMPLOYEES,
  REASON      TEXT);

-- The card black list sent to terminals.
CREATE TABLE CARD_BLACK_LIST (
  ID_CARD INTEGER PRIMARY KEY REFERENCES CARDS,
  DATE_IN TEXT NOT NULL,
  REASON  TEXT);

CREATE TABLE BLACK_LIST_TYPES (
  TYPE_BL INTEGER PRIMARY KEY,             -- 1 cards, 2 firms, 3 emitents
  NAME    TEXT NOT NULL);

-- What each terminal currently holds of each black list, per emitent: number of records.
CREATE TABLE TERMINAL_BLACK_LISTS (
  ID_TERMINAL INTEGER NOT NULL REFERENCES TERMINALS,
  TYPE_BL     INTEGER NOT NULL REFERENCES BLACK_LIST_TYPES,
  ID_EMITENT  INTEGER NOT NULL REFERENCES EMITENTS,
  AMOUNT      INTEGER NOT NULL,
  DATE_LOADED TEXT NOT NULL,
  PRIMARY KEY (ID_TERMINAL, TYPE_BL, ID_EMITENT));

-- ===== Accounts and purses =====
-- Client accounts, one per client, service and kind. LIMIT_TYPE 0 prepaid, 1 credit (OVERDRAFT
-- is how far the balance may go below 0). INFO_BARRIER and ALARM_BARRIER: the information and
-- the signal thresholds; a balance below one of them is reported.
CREATE TABLE ACCOUNTS (
  ID_ACCOUNT     INTEGER PRIMARY KEY,
  ID_CLIENT      INTEGER NOT NULL REFERENCES CLIENTS,
  ID_SERVICE     INTEGER NOT NULL REFERENCES SERVICES,
  IS_FIXED_PRICE INTEGER NOT NULL DEFAULT 0, -- 1: an account at a fixed price (ФЦ)
  BALANCE        REAL NOT NULL,
  LIMIT_TYPE     INTEGER NOT NULL DEFAULT 0,
  OVERDRAFT      REAL NOT NULL DEFAULT 0,
  INFO_BARRIER   REAL,
  ALARM_BARRIER  REAL,
  DAY_LIMIT      REAL,
  WEEK_LIMIT     REAL,
  MONTH_LIMIT    REAL,
  LIMIT_KIND     TEXT NOT NULL DEFAULT 'A', -- limits in 'A' amount (units) or 'S' sum (money)
  LAST_SUM       REAL,                      -- the last amount put on the account
  LAST_SUM_DATE  TEXT,                      -- and its date
  UNIQUE (ID_CLIENT, ID_SERVICE, IS_FIXED_PRICE));

-- Card purses per service. PURSE_KIND 1 "ЭК" (an electronic purse in units of the service),
-- 2 "ЭКФЦ" (an electronic purse at the fixed price FIXED_PRICE).
CREATE TABLE PURSES (
  ID_CARD     INTEGER NOT NULL REFERENCES CARDS,
  ID_SERVICE  INTEGER NOT NULL REFERENCES SERVICES,
  PURSE_KIND  INTEGER NOT NULL,
  ID_CURRENCY INTEGER NOT NULL REFERENCES CURRENCIES,
  BALANCE     REAL NOT NULL,
  FIXED_PRICE REAL,
  DAY_LIMIT   REAL,
  WEEK_LIMIT  REAL,
  MONTH_LIMIT REAL,
  PRIMARY KEY (ID_CARD, ID_SERVICE));

-- ===== Transactions =====
CREATE TABLE OPERATIONS (
  ID_OPERATION INTEGER PRIMARY KEY,        -- 1 service (sale), 2 return, 3 cancellation
  NAME         TEXT NOT NULL);

CREATE TABLE PAYMENT_TYPES (
  ID_PAYMENT_TYPE INTEGER PRIMARY KEY,
  NAME            TEXT NOT NULL);

-- Service transactions. DATEOF is when the card was served, DATE_REC when the transaction reached
-- the database (late for transactions a terminal delivered late). ID_CLIENT and CARD_EMITENT are
-- the card's client and emitent at the moment of service, POS_EMITENT the point's emitent; a
-- transaction whose two emitents differ is a transit one. Quantities and sums of returns are
-- negative.
CREATE TABLE TRANSACTIONS (
  ID_TRN          INTEGER PRIMARY KEY,
  DATEOF          TEXT NOT NULL,
  DATE_REC        TEXT NOT NULL,
  ID_CARD         INTEGER NOT NULL REFERENCES CARDS,
  ID_CLIENT       INTEGER,
  CARD_EMITENT    INTEGER NOT NULL,
  POS_EMITENT     INTEGER NOT NULL,
  ID_POS          INTEGER NOT NULL REFERENCES POS,
  ID_TERMINAL     INTEGER NOT NULL REFERENCES TERMINALS,
  ID_SHIFT        INTEGER REFERENCES SHIFTS,
  ID_SERVICE      INTEGER NOT NULL REFERENCES SERVICES,
  ID_OPERATION    INTEGER NOT NULL REFERENCES OPERATIONS,
  PURSE_KIND      INTEGER NOT NULL DEFAULT 0, -- paid from: 0 the client's account, 1 ЭК, 2 ЭКФЦ
  ID_PAYMENT_TYPE INTEGER NOT NULL REFERENCES PAYMENT_TYPES,
  AMOUNT          REAL NOT NULL,           -- quantity in the service's units
  MASS            REAL NOT NULL DEFAULT 0, -- kilograms
  BEFORE_PRICE    REAL NOT NULL,           -- price and sum before the discount
  BEFORE_SUMPRICE REAL NOT NULL,
  AFTER_PRICE     REAL NOT NULL,           -- price and sum after it
  AFTER_SUMPRICE  REAL NOT NULL,
  AFTER_DISCOUNT  REAL NOT NULL);          -- the discount: BEFORE_SUMPRICE - AFTER_SUMPRICE

-- Account movements: KIND 1 top-up, 2 write-off, 3 correction (either sign).
CREATE TABLE ACCOUNT_MOVES (
  ID              INTEGER PRIMARY KEY,
  ID_ACCOUNT      INTEGER NOT NULL REFERENCES ACCOUNTS,
  ID_CLIENT       INTEGER NOT NULL REFERENCES CLIENTS,
  ID_SERVICE      INTEGER NOT NULL REFERENCES SERVICES,
  ID_CARD         INTEGER REFERENCES CARDS, -- a move to or from a card's purse
  DATEOF          TEXT NOT NULL,
  KIND            INTEGER NOT NULL CHECK (KIND IN (1, 2, 3)),
  AMOUNT          REAL NOT NULL,           -- in units of the service
  SUMPRICE        REAL NOT NULL,           -- in money
  ID_PAYMENT_TYPE INTEGER NOT NULL REFERENCES PAYMENT_TYPES,
  COMMENT         TEXT);

-- Bonus points: accrued (positive) on services, spent (negative).
CREATE TABLE BONUSES (
  ID      INTEGER PRIMARY KEY,
  ID_CARD INTEGER NOT NULL REFERENCES CARDS,
  ID_TRN  INTEGER,
  DATEOF  TEXT NOT NULL,
  BONUS   REAL NOT NULL);

-- Retroactive price corrections: for clients on the schema, at the point (NULL: every point),
-- the service was to be sold at NEW_PRICE between DATE_FROM and DATE_TO.
CREATE TABLE PRICE_CORRECTIONS (
  ID         INTEGER PRIMARY KEY,
  ID_SCHEMA  INTEGER NOT NULL REFERENCES PRICE_SCHEMAS,
  ID_POS     INTEGER REFERENCES POS,
  ID_SERVICE INTEGER NOT NULL REFERENCES SERVICES,
  DATE_FROM  TEXT NOT NULL,
  DATE_TO    TEXT NOT NULL,
  NEW_PRICE  REAL NOT NULL);

-- ===== Questionnaires =====
CREATE TABLE FORMS (
  ID_FORM INTEGER PRIMARY KEY,
  NAME    TEXT NOT NULL);

CREATE TABLE QUESTIONS (
  ID_QUESTION INTEGER NOT NULL,
  ID_FORM     INTEGER NOT NULL REFERENCES FORMS,
  QUESTION    TEXT NOT NULL,
  PRIMARY KEY (ID_QUESTION, ID_FORM));

CREATE TABLE ANSWERS (
  ID_CLIENT   INTEGER NOT NULL REFERENCES CLIENTS,
  ID_FORM     INTEGER NOT NULL,
  ID_QUESTION INTEGER NOT NULL,
  ANSWER      TEXT NOT NULL,
  DATE_ANSWER TEXT NOT NULL,
  PRIMARY KEY (ID_CLIENT, ID_FORM, ID_QUESTION));

-- ===== Stored selections and tick marks (written by the plug-in through the packages) =====
-- Selections the report window stores before it runs a report, per user and key
-- (TEMPORARY_TABLES_PACK). The report's procedure reads the rows of its key.
CREATE TABLE X$TEMP_ID (
  LOGIN   TEXT NOT NULL,
  SEL_KEY TEXT NOT NULL,
  ID      INTEGER,
  VALUE   REAL);
CREATE INDEX X$TEMP_ID_KEY ON X$TEMP_ID (LOGIN, SEL_KEY, ID);

CREATE TABLE X$TEMP_SECONDARY_ID (
  LOGIN        TEXT NOT NULL,
  SEL_KEY      TEXT NOT NULL,
  ID           INTEGER,
  SECONDARY_ID INTEGER);
CREATE INDEX X$TEMP_SECONDARY_ID_KEY ON X$TEMP_SECONDARY_ID (LOGIN, SEL_KEY, ID);

CREATE TABLE X$TEMP_CLIENT_NAME (
  LOGIN     TEXT NOT NULL,
  SEL_KEY   TEXT NOT NULL,
  ID        INTEGER,
  TYPE_CODE INTEGER,                       -- 2 a firm, 3 a private person
  NAME      TEXT);
CREATE INDEX X$TEMP_CLIENT_NAME_KEY ON X$TEMP_CLIENT_NAME (LOGIN, SEL_KEY, ID);

-- Fast record selection (TEMP_SELECT_PACK): the lists whose ticks the database keeps, and their
-- ticked rows (ROW_ID is the list's ROWID_QUERY value as text).
CREATE TABLE RCHECK_QUERIES (
  LOGIN        TEXT NOT NULL,
  GUID_SERVICE TEXT NOT NULL,
  NAME_QUERY   TEXT NOT NULL,
  LAST_SQL     TEXT,                       -- the list's query as last sent
  PRIMARY KEY (LOGIN, GUID_SERVICE, NAME_QUERY));

CREATE TABLE RCHECK_MARKS (
  LOGIN        TEXT NOT NULL,
  GUID_SERVICE TEXT NOT NULL,
  NAME_QUERY   TEXT NOT NULL,
  ROW_ID       TEXT NOT NULL,
  PENDING      INTEGER NOT NULL DEFAULT 0, -- 1 only inside RCHECK_ALL while inverting
  PRIMARY KEY (LOGIN, GUID_SERVICE, NAME_QUERY, ROW_ID));
