-- STAT_PACK on the server: service transactions (cards served many times a day, transit, turnover by
-- category, late-recorded transactions, repeat purchases, online-card turnover, price corrections).

-- GET_CARD_TRN_DAY: transactions of cards served more than PNUM_TRN times a day at one point (at all
-- points together with P_ALLTRN 1). DATE_JOIN is the day.
CREATE FUNCTION STAT_PACK.GET_CARD_TRN_DAY(PNUM_TRN bigint, PRETURN bigint, PDATEOFSTART timestamp,
    PDATEOFEND timestamp, P_ALLTRN bigint, P_CLIENT_FILTER bigint)
RETURNS TABLE (GRAF_NUM bigint, OWNER text, DATEOF timestamp, POS_FULL_NAME text, SERVICE_NAME text,
               OPERATION text, AMOUNT double precision, BEFORE_PRICE double precision,
               BEFORE_SUMPRICE double precision, AFTER_PRICE double precision, AFTER_DISCOUNT double precision,
               AFTER_SUMPRICE double precision, DATE_JOIN timestamp, NAME_CLIENT text, ID_SERVICE bigint)
LANGUAGE sql STABLE
AS $$
WITH sel AS (
  SELECT x.ID FROM X$TEMP_SECONDARY_ID x WHERE x.LOGIN = SESSION_LOGIN() AND x.SEL_KEY = 'REP_STAT_CLIENT'),
tr AS (
  SELECT t.ID_TRN,
         COUNT(*) OVER (PARTITION BY t.ID_CARD, t.DATEOF::date,
                                     CASE WHEN COALESCE(P_ALLTRN, 0) = 1 THEN 0 ELSE t.ID_POS END) AS N
  FROM TRANSACTIONS t
  WHERE t.DATEOF BETWEEN PDATEOFSTART AND PDATEOFEND
    AND (t.ID_OPERATION = 1 OR (t.ID_OPERATION = 2 AND COALESCE(PRETURN, 0) = 1))
    AND (COALESCE(P_CLIENT_FILTER, 0) <> 1 OR t.ID_CLIENT IN (SELECT sel.ID FROM sel)))
SELECT c.GRAF_NUM, COALESCE(c.OWNER, ''), t.DATEOF, p.FULL_NAME, s.NAME,
       o.NAME, t.AMOUNT, t.BEFORE_PRICE, t.BEFORE_SUMPRICE, t.AFTER_PRICE, t.AFTER_DISCOUNT,
       t.AFTER_SUMPRICE, date_trunc('day', t.DATEOF)::timestamp, COALESCE(cl.NAME, ''), t.ID_SERVICE
FROM TRANSACTIONS t
JOIN CARDS c ON c.ID_CARD = t.ID_CARD
JOIN POS p ON p.ID_POS = t.ID_POS
JOIN SERVICES s ON s.ID_SERVICE = t.ID_SERVICE
JOIN OPERATIONS o ON o.ID_OPERATION = t.ID_OPERATION
LEFT JOIN CLIENTS cl ON cl.ID_CLIENT = t.ID_CLIENT
WHERE t.DATEOF BETWEEN PDATEOFSTART AND PDATEOFEND
  AND (t.ID_OPERATION = 1 OR (t.ID_OPERATION = 2 AND COALESCE(PRETURN, 0) = 1))
  AND (COALESCE(P_CLIENT_FILTER, 0) <> 1 OR t.ID_CLIENT IN (SELECT sel.ID FROM sel))
  AND (COALESCE(PNUM_TRN, 0) <= 0 OR t.ID_TRN IN (SELECT tr.ID_TRN FROM tr WHERE tr.N > PNUM_TRN))
ORDER BY t.DATEOF::date, c.GRAF_NUM, t.ID_POS, t.DATEOF, t.ID_TRN
$$;

