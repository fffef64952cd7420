-- The classroom server's database: run by zant-test-setup --create-server,
-- as a superuser, inside the test's database, in one transaction. Running it
-- again replaces the functions and grants and keeps every table's rows.
--
-- Roles (made by the setup tool before this runs, cluster-wide):
--   zant_owner    NOLOGIN; owns the schema, the tables and the functions.
--   zant_seat     the seats' login: EXECUTE on the sitting's functions only.
--   zant_teacher  NOLOGIN group of the teachers' logins: reads the attempts,
--                 their answers, the bank and the exam's state; opens and
--                 closes the exam. It never reads the records.

CREATE SCHEMA IF NOT EXISTS zant_crypto AUTHORIZATION zant_owner;
CREATE EXTENSION IF NOT EXISTS pgcrypto WITH SCHEMA zant_crypto;
CREATE SCHEMA IF NOT EXISTS zant AUTHORIZATION zant_owner;

DO $$
BEGIN
    EXECUTE format('REVOKE ALL ON DATABASE %I FROM PUBLIC', current_database());
    EXECUTE format('GRANT CONNECT ON DATABASE %I TO zant_seat, zant_teacher', current_database());
END
$$;
REVOKE ALL ON SCHEMA public FROM PUBLIC;
REVOKE ALL ON SCHEMA zant FROM PUBLIC;
REVOKE ALL ON SCHEMA zant_crypto FROM PUBLIC;
GRANT USAGE ON SCHEMA zant TO zant_seat, zant_teacher;
GRANT USAGE ON SCHEMA zant_crypto TO zant_owner;
-- Functions made from now on are nobody's to call until granted.
ALTER DEFAULT PRIVILEGES FOR ROLE zant_owner IN SCHEMA zant REVOKE EXECUTE ON FUNCTIONS FROM PUBLIC;

SET ROLE zant_owner;

-- The bank: one row an entry, idx its place in the bank as loaded (0-based).
-- answer is a copy of the right option's text.
CREATE TABLE IF NOT EXISTS zant.bank_entry (
    idx      integer PRIMARY KEY CHECK (idx >= 0),
    question text NOT NULL,
    option_a text NOT NULL,
    option_b text NOT NULL,
    option_c text NOT NULL,
    option_d text NOT NULL,
    answer   text NOT NULL CHECK (answer <> '')
);

-- The administrator's password, the confirmation code's digits and the
-- fallback password's digits, each as a bcrypt record of crypt().
CREATE TABLE IF NOT EXISTS zant.record (
    name text PRIMARY KEY CHECK (name IN ('admin', 'code', 'fallback')),
    hash text NOT NULL
);

-- One row: whether attempts may begin, until when, and the settings an
-- attempt runs with when no administrator set others.
CREATE TABLE IF NOT EXISTS zant.exam (
    id             boolean PRIMARY KEY DEFAULT true CHECK (id),
    is_open        boolean NOT NULL DEFAULT false,
    open_until     timestamptz,
    question_count double precision NOT NULL DEFAULT 20,
    time_limit     integer NOT NULL DEFAULT 900
);
INSERT INTO zant.exam DEFAULT VALUES ON CONFLICT DO NOTHING;

-- A password check that let the administrator in: the settings it allows
-- are taken once, by one attempt. Only its SHA-256 is kept.
CREATE TABLE IF NOT EXISTS zant.admin_grant (
    digest bytea PRIMARY KEY,
    made   timestamptz NOT NULL DEFAULT clock_timestamp(),
    used   boolean NOT NULL DEFAULT false
);

-- Refused administrator's passwords, so that guessing one from a seat
-- stops after a few tries.
CREATE TABLE IF NOT EXISTS zant.password_failure (
    at timestamptz NOT NULL DEFAULT clock_timestamp()
);

-- What a password change stored: the new password's record when the code
-- matched, the fallback's otherwise.
CREATE TABLE IF NOT EXISTS zant.password_change (
    id     bigserial PRIMARY KEY,
    made   timestamptz NOT NULL DEFAULT clock_timestamp(),
    record text NOT NULL
);

