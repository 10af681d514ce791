-- Views the plug-in and the routines read. SESSION_USER() is the session's login (upper case),
-- registered by the database driver.

-- The clients the session's user may see (staff access rights to clients).
CREATE VIEW V_ACCESS AS
SELECT c.ID_CLIENT, c.WHO, c.ID_GROUP, c.NAME
FROM CLIENTS c
WHERE EXISTS (SELECT 1 FROM USERS u WHERE u.LOGIN = SESSION_USER() AND u.ALL_CLIENTS = 1)
   OR c.ID_CLIENT IN (SELECT a.ID_CLIENT FROM USER_CLIENT_ACCESS a
                      WHERE a.LOGIN = SESSION_USER() AND a.ID_CLIENT IS NOT NULL)
   OR c.ID_GROUP IN (SELECT a.ID_GROUP FROM USER_CLIENT_ACCESS a
                     WHERE a.LOGIN = SESSION_USER() AND a.ID_GROUP IS NOT NULL);

-- All client groups: ID the group, WHO the kind of its clients.
CREATE VIEW V_GROUP AS
SELECT g.ID_GROUP AS ID, g.WHO AS WHO, g.NAME AS NAME
FROM CLIENT_GROUPS g;

-- The console's system parameters as the session's user sees them: the user's own value where
-- there is one, the common value otherwise.
CREATE VIEW V_SYS_PARAMS AS
SELECT p.NAME, p.DATA_TYPE, p.VALUE
FROM SYS_PARAMS p
WHERE p.LOGIN = SESSION_USER()
   OR (p.LOGIN = '' AND NOT EXISTS (SELECT 1 FROM SYS_PARAMS o
                                    WHERE o.NAME = p.NAME AND o.LOGIN = SESSION_USER()));

-- One row, for queries written "FROM DUAL".
CREATE VIEW DUAL AS SELECT 'X' AS DUMMY;

-- Routine bodies raise their errors by inserting a code here: the trigger aborts the statement
-- with the code's message and nothing is stored.
CREATE VIEW SYS_FAIL AS SELECT '' AS CODE WHERE 0;

CREATE TRIGGER SYS_FAIL_RAISE INSTEAD OF INSERT ON SYS_FAIL
BEGIN
  SELECT CASE NEW.CODE
    WHEN 'EMPTY_KEY' THEN RAISE(ABORT, 'the selection key P_KEY is empty')
    WHEN 'BAD_TICK_TYPE' THEN RAISE(ABORT, 'PTYPERCHECK must be ALL, NOT or INVERT')
    WHEN 'EMPTY_QUERY_NAME' THEN RAISE(ABORT, 'PNAME_QUERY is empty')
    WHEN 'BAD_PERIOD_UNIT' THEN RAISE(ABORT, 'P_PERIOD_MEASUREMENT must be D, M or Y')
    WHEN 'BAD_PERIOD_LENGTH' THEN RAISE(ABORT, 'P_PERIOD_LENGTH must be a positive number')
    WHEN 'NO_DATE' THEN RAISE(ABORT, 'a date parameter of the period is missing')
    WHEN 'BAD_MARK' THEN RAISE(ABORT, 'P_MARK must be 0 (top-ups), 1 (write-offs) or 2 (both)')
    WHEN 'BAD_QUERY_TYPE' THEN RAISE(ABORT, 'P_QUERY_TYPE must be 0 (same point), 1 (different points) or 2 (both)')
    WHEN 'BAD_HOURS' THEN RAISE(ABORT, 'P_HOURS_SAME_POS and P_HOURS_DIFF_POS must be positive')
    WHEN 'BAD_RANGE' THEN RAISE(ABORT, 'P_BEGIN_RANGE and P_END_RANGE must both be given')
    ELSE RAISE(ABORT, 'routine failed')
  END;
END;
