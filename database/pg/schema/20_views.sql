-- Views and helper functions of the working schema. The session's login is the server role of the
-- connection in upper case: the server has checked it, nobody can claim another.

CREATE FUNCTION SESSION_LOGIN() RETURNS text LANGUAGE sql STABLE
AS $$ SELECT upper(session_user::text) $$;

-- The clock of the routines; a session may fix it (setting hub.sysdate), as tests do.
CREATE FUNCTION SYSDATE() RETURNS timestamp(0) LANGUAGE sql STABLE
AS $$ SELECT COALESCE(NULLIF(current_setting('hub.sysdate', true), '')::timestamp(0), localtimestamp(0)) $$;

-- The clients the session's user may see (staff access rights to clients).
CREATE VIEW V_ACCESS AS
SELECT c.ID_CLIENT, c.WHO, c.ID_GROUP, c.NAME
FROM CLIENTS c
WHERE EXISTS (SELECT 1 FROM USERS u WHERE u.LOGIN = SESSION_LOGIN() AND u.ALL_CLIENTS = 1)
   OR c.ID_CLIENT IN (SELECT a.ID_CLIENT FROM USER_CLIENT_ACCESS a
                      WHERE a.LOGIN = SESSION_LOGIN() AND a.ID_CLIENT IS NOT NULL)
   OR c.ID_GROUP IN (SELECT a.ID_GROUP FROM USER_CLIENT_ACCESS a
                     WHERE a.LOGIN = SESSION_LOGIN() AND a.ID_GROUP IS NOT NULL);

-- All client groups: ID the group, WHO the kind of its clients.
CREATE VIEW V_GROUP AS
SELECT g.ID_GROUP AS ID, g.WHO AS WHO, g.NAME AS NAME
FROM CLIENT_GROUPS g;

-- The console's system parameters as the session's user sees them: the user's own value where
-- there is one, the common value otherwise.
CREATE VIEW V_SYS_PARAMS AS
SELECT p.NAME, p.DATA_TYPE, p.VALUE
FROM SYS_PARAMS p
WHERE p.LOGIN = SESSION_LOGIN()
   OR (p.LOGIN = '' AND NOT EXISTS (SELECT 1 FROM SYS_PARAMS o
                                    WHERE o.NAME = p.NAME AND o.LOGIN = SESSION_LOGIN()));

-- One row, for queries written "FROM DUAL".
CREATE VIEW DUAL AS SELECT 'X'::text AS DUMMY;

-- Routine bodies raise their errors through SYS_FAIL(code): the same codes and messages as the
-- embedded database's SYS_FAIL view.
CREATE FUNCTION SYS_FAIL(p_code text) RETURNS void LANGUAGE plpgsql
AS $$
BEGIN
  RAISE EXCEPTION USING ERRCODE = 'P0001', MESSAGE = CASE p_code
    WHEN 'EMPTY_KEY' THEN 'the selection key P_KEY is empty'
    WHEN 'BAD_TICK_TYPE' THEN 'PTYPERCHECK must be ALL, NOT or INVERT'
    WHEN 'EMPTY_QUERY_NAME' THEN 'PNAME_QUERY is empty'
    WHEN 'BAD_PERIOD_UNIT' THEN 'P_PERIOD_MEASUREMENT must be D, M or Y'
    WHEN 'BAD_PERIOD_LENGTH' THEN 'P_PERIOD_LENGTH must be a positive number'
    WHEN 'NO_DATE' THEN 'a date parameter of the period is missing'
    WHEN 'BAD_MARK' THEN 'P_MARK must be 0 (top-ups), 1 (write-offs) or 2 (both)'
    WHEN 'BAD_QUERY_TYPE' THEN 'P_QUERY_TYPE must be 0 (same point), 1 (different points) or 2 (both)'
    WHEN 'BAD_HOURS' THEN 'P_HOURS_SAME_POS and P_HOURS_DIFF_POS must be positive'
    WHEN 'BAD_RANGE' THEN 'P_BEGIN_RANGE and P_END_RANGE must both be given'
    ELSE 'routine failed' END;
END $$;

-- ROUND(x, digits) of a double as the embedded database rounds it: to decimal digits, halves away
-- from zero (the server's own round(double precision) rounds halves to even and takes no digits).
CREATE FUNCTION ROUND(x double precision, digits integer) RETURNS double precision LANGUAGE sql IMMUTABLE
AS $$ SELECT round(x::numeric, digits)::double precision $$;