CREATE TABLE IF NOT EXISTS zant.attempt (
    id               bigserial PRIMARY KEY,
    -- SHA-256 of the token the seat holds; the token itself is never kept.
    token_digest     bytea NOT NULL UNIQUE,
    surname          text NOT NULL,
    -- As the server sees the seat: the client address over TCP (NULL on a
    -- local socket) and the authenticated identity (system_user, from
    -- PostgreSQL 16 on; NULL before).
    seen_address     inet,
    seen_identity    text,
    -- As the seat claims itself.
    claimed_host     text NOT NULL,
    claimed_account  text NOT NULL,
    question_count   double precision NOT NULL,
    time_limit       integer NOT NULL,
    by_administrator boolean NOT NULL,
    begun            timestamptz NOT NULL,
    first_press      timestamptz,
    deadline         timestamptz,
    ended            timestamptz,
    ending           text NOT NULL DEFAULT 'идёт'
        CHECK (ending IN ('идёт', 'последний вопрос', 'время истекло', 'прервана')),
    -- The run: the bank entries not yet shown (in bank order; the whole
    -- bank is taken at the first press), the number of the next press, the
    -- entry on display, the choice of the latest press.
    remaining        integer[],
    question_number  integer NOT NULL DEFAULT 1,
    current_entry    integer,
    chosen           "char",
    score            integer NOT NULL DEFAULT 0,
    grade            integer
);

-- A database made before the bank was taken at the first press.
ALTER TABLE zant.attempt ALTER COLUMN remaining DROP NOT NULL;

-- Every confirmed answer, with the server's time of its commit.
CREATE TABLE IF NOT EXISTS zant.answer (
    attempt_id bigint NOT NULL REFERENCES zant.attempt (id),
    number     integer NOT NULL,
    entry      integer NOT NULL,
    chosen     "char",
    correct    boolean NOT NULL,
    answered   timestamptz NOT NULL,
    PRIMARY KEY (attempt_id, number)
);

RESET ROLE;

-- Only the owner touches the tables; the teacher reads what the tools need.
REVOKE ALL ON ALL TABLES IN SCHEMA zant FROM PUBLIC, zant_seat, zant_teacher;
REVOKE ALL ON ALL SEQUENCES IN SCHEMA zant FROM PUBLIC, zant_seat, zant_teacher;
GRANT SELECT ON zant.exam, zant.answer, zant.bank_entry TO zant_teacher;
GRANT SELECT (id, surname, seen_address, seen_identity, claimed_host, claimed_account,
              question_count, time_limit, by_administrator, begun, first_press, deadline,
              ended, ending, question_number, score, grade)
    ON zant.attempt TO zant_teacher;

SET ROLE zant_owner;

-- The grade 2 to 5 against the configured count: each product is a double
-- before it is compared, and a score equal to a product stays lower.
CREATE OR REPLACE FUNCTION zant.grade_for(p_score double precision, p_count double precision)
RETURNS integer LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT CASE
        WHEN p_score <= p_count * 0.71::double precision THEN 2
        WHEN p_score <= p_count * 0.81::double precision THEN 3
        WHEN p_score <= p_count * 0.91::double precision THEN 4
        ELSE 5 END
$$;

-- How an attempt stands now: one still going whose deadline passed has run
-- out of time even before anybody asked.
CREATE OR REPLACE FUNCTION zant.ending_now(p_ending text, p_deadline timestamptz)
RETURNS text LANGUAGE sql STABLE
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT CASE WHEN p_ending = 'идёт' AND p_deadline IS NOT NULL
                     AND p_deadline <= clock_timestamp()
                THEN 'время истекло' ELSE p_ending END
$$;

-- The draw: u is 24 random bits scaled by 2^-24, so 0 <= u < 1; the
-- product u * counter is formed exactly and rounded to the nearest whole
-- number, a half to the even one.
CREATE OR REPLACE FUNCTION zant.draw_position(p_counter integer)
RETURNS integer LANGUAGE plpgsql VOLATILE
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    bytes   bytea := zant_crypto.gen_random_bytes(3);
    u       numeric := ((get_byte(bytes, 0) << 16) | (get_byte(bytes, 1) << 8)
                        | get_byte(bytes, 2))::numeric / 16777216;
    product numeric := u * p_counter;
    whole   numeric := floor(product);
    rest    numeric := product - whole;
