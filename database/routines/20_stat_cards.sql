-- STAT_PACK: cards (states, black lists, locks, cards without service, cards held by clients).
-- Reports whose description says so show only the clients the session's user may see (V_ACCESS).

--@routine STAT_PACK.GET_STATE_CARD_COUNT PROCEDURE
--@description Own cards by card type and state: given out to private persons and to firms within the period, and all cards of the type in that state; P_FORMAT_SELECT 1 also lists the formatted cards not yet given out.
--@param STARTDATE DATETIME IN
--@param FINISHDATE DATETIME IN
--@param P_FORMAT_SELECT INTEGER IN
--@param DATASET CURSOR OUT
--@col SORT_ORDER INTEGER
--@col CARDTYPE STRING 19
--@col STATE STRING 24
--@col CARD_PRODUCED_PERSON INTEGER
--@col CARD_PRODUCED_FIRM INTEGER
--@col ALL_CARD INTEGER
--@step DATASET
SELECT t.SORT_ORDER * 100 + s.SORT_ORDER AS SORT_ORDER, t.NAME AS CARDTYPE, s.NAME AS STATE,
       SUM(CASE WHEN cl.WHO = 3 AND c.DATE_ISSUE BETWEEN :STARTDATE AND :FINISHDATE THEN 1 ELSE 0 END) AS CARD_PRODUCED_PERSON,
       SUM(CASE WHEN cl.WHO = 2 AND c.DATE_ISSUE BETWEEN :STARTDATE AND :FINISHDATE THEN 1 ELSE 0 END) AS CARD_PRODUCED_FIRM,
       COUNT(*) AS ALL_CARD
FROM CARDS c
JOIN CARD_TYPES t ON t.ID_CARD_TYPE = c.ID_CARD_TYPE
JOIN CARD_STATES s ON s.ID_STATE = c.ID_STATE
LEFT JOIN CLIENTS cl ON cl.ID_CLIENT = c.ID_CLIENT
WHERE c.ID_EMITENT = (SELECT ID_EMITENT FROM EMITENTS WHERE IS_OWN = 1)
  AND (s.IS_FORMATTED = 0 OR COALESCE(:P_FORMAT_SELECT, 0) = 1)
GROUP BY t.ID_CARD_TYPE, s.ID_STATE
ORDER BY 1

--@routine STAT_PACK.GET_CARD_IN_BLACK_LIST FUNCTION CURSOR
--@description Cards in the black list with client, state, holder, date and reason, by client (with the client group when P_GROUP is 1); staff access rights apply.
--@param P_GROUP INTEGER IN
--@col client STRING 255
--@col graf_number_card STRING 20
--@col state STRING 24
--@col owner STRING 100
--@col datetime DATETIME
--@col comment_state STRING 255
--@col NAME_GROUP STRING 100
--@step RESULT
SELECT cl.NAME AS client, CAST(c.GRAF_NUM AS TEXT) AS graf_number_card, s.NAME AS state,
       COALESCE(c.OWNER, '') AS owner, b.DATE_IN AS datetime,
       COALESCE(b.REASON, c.COMMENT_STATE, '') AS comment_state,
       CASE WHEN COALESCE(:P_GROUP, 0) = 1 THEN g.NAME ELSE '' END AS NAME_GROUP
FROM CARD_BLACK_LIST b
JOIN CARDS c ON c.ID_CARD = b.ID_CARD
JOIN CARD_STATES s ON s.ID_STATE = c.ID_STATE
JOIN CLIENTS cl ON cl.ID_CLIENT = c.ID_CLIENT
JOIN CLIENT_GROUPS g ON g.ID_GROUP = cl.ID_GROUP
WHERE cl.ID_CLIENT IN (SELECT ID_CLIENT FROM V_ACCESS)
ORDER BY CASE WHEN COALESCE(:P_GROUP, 0) = 1 THEN g.NAME ELSE '' END, cl.NAME, cl.ID_CLIENT, c.GRAF_NUM