-- The transit transactions of a period: own clients' cards at other emitents' points, and with
-- P_SHOW_ALIEN_CLIENT 1 other emitents' cards at own points; restricted to the stored emitents.
CREATE FUNCTION STAT_PACK.TRANZIT_ROWS(PDATEOFSTART timestamp, PDATEOFEND timestamp, P_SHOW_ALIEN_CLIENT bigint)
RETURNS SETOF TRANSACTIONS
LANGUAGE sql STABLE
AS $$
WITH own AS (SELECT e.ID_EMITENT FROM EMITENTS e WHERE e.IS_OWN = 1),
sel AS (SELECT x.ID FROM X$TEMP_ID x WHERE x.LOGIN = SESSION_LOGIN() AND x.SEL_KEY = 'REP_STAT_EMT')
SELECT t.*
FROM TRANSACTIONS t
CROSS JOIN own
WHERE t.DATEOF BETWEEN PDATEOFSTART AND PDATEOFEND AND t.CARD_EMITENT <> t.POS_EMITENT
  AND ((t.CARD_EMITENT = own.ID_EMITENT
        AND (NOT EXISTS (SELECT 1 FROM sel) OR t.POS_EMITENT IN (SELECT sel.ID FROM sel)))
    OR (COALESCE(P_SHOW_ALIEN_CLIENT, 0) = 1 AND t.POS_EMITENT = own.ID_EMITENT
        AND (NOT EXISTS (SELECT 1 FROM sel) OR t.CARD_EMITENT IN (SELECT sel.ID FROM sel))))
  AND t.ID_CLIENT IN (SELECT ID_CLIENT FROM V_ACCESS)
$$;

-- GET_TRANZIT_TRN: the transit transactions of the period (WHO 2 firms, 3 private persons, 4 aliens).
CREATE FUNCTION STAT_PACK.GET_TRANZIT_TRN(PDATEOFSTART timestamp, PDATEOFEND timestamp, P_SHOW_ALIEN_CLIENT bigint)
RETURNS TABLE (WHO bigint, ID_CLIENT bigint, NAME text, POS_EMITENT bigint, POS_FILIAL bigint, DATEOF timestamp,
               CARDGRAFNUM text, ID_SERVICE bigint, SERVICE_NAME text, OPERATION text, AMOUNT double precision,
               PRICE double precision, SUMPRICE double precision, DISCONT double precision)
LANGUAGE sql STABLE
AS $$
SELECT CASE WHEN t.CARD_EMITENT = (SELECT e.ID_EMITENT FROM EMITENTS e WHERE e.IS_OWN = 1) THEN cl.WHO ELSE 4 END,
       cl.ID_CLIENT, cl.NAME, p.ID_EMITENT, p.ID_FILIAL, t.DATEOF, CAST(c.GRAF_NUM AS text),
       t.ID_SERVICE, s.NAME, o.NAME, t.AMOUNT, t.AFTER_PRICE, t.AFTER_SUMPRICE, t.AFTER_DISCOUNT
FROM STAT_PACK.TRANZIT_ROWS(PDATEOFSTART, PDATEOFEND, P_SHOW_ALIEN_CLIENT) t
JOIN POS p ON p.ID_POS = t.ID_POS
JOIN CARDS c ON c.ID_CARD = t.ID_CARD
JOIN CLIENTS cl ON cl.ID_CLIENT = t.ID_CLIENT
JOIN SERVICES s ON s.ID_SERVICE = t.ID_SERVICE
JOIN OPERATIONS o ON o.ID_OPERATION = t.ID_OPERATION
ORDER BY 1, cl.ID_CLIENT, p.ID_EMITENT, p.ID_FILIAL, t.DATEOF, t.ID_TRN
$$;

-- GET_TRANZIT_ITOG: totals of the transit transactions per client, point emitent, filial and service.
CREATE FUNCTION STAT_PACK.GET_TRANZIT_ITOG(PDATEOFSTART timestamp, PDATEOFEND timestamp,
    P_SHOW_ALIEN_CLIENT bigint, P_SHOW_FILIAL bigint, P_SHOW_SERVICE bigint)
RETURNS TABLE (WHO bigint, ID_CLIENT bigint, NAME text, POS_EMITENT bigint, POS_FILIAL bigint, ID_SERVICE bigint,
               SERVICE_NAME text, COUNT_TRN bigint, AMOUNT double precision, SUMPRICE double precision,
               DISCONT double precision)