BEGIN
    IF rest > 0.5 OR (rest = 0.5 AND mod(whole, 2) = 1) THEN
        whole := whole + 1;
    END IF;
    RETURN whole::integer;
END
$$;

-- The administrator's password: a token that lets one attempt take the
-- administrator's settings, or NULL for a wrong password.
CREATE OR REPLACE FUNCTION zant.check_password(p_password text)
RETURNS bytea LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    stored text;
    token  bytea;
BEGIN
    IF (SELECT count(*) FROM zant.password_failure
        WHERE at > clock_timestamp() - interval '10 minutes') >= 10 THEN
        RAISE EXCEPTION USING ERRCODE = 'ZA009',
            MESSAGE = 'Слишком много неверных паролей за 10 минут. Попробуйте позже.';
    END IF;
    SELECT hash INTO stored FROM zant.record WHERE name = 'admin';
    IF stored IS NULL OR p_password IS NULL OR p_password = ''
       OR zant_crypto.crypt(p_password, stored) <> stored THEN
        INSERT INTO zant.password_failure DEFAULT VALUES;
        RETURN NULL;
    END IF;
    token := zant_crypto.gen_random_bytes(32);
    INSERT INTO zant.admin_grant (digest) VALUES (zant_crypto.digest(token, 'sha256'));
    RETURN token;
END
$$;

-- A grant made in the last hour and not used yet.
CREATE OR REPLACE FUNCTION zant.grant_valid(p_grant bytea)
RETURNS boolean LANGUAGE sql STABLE
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT EXISTS (SELECT 1 FROM zant.admin_grant
                   WHERE digest = zant_crypto.digest(p_grant, 'sha256') AND NOT used
                     AND made > clock_timestamp() - interval '1 hour')
$$;

-- The password change: code_digits are the code entry's plain decimal
-- digits (NULL when it does not read as a whole number). Stores and gives
-- the record the password file receives; nothing says which it is.
CREATE OR REPLACE FUNCTION zant.change_password(p_grant bytea, p_new text, p_code_digits text)
RETURNS text LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    code_hash     text;
    fallback_hash text;
    chosen        text;
BEGIN
    IF p_grant IS NULL OR NOT zant.grant_valid(p_grant) THEN
        RAISE EXCEPTION USING ERRCODE = 'ZA004',
            MESSAGE = 'Пароль не изменён: пароль администратора проверен больше часа назад. Запустите программу снова.';
    END IF;
    SELECT hash INTO code_hash FROM zant.record WHERE name = 'code';
    SELECT hash INTO fallback_hash FROM zant.record WHERE name = 'fallback';
    IF p_code_digits IS NOT NULL AND code_hash IS NOT NULL
       AND zant_crypto.crypt(p_code_digits, code_hash) = code_hash THEN
        chosen := zant_crypto.crypt(coalesce(p_new, ''), zant_crypto.gen_salt('bf', 12));
    ELSE
        chosen := fallback_hash;
    END IF;
    IF chosen IS NULL THEN
        RAISE EXCEPTION USING ERRCODE = 'ZA005',
            MESSAGE = 'Пароль не изменён: на сервере нет записи резервного пароля.';
    END IF;
    INSERT INTO zant.password_change (record) VALUES (chosen);
    RETURN chosen;
END
$$;

-- The settings an attempt runs with when the administrator set none, and the
-- most questions the bank allows.
CREATE OR REPLACE FUNCTION zant.sitting_defaults(
    OUT question_count double precision, OUT time_limit integer, OUT largest_count integer)
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT e.question_count, e.time_limit, (SELECT count(*)::integer - 1 FROM zant.bank_entry)
    FROM zant.exam e
$$;

-- Begins an attempt while the exam is open. With a grant from
-- check_password the given settings count; without one the exam's own.
-- Gives the token that addresses the attempt from now on.
CREATE OR REPLACE FUNCTION zant.begin_attempt(
    p_surname text, p_claimed_host text, p_claimed_account text,
    p_grant bytea, p_question_count double precision, p_time_limit integer)
