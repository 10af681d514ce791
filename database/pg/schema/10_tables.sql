-- Tables of the processing centre on a PostgreSQL server, in the working schema (search_path). The
-- same tables as the embedded database: dates are timestamps to the second, money and quantities
-- double precision (the embedded database's REAL, so that sums come out the same), texts compare
-- byte by byte (COLLATE "C", as the embedded database orders them). The references between the
-- tables are declared in 90_indexes.sql, once the rows are in: checked in bulk, not row by row.
-- Client kinds (CLIENTS.WHO): 2 a legal person (firm), 3 a private person. Service 1 is money.

-- ===== Emitents =====
CREATE TABLE EMITENTS (
  ID_EMITENT bigint PRIMARY KEY,          -- emitent number
  NAME       text COLLATE "C" NOT NULL,                -- short name
  FIRM_NAME  text COLLATE "C" NOT NULL,                -- the emitent's firm
  MARK       bigint NOT NULL DEFAULT 0,   -- 1: debts are kept as negative balances (report notes)
  IS_OWN     bigint NOT NULL DEFAULT 0,   -- 1: the processing centre's own emitent (exactly one)
  INN        text COLLATE "C",
  ADDRESS    text COLLATE "C",
  PHONE      text COLLATE "C");

CREATE TABLE FILIALS (
  ID_EMITENT bigint NOT NULL,
  ID_FILIAL  bigint NOT NULL,
  NAME       text COLLATE "C" NOT NULL,
  ADDRESS    text COLLATE "C",
  PRIMARY KEY (ID_EMITENT, ID_FILIAL));

-- ===== Staff, users, rights =====
CREATE TABLE EMPLOYEES (
  ID_EMPLOYEE bigint PRIMARY KEY,
  NAME        text COLLATE "C" NOT NULL,               -- surname and initials
  POST        text COLLATE "C",
  PHONE       text COLLATE "C");

-- Console users. The session's login (SESSION_USER()) is looked up here.
CREATE TABLE USERS (
  LOGIN       text COLLATE "C" PRIMARY KEY,            -- upper case
  ID_EMPLOYEE bigint,                      -- the staff record (EMPLOYEES), loaded with the staff
  FULL_NAME   text COLLATE "C" NOT NULL,
  ALL_REPORTS bigint NOT NULL DEFAULT 0,  -- 1: every report is allowed
  ALL_CLIENTS bigint NOT NULL DEFAULT 0); -- 1: every client is visible

-- The report plug-in's catalogue, so that rights can be given per report.
CREATE TABLE REPORTS (
  REPORT_ID text COLLATE "C" PRIMARY KEY,              -- the report's GUID, upper case, no braces
  NUM       bigint NOT NULL,
  CAPTION   text COLLATE "C" NOT NULL);

-- Report rights of users without ALL_REPORTS; ACTIVE 0 keeps the row but takes the right away.
CREATE TABLE USER_REPORT_RIGHTS (
  LOGIN     text COLLATE "C" NOT NULL,
  REPORT_ID text COLLATE "C" NOT NULL,
  ACTIVE    bigint NOT NULL DEFAULT 1,
  PRIMARY KEY (LOGIN, REPORT_ID));

-- Access of users without ALL_CLIENTS: to whole client groups or to single clients.
CREATE TABLE USER_CLIENT_ACCESS (
  LOGIN     text COLLATE "C" NOT NULL,
  ID_GROUP  bigint,
  ID_CLIENT bigint,
  CHECK (ID_GROUP IS NOT NULL OR ID_CLIENT IS NOT NULL));

-- The console's system parameters ("E-MAIL&Srv", "COM_SETTINGS&RepTmpltFldr", "USER_NAME", ...).
-- LOGIN '' holds the value for everybody; a row with a user's login overrides it for that user.
CREATE TABLE SYS_PARAMS (
  NAME      text COLLATE "C" NOT NULL,
  LOGIN     text COLLATE "C" NOT NULL DEFAULT '',
  DATA_TYPE text COLLATE "C" NOT NULL CHECK (DATA_TYPE IN ('INTEGER', 'FLOAT', 'STRING', 'BOOLEAN', 'DATETIME')),
  VALUE     text COLLATE "C",
  PRIMARY KEY (NAME, LOGIN));

-- ===== Clients =====
CREATE TABLE CLIENT_GROUPS (
  ID_GROUP bigint PRIMARY KEY,
  WHO      bigint NOT NULL,               -- the kind of clients the group holds (2 or 3)
  NAME     text COLLATE "C" NOT NULL);

CREATE TABLE PRICE_SCHEMAS (
  ID_SCHEMA bigint PRIMARY KEY,           -- price (tariff) schema number
  NAME      text COLLATE "C" NOT NULL);

CREATE TABLE CLIENTS (
  ID_CLIENT    bigint PRIMARY KEY,
  WHO          bigint NOT NULL CHECK (WHO IN (2, 3)),
  ID_EMITENT   bigint NOT NULL,  -- the emitent that serves the client
  ID_FILIAL    bigint,
  ID_GROUP     bigint NOT NULL,
  NAME         text COLLATE "C" NOT NULL,              -- short name ("ООО «Вектор»", "Иванов И. И.")
  FULL_NAME    text COLLATE "C" NOT NULL,
  INN          text COLLATE "C",                       -- tax number
  KPP          text COLLATE "C",
  PASSPORT     text COLLATE "C",                       -- private persons
  ADDRESS      text COLLATE "C",
  PHONE        text COLLATE "C",
  CONTACT_FACE text COLLATE "C",
  EMAIL        text COLLATE "C",
  ID_MANAGER   bigint,
  IN_WORK      bigint NOT NULL DEFAULT 1, -- 0: the client is no longer served
  BLOCKED_DATE timestamp(0),                       -- when the client was blocked, NULL when not
  COMMENT      text COLLATE "C",
  ID_SCHEMA    bigint,
  DATE_CREATED timestamp(0) NOT NULL);

CREATE TABLE CONTRACT_TYPES (
  ID_CONTRACT_TYPE bigint PRIMARY KEY,
  NAME             text COLLATE "C" NOT NULL);

CREATE TABLE CONTRACTS (
  ID_CONTRACT      bigint PRIMARY KEY,
  ID_CLIENT        bigint NOT NULL,
  NUM              text COLLATE "C" NOT NULL,
  ID_CONTRACT_TYPE bigint NOT NULL,
  DATE_START       timestamp(0) NOT NULL,
  DATE_END         timestamp(0),                   -- NULL: open-ended
  COMMENT          text COLLATE "C");

-- Firms that must not be served anywhere (the firms' stop list).
CREATE TABLE FIRM_STOP_LIST (
  ID_CLIENT bigint PRIMARY KEY,
  DATE_IN   timestamp(0) NOT NULL,
  REASON    text COLLATE "C");

-- ===== Services =====
CREATE TABLE UNITS (
  ID_UNIT    bigint PRIMARY KEY,
  NAME       text COLLATE "C" NOT NULL,
  SHORT_NAME text COLLATE "C" NOT NULL);

CREATE TABLE GOODS_CATEGORIES (
  CTG_ID text COLLATE "C" PRIMARY KEY,                 -- category code, a text
  NAME   text COLLATE "C" NOT NULL);

CREATE TABLE SERVICES (
  ID_SERVICE bigint PRIMARY KEY,          -- 1 is the money service
  NAME       text COLLATE "C" NOT NULL,
  SHORT_NAME text COLLATE "C" NOT NULL,
  ID_UNIT    bigint NOT NULL,
  CTG_ID     text COLLATE "C" NOT NULL,
  PRICE      double precision NOT NULL,                -- current retail price of one unit
  DENSITY    double precision NOT NULL DEFAULT 0);     -- kilograms per unit (fuels), 0 for others

CREATE TABLE CURRENCIES (
  ID_CURRENCY bigint PRIMARY KEY,         -- ISO number (643)
  NAME        text COLLATE "C" NOT NULL,
  SHORT_NAME  text COLLATE "C" NOT NULL);

-- ===== Points of service =====
CREATE TABLE POS (
  ID_POS     bigint PRIMARY KEY,
  ID_EMITENT bigint NOT NULL,
  ID_FILIAL  bigint NOT NULL,
  NUM        bigint NOT NULL,             -- number within the emitent
  NAME       text COLLATE "C" NOT NULL,                -- "АЗС №12"
  FULL_NAME  text COLLATE "C" NOT NULL,                -- "[0003] АЗС №12 Нефтесервис"
  ADDRESS    text COLLATE "C" NOT NULL);

CREATE TABLE TERMINALS (
  ID_TERMINAL    bigint PRIMARY KEY,
  ID_POS         bigint NOT NULL,
  NUM            bigint NOT NULL,
  NAME           text COLLATE "C" NOT NULL,
  SERIAL         text COLLATE "C" NOT NULL,
  DATE_INSTALLED timestamp(0) NOT NULL);

CREATE TABLE SHIFTS (
  ID_SHIFT    bigint PRIMARY KEY,
  ID_TERMINAL bigint NOT NULL,
  NUM         bigint NOT NULL,
  DATE_OPEN   timestamp(0) NOT NULL,
  DATE_CLOSE  timestamp(0));

-- ===== Cards =====
CREATE TABLE CARD_TYPES (
  ID_CARD_TYPE bigint PRIMARY KEY,
  NAME         text COLLATE "C" NOT NULL,
  SORT_ORDER   bigint NOT NULL);

CREATE TABLE CARD_STATES (
  ID_STATE      bigint PRIMARY KEY,
  NAME          text COLLATE "C" NOT NULL,
  IS_ACTIVE     bigint NOT NULL,          -- 1: the card may be served
  IS_FORMATTED  bigint NOT NULL DEFAULT 0,-- 1: produced and formatted, not yet given out
  SORT_ORDER    bigint NOT NULL);

CREATE TABLE ONLINE_TYPES (
  ID_ONLINE_TYPE bigint PRIMARY KEY,
  NAME           text COLLATE "C" NOT NULL);

CREATE TABLE CARDS (
  ID_CARD        bigint PRIMARY KEY,
  GRAF_NUM       bigint NOT NULL UNIQUE,  -- the number printed on the card
  ID_EMITENT     bigint NOT NULL,
  ID_CARD_TYPE   bigint NOT NULL,
  ID_STATE       bigint NOT NULL,
  ID_CLIENT      bigint,  -- NULL while not given out
  OWNER          text COLLATE "C",                     -- holder: driver's name or the car's number
  DATE_PRODUCED  timestamp(0) NOT NULL,
  DATE_ISSUE     timestamp(0),                     -- given to the client
  DATE_WITHDRAW  timestamp(0),                     -- taken back from the client
  DATE_STATE     timestamp(0),                     -- when the state was last changed
  COMMENT_STATE  text COLLATE "C",
  ID_ONLINE_TYPE bigint);  -- NULL: an offline card

CREATE TABLE ONLINE_OPERATIONS (
  ID_OPERATION bigint PRIMARY KEY,
  NAME         text COLLATE "C" NOT NULL);

-- Changes of online cards (type switched, limits changed, ...) with the employee who made them.
CREATE TABLE ONLINE_CARD_HISTORY (
  ID             bigint PRIMARY KEY,
  ID_CARD        bigint NOT NULL,
  DATA_CHANGES   timestamp(0) NOT NULL,
  ID_OPERATION   bigint NOT NULL,
  ID_ONLINE_TYPE bigint,  -- the card's online type after the change
  DETAIL         text COLLATE "C",
  ID_EMPLOYEE    bigint);

-- Lock and unlock events of cards.
CREATE TABLE CARD_LOCKS (
  ID          bigint PRIMARY KEY,
  ID_CARD     bigint NOT NULL,
  DATEOF      timestamp(0) NOT NULL,
  IS_LOCK     bigint NOT NULL,            -- 1 locked, 0 unlocked
  ID_EMPLOYEE bigint,
  REASON      text COLLATE "C");

-- The card black list sent to terminals.
CREATE TABLE CARD_BLACK_LIST (
  ID_CARD bigint PRIMARY KEY,
  DATE_IN timestamp(0) NOT NULL,
  REASON  text COLLATE "C");

CREATE TABLE BLACK_LIST_TYPES (
  TYPE_BL bigint PRIMARY KEY,             -- 1 cards, 2 firms, 3 emitents
  NAME    text COLLATE "C" NOT NULL);

-- What each terminal currently holds of each black list, per emitent: number of records.
CREATE TABLE TERMINAL_BLACK_LISTS (
  ID_TERMINAL bigint NOT NULL,
  TYPE_BL     bigint NOT NULL,
  ID_EMITENT  bigint NOT NULL,
  AMOUNT      bigint NOT NULL,
  DATE_LOADED timestamp(0) NOT NULL,
  PRIMARY KEY (ID_TERMINAL, TYPE_BL, ID_EMITENT));

-- ===== Accounts and purses =====
-- Client accounts, one per client, service and kind. LIMIT_TYPE 0 prepaid, 1 credit (OVERDRAFT
-- is how far the balance may go below 0). INFO_BARRIER and ALARM_BARRIER: the information and
-- the signal thresholds; a balance below one of them is reported.
CREATE TABLE ACCOUNTS (
  ID_ACCOUNT     bigint PRIMARY KEY,
  ID_CLIENT      bigint NOT NULL,
  ID_SERVICE     bigint NOT NULL,
  IS_FIXED_PRICE bigint NOT NULL DEFAULT 0, -- 1: an account at a fixed price (ФЦ)
  BALANCE        double precision NOT NULL,
  LIMIT_TYPE     bigint NOT NULL DEFAULT 0,
  OVERDRAFT      double precision NOT NULL DEFAULT 0,
  INFO_BARRIER   double precision,
  ALARM_BARRIER  double precision,
  DAY_LIMIT      double precision,
  WEEK_LIMIT     double precision,
  MONTH_LIMIT    double precision,
  LIMIT_KIND     text COLLATE "C" NOT NULL DEFAULT 'A', -- limits in 'A' amount (units) or 'S' sum (money)
  LAST_SUM       double precision,                      -- the last amount put on the account
  LAST_SUM_DATE  timestamp(0),                      -- and its date
  UNIQUE (ID_CLIENT, ID_SERVICE, IS_FIXED_PRICE));

-- Card purses per service. PURSE_KIND 1 "ЭК" (an electronic purse in units of the service),
-- 2 "ЭКФЦ" (an electronic purse at the fixed price FIXED_PRICE).
CREATE TABLE PURSES (
  ID_CARD     bigint NOT NULL,
  ID_SERVICE  bigint NOT NULL,
  PURSE_KIND  bigint NOT NULL,
  ID_CURRENCY bigint NOT NULL,
  BALANCE     double precision NOT NULL,
  FIXED_PRICE double precision,
  DAY_LIMIT   double precision,
  WEEK_LIMIT  double precision,
  MONTH_LIMIT double precision,
  PRIMARY KEY (ID_CARD, ID_SERVICE));

-- ===== Transactions =====
CREATE TABLE OPERATIONS (
  ID_OPERATION bigint PRIMARY KEY,        -- 1 service (sale), 2 return, 3 cancellation
  NAME         text COLLATE "C" NOT NULL);

CREATE TABLE PAYMENT_TYPES (
  ID_PAYMENT_TYPE bigint PRIMARY KEY,
  NAME            text COLLATE "C" NOT NULL);

-- Service transactions. DATEOF is when the card was served, DATE_REC when the transaction reached
-- the database (late for transactions a terminal delivered late). ID_CLIENT and CARD_EMITENT are
-- the card's client and emitent at the moment of service, POS_EMITENT the point's emitent; a
-- transaction whose two emitents differ is a transit one. Quantities and sums of returns are
-- negative.
CREATE TABLE TRANSACTIONS (
  ID_TRN          bigint PRIMARY KEY,
  DATEOF          timestamp(0) NOT NULL,
  DATE_REC        timestamp(0) NOT NULL,
  ID_CARD         bigint NOT NULL,
  ID_CLIENT       bigint,
  CARD_EMITENT    bigint NOT NULL,
  POS_EMITENT     bigint NOT NULL,
  ID_POS          bigint NOT NULL,
  ID_TERMINAL     bigint NOT NULL,
  ID_SHIFT        bigint,
  ID_SERVICE      bigint NOT NULL,
  ID_OPERATION    bigint NOT NULL,
  PURSE_KIND      bigint NOT NULL DEFAULT 0, -- paid from: 0 the client's account, 1 ЭК, 2 ЭКФЦ
  ID_PAYMENT_TYPE bigint NOT NULL,
  AMOUNT          double precision NOT NULL,           -- quantity in the service's units
  MASS            double precision NOT NULL DEFAULT 0, -- kilograms
  BEFORE_PRICE    double precision NOT NULL,           -- price and sum before the discount
  BEFORE_SUMPRICE double precision NOT NULL,
  AFTER_PRICE     double precision NOT NULL,           -- price and sum after it
  AFTER_SUMPRICE  double precision NOT NULL,
  AFTER_DISCOUNT  double precision NOT NULL);          -- the discount: BEFORE_SUMPRICE - AFTER_SUMPRICE

-- Account movements: KIND 1 top-up, 2 write-off, 3 correction (either sign).
CREATE TABLE ACCOUNT_MOVES (
  ID              bigint PRIMARY KEY,
  ID_ACCOUNT      bigint NOT NULL,
  ID_CLIENT       bigint NOT NULL,
  ID_SERVICE      bigint NOT NULL,
  ID_CARD         bigint, -- a move to or from a card's purse
  DATEOF          timestamp(0) NOT NULL,
  KIND            bigint NOT NULL CHECK (KIND IN (1, 2, 3)),
  AMOUNT          double precision NOT NULL,           -- in units of the service
  SUMPRICE        double precision NOT NULL,           -- in money
  ID_PAYMENT_TYPE bigint NOT NULL,
  COMMENT         text COLLATE "C");

-- Bonus points: accrued (positive) on services, spent (negative).
CREATE TABLE BONUSES (
  ID      bigint PRIMARY KEY,
  ID_CARD bigint NOT NULL,
  ID_TRN  bigint,
  DATEOF  timestamp(0) NOT NULL,
  BONUS   double precision NOT NULL);

-- Retroactive price corrections: for clients on the schema, at the point (NULL: every point),
-- the service was to be sold at NEW_PRICE between DATE_FROM and DATE_TO.
CREATE TABLE PRICE_CORRECTIONS (
  ID         bigint PRIMARY KEY,
  ID_SCHEMA  bigint NOT NULL,
  ID_POS     bigint,
  ID_SERVICE bigint NOT NULL,
  DATE_FROM  timestamp(0) NOT NULL,
  DATE_TO    timestamp(0) NOT NULL,
  NEW_PRICE  double precision NOT NULL);

-- ===== Questionnaires =====
CREATE TABLE FORMS (
  ID_FORM bigint PRIMARY KEY,
  NAME    text COLLATE "C" NOT NULL);

CREATE TABLE QUESTIONS (
  ID_QUESTION bigint NOT NULL,
  ID_FORM     bigint NOT NULL,
  QUESTION    text COLLATE "C" NOT NULL,
  PRIMARY KEY (ID_QUESTION, ID_FORM));

CREATE TABLE ANSWERS (
  ID_CLIENT   bigint NOT NULL,
  ID_FORM     bigint NOT NULL,
  ID_QUESTION bigint NOT NULL,
  ANSWER      text COLLATE "C" NOT NULL,
  DATE_ANSWER timestamp(0) NOT NULL,
  PRIMARY KEY (ID_CLIENT, ID_FORM, ID_QUESTION));

-- ===== Stored selections and tick marks (written by the plug-in through the packages) =====
-- Selections the report window stores before it runs a report, per user and key
-- (TEMPORARY_TABLES_PACK). The report's procedure reads the rows of its key.
CREATE TABLE X$TEMP_ID (
  LOGIN   text COLLATE "C" NOT NULL,
  SEL_KEY text COLLATE "C" NOT NULL,
  ID      bigint,
  VALUE   double precision);
CREATE INDEX x$TEMP_ID_KEY ON X$TEMP_ID (LOGIN, SEL_KEY, ID);

CREATE TABLE X$TEMP_SECONDARY_ID (
  LOGIN        text COLLATE "C" NOT NULL,
  SEL_KEY      text COLLATE "C" NOT NULL,
  ID           bigint,
  SECONDARY_ID bigint);
CREATE INDEX x$TEMP_SECONDARY_ID_KEY ON X$TEMP_SECONDARY_ID (LOGIN, SEL_KEY, ID);

CREATE TABLE X$TEMP_CLIENT_NAME (
  LOGIN     text COLLATE "C" NOT NULL,
  SEL_KEY   text COLLATE "C" NOT NULL,
  ID        bigint,
  TYPE_CODE bigint,                       -- 2 a firm, 3 a private person
  NAME      text COLLATE "C");
CREATE INDEX x$TEMP_CLIENT_NAME_KEY ON X$TEMP_CLIENT_NAME (LOGIN, SEL_KEY, ID);

-- Fast record selection (TEMP_SELECT_PACK): the lists whose ticks the database keeps, and their
-- ticked rows (ROW_ID is the list's ROWID_QUERY value as text).
CREATE TABLE RCHECK_QUERIES (
  LOGIN        text COLLATE "C" NOT NULL,
  GUID_SERVICE text COLLATE "C" NOT NULL,
  NAME_QUERY   text COLLATE "C" NOT NULL,
  LAST_SQL     text COLLATE "C",                       -- the list's query as last sent
  PRIMARY KEY (LOGIN, GUID_SERVICE, NAME_QUERY));

CREATE TABLE RCHECK_MARKS (
  LOGIN        text COLLATE "C" NOT NULL,
  GUID_SERVICE text COLLATE "C" NOT NULL,
  NAME_QUERY   text COLLATE "C" NOT NULL,
  ROW_ID       text COLLATE "C" NOT NULL,
  PENDING      bigint NOT NULL DEFAULT 0, -- 1 only inside RCHECK_ALL while inverting
  PRIMARY KEY (LOGIN, GUID_SERVICE, NAME_QUERY, ROW_ID));

-- The routine catalogue: what the driver reads to call a routine (parameters in call order, the
-- columns of its cursors) and the package variables. The bodies are the functions of routines/.
CREATE TABLE SYS_ROUTINES (
  PACKAGE     text COLLATE "C" NOT NULL,
  NAME        text COLLATE "C" NOT NULL,
  KIND        text COLLATE "C" NOT NULL CHECK (KIND IN ('PROCEDURE', 'FUNCTION')),
  RESULT_TYPE text COLLATE "C",
  DESCRIPTION text COLLATE "C" NOT NULL,
  PRIMARY KEY (PACKAGE, NAME));
CREATE TABLE SYS_ROUTINE_PARAMS (
  PACKAGE   text COLLATE "C" NOT NULL,
  ROUTINE   text COLLATE "C" NOT NULL,
  POSITION  bigint NOT NULL,
  NAME      text COLLATE "C" NOT NULL,
  DATA_TYPE text COLLATE "C" NOT NULL,
  DIRECTION text COLLATE "C" NOT NULL,
  PRIMARY KEY (PACKAGE, ROUTINE, NAME));
CREATE TABLE SYS_ROUTINE_COLUMNS (
  PACKAGE   text COLLATE "C" NOT NULL,
  ROUTINE   text COLLATE "C" NOT NULL,
  PARAM     text COLLATE "C" NOT NULL,
  POSITION  bigint NOT NULL,
  NAME      text COLLATE "C" NOT NULL,
  DATA_TYPE text COLLATE "C" NOT NULL,
  SIZE      bigint NOT NULL DEFAULT 0,
  PRIMARY KEY (PACKAGE, ROUTINE, PARAM, POSITION));
CREATE TABLE SYS_PACKAGE_VARS (
  PACKAGE   text COLLATE "C" NOT NULL,
  NAME      text COLLATE "C" NOT NULL,
  DATA_TYPE text COLLATE "C" NOT NULL,
  VALUE_SQL text COLLATE "C" NOT NULL,
  PRIMARY KEY (PACKAGE, NAME));