--@routine STAT_PACK.GET_CARD_WITHOUT_TRN PROCEDURE
--@description Cards in clients' hands given out before P_DISTRIBUTE_DATE (that day included) and not served since PDATEOF, by client kind (who 1 firm, 0 private person), client and card state; staff access rights apply.
--@param PDATEOF DATETIME IN
--@param P_DISTRIBUTE_DATE DATETIME IN
--@param P_GROUP INTEGER IN
--@param DATASET CURSOR OUT
--@col who INTEGER
--@col id_client INTEGER
--@col grafnum STRING 20
--@col state STRING 24
--@col client_name STRING 255
--@col name_GROUP STRING 100
--@step DATASET
SELECT CASE WHEN cl.WHO = 2 THEN 1 ELSE 0 END AS who, cl.ID_CLIENT AS id_client,
       CAST(c.GRAF_NUM AS TEXT) AS grafnum, s.NAME AS state, cl.NAME AS client_name,
       CASE WHEN COALESCE(:P_GROUP, 0) = 1 THEN g.NAME ELSE '' END AS name_GROUP
FROM CARDS c
JOIN CLIENTS cl ON cl.ID_CLIENT = c.ID_CLIENT
JOIN CLIENT_GROUPS g ON g.ID_GROUP = cl.ID_GROUP
JOIN CARD_STATES s ON s.ID_STATE = c.ID_STATE
WHERE c.DATE_WITHDRAW IS NULL
  AND c.DATE_ISSUE < datetime(date(:P_DISTRIBUTE_DATE), '+1 day')
  AND NOT EXISTS (SELECT 1 FROM TRANSACTIONS t WHERE t.ID_CARD = c.ID_CARD AND t.DATEOF >= :PDATEOF)
  AND cl.ID_CLIENT IN (SELECT ID_CLIENT FROM V_ACCESS)
ORDER BY 1 DESC, cl.NAME, cl.ID_CLIENT, s.SORT_ORDER, c.GRAF_NUM