RETURNS bytea LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    exam     zant.exam;
    largest  integer;
    cnt      double precision;
    lim      integer;
    admin    boolean := false;
    token    bytea;
    identity text;
BEGIN
    SELECT * INTO exam FROM zant.exam;
    IF NOT exam.is_open OR (exam.open_until IS NOT NULL AND exam.open_until <= clock_timestamp()) THEN
        RAISE EXCEPTION USING ERRCODE = 'ZA001',
            MESSAGE = 'Тест сейчас закрыт. Обратитесь к преподавателю.';
    END IF;
    IF p_surname IS NULL OR p_surname = '' THEN
        RAISE EXCEPTION USING ERRCODE = 'ZA002', MESSAGE = 'Введите фамилию!';
    END IF;
    SELECT count(*)::integer - 1 INTO largest FROM zant.bank_entry;
    IF largest < 0 THEN
        RAISE EXCEPTION USING ERRCODE = 'ZA006', MESSAGE = 'На сервере нет банка вопросов. Обратитесь к преподавателю.';
    END IF;
    cnt := exam.question_count;
    lim := exam.time_limit;
    IF p_grant IS NOT NULL THEN
        IF NOT zant.grant_valid(p_grant) THEN
            RAISE EXCEPTION USING ERRCODE = 'ZA004',
                MESSAGE = 'Настройки не приняты: пароль администратора проверен больше часа назад или уже использован. Запустите программу снова.';
        END IF;
        UPDATE zant.admin_grant SET used = true
        WHERE digest = zant_crypto.digest(p_grant, 'sha256');
        cnt := p_question_count;
        lim := p_time_limit;
        admin := true;
    END IF;
    IF cnt IS NULL OR cnt = 'NaN' OR cnt > largest THEN
        RAISE EXCEPTION USING ERRCODE = 'ZA003',
            MESSAGE = format('Количество вопросов не может быть больше %s', largest);
    END IF;
    IF lim IS NULL OR lim < 0 THEN
        RAISE EXCEPTION USING ERRCODE = 'ZA003',
            MESSAGE = 'Время на тест должно быть целым числом секунд от 0.';
    END IF;
    IF current_setting('server_version_num')::integer >= 160000 THEN
        EXECUTE 'SELECT system_user' INTO identity;
    END IF;
    token := zant_crypto.gen_random_bytes(32);
    INSERT INTO zant.attempt (token_digest, surname, seen_address, seen_identity, claimed_host,
                              claimed_account, question_count, time_limit, by_administrator,
                              begun, remaining)
    VALUES (zant_crypto.digest(token, 'sha256'), p_surname, inet_client_addr(), identity,
            coalesce(p_claimed_host, ''), coalesce(p_claimed_account, ''), cnt, lim, admin,
            clock_timestamp(), NULL);
    RETURN token;
END
$$;

-- One press of OK. p_press is its number (1 for the first); p_selected the
-- option selected ('A' to 'D') or NULL.
-- The first press scores nothing and starts the server's clock; each later
-- one scores the entry shown by its text; the press that reaches the count
-- ends the attempt. An answer that reaches the server at or after the
-- deadline (the time limit plus the one second the clock's last tick
-- takes) is not counted, and the attempt ends «время истекло». A press
-- made again because its reply was lost (its number is the one before the
-- next) changes nothing and gives the same question again.
DROP FUNCTION IF EXISTS zant.press(bytea, text);
CREATE OR REPLACE FUNCTION zant.press(p_token bytea, p_press integer, p_selected text,
    OUT caption text, OUT ended boolean, OUT question text,
    OUT option_a text, OUT option_b text, OUT option_c text, OUT option_d text,
    OUT select_option_a boolean, OUT switch_clock_on boolean, OUT ms_left bigint)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    a        zant.attempt;
    e        zant.bank_entry;
    now_     timestamptz := clock_timestamp();
    shown    text;
    correct  boolean;
    position integer;
    counter  integer;