LANGUAGE sql STABLE
AS $$
WITH tr AS (
  SELECT CASE WHEN t.CARD_EMITENT = (SELECT e.ID_EMITENT FROM EMITENTS e WHERE e.IS_OWN = 1) THEN cl.WHO ELSE 4 END AS WHO,
         cl.ID_CLIENT, cl.NAME, p.ID_EMITENT AS POS_EMITENT,
         CASE WHEN COALESCE(P_SHOW_FILIAL, 0) = 1 THEN p.ID_FILIAL ELSE 0 END AS POS_FILIAL,
         CASE WHEN COALESCE(P_SHOW_SERVICE, 1) = 1 THEN t.ID_SERVICE ELSE 0 END AS ID_SERVICE,
         t.AMOUNT, t.AFTER_SUMPRICE, t.AFTER_DISCOUNT
  FROM STAT_PACK.TRANZIT_ROWS(PDATEOFSTART, PDATEOFEND, P_SHOW_ALIEN_CLIENT) t
  JOIN POS p ON p.ID_POS = t.ID_POS
  JOIN CLIENTS cl ON cl.ID_CLIENT = t.ID_CLIENT)
SELECT tr.WHO, tr.ID_CLIENT, tr.NAME, tr.POS_EMITENT, tr.POS_FILIAL, tr.ID_SERVICE,
       COALESCE(s.NAME, ''), COUNT(*), ROUND(SUM(tr.AMOUNT), 3), ROUND(SUM(tr.AFTER_SUMPRICE), 2),
       ROUND(SUM(tr.AFTER_DISCOUNT), 2)
FROM tr
LEFT JOIN SERVICES s ON s.ID_SERVICE = tr.ID_SERVICE
GROUP BY tr.WHO, tr.ID_CLIENT, tr.NAME, tr.POS_EMITENT, tr.POS_FILIAL, tr.ID_SERVICE, s.NAME
ORDER BY tr.WHO, tr.ID_CLIENT, tr.POS_EMITENT, tr.POS_FILIAL, tr.ID_SERVICE
$$;

-- GET_TURNOVER_BY_CATEGORY: sales of the shifts opened within the period per point, goods category,
-- service and price with discount; only the stored points when any are stored.
CREATE FUNCTION STAT_PACK.GET_TURNOVER_BY_CATEGORY(P_DATE_OF_START timestamp, P_DATE_OF_END timestamp)
RETURNS TABLE (POS_ID bigint, POS_NAME text, CTG_ID text, CTG_NAME text, SRV_ID bigint, SRV_NAME text,
               PRICEWDISC double precision, MASS double precision, AMOUNT double precision,
               SUMWDISC double precision)
LANGUAGE sql STABLE
AS $$
WITH sel AS (
  SELECT x.ID FROM X$TEMP_SECONDARY_ID x WHERE x.LOGIN = SESSION_LOGIN() AND x.SEL_KEY = 'REP_STAT_CAT_TOLIST'),
agg AS (
  SELECT t.ID_POS, t.ID_SERVICE, t.AFTER_PRICE, SUM(t.MASS) AS MASS_SUM, SUM(t.AMOUNT) AS AMOUNT_SUM,
         SUM(t.AFTER_SUMPRICE) AS SUM_SUM
  FROM SHIFTS sh
  JOIN TRANSACTIONS t ON t.ID_SHIFT = sh.ID_SHIFT
  WHERE sh.DATE_OPEN BETWEEN P_DATE_OF_START AND P_DATE_OF_END
    AND (NOT EXISTS (SELECT 1 FROM sel) OR t.ID_POS IN (SELECT sel.ID FROM sel))
  GROUP BY t.ID_POS, t.ID_SERVICE, t.AFTER_PRICE)
SELECT p.ID_POS, p.FULL_NAME, s.CTG_ID, g.NAME, s.ID_SERVICE, s.NAME, a.AFTER_PRICE,
       ROUND(a.MASS_SUM, 3), ROUND(a.AMOUNT_SUM, 3), ROUND(a.SUM_SUM, 2)