--@routine STAT_PACK.GET_CARD_WITHOUT_TRN_2 PROCEDURE
--@description Cards in clients' hands not served for P_PERIOD_LENGTH days, months or years (P_PERIOD_MEASUREMENT D, M, Y) before P_DATE_OF, with their positive ЭК/ЭКФЦ purse balances and the money value; with P_USE_DATE_BEGIN 1 only cards last served on or after P_DATE_BEGIN. TYPE_CARD 1 active cards, WHO 2 private persons (1 firms).
--@param P_DATE_OF DATETIME IN
--@param P_PERIOD_LENGTH FLOAT IN
--@param P_PERIOD_MEASUREMENT STRING IN
--@param P_DATE_BEGIN DATETIME IN
--@param P_USE_DATE_BEGIN FLOAT IN
--@param P_GROUP FLOAT IN
--@param DATASET CURSOR OUT
--@col TYPE_CARD INTEGER
--@col WHO INTEGER
--@col ID_CLIENT INTEGER
--@col CLIENT_NAME STRING 255
--@col GRAFNUM STRING 40
--@col STATE STRING 24
--@col SERVICE STRING 100
--@col BALANCE FLOAT
--@col PRICE FLOAT
--@col BALANCE_SUM FLOAT
--@col DATE_OF DATETIME
--@step
INSERT INTO SYS_FAIL SELECT 'BAD_PERIOD_UNIT' WHERE UPPER(COALESCE(:P_PERIOD_MEASUREMENT, '')) NOT IN ('D', 'M', 'Y')
--@step
INSERT INTO SYS_FAIL SELECT 'BAD_PERIOD_LENGTH' WHERE COALESCE(:P_PERIOD_LENGTH, 0) < 1
--@step
INSERT INTO SYS_FAIL SELECT 'NO_DATE' WHERE :P_DATE_OF IS NULL OR (COALESCE(:P_USE_DATE_BEGIN, 0) = 1 AND :P_DATE_BEGIN IS NULL)
--@step DATASET
-- A month or a year back lands on the same day, or on the last day of a shorter month (31 March less
-- a month is 28 February, not 3 March as SQLite's own month step gives).
WITH prm AS (
  SELECT datetime(date(:P_DATE_OF), '+1 day', '-1 second') AS day_end,
         CASE UPPER(:P_PERIOD_MEASUREMENT)
           WHEN 'D' THEN datetime(date(:P_DATE_OF), '-' || CAST(:P_PERIOD_LENGTH AS INTEGER) || ' days')
           ELSE datetime(MIN(
             date(:P_DATE_OF, 'start of month',
                  '-' || (CAST(:P_PERIOD_LENGTH AS INTEGER) * CASE UPPER(:P_PERIOD_MEASUREMENT) WHEN 'Y' THEN 12 ELSE 1 END) || ' months',
                  '+' || (CAST(strftime('%d', :P_DATE_OF) AS INTEGER) - 1) || ' days'),
             date(:P_DATE_OF, 'start of month',
                  '-' || (CAST(:P_PERIOD_LENGTH AS INTEGER) * CASE UPPER(:P_PERIOD_MEASUREMENT) WHEN 'Y' THEN 12 ELSE 1 END) || ' months',
                  '+1 month', '-1 day'))) END AS bound),
-- Last service dates only of the cards with a positive purse (the rows need one), once per card and
-- with the day's end as a bound, so that each is a single seek in TRANSACTIONS_CARD.
last AS MATERIALIZED (
  SELECT c.ID_CARD, c.GRAF_NUM, c.ID_STATE, c.ID_CLIENT,
         (SELECT MAX(t.DATEOF) FROM TRANSACTIONS t
          WHERE t.ID_CARD = c.ID_CARD AND t.DATEOF <= (SELECT day_end FROM prm)) AS last_date
  FROM CARDS c
  WHERE c.ID_CLIENT IS NOT NULL AND c.DATE_WITHDRAW IS NULL AND c.DATE_ISSUE <= (SELECT day_end FROM prm)
    AND EXISTS (SELECT 1 FROM PURSES p WHERE p.ID_CARD = c.ID_CARD AND p.PURSE_KIND IN (1, 2) AND p.BALANCE > 0))
SELECT CASE WHEN s.IS_ACTIVE = 1 THEN 1 ELSE 0 END AS TYPE_CARD,
       CASE WHEN cl.WHO = 3 THEN 2 ELSE 1 END AS WHO,
       cl.ID_CLIENT, cl.NAME AS CLIENT_NAME, CAST(l.GRAF_NUM AS TEXT) AS GRAFNUM, s.NAME AS STATE,
       sv.NAME || CASE WHEN p.PURSE_KIND = 2 THEN ' (ЭКФЦ)' ELSE ' (ЭК)' END AS SERVICE,
       p.BALANCE, COALESCE(p.FIXED_PRICE, sv.PRICE) AS PRICE,
       ROUND(p.BALANCE * COALESCE(p.FIXED_PRICE, sv.PRICE), 2) AS BALANCE_SUM,
       l.last_date AS DATE_OF
FROM last l
JOIN prm
JOIN CARD_STATES s ON s.ID_STATE = l.ID_STATE
JOIN CLIENTS cl ON cl.ID_CLIENT = l.ID_CLIENT
JOIN PURSES p ON p.ID_CARD = l.ID_CARD AND p.PURSE_KIND IN (1, 2) AND p.BALANCE > 0
JOIN SERVICES sv ON sv.ID_SERVICE = p.ID_SERVICE
WHERE (l.last_date IS NULL OR l.last_date < prm.bound)
  AND (COALESCE(:P_USE_DATE_BEGIN, 0) <> 1 OR l.last_date >= :P_DATE_BEGIN)
ORDER BY 1 DESC, 2, cl.NAME, cl.ID_CLIENT, l.GRAF_NUM, sv.ID_SERVICE

--@routine STAT_PACK.CLIENT_CARD_AMOUNT_ON_DATE PROCEDURE
--@description Cards held by firms and by private persons on P_DATE (given out by then and not taken back), per card type.
--@param P_DATE DATETIME IN
--@param P_DATASET CURSOR OUT
--@col ID_TIPA_KARTY INTEGER
--@col CARDTYPE STRING 50
--@col FIRM_AMOUNT INTEGER
--@col CHEL_AMOUNT INTEGER
--@step P_DATASET
SELECT t.ID_CARD_TYPE AS ID_TIPA_KARTY, t.NAME AS CARDTYPE,
       COALESCE(SUM(CASE WHEN cl.WHO = 2 THEN 1 ELSE 0 END), 0) AS FIRM_AMOUNT,
       COALESCE(SUM(CASE WHEN cl.WHO = 3 THEN 1 ELSE 0 END), 0) AS CHEL_AMOUNT
FROM CARD_TYPES t
LEFT JOIN CARDS c ON c.ID_CARD_TYPE = t.ID_CARD_TYPE AND c.ID_CLIENT IS NOT NULL
     AND c.DATE_ISSUE <= :P_DATE AND (c.DATE_WITHDRAW IS NULL OR c.DATE_WITHDRAW > :P_DATE)
LEFT JOIN CLIENTS cl ON cl.ID_CLIENT = c.ID_CLIENT
GROUP BY t.ID_CARD_TYPE
ORDER BY t.SORT_ORDER

--@routine STAT_PACK.EMITENT_CARD_GROUP_BY_STATE PROCEDURE
--@description Number of the own emitent's cards in each card state.
--@param P_DATASET CURSOR OUT
--@col CARD_COUNT INTEGER
--@col CARD_STATE STRING 20
--@step P_DATASET
SELECT COUNT(c.ID_CARD) AS CARD_COUNT, s.NAME AS CARD_STATE
FROM CARD_STATES s
LEFT JOIN CARDS c ON c.ID_STATE = s.ID_STATE AND c.ID_EMITENT = (SELECT ID_EMITENT FROM EMITENTS WHERE IS_OWN = 1)
GROUP BY s.ID_STATE
ORDER BY s.SORT_ORDER

--@routine STAT_PACK.GET_CARD_LOCKS PROCEDURE
--@description Card lock ('+') and unlock ('-') events of the period by client; staff access rights apply.
--@param STARTDATE DATETIME IN
--@param FINISHDATE DATETIME IN
--@param DATASET CURSOR OUT
--@col NAME_WHO STRING 40
--@col DATEOF DATETIME
--@col GRAF_NUM STRING 10
--@col LOCKS STRING 14
--@step DATASET
SELECT cl.NAME AS NAME_WHO, k.DATEOF, CAST(c.GRAF_NUM AS TEXT) AS GRAF_NUM,
       CASE WHEN k.IS_LOCK = 1 THEN '+' ELSE '-' END AS LOCKS
FROM CARD_LOCKS k
JOIN CARDS c ON c.ID_CARD = k.ID_CARD
JOIN CLIENTS cl ON cl.ID_CLIENT = c.ID_CLIENT
WHERE k.DATEOF BETWEEN :STARTDATE AND :FINISHDATE
  AND cl.ID_CLIENT IN (SELECT ID_CLIENT FROM V_ACCESS)
ORDER BY cl.NAME, cl.ID_CLIENT, k.DATEOF, k.ID

--@routine STAT_PACK.BLACK_LIST_CARD_TERM PROCEDURE
--@description Records of the card black list each terminal holds, per emitent of the cards.
--@param PCARD_BL CURSOR OUT
--@col TYPE_BL INTEGER
--@col NAME_BL STRING 100
--@col NAME_TERMINAL STRING 200
--@col ID_EMITENT INTEGER
--@col AMOUNT INTEGER
--@step PCARD_BL
SELECT b.TYPE_BL, bt.NAME AS NAME_BL, p.FULL_NAME || ', ' || t.NAME || ' (' || t.SERIAL || ')' AS NAME_TERMINAL,
       b.ID_EMITENT, b.AMOUNT
FROM TERMINAL_BLACK_LISTS b
JOIN BLACK_LIST_TYPES bt ON bt.TYPE_BL = b.TYPE_BL
JOIN TERMINALS t ON t.ID_TERMINAL = b.ID_TERMINAL
JOIN POS p ON p.ID_POS = t.ID_POS
WHERE b.TYPE_BL = 1
ORDER BY 3, b.ID_EMITENT

--@routine STAT_PACK.BLACK_LIST_FIRM_TERM PROCEDURE
--@description Records of the firm black list each terminal holds, per emitent of the firms.
--@param PFIRM_BL CURSOR OUT
--@col TYPE_BL INTEGER
--@col NAME_BL STRING 100
--@col NAME_TERMINAL STRING 200
--@col ID_EMITENT INTEGER
--@col AMOUNT INTEGER
--@step PFIRM_BL
SELECT b.TYPE_BL, bt.NAME AS NAME_BL, p.FULL_NAME || ', ' || t.NAME || ' (' || t.SERIAL || ')' AS NAME_TERMINAL,
       b.ID_EMITENT, b.AMOUNT
FROM TERMINAL_BLACK_LISTS b
JOIN BLACK_LIST_TYPES bt ON bt.TYPE_BL = b.TYPE_BL
JOIN TERMINALS t ON t.ID_TERMINAL = b.ID_TERMINAL
JOIN POS p ON p.ID_POS = t.ID_POS
WHERE b.TYPE_BL = 2
ORDER BY 3, b.ID_EMITENT

--@routine STAT_PACK.BLACK_LIST_EMIT_TERM PROCEDURE
--@description Records of the emitent black list each terminal holds.
--@param PEMIT_BL CURSOR OUT
--@col TYPE_BL INTEGER
--@col NAME_BL STRING 100
--@col NAME_TERMINAL STRING 200
--@col ID_EMITENT INTEGER
--@col AMOUNT INTEGER
--@step PEMIT_BL
SELECT b.TYPE_BL, bt.NAME AS NAME_BL, p.FULL_NAME || ', ' || t.NAME || ' (' || t.SERIAL || ')' AS NAME_TERMINAL,
       b.ID_EMITENT, b.AMOUNT
FROM TERMINAL_BLACK_LISTS b
JOIN BLACK_LIST_TYPES bt ON bt.TYPE_BL = b.TYPE_BL
JOIN TERMINALS t ON t.ID_TERMINAL = b.ID_TERMINAL
JOIN POS p ON p.ID_POS = t.ID_POS
WHERE b.TYPE_BL = 3
ORDER BY 3, b.ID_EMITENT

--@routine STAT_PACK.GET_FIRMS_IN_STOP_LIST PROCEDURE
--@description Firms in the firms' stop list with tax numbers, their latest contract and e-mail.
--@param P_DATASET CURSOR OUT
--@col ID_FIRMY STRING 20
--@col NAME STRING 40
--@col INN STRING 30
--@col KPP STRING 20
--@col DOGOVOR STRING 40
--@col E_MAIL STRING 100
--@step P_DATASET
SELECT CAST(cl.ID_CLIENT AS TEXT) AS ID_FIRMY, cl.NAME, COALESCE(cl.INN, '') AS INN, COALESCE(cl.KPP, '') AS KPP,
       COALESCE((SELECT k.NUM FROM CONTRACTS k WHERE k.ID_CLIENT = cl.ID_CLIENT
                 ORDER BY k.DATE_START DESC, k.ID_CONTRACT DESC LIMIT 1), '') AS DOGOVOR,
       COALESCE(cl.EMAIL, '') AS E_MAIL
FROM FIRM_STOP_LIST s
JOIN CLIENTS cl ON cl.ID_CLIENT = s.ID_CLIENT
ORDER BY cl.NAME, cl.ID_CLIENT