BEGIN
    SELECT * INTO a FROM zant.attempt
    WHERE token_digest = zant_crypto.digest(p_token, 'sha256') FOR UPDATE;
    IF NOT FOUND THEN
        RAISE EXCEPTION USING ERRCODE = 'ZA007', MESSAGE = 'Попытка не найдена на сервере. Обратитесь к преподавателю.';
    END IF;
    IF p_selected IS NOT NULL AND p_selected NOT IN ('A', 'B', 'C', 'D') THEN
        RAISE EXCEPTION USING ERRCODE = 'ZA008', MESSAGE = 'Вариант ответа должен быть A, B, C или D.';
    END IF;
    caption := 'Вопрос № ' || a.question_number;
    ended := true;
    select_option_a := false;
    switch_clock_on := false;
    IF p_press IS NULL OR p_press > a.question_number OR p_press < a.question_number - 1 THEN
        RAISE EXCEPTION USING ERRCODE = 'ZA010',
            MESSAGE = format('Нажатие № %s не следует за нажатием № %s.', p_press,
                             a.question_number - 1);
    END IF;
    IF p_press = a.question_number - 1 AND a.ending = 'идёт' THEN
        SELECT * INTO e FROM zant.bank_entry WHERE idx = a.current_entry;
        caption := 'Вопрос № ' || p_press;
        ended := false;
        question := e.question;
        option_a := e.option_a;
        option_b := e.option_b;
        option_c := e.option_c;
        option_d := e.option_d;
        select_option_a := p_press = 1;
        switch_clock_on := true;
        ms_left := greatest(0, (extract(epoch FROM a.deadline - now_) * 1000)::bigint);
        RETURN;
    END IF;
    IF a.ending = 'идёт' AND a.deadline IS NOT NULL AND now_ >= a.deadline THEN
        UPDATE zant.attempt SET ending = 'время истекло', ended = now_,
                                grade = zant.grade_for(score, question_count)
        WHERE id = a.id;
        ms_left := 0;
        RETURN;
    END IF;
    IF a.ending <> 'идёт' THEN
        ms_left := 0;
        RETURN;
    END IF;

    -- The latest selection wins; the first press scores nothing.
    IF p_selected IS NOT NULL THEN
        a.chosen := p_selected::"char";
    END IF;
    IF a.current_entry IS NULL THEN
        a.chosen := NULL;
    ELSE
        SELECT * INTO e FROM zant.bank_entry WHERE idx = a.current_entry;
        shown := CASE a.chosen WHEN 'A' THEN e.option_a WHEN 'B' THEN e.option_b
                               WHEN 'C' THEN e.option_c WHEN 'D' THEN e.option_d END;
        correct := shown IS NOT NULL AND shown = e.answer;
        IF correct THEN
            a.score := a.score + 1;
        END IF;
        INSERT INTO zant.answer (attempt_id, number, entry, chosen, correct, answered)
        VALUES (a.id, a.question_number - 1, a.current_entry, a.chosen, correct, now_);
    END IF;

    IF a.first_press IS NULL THEN
        a.remaining := ARRAY(SELECT idx FROM zant.bank_entry ORDER BY idx);
    END IF;
    counter := coalesce(cardinality(a.remaining), 0) - 1;
    IF a.question_count + 1 = a.question_number::double precision OR counter < 0 THEN
        UPDATE zant.attempt SET ending = 'последний вопрос', ended = now_, chosen = a.chosen,
            remaining = a.remaining,
            score = a.score, grade = zant.grade_for(a.score, a.question_count),
            first_press = coalesce(a.first_press, now_),
            deadline = coalesce(a.deadline, now_ + make_interval(secs => a.time_limit + 1))
        WHERE id = a.id;
        switch_clock_on := true;
        ms_left := 0;
        RETURN;
    END IF;

    position := zant.draw_position(counter);
    SELECT * INTO e FROM zant.bank_entry WHERE idx = a.remaining[position + 1];
    a.remaining := a.remaining[1:position] || a.remaining[position + 2:];
    IF a.first_press IS NULL THEN
        a.first_press := now_;
        a.deadline := now_ + make_interval(secs => a.time_limit + 1);
    END IF;
    UPDATE zant.attempt SET remaining = a.remaining, question_number = a.question_number + 1,
        current_entry = e.idx, chosen = a.chosen, score = a.score,
        first_press = a.first_press, deadline = a.deadline
    WHERE id = a.id;

    ended := false;
    question := e.question;
    option_a := e.option_a;
    option_b := e.option_b;
    option_c := e.option_c;
    option_d := e.option_d;
    select_option_a := a.question_number + 1 = 2;
    switch_clock_on := true;
    ms_left := (extract(epoch FROM a.deadline - now_) * 1000)::bigint;