FROM agg a
JOIN POS p ON p.ID_POS = a.ID_POS
JOIN SERVICES s ON s.ID_SERVICE = a.ID_SERVICE
JOIN GOODS_CATEGORIES g ON g.CTG_ID = s.CTG_ID
ORDER BY p.FULL_NAME, p.ID_POS, s.CTG_ID, s.ID_SERVICE, a.AFTER_PRICE
$$;

-- GET_LOST_TRN: transactions served within the first period that reached the database within the second.
CREATE FUNCTION STAT_PACK.GET_LOST_TRN(P_SERV_DATE_START timestamp, P_SERV_DATE_END timestamp,
    P_DATE_START timestamp, P_DATE_END timestamp)
RETURNS TABLE (CLIENT_ID bigint, CLIENT_NAME text, DATEOF text, DATE_REC text, CARDGRAFNUM text, CARD_OWNER text,
               POS_FULL_NAME text, POS_ADDRESS text, ID_SERVICE bigint, SERVICE_NAME text, OPERATION text,
               AMOUNT double precision, BEFORE_PRICE double precision, BEFORE_SUMPRICE double precision,
               AFTER_PRICE double precision, AFTER_DISCOUNT double precision, AFTER_SUMPRICE double precision,
               INN text)
LANGUAGE sql STABLE
AS $$
SELECT cl.ID_CLIENT, cl.NAME,
       TO_CHAR(t.DATEOF, 'DD.MM.YYYY HH24:MI:SS'), TO_CHAR(t.DATE_REC, 'DD.MM.YYYY HH24:MI:SS'),
       CAST(c.GRAF_NUM AS text), COALESCE(c.OWNER, ''), p.FULL_NAME,
       p.ADDRESS, t.ID_SERVICE, s.NAME, o.NAME, t.AMOUNT,
       t.BEFORE_PRICE, t.BEFORE_SUMPRICE, t.AFTER_PRICE, t.AFTER_DISCOUNT, t.AFTER_SUMPRICE,
       COALESCE(cl.INN, '')
FROM TRANSACTIONS t
JOIN CLIENTS cl ON cl.ID_CLIENT = t.ID_CLIENT
JOIN CARDS c ON c.ID_CARD = t.ID_CARD
JOIN POS p ON p.ID_POS = t.ID_POS
JOIN SERVICES s ON s.ID_SERVICE = t.ID_SERVICE
JOIN OPERATIONS o ON o.ID_OPERATION = t.ID_OPERATION
WHERE t.DATEOF BETWEEN P_SERV_DATE_START AND P_SERV_DATE_END
  AND t.DATE_REC BETWEEN P_DATE_START AND P_DATE_END
  AND t.ID_CLIENT IN (SELECT ID_CLIENT FROM V_ACCESS)
ORDER BY t.DATEOF, t.ID_TRN
$$;

-- GET_SUSPICIOUS_TRANSACTIONS: repeat purchases of the period: a card's purchase of a service
-- following its previous purchase of the same service at the same point within P_HOURS_SAME_POS
-- hours (query_type 0) or at another point within P_HOURS_DIFF_POS hours (query_type 1).
CREATE FUNCTION STAT_PACK.GET_SUSPICIOUS_TRANSACTIONS(P_DATE_START timestamp, P_DATE_END timestamp,
    P_HOURS_SAME_POS bigint, P_HOURS_DIFF_POS bigint, P_QUERY_TYPE bigint)
RETURNS TABLE (gr_nomer text, card_holder text, pos_full_name text, prev_pos_full_name text, date_of timestamp,
               prev_date timestamp, amount double precision, prev_amount double precision,
               sumprice double precision, prev_sumprice double precision, query_type bigint, id_service bigint)