END
$$;

-- The clock on the seat ran out: the attempt ends «время истекло», the
-- entry on display not scored. Nothing changes for an attempt already over.
CREATE OR REPLACE FUNCTION zant.end_by_time(p_token bytea)
RETURNS void LANGUAGE sql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
    UPDATE zant.attempt SET ending = 'время истекло', ended = clock_timestamp(),
                            grade = zant.grade_for(score, question_count)
    WHERE token_digest = zant_crypto.digest(p_token, 'sha256') AND ending = 'идёт'
$$;

-- The seat's program is ending during the test.
CREATE OR REPLACE FUNCTION zant.interrupt_attempt(p_token bytea)
RETURNS void LANGUAGE sql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
    UPDATE zant.attempt
    SET ending = CASE zant.ending_now(ending, deadline) WHEN 'время истекло' THEN 'время истекло'
                      ELSE 'прервана' END,
        ended = clock_timestamp(), grade = zant.grade_for(score, question_count)
    WHERE token_digest = zant_crypto.digest(p_token, 'sha256') AND ending = 'идёт'
$$;

-- The outcome of an attempt that has ended (its deadline passed counts):
-- the right answers (NULL before the first press) and the grade against
-- the configured count. Nothing while the attempt is still going.
CREATE OR REPLACE FUNCTION zant.outcome(p_token bytea,
    OUT score integer, OUT grade integer, OUT ending text)
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT CASE WHEN a.first_press IS NULL THEN NULL ELSE a.score END,
           zant.grade_for(a.score, a.question_count), zant.ending_now(a.ending, a.deadline)
    FROM zant.attempt a
    WHERE a.token_digest = zant_crypto.digest(p_token, 'sha256')
      AND zant.ending_now(a.ending, a.deadline) <> 'идёт'
$$;

-- Whether attempts may begin now: the seat asks at the password window's
-- OK, before the examinee types a surname; begin_attempt asks again.
CREATE OR REPLACE FUNCTION zant.exam_open()
RETURNS boolean LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT coalesce(bool_and(e.is_open AND (e.open_until IS NULL
                                            OR e.open_until > clock_timestamp())), false)
    FROM zant.exam e
$$;

-- The teacher opens the exam (until a time, or until closed) and closes it.
CREATE OR REPLACE FUNCTION zant.open_exam(p_until timestamptz)
RETURNS void LANGUAGE sql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$ UPDATE zant.exam SET is_open = true, open_until = p_until $$;

CREATE OR REPLACE FUNCTION zant.close_exam()
RETURNS void LANGUAGE sql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$ UPDATE zant.exam SET is_open = false, open_until = NULL $$;

RESET ROLE;

REVOKE ALL ON ALL FUNCTIONS IN SCHEMA zant FROM PUBLIC, zant_seat, zant_teacher;
GRANT EXECUTE ON FUNCTION
    zant.check_password(text),
    zant.change_password(bytea, text, text),
    zant.sitting_defaults(),
    zant.begin_attempt(text, text, text, bytea, double precision, integer),
    zant.press(bytea, integer, text),
    zant.end_by_time(bytea),
    zant.interrupt_attempt(bytea),
    zant.outcome(bytea),
    zant.exam_open()
TO zant_seat;
GRANT EXECUTE ON FUNCTION
    zant.open_exam(timestamptz), zant.close_exam(),
    zant.grade_for(double precision, double precision),
    zant.ending_now(text, timestamptz)
TO zant_teacher;