LANGUAGE plpgsql STABLE
AS $$
#variable_conflict use_column
BEGIN
  IF COALESCE(P_QUERY_TYPE, -1) NOT IN (0, 1, 2) THEN PERFORM SYS_FAIL('BAD_QUERY_TYPE'); END IF;
  IF COALESCE(P_HOURS_SAME_POS, 0) <= 0 OR COALESCE(P_HOURS_DIFF_POS, 0) <= 0 THEN PERFORM SYS_FAIL('BAD_HOURS'); END IF;
  RETURN QUERY
  -- Each purchase pairs with the card's latest earlier purchase of the same service (by date, then
  -- by key) within the period, among the stored clients' purchases when a selection is stored.
  WITH sel AS (
    SELECT x.ID FROM X$TEMP_SECONDARY_ID x WHERE x.LOGIN = SESSION_LOGIN() AND x.SEL_KEY = 'SUSPICIOUS_TRNS'),
  buys AS (
    SELECT t.ID_TRN, t.ID_CARD, t.ID_POS, t.ID_SERVICE, t.DATEOF, t.AMOUNT, t.AFTER_SUMPRICE
    FROM TRANSACTIONS t
    WHERE t.ID_OPERATION = 1 AND t.DATEOF <= P_DATE_END
      AND t.DATEOF >= P_DATE_START
      AND (NOT EXISTS (SELECT 1 FROM sel) OR t.ID_CLIENT IN (SELECT sel.ID FROM sel))),
  pairs AS (
    SELECT b.*,
           LAG(b.ID_POS) OVER w AS PREV_POS, LAG(b.DATEOF) OVER w AS PREV_DATE,
           LAG(b.AMOUNT) OVER w AS PREV_AMOUNT, LAG(b.AFTER_SUMPRICE) OVER w AS PREV_SUMPRICE
    FROM buys b
    WINDOW w AS (PARTITION BY b.ID_CARD, b.ID_SERVICE ORDER BY b.DATEOF, b.ID_TRN)),
  x AS (
    SELECT pr.*, CASE WHEN pr.PREV_POS = pr.ID_POS THEN 0 ELSE 1 END AS QTYPE,
           EXTRACT(EPOCH FROM (pr.DATEOF - pr.PREV_DATE)) / 3600.0 AS HOURS
    FROM pairs pr WHERE pr.PREV_DATE IS NOT NULL)
  SELECT CAST(c.GRAF_NUM AS text), COALESCE(c.OWNER, ''), p.FULL_NAME, pp.FULL_NAME, x.DATEOF, x.PREV_DATE,
         x.AMOUNT, x.PREV_AMOUNT, x.AFTER_SUMPRICE, x.PREV_SUMPRICE, x.QTYPE::bigint, x.ID_SERVICE
  FROM x
  JOIN CARDS c ON c.ID_CARD = x.ID_CARD
  JOIN POS p ON p.ID_POS = x.ID_POS
  JOIN POS pp ON pp.ID_POS = x.PREV_POS
  WHERE ((x.QTYPE = 0 AND x.HOURS < P_HOURS_SAME_POS AND P_QUERY_TYPE IN (0, 2))
      OR (x.QTYPE = 1 AND x.HOURS < P_HOURS_DIFF_POS AND P_QUERY_TYPE IN (1, 2)))
  ORDER BY x.QTYPE, c.GRAF_NUM, x.DATEOF, x.ID_TRN;
END $$;

-- GET_ONL_TYPES_TURNOVER: turnover of online cards within the period per online-card type and service.
CREATE FUNCTION STAT_PACK.GET_ONL_TYPES_TURNOVER(P_DATE_START timestamp, P_DATE_END timestamp)
RETURNS TABLE (card_online_type text, id_service bigint, service_name text, amount double precision,
               before_sumprice double precision, after_sumprice double precision, after_discount double precision)
LANGUAGE sql STABLE
AS $$
SELECT ot.NAME, t.ID_SERVICE, s.NAME,
       ROUND(SUM(t.AMOUNT), 3), ROUND(SUM(t.BEFORE_SUMPRICE), 2),
       ROUND(SUM(t.AFTER_SUMPRICE), 2), ROUND(SUM(t.AFTER_DISCOUNT), 2)
FROM CARDS c
JOIN TRANSACTIONS t ON t.ID_CARD = c.ID_CARD AND t.DATEOF BETWEEN P_DATE_START AND P_DATE_END
JOIN ONLINE_TYPES ot ON ot.ID_ONLINE_TYPE = c.ID_ONLINE_TYPE
JOIN SERVICES s ON s.ID_SERVICE = t.ID_SERVICE
WHERE c.ID_ONLINE_TYPE IS NOT NULL
GROUP BY ot.ID_ONLINE_TYPE, t.ID_SERVICE, s.ID_SERVICE
ORDER BY ot.ID_ONLINE_TYPE, t.ID_SERVICE
$$;

-- GET_TRN_CORRECT: transactions of the period sold at another price than a price correction of the
-- client's price schema; the stored card, client and point selections are used up by the call.
CREATE FUNCTION STAT_PACK.GET_TRN_CORRECT(P_DATE_OF_START timestamp, P_DATE_OF_END timestamp)
RETURNS TABLE (DATEOF timestamp, NOMER_SCHEMY text, NAME_SCHEMA text, GR_NOMER text, OPERATION text,
               SERVICE_NAME text, POS_FULL_NAME text, OLD_PRICE double precision, OLD_SUM double precision,
               OLD_AMOUNT double precision, NEW_PRICE double precision, NEW_SUM double precision,
               NEW_AMOUNT double precision, SERVICE_ID bigint)
LANGUAGE plpgsql
AS $$
#variable_conflict use_column
BEGIN
  RETURN QUERY
  WITH sel_cards AS (SELECT x.ID FROM X$TEMP_SECONDARY_ID x WHERE x.LOGIN = SESSION_LOGIN() AND x.SEL_KEY = 'REP_STAT_CARD'),
  sel_clients AS (SELECT x.ID FROM X$TEMP_SECONDARY_ID x WHERE x.LOGIN = SESSION_LOGIN() AND x.SEL_KEY = 'REP_STAT_CLIENT'),
  sel_points AS (SELECT x.ID FROM X$TEMP_SECONDARY_ID x WHERE x.LOGIN = SESSION_LOGIN() AND x.SEL_KEY = 'REP_STAT_POS')
  SELECT t.DATEOF, CAST(ps.ID_SCHEMA AS text), ps.NAME, CAST(c.GRAF_NUM AS text),
         o.NAME, s.NAME, p.FULL_NAME, t.AFTER_PRICE, t.AFTER_SUMPRICE, t.AMOUNT,
         k.NEW_PRICE, ROUND(t.AMOUNT * k.NEW_PRICE, 2), t.AMOUNT, t.ID_SERVICE
  FROM PRICE_CORRECTIONS k
  JOIN PRICE_SCHEMAS ps ON ps.ID_SCHEMA = k.ID_SCHEMA
  JOIN TRANSACTIONS t ON t.DATEOF BETWEEN GREATEST(k.DATE_FROM, P_DATE_OF_START) AND LEAST(k.DATE_TO, P_DATE_OF_END)
       AND t.ID_SERVICE = k.ID_SERVICE AND (k.ID_POS IS NULL OR t.ID_POS = k.ID_POS)
  JOIN CLIENTS cl ON cl.ID_CLIENT = t.ID_CLIENT AND cl.ID_SCHEMA = k.ID_SCHEMA
  JOIN CARDS c ON c.ID_CARD = t.ID_CARD
  JOIN POS p ON p.ID_POS = t.ID_POS
  JOIN SERVICES s ON s.ID_SERVICE = t.ID_SERVICE
  JOIN OPERATIONS o ON o.ID_OPERATION = t.ID_OPERATION
  WHERE t.ID_OPERATION IN (1, 2) AND ABS(t.AFTER_PRICE - k.NEW_PRICE) >= 0.005
    AND (NOT EXISTS (SELECT 1 FROM sel_cards) OR t.ID_CARD IN (SELECT sel_cards.ID FROM sel_cards)
         OR c.GRAF_NUM IN (SELECT sel_cards.ID FROM sel_cards))
    AND (NOT EXISTS (SELECT 1 FROM sel_clients) OR t.ID_CLIENT IN (SELECT sel_clients.ID FROM sel_clients))
    AND (NOT EXISTS (SELECT 1 FROM sel_points) OR t.ID_POS IN (SELECT sel_points.ID FROM sel_points))
  ORDER BY t.DATEOF, t.ID_TRN;
  DELETE FROM X$TEMP_SECONDARY_ID
  WHERE LOGIN = SESSION_LOGIN() AND SEL_KEY IN ('REP_STAT_CARD', 'REP_STAT_CLIENT', 'REP_STAT_POS');
END $$;
